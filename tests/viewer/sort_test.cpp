// The folder's orders: by name, by the time of last writing and by size,
// ties by name, each reversed; stepping, First and Last, the slideshow and
// the image decoded ahead following the order of the Sort By menu; the
// menu's radio items.
#include "viewer_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Sets a file's time of last writing, in seconds.
void set_written(const std::string &path, time_t seconds)
{
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<std::string> listed_names(const std::string &folder, FolderOrder order)
{
    FolderListing list;
    std::vector<std::string> names;
    EXPECT_TRUE(list_folder((folder + "/").c_str(), &order, &list, NULL));
    for (size_t i = 0; i < list.count; i++)
        names.push_back(list.entries[i].name);
    free_folder_listing(&list);
    return names;
}

// Five files: sizes and times with ties, names whose order differs from both.
void write_sample_folder(const TempDir &dir)
{
    const struct {
        const char *name;
        size_t size;
        time_t written;
    } files[] = {
        {"b10.png", 300, 2000}, {"b9.png", 100, 1000}, {"a.png", 300, 3000}, {"C.png", 200, 1000},
        {"d.png", 100, 2000},
    };
    for (const auto &f : files) {
        ASSERT_TRUE(write_file(dir.file(f.name), std::vector<uint8_t>(f.size, 'x')));
        set_written(dir.file(f.name), f.written);
    }
    ASSERT_TRUE(write_file(dir.file(".hidden.png"), {}));
}

TEST(FolderOrders, EachOrderWithItsTiesByName)
{
    TempDir dir;
    write_sample_folder(dir);
    const struct {
        DWORD by;
        std::vector<std::string> names;
    } cases[] = {
        {SORT_BY_NAME, {"a.png", "b9.png", "b10.png", "C.png", "d.png"}},
        {SORT_BY_DATE, {"b9.png", "C.png", "b10.png", "d.png", "a.png"}},
        {SORT_BY_SIZE, {"b9.png", "d.png", "C.png", "a.png", "b10.png"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(listed_names(dir.path, FolderOrder{c.by, 0}), c.names) << c.by;
        std::vector<std::string> reversed(c.names.rbegin(), c.names.rend());
        EXPECT_EQ(listed_names(dir.path, FolderOrder{c.by, 1}), reversed) << c.by << " reversed";
    }
    FolderListing list;
    FolderOrder by_name = {SORT_BY_NAME, 0};
    EXPECT_FALSE(list_folder((dir.path + "/missing/").c_str(), &by_name, &list, NULL));
    EXPECT_EQ(list.count, 0u);
}

class SortTest : public ViewerTest {
protected:
    std::vector<std::string> titles_going_next(int steps)
    {
        std::vector<std::string> seen{display_name(viewer.file_path)};
        for (int i = 0; i < steps; i++) {
            command(CMD_NEXT_IMAGE);
            seen.push_back(display_name(viewer.file_path));
        }
        return seen;
    }

    void write_images()
    {
        // Bigger by name's order backwards, newer by it forwards.
        const char *names[] = {"a.png", "b.png", "c.png"};
        const char *suite[] = {"basn2c16.png", "basn0g01.png", "basn2c08.png"}; // 302, 164, 145 bytes
        for (int i = 0; i < 3; i++) {
            write_png(names[i], suite[i]);
            set_written(dir.file(names[i]), 1000 + 100 * i);
        }
    }
};

TEST_F(SortTest, StepsFirstAndLastFollowTheChosenOrder)
{
    write_images();
    open(dir.file("a.png"));
    EXPECT_EQ(titles_going_next(2), (std::vector<std::string>{"a.png", "b.png", "c.png"}));

    command(CMD_SORT_BY_SIZE); // c is the smallest, a the largest
    EXPECT_EQ(viewer.folder_order.by, (DWORD)SORT_BY_SIZE);
    command(CMD_FIRST_IMAGE);
    EXPECT_EQ(titles_going_next(2), (std::vector<std::string>{"c.png", "b.png", "a.png"}));
    command(CMD_SORT_REVERSE);
    EXPECT_EQ(viewer.folder_order.reverse, 1u);
    command(CMD_LAST_IMAGE);
    EXPECT_STREQ(display_name(viewer.file_path), "c.png");
    command(CMD_FIRST_IMAGE);
    EXPECT_EQ(titles_going_next(2), (std::vector<std::string>{"a.png", "b.png", "c.png"}));

    command(CMD_SORT_BY_DATE); // still reversed: the newest first
    command(CMD_FIRST_IMAGE);
    EXPECT_EQ(titles_going_next(2), (std::vector<std::string>{"c.png", "b.png", "a.png"}));
    command(CMD_SORT_REVERSE);
    command(CMD_SORT_BY_NAME);
    EXPECT_EQ(viewer.folder_order.reverse, 0u);
    command(CMD_PREVIOUS_IMAGE);
    EXPECT_STREQ(display_name(viewer.file_path), "a.png") << "at the start by name";
}

TEST_F(SortTest, TheImageDecodedAheadIsTheNextOneInTheNewOrder)
{
    write_images();
    open(dir.file("b.png"));
    wait_for_preload(); // c.png, next by name
    command(CMD_SORT_BY_SIZE);
    wait_for_preload();
    command(CMD_NEXT_IMAGE);
    EXPECT_STREQ(display_name(viewer.file_path), "a.png");
}

TEST_F(SortTest, TheSlideshowGoesInTheOrder)
{
    write_images();
    command(CMD_SORT_BY_SIZE);
    open(dir.file("c.png"));
    command(CMD_SLIDESHOW);
    std::vector<std::string> seen{display_name(viewer.file_path)};
    for (int i = 0; i < 2; i++) {
        test_fire_timers(window);
        pump();
        seen.push_back(display_name(viewer.file_path));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"c.png", "b.png", "a.png"}));
}

TEST_F(SortTest, ThePlaceInTheNoteOfWhereTheUserIsFollowsTheOrder)
{
    write_images();
    open(dir.file("a.png"));
    command(CMD_LAST_IMAGE);
    wait_for_where_note();
    EXPECT_EQ(std::string(note_text()).substr(0, 5), "3 / 3") << "c.png, last by name";
    command(CMD_SORT_BY_SIZE);
    command(CMD_NEXT_IMAGE); // c is the smallest: b is next
    command(CMD_PREVIOUS_IMAGE);
    wait_for_where_note();
    EXPECT_STREQ(display_name(viewer.file_path), "c.png");
    EXPECT_EQ(std::string(note_text()).substr(0, 5), "1 / 3") << "counted again in the new order";
}

TEST_F(SortTest, TheMenuShowsTheOrderAsRadioItemsAndReverseAsACheck)
{
    auto state = [&](UINT id) { return GetMenuState(GetMenu(window), id, MF_BYCOMMAND); };
    SendMessageA(window, WM_INITMENU, (WPARAM)GetMenu(window), 0);
    EXPECT_EQ(state(CMD_SORT_BY_NAME), (UINT)(MF_CHECKED | MFT_RADIOCHECK));
    EXPECT_EQ(state(CMD_SORT_BY_DATE), (UINT)MF_UNCHECKED);
    EXPECT_EQ(state(CMD_SORT_REVERSE), (UINT)MF_UNCHECKED);
    ASSERT_TRUE(test_choose_menu_item(window, CMD_SORT_BY_DATE));
    pump();
    ASSERT_TRUE(test_choose_menu_item(window, CMD_SORT_REVERSE));
    pump();
    SendMessageA(window, WM_INITMENU, (WPARAM)GetMenu(window), 0);
    EXPECT_EQ(state(CMD_SORT_BY_NAME), (UINT)MF_UNCHECKED);
    EXPECT_EQ(state(CMD_SORT_BY_DATE), (UINT)(MF_CHECKED | MFT_RADIOCHECK));
    EXPECT_EQ(state(CMD_SORT_BY_SIZE), (UINT)MF_UNCHECKED);
    EXPECT_EQ(state(CMD_SORT_REVERSE), (UINT)MF_CHECKED);
}

} // namespace
