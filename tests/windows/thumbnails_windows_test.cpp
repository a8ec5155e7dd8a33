// The thumbnail cache on Windows: file URIs of drive paths, the cache under
// the local application data folder, and an entry made, stored and served
// through Windows' own file calls.
#include <gtest/gtest.h>

#include <windows.h>

#include "png_fixtures.h"
#include "temp_dir.h"
#include "thumbnail_parts.h"
#include "thumbnails.h"

#include <stdlib.h>

#include <string>

namespace {

TEST(WindowsThumbnails, DrivePathsAreFileUrisWithThreeSlashes)
{
    const struct {
        const char *path, *uri;
    } cases[] = {
        {"C:\\pics\\me.png", "file:///C:/pics/me.png"},
        {"D:\\a b\\50%#.png", "file:///D:/a%20b/50%25%23.png"},
    };
    for (const auto &c : cases) {
        char uri[THUMBNAIL_URI_SIZE];
        ASSERT_TRUE(thumbnail_uri(c.path, uri, sizeof uri)) << c.path;
        EXPECT_STREQ(uri, c.uri);
    }
}

TEST(WindowsThumbnails, EntriesAreMadeUnderTheLocalApplicationData)
{
    TempDir cache, pictures;
    ASSERT_EQ(_putenv_s("LOCALAPPDATA", cache.path.c_str()), 0);
    char folder[THUMBNAIL_PATH_SIZE];
    ASSERT_TRUE(thumbnail_folder(THUMBNAIL_KIND_NORMAL, folder, sizeof folder));
    EXPECT_EQ(std::string(folder), cache.path + "\\thumbnails\\normal");

    PngFixture f;
    f.width = 300;
    f.height = 150;
    f.color_type = PNG_COLOR_TYPE_RGB;
    for (int i = 0; i < f.width * f.height; i++)
        f.samples.insert(f.samples.end(), {200u, 100u, 50u});
    std::string path = pictures.path + "\\photo.png";
    ASSERT_TRUE(write_png_fixture(path, f));
    for (int call = 0; call < 2; call++) {
        ThumbnailTile tile = {};
        ASSERT_EQ(thumbnail_for_file(path.c_str(), 128, NULL, &tile), THUMBNAIL_MADE) << call;
        EXPECT_EQ(tile.width, 128);
        EXPECT_EQ(tile.height, 64);
        EXPECT_EQ(tile.pixels[2], 200) << "red, in B G R A";
        release_thumbnail(&tile);
    }
    char uri[THUMBNAIL_URI_SIZE], entry[THUMBNAIL_PATH_SIZE];
    ASSERT_TRUE(thumbnail_uri(path.c_str(), uri, sizeof uri));
    ASSERT_TRUE(thumbnail_entry_path(folder, uri, entry, sizeof entry));
    EXPECT_NE(GetFileAttributesA(entry), INVALID_FILE_ATTRIBUTES) << entry;
    _putenv_s("LOCALAPPDATA", "");
}

} // namespace
