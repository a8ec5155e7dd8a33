/* The seven per-user settings: defaults, then whatever the registry holds,
   read at start; all seven written back at exit. */
#include "viewer_core.h"

#include <string.h>

namespace {

constexpr int SETTING_COUNT = 7;

struct SettingValue {
    const char *name;
    DWORD type;
    void *field;
    DWORD size;
};

/* The registry values in the order they are read and written. */
void list_setting_values(SettingValue values[SETTING_COUNT])
{
    values[0] = {"stretchmode", REG_DWORD, &viewer.stretchmode, 4};
    values[1] = {"gamma_correct", REG_DWORD, &viewer.gamma_correct, 4};
    values[2] = {"use_image_bg", REG_DWORD, &viewer.use_image_bg, 4};
    values[3] = {"use_custom_bg", REG_DWORD, &viewer.use_custom_bg, 4};
    values[4] = {"custom_bg", REG_DWORD, &viewer.custom_bg, 4};
    values[5] = {"custcolors", REG_BINARY, viewer.custcolors, sizeof viewer.custcolors};
    values[6] = {"slideshow_interval", REG_DWORD, &viewer.slideshow_interval, 4};
}

/* Takes a stored value's bytes into the field, whatever its type: data
   shorter than the field replace only its first bytes. The query goes to a
   copy of the field, so that a value longer than the field (whose buffer
   the registry leaves undefined) keeps the default. */
void read_setting(HKEY key, const SettingValue *value)
{
    BYTE data[sizeof viewer.custcolors];
    memcpy(data, value->field, value->size);
    DWORD size = value->size;
    if (RegQueryValueExA(key, value->name, NULL, NULL, data, &size) == ERROR_SUCCESS)
        memcpy(value->field, data, value->size);
}

} // namespace

/* The display settings at first start. */
DecodeSettings first_start_decode_settings(void)
{
    DecodeSettings settings = {1, 1, 1, DEFAULT_BACKGROUND};
    return settings;
}

/* The settings at first start, and the properties of no image. */
void set_default_settings(void)
{
    DecodeSettings decode = first_start_decode_settings();
    viewer.stretchmode = 0;
    viewer.gamma_correct = decode.gamma_correct;
    viewer.use_image_bg = decode.use_image_bg;
    viewer.use_custom_bg = decode.use_custom_bg;
    viewer.custom_bg = decode.custom_bg;
    for (int i = 0; i < CUSTOM_COLOR_COUNT; i++)
        viewer.custcolors[i] = DEFAULT_CUSTOM_COLOR;
    viewer.slideshow_interval = SLIDESHOW_INTERVAL_DEFAULT;
    viewer.dib = NULL;
    viewer.quarter_turned = 0;
    viewer.turned = 0;
    viewer.travelling_back = 0;
    ImageProperties none = no_image_properties();
    set_viewer_properties(&none);
}

void load_settings(void)
{
    set_default_settings();
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY_PATH, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        SettingValue values[SETTING_COUNT];
        list_setting_values(values);
        for (const SettingValue &value : values)
            read_setting(key, &value);
        RegCloseKey(key);
    }
    if (viewer.slideshow_interval < SLIDESHOW_INTERVAL_MIN || viewer.slideshow_interval > SLIDESHOW_INTERVAL_MAX)
        viewer.slideshow_interval = SLIDESHOW_INTERVAL_DEFAULT;
    /* The last custom box always offers the default background again. */
    viewer.custcolors[CUSTOM_COLOR_COUNT - 1] = DEFAULT_BACKGROUND;
}

void save_settings(HWND window)
{
    (void)window;
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY_PATH, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_WRITE, NULL,
                        &key, NULL) != ERROR_SUCCESS)
        return;
    SettingValue values[SETTING_COUNT];
    list_setting_values(values);
    /* A write that fails loses that one value; the others are still made. */
    for (const SettingValue &value : values)
        RegSetValueExA(key, value.name, 0, value.type, (const BYTE *)value.field, value.size);
    RegCloseKey(key);
}
