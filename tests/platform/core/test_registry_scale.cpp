// The registry store at a size users reach: 200,000 values (4.9 MB, well
// under what the store reads) read at once, then six values written, as
// the viewer does at start and at exit. Reading and writing are linear in
// the size; the suite's CTest timeout, far above what that takes, fails a
// store whose time grows as the square of its size (minutes here).
#include <windows.h>
#include <win32_program.h>

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

const char *const win32_store_folder = "glimmerbox";
const char *const win32_store_header = "; Glimmerbox settings store: the values of one registry key";

namespace {

const char KEY[] = "SOFTWARE\\Generic\\Glimmerbox";
const char KEY_FOLDER[] = "/glimmerbox/registry/software/generic/glimmerbox";
constexpr int VALUES = 200000;
const char *const SETTINGS[] = {"stretchmode", "gamma_correct", "use_image_bg",
                                "use_custom_bg", "custom_bg",   "custcolors"};

std::string big_store(void)
{
    std::string text = std::string(win32_store_header) + "\n";
    char line[64];
    for (int i = 0; i < VALUES; i++) {
        snprintf(line, sizeof line, "\"v%06d\"=dword:%08x\n", i, (unsigned)i);
        text += line;
    }
    return text;
}

DWORD query_dword(HKEY key, const char *name, LSTATUS *status)
{
    DWORD value = 0, size = sizeof value;
    *status = RegQueryValueExA(key, name, NULL, NULL, (BYTE *)&value, &size);
    return value;
}

TEST(RegistryScale, ABigStoreIsReadAndWrittenInLinearTime)
{
    TempDir folder;
    ASSERT_FALSE(folder.path.empty());
    setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
    HKEY key = NULL;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, KEY, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL), ERROR_SUCCESS);
    RegCloseKey(key);
    std::string path = folder.path + KEY_FOLDER + "/.values";
    std::string store = big_store();
    ASSERT_TRUE(write_text_file(path, store));

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, KEY, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    LSTATUS status = 0;
    for (const char *name : SETTINGS) {
        query_dword(key, name, &status);
        EXPECT_EQ(status, ERROR_FILE_NOT_FOUND) << name;
    }
    DWORD n = 1;
    for (const char *name : SETTINGS)
        EXPECT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE *)&n, sizeof n), ERROR_SUCCESS) << name;
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(query_dword(key, "v000000", &status), 0u);
    EXPECT_EQ(query_dword(key, "V199999", &status), 199999u);
    EXPECT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(query_dword(key, "custcolors", &status), 1u);
    RegCloseKey(key);
    std::string written = read_text_file(path);
    EXPECT_EQ(written.substr(0, store.size()), store) << "every value kept, in its place";
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), VALUES + 7);
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
