// load_settings and save_settings on the per-user registry store.
#include "viewer.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

namespace {

void store_value(const char *name, DWORD type, const void *data, DWORD size)
{
    HKEY key = NULL;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY_PATH, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              NULL, &key, NULL),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, (const BYTE *)data, size), ERROR_SUCCESS);
    RegCloseKey(key);
}

void expect_default_settings(void)
{
    EXPECT_EQ(viewer.stretchmode, 0);
    EXPECT_EQ(viewer.decode.gamma_correct, 1);
    EXPECT_EQ(viewer.decode.use_image_bg, 1);
    EXPECT_EQ(viewer.decode.use_custom_bg, 1);
    EXPECT_EQ(viewer.decode.custom_bg, 0xF0E6F0u);
    EXPECT_EQ(viewer.decode.colour_management, 1);
    EXPECT_EQ(viewer.decode.show_transparency, 0);
    EXPECT_EQ(viewer.decode.exif_orientation, 1);
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(viewer.custcolors[i], 0x800080u) << i;
    EXPECT_EQ(viewer.custcolors[15], 0xF0E6F0u);
}

TEST(Settings, FirstStartHasTheDefaults)
{
    TempRegistry registry;
    memset(&viewer, 0x5A, sizeof viewer);
    load_settings();
    expect_default_settings();
    EXPECT_EQ(viewer.dib, nullptr);
    EXPECT_EQ(viewer.properties.image_bg, 0xF0E6F0u);
    EXPECT_EQ(viewer.properties.has_image_bg, 0);
    EXPECT_EQ(viewer.properties.file_format, 0);
    EXPECT_EQ(viewer.properties.compression, 0);
    EXPECT_EQ(viewer.properties.resolution_unit, 0);
    EXPECT_EQ(viewer.properties.color_type, 7);
    EXPECT_EQ(viewer.properties.bits_per_pixel, -1);
    EXPECT_EQ(viewer.properties.interlaced, -1);
    EXPECT_EQ(viewer.properties.palette_size, -1);
}

TEST(Settings, RoundTripKeepsAllButTheLastCustomBox)
{
    TempRegistry registry;
    load_settings();
    viewer.stretchmode = 1;
    viewer.decode.gamma_correct = 0;
    viewer.decode.use_image_bg = 0;
    viewer.decode.use_custom_bg = 0;
    viewer.decode.custom_bg = 0x123456;
    viewer.decode.colour_management = 1;
    for (int i = 0; i < 16; i++)
        viewer.custcolors[i] = 0x010101u * (COLORREF)i;
    save_settings(NULL);

    load_settings();
    EXPECT_EQ(viewer.stretchmode, 1);
    EXPECT_EQ(viewer.decode.gamma_correct, 0);
    EXPECT_EQ(viewer.decode.use_image_bg, 0);
    EXPECT_EQ(viewer.decode.use_custom_bg, 0);
    EXPECT_EQ(viewer.decode.custom_bg, 0x123456u);
    EXPECT_EQ(viewer.decode.colour_management, 1);
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(viewer.custcolors[i], 0x010101u * (COLORREF)i) << i;
    EXPECT_EQ(viewer.custcolors[15], 0xF0E6F0u);

    // Slot 15 was written as it was, and is discarded only when read.
    HKEY key = NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY_PATH, 0, KEY_READ, &key), ERROR_SUCCESS);
    COLORREF stored[16] = {};
    DWORD type = 0, size = sizeof stored;
    EXPECT_EQ(RegQueryValueExA(key, "custcolors", NULL, &type, (BYTE *)stored, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_BINARY);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(stored[15], 0x0F0F0Fu);
    DWORD stretch = 0;
    size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "stretchmode", NULL, &type, (BYTE *)&stretch, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    RegCloseKey(key);
}

