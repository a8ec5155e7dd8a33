// The thumbnail grid through the testing seam: placeholders, then the
// tiles the workers post back, the broken-file mark without a message box;
// the keys and the double-click, and what leaves the grid; the selection
// kept on its file as the folder changes or its order; Delete and a turn on the
// selected tile.
#include "viewer_fixture.h"

#include "grid_layout.h"

#include <stdlib.h>

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr uint32_t PLACEHOLDER = 0xD6D6D6;
constexpr uint32_t CROSS_RED = 0xC82828;

class GridTest : public ViewerTest {
protected:
    std::string old_cache;
    bool had_cache = false;

    void SetUp() override
    {
        // Thumbnails kept in the test's own folder.
        const char *cache = getenv("XDG_CACHE_HOME");
        had_cache = cache != nullptr;
        old_cache = cache ? cache : "";
        setenv("XDG_CACHE_HOME", (dir.path + "/cache").c_str(), 1);
        ViewerTest::SetUp();
        ASSERT_TRUE(test_set_client_size(window, WIDTH, HEIGHT));
        pump();
    }

    void TearDown() override
    {
        ViewerTest::TearDown();
        if (had_cache)
            setenv("XDG_CACHE_HOME", old_cache.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }

    // Until the listing and every tile asked for came back.
    void wait_for_grid()
    {
        pump();
        for (int i = 0; i < 10000 && grid_busy(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pump();
        }
        ASSERT_FALSE(grid_busy());
    }

    // The folder looked at again, as the grid's timer does.
    void relist()
    {
        test_fire_timers(window);
        wait_for_grid();
    }

    std::vector<std::string> names()
    {
        std::vector<std::string> all;
        for (int i = 0; i < grid_tile_count(); i++)
            all.push_back(grid_tile_name(i));
        return all;
    }

    std::string selected_name() { return grid_selected() >= 0 ? grid_tile_name(grid_selected()) : ""; }

    // The centre of tile i's picture box, in the first row of five.
    static POINT centre(int i) { return POINT{40 + i * 144 + 8 + 64, 8 + 8 + 64}; }
};

TEST_F(GridTest, PlaceholdersComeFirstThenTheTilesAndABrokenFileShowsItsMark)
{
    write_png("a.png");
    std::string b = write_png("b.png");
    write_bmp("c.bmp", sample_spec(INFO_HEADER, 40, 40));
    std::vector<uint8_t> broken = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
    write_file(dir.file("broken.png"), broken);
    write_png(".hidden.png");
    write_file(dir.file("notes.txt"), {'h', 'i'});
    open(b);
    ASSERT_EQ(viewer.file_path, b);

    // The command, then only the listing's message: no tile has come yet.
    SendMessageA(window, WM_COMMAND, CMD_THUMBNAILS, 0);
    ASSERT_TRUE(grid_shown());
    MSG listed;
    for (int i = 0; i < 5000 && !PeekMessageA(&listed, window, WM_APP_GRID_LISTED, WM_APP_GRID_LISTED, PM_REMOVE);
         i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(listed.message, (UINT)WM_APP_GRID_LISTED);
    DispatchMessageA(&listed);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.png", "b.png", "broken.png", "c.bmp"}));
    EXPECT_EQ(selected_name(), "b.png");
    ASSERT_TRUE(test_paint_window(window));
    std::vector<BYTE> raw((size_t)WIDTH * HEIGHT * 4);
    ASSERT_TRUE(test_read_client(window, raw.data(), WIDTH, HEIGHT, WIDTH * 4));
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(grid_tile_state(i), GRID_TILE_WAITING);
        POINT p = centre(i);
        const BYTE *pixel = &raw[((size_t)p.y * WIDTH + p.x) * 4];
        EXPECT_EQ((uint32_t)pixel[2] << 16 | pixel[1] << 8 | pixel[0], PLACEHOLDER) << "tile " << i;
    }

    wait_for_grid();
    EXPECT_EQ(grid_tile_state(0), GRID_TILE_MADE);
    EXPECT_EQ(grid_tile_state(1), GRID_TILE_MADE);
    EXPECT_EQ(grid_tile_state(2), GRID_TILE_BROKEN);
    EXPECT_EQ(grid_tile_state(3), GRID_TILE_MADE);
    ClientPixels shown = render(window, WIDTH, HEIGHT);
    uint32_t window_color = rgb_of_colorref(GetSysColor(COLOR_WINDOW));
    for (int i : {0, 1, 3}) {
        POINT p = centre(i);
        EXPECT_NE(shown.at(p.x, p.y), PLACEHOLDER) << "tile " << i;
        EXPECT_NE(shown.at(p.x, p.y), window_color) << "tile " << i;
    }
    EXPECT_EQ(shown.at(centre(2).x, centre(2).y), CROSS_RED);
    EXPECT_EQ(test_message_box_count(), 0);
    EXPECT_EQ(viewer.file_path, b); // the image on display stays
}

TEST_F(GridTest, KeysMoveReturnAndDoubleClickOpenTheSelectedImageEscapeAndTLeaveAsItWas)
{
    std::vector<std::string> paths;
    for (const char *name : {"a.png", "b.png", "c.png", "d.png", "e.png"})
        paths.push_back(write_png(name));
    open(paths[0]);
    key('T');
    wait_for_grid();
    ASSERT_TRUE(grid_shown());
    EXPECT_EQ(grid_selected(), 0);
    key(VK_RIGHT);
    EXPECT_EQ(grid_selected(), 1);
    key(VK_END);
    EXPECT_EQ(grid_selected(), 4);
    key(VK_RIGHT); // the last stays
    EXPECT_EQ(grid_selected(), 4);
    key(VK_HOME);
    key(VK_LEFT); // the first stays
    EXPECT_EQ(grid_selected(), 0);
    key(VK_RIGHT);
    key(VK_RIGHT);
    key(VK_RETURN);
    EXPECT_FALSE(grid_shown());
    EXPECT_EQ(viewer.file_path, paths[2]);
    EXPECT_EQ(title(), "c.png - Glimmerbox");

    key('T');
    wait_for_grid();
    EXPECT_EQ(grid_selected(), 2); // the image on display's tile
    key(VK_RIGHT);
    key(VK_ESCAPE);
    EXPECT_FALSE(grid_shown());
    EXPECT_EQ(viewer.file_path, paths[2]);
    key('T');
    key(VK_LEFT);
    key('T');
    EXPECT_FALSE(grid_shown());
    EXPECT_EQ(viewer.file_path, paths[2]);

    key('T');
    wait_for_grid();
    POINT p = centre(4);
    test_post_mouse(window, WM_LBUTTONDBLCLK, p.x, p.y, 0, 0);
    pump();
    EXPECT_FALSE(grid_shown());
    EXPECT_EQ(viewer.file_path, paths[4]);
    EXPECT_EQ(test_message_box_count(), 0);
}

TEST_F(GridTest, TheSelectionStaysOnItsFileAsTheFolderChangesAndARewrittenFileIsMadeAgain)
{
    write_png("b.png");
    std::string d = write_png("d.png");
    write_png("f.png");
    open(d);
    key('T');
    wait_for_grid();
    EXPECT_EQ(selected_name(), "d.png");

    write_png("a.png"); // before the selected one
    relist();
    EXPECT_EQ(names(), (std::vector<std::string>{"a.png", "b.png", "d.png", "f.png"}));
    EXPECT_EQ(selected_name(), "d.png");
    EXPECT_EQ(grid_selected(), 2);

    std::filesystem::remove(d); // the selected file goes: its place stays selected
    relist();
    EXPECT_EQ(names(), (std::vector<std::string>{"a.png", "b.png", "f.png"}));
    EXPECT_EQ(selected_name(), "f.png");

    EXPECT_EQ(grid_tile_state(1), GRID_TILE_MADE);
    write_file(dir.file("b.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}); // written again, unreadable
    relist();
    EXPECT_EQ(grid_tile_state(1), GRID_TILE_BROKEN);
    EXPECT_EQ(selected_name(), "f.png");

    command(CMD_SORT_REVERSE); // the grid takes the steps' new order
    wait_for_grid();
    EXPECT_EQ(names(), (std::vector<std::string>{"f.png", "b.png", "a.png"}));
    EXPECT_EQ(selected_name(), "f.png");
    EXPECT_EQ(grid_tile_state(1), GRID_TILE_BROKEN); // kept, not made again
    command(CMD_SORT_REVERSE);
    wait_for_grid();
    EXPECT_EQ(test_message_box_count(), 0);
}

TEST_F(GridTest, DeleteAsksAndTrashesTheSelectedFileAndATurnWorksOnIt)
{
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(dir.path.c_str(), resolved), nullptr);
    const char *old = getenv("XDG_DATA_HOME");
    std::string old_data = old ? old : "";
    setenv("XDG_DATA_HOME", (std::string(resolved) + "/data").c_str(), 1);
    std::string pictures = std::string(resolved) + "/pictures";
    std::filesystem::create_directory(pictures);
    for (const char *name : {"a.bmp", "b.bmp", "c.bmp"})
        write_file(pictures + "/" + name, sample_bmp_file(sample_spec(INFO_HEADER, 6, 2)));
    open(pictures + "/a.bmp");
    key('T');
    wait_for_grid();
    key(VK_RIGHT);

    test_answer_message_box(IDNO);
    key(VK_DELETE);
    EXPECT_EQ(last_message(), "Move b.bmp to the trash?");
    EXPECT_TRUE(std::filesystem::exists(pictures + "/b.bmp"));
    test_answer_message_box(IDYES);
    key(VK_DELETE);
    wait_for_grid();
    EXPECT_FALSE(std::filesystem::exists(pictures + "/b.bmp"));
    EXPECT_TRUE(std::filesystem::exists(std::string(resolved) + "/data/Trash/files/b.bmp"));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.bmp", "c.bmp"}));
    EXPECT_EQ(selected_name(), "c.bmp");
    EXPECT_EQ(viewer.file_path, pictures + "/a.bmp"); // the image on display stays

    key('R', TEST_KEY_CONTROL); // a quarter turn of the selected file
    EXPECT_TRUE(grid_shown());
    EXPECT_EQ(viewer.file_path, pictures + "/c.bmp");
    EXPECT_TRUE(viewer.turned);
    EXPECT_EQ(image_width(), 2);
    EXPECT_EQ(image_height(), 6);
    if (old)
        setenv("XDG_DATA_HOME", old_data.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

} // namespace
