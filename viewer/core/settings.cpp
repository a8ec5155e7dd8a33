/* The per-user settings and the main window's place: defaults, then
   whatever the registry holds, read at start; all written back at exit. */
#include "viewer_core.h"

#include <string.h>

namespace {

constexpr int SETTING_COUNT = 13;

/* Show states a kept placement may hold. */
constexpr DWORD PLACEMENT_NORMAL = SW_SHOWNORMAL;
constexpr DWORD PLACEMENT_MAXIMIZED = SW_SHOWMAXIMIZED;

struct SettingValue {
    const char *name;
    DWORD type;
    void *field;
    DWORD size;
    DWORD *stored_size; /* null: any type and size are taken byte for byte;
                           else only the named type, its size recorded here */
};

/* The registry values in the order they are read and written. */
void list_setting_values(SettingValue values[SETTING_COUNT])
{
    values[0] = {"stretchmode", REG_DWORD, &viewer.stretchmode, 4, NULL};
    values[1] = {"gamma_correct", REG_DWORD, &viewer.decode.gamma_correct, 4, NULL};
    values[2] = {"use_image_bg", REG_DWORD, &viewer.decode.use_image_bg, 4, NULL};
    values[3] = {"use_custom_bg", REG_DWORD, &viewer.decode.use_custom_bg, 4, NULL};
    values[4] = {"custom_bg", REG_DWORD, &viewer.decode.custom_bg, 4, NULL};
    values[5] = {"custcolors", REG_BINARY, viewer.custcolors, sizeof viewer.custcolors, NULL};
    values[6] = {"slideshow_interval", REG_DWORD, &viewer.slideshow_interval, 4, NULL};
    values[7] = {"window_placement", REG_BINARY, viewer.window_placement, sizeof viewer.window_placement,
                 &viewer.window_placement_size};
    values[8] = {"colour_management", REG_DWORD, &viewer.decode.colour_management, 4, NULL};
    values[9] = {"show_transparency", REG_DWORD, &viewer.decode.show_transparency, 4, NULL};
    values[10] = {"exif_orientation", REG_DWORD, &viewer.decode.exif_orientation, 4, NULL};
    values[11] = {"sort_order", REG_DWORD, &viewer.folder_order.by, 4, NULL};
    values[12] = {"sort_reverse", REG_DWORD, &viewer.folder_order.reverse, 4, NULL};
}

/* A switch of the later settings is 0 or 1; any other value is its
   default. */
void hold_switch(int *flag, int default_value)
{
    if (*flag != 0 && *flag != 1)
        *flag = default_value;
}

/* Takes a stored value's bytes into the field, whatever its type: data
   shorter than the field replace only its first bytes. The query goes to a
   copy of the field, so that a value longer than the field (whose buffer
   the registry leaves undefined) keeps the default. */
void read_setting(HKEY key, const SettingValue *value)
{
    BYTE data[sizeof viewer.custcolors];
    memcpy(data, value->field, value->size);
    DWORD size = value->size, type = REG_NONE;
    if (RegQueryValueExA(key, value->name, NULL, &type, data, &size) != ERROR_SUCCESS)
        return;
    if (value->stored_size != NULL) {
        if (type != value->type)
            return;
        *value->stored_size = size;
    }
    memcpy(value->field, data, value->size);
}

/* The bytes a value is written with: a recorded size says how many. */
DWORD written_size(const SettingValue *value)
{
    return value->stored_size != NULL ? *value->stored_size : value->size;
}

int placement_is_sound(const BYTE *p)
{
    DWORD show = read_le32(p);
    LONG left = (LONG)read_le32(p + 4), top = (LONG)read_le32(p + 8);
    LONG right = (LONG)read_le32(p + 12), bottom = (LONG)read_le32(p + 16);
    return (show == PLACEMENT_NORMAL || show == PLACEMENT_MAXIMIZED) && right > left && bottom > top;
}

} // namespace

/* The settings at first start, and the properties of no image. */
void set_default_settings(void)
{
    viewer.stretchmode = 0;
    viewer.decode = first_start_decode_settings();
    for (int i = 0; i < CUSTOM_COLOR_COUNT; i++)
        viewer.custcolors[i] = DEFAULT_CUSTOM_COLOR;
    viewer.slideshow_interval = SLIDESHOW_INTERVAL_DEFAULT;
    memset(viewer.window_placement, 0, sizeof viewer.window_placement);
    viewer.window_placement_size = 0;
    viewer.folder_order = FolderOrder{SORT_BY_NAME, 0};
    viewer.dib = NULL;
    viewer.quarter_turned = 0;
    viewer.turned = 0;
    viewer.travelling_back = 0;
    viewer.properties = no_image_properties();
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
    DecodeSettings defaults = first_start_decode_settings();
    hold_switch(&viewer.decode.show_transparency, defaults.show_transparency);
    hold_switch(&viewer.decode.exif_orientation, defaults.exif_orientation);
    if (viewer.folder_order.by >= SORT_ORDER_COUNT)
        viewer.folder_order.by = SORT_BY_NAME;
    if (viewer.folder_order.reverse > 1)
        viewer.folder_order.reverse = 0;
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
    /* A write that fails loses that one value; the others are still made.
       No place known (no window yet) writes none. */
    for (const SettingValue &value : values)
        if (written_size(&value) != 0)
            RegSetValueExA(key, value.name, 0, value.type, (const BYTE *)value.field, written_size(&value));
    RegCloseKey(key);
}

/* A minimized window is kept as the window it is restored to. */
void keep_placement(const WINDOWPLACEMENT *placement)
{
    BYTE *p = viewer.window_placement;
    const RECT &r = placement->rcNormalPosition;
    int maximized = placement->showCmd == SW_SHOWMAXIMIZED ||
                    (placement->showCmd == SW_SHOWMINIMIZED && (placement->flags & WPF_RESTORETOMAXIMIZED));
    write_le32(p, maximized ? PLACEMENT_MAXIMIZED : PLACEMENT_NORMAL);
    write_le32(p + 4, (DWORD)r.left);
    write_le32(p + 8, (DWORD)r.top);
    write_le32(p + 12, (DWORD)r.right);
    write_le32(p + 16, (DWORD)r.bottom);
    viewer.window_placement_size = WINDOW_PLACEMENT_SIZE;
}

int kept_placement(WINDOWPLACEMENT *placement)
{
    const BYTE *p = viewer.window_placement;
    if (viewer.window_placement_size != WINDOW_PLACEMENT_SIZE || !placement_is_sound(p))
        return 0;
    memset(placement, 0, sizeof *placement);
    placement->length = sizeof *placement;
    placement->showCmd = read_le32(p);
    placement->ptMinPosition.x = placement->ptMinPosition.y = -1;
    placement->ptMaxPosition.x = placement->ptMaxPosition.y = -1;
    placement->rcNormalPosition.left = (LONG)read_le32(p + 4);
    placement->rcNormalPosition.top = (LONG)read_le32(p + 8);
    placement->rcNormalPosition.right = (LONG)read_le32(p + 12);
    placement->rcNormalPosition.bottom = (LONG)read_le32(p + 16);
    return 1;
}