TEST(Settings, OddStoredValuesAreTakenByteForByte)
{
    TempRegistry registry;
    DWORD five = 5;
    store_value("stretchmode", REG_DWORD, &five, 4);
    COLORREF four[4] = {1, 2, 3, 4};
    store_value("custcolors", REG_BINARY, four, sizeof four);
    store_value("custom_bg", REG_SZ, "ab", 3);
    uint64_t eight = 1;
    store_value("gamma_correct", REG_BINARY, &eight, 8);
    BYTE one = 0;
    store_value("use_custom_bg", REG_BINARY, &one, 1);

    load_settings();
    EXPECT_EQ(viewer.stretchmode, 5);
    EXPECT_EQ(toggled(viewer.stretchmode), 0);
    EXPECT_EQ(toggled(toggled(viewer.stretchmode)), 1);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(viewer.custcolors[i], (COLORREF)(i + 1));
    for (int i = 4; i < 15; i++)
        EXPECT_EQ(viewer.custcolors[i], 0x800080u) << i;
    EXPECT_EQ(viewer.custcolors[15], 0xF0E6F0u);
    // "ab" and its NUL replace the three low bytes; the fourth stays 0.
    EXPECT_EQ(viewer.decode.custom_bg, 0x006261u);
    // Too long for the field: the default stands.
    EXPECT_EQ(viewer.decode.gamma_correct, 1);
    // One byte replaces the lowest byte only: 1 becomes 0.
    EXPECT_EQ(viewer.decode.use_custom_bg, 0);
    EXPECT_EQ(viewer.decode.use_image_bg, 1);
}

TEST(Settings, UnwritableStoreLosesChangesSilently)
{
    TempRegistry registry;
    // The store's folder is taken by a plain file: nothing can be created.
    write_file(registry.home.file("glimmerbox"), {'x'});
    load_settings();
    expect_default_settings();
    viewer.stretchmode = 1;
    save_settings(NULL);
    load_settings();
    EXPECT_EQ(viewer.stretchmode, 0);
}

// A store that can't be read (here: larger than the store reads, which
// stops root too) starts the viewer with the defaults, and the exit leaves
// it as it was instead of putting the defaults in place of the user's
// values.
TEST(Settings, UnreadableStoreIsLeftAsItWas)
{
    TempRegistry registry;
    DWORD on = 1;
    store_value("stretchmode", REG_DWORD, &on, 4);
    std::string values = registry.home.file("glimmerbox/registry/software/generic/glimmerbox/.values");
    std::vector<uint8_t> before = read_file(values);
    ASSERT_FALSE(before.empty());
    const off_t too_large = (off_t)65 << 20; /* sparse: no room is taken */
    ASSERT_EQ(truncate(values.c_str(), too_large), 0);
    load_settings();
    expect_default_settings();
    save_settings(NULL);
    std::vector<uint8_t> after = read_file(values);
    ASSERT_EQ(after.size(), (size_t)too_large);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    ASSERT_EQ(truncate(values.c_str(), (off_t)before.size()), 0);
    load_settings();
    EXPECT_EQ(viewer.stretchmode, 1) << "the user's value, kept";
}

// The slideshow's interval: 5 seconds at first start, kept across a
// restart as a DWORD of seconds, and a stored value out of 1..3600 taken as
// the default.
TEST(Settings, SlideshowIntervalDefaultRoundTripAndRange)
{
    TempRegistry registry;
    load_settings();
    EXPECT_EQ(viewer.slideshow_interval, 5u);
    viewer.slideshow_interval = 120;
    save_settings(NULL);
    viewer.slideshow_interval = 1;
    load_settings();
    EXPECT_EQ(viewer.slideshow_interval, 120u);
    HKEY key = NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY_PATH, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD stored = 0, type = 0, size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "slideshow_interval", NULL, &type, (BYTE *)&stored, &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    EXPECT_EQ(stored, 120u);

    const DWORD values[] = {0, 3601, 0xFFFFFFFFu, 1, 3600};
    const DWORD read[] = {5, 5, 5, 1, 3600};
    for (size_t i = 0; i < sizeof values / sizeof values[0]; i++) {
        store_value("slideshow_interval", REG_DWORD, &values[i], 4);
        load_settings();
        EXPECT_EQ(viewer.slideshow_interval, read[i]) << values[i];
    }
}

// The pixel switches: 0 and 1 at first, written and read back, and a stored
// value other than 0 or 1 taken as the default.
TEST(Settings, PixelSwitchesDefaultRoundTripAndRange)
{
    TempRegistry registry;
    load_settings();
    EXPECT_EQ(viewer.decode.show_transparency, 0);
    EXPECT_EQ(viewer.decode.exif_orientation, 1);
    viewer.decode.show_transparency = 1;
    viewer.decode.exif_orientation = 0;
    save_settings(NULL);
    load_settings();
    EXPECT_EQ(viewer.decode.show_transparency, 1);
    EXPECT_EQ(viewer.decode.exif_orientation, 0);
    const DWORD values[] = {0, 1, 2, 0xFFFFFFFFu};
    const int transparency[] = {0, 1, 0, 0}, orientation[] = {0, 1, 1, 1};
    for (size_t i = 0; i < sizeof values / sizeof values[0]; i++) {
        store_value("show_transparency", REG_DWORD, &values[i], 4);
        store_value("exif_orientation", REG_DWORD, &values[i], 4);
        load_settings();
        EXPECT_EQ(viewer.decode.show_transparency, transparency[i]) << values[i];
        EXPECT_EQ(viewer.decode.exif_orientation, orientation[i]) << values[i];
    }
}

} // namespace

// The window's place is kept as the state it is restored to: a minimized
// window as normal, or as maximized when it goes back to that; no place
// known writes no value.
TEST(Settings, WindowPlacementKeptAsItsRestoredState)
{
    TempRegistry registry;
    load_settings();
    WINDOWPLACEMENT unused;
    EXPECT_FALSE(kept_placement(&unused));
    save_settings(NULL);
    HKEY key = NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY_PATH, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "window_placement", NULL, NULL, NULL, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    struct Row {
        UINT show, flags, kept;
    } rows[] = {
        {SW_SHOWNORMAL, 0, SW_SHOWNORMAL},
        {SW_SHOWMAXIMIZED, 0, SW_SHOWMAXIMIZED},
        {SW_SHOWMINIMIZED, 0, SW_SHOWNORMAL},
        {SW_SHOWMINIMIZED, WPF_RESTORETOMAXIMIZED, SW_SHOWMAXIMIZED},
    };
    for (const Row &row : rows) {
        WINDOWPLACEMENT place;
        memset(&place, 0, sizeof place);
        place.length = sizeof place;
        place.showCmd = row.show;
        place.flags = row.flags;
        place.rcNormalPosition = RECT{-20, 10, 300, 200}; // left of the primary monitor's corner
        keep_placement(&place);
        save_settings(NULL);
        load_settings();
        WINDOWPLACEMENT back;
        ASSERT_TRUE(kept_placement(&back)) << row.show;
        EXPECT_EQ(back.length, sizeof back);
        EXPECT_EQ(back.flags, 0u);
        EXPECT_EQ(back.showCmd, row.kept) << row.show << " " << row.flags;
        EXPECT_EQ(back.rcNormalPosition.left, -20);
        EXPECT_EQ(back.rcNormalPosition.bottom, 200);
    }
}

namespace {

// The folder's order: by name and not reversed at first start, both kept
// as DWORDs, and a stored value out of range taken as the default.
TEST(Settings, SortOrderRoundTripAndRange)
{
    TempRegistry registry;
    load_settings();
    EXPECT_EQ(viewer.folder_order.by, (DWORD)SORT_BY_NAME);
    EXPECT_EQ(viewer.folder_order.reverse, 0u);
    viewer.folder_order = FolderOrder{SORT_BY_SIZE, 1};
    save_settings(NULL);
    viewer.folder_order = FolderOrder{SORT_BY_NAME, 0};
    load_settings();
    EXPECT_EQ(viewer.folder_order.by, (DWORD)SORT_BY_SIZE);
    EXPECT_EQ(viewer.folder_order.reverse, 1u);

    const struct {
        const char *name;
        DWORD stored, read;
    } cases[] = {
        {"sort_order", SORT_BY_DATE, SORT_BY_DATE}, {"sort_order", 3, SORT_BY_NAME},
        {"sort_order", 0xFFFFFFFFu, SORT_BY_NAME},  {"sort_reverse", 2, 0},
        {"sort_reverse", 1, 1},
    };
    for (const auto &c : cases) {
        store_value(c.name, REG_DWORD, &c.stored, 4);
        load_settings();
        DWORD read = strcmp(c.name, "sort_order") == 0 ? viewer.folder_order.by : viewer.folder_order.reverse;
        EXPECT_EQ(read, c.read) << c.name << " " << c.stored;
    }
}

} // namespace
