// Travelling through the images: the image decoded ahead lies the way the
// last step went, and any open that is no step travels forward; the image
// just left serves a step back; a burst of steps reads only the last one's
// image; several files on the command line are stepped through in their
// order. Whether a step read its file is seen by spoiling the file on disk
// with its size and time of writing kept: an image held in memory still
// shows, a file read again fails with its message. These tests also run
// under ThreadSanitizer.
#include "viewer_fixture.h"

#include <vector>

namespace {

class TravelTest : public ViewerTest {
protected:
    // Steps to `name` and tells whether it showed without its file being
    // read (spoiled first, its stamp kept).
    bool shown_from_memory(const std::string &name, WORD step)
    {
        size_t before = boxes().size();
        spoil(dir.file(name), true);
        command(step);
        EXPECT_EQ(viewer.file_path, dir.file(name));
        return viewer.dib != nullptr && boxes().size() == before;
    }
};

TEST_F(TravelTest, TheImageAheadLiesTheWayOfTheLastStepAndAnyOtherOpenGoesForward)
{
    // What the user does: open a file (or drop it), or a command.
    struct Act {
        enum { OPEN, DROP, COMMAND } kind;
        const char *name;
        WORD command;
    };
    const Act open_d = {Act::OPEN, "d.png", 0}, back = {Act::COMMAND, nullptr, CMD_PREVIOUS_IMAGE};
    const struct Case {
        const char *how;
        std::vector<Act> acts;
        const char *ahead;
        WORD step;
    } cases[] = {
        {"opened", {{Act::OPEN, "c.png", 0}}, "d.png", CMD_NEXT_IMAGE},
        {"a step back", {open_d, back}, "b.png", CMD_PREVIOUS_IMAGE},
        {"Last", {{Act::OPEN, "a.png", 0}, {Act::COMMAND, nullptr, CMD_LAST_IMAGE}}, "d.png", CMD_PREVIOUS_IMAGE},
        {"First after Last",
         {{Act::OPEN, "c.png", 0}, {Act::COMMAND, nullptr, CMD_LAST_IMAGE}, {Act::COMMAND, nullptr, CMD_FIRST_IMAGE}},
         "b.png", CMD_NEXT_IMAGE},
        {"File > Open after a step back", {open_d, back, {Act::OPEN, "b.png", 0}}, "c.png", CMD_NEXT_IMAGE},
        {"a drop after a step back", {open_d, back, {Act::DROP, "b.png", 0}}, "c.png", CMD_NEXT_IMAGE},
        {"Close and open after a step back",
         {open_d, back, {Act::COMMAND, nullptr, CMD_CLOSE}, {Act::OPEN, "b.png", 0}}, "c.png", CMD_NEXT_IMAGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        for (const char *name : {"a.png", "b.png", "c.png", "d.png", "e.png"})
            write_png(name);
        for (const Act &act : c.acts) {
            if (act.kind == Act::OPEN) {
                open(dir.file(act.name));
            } else if (act.kind == Act::DROP) {
                ASSERT_TRUE(test_drop_uri_list(window, ("file://" + dir.file(act.name)).c_str()));
                pump();
                ASSERT_EQ(title(), std::string(act.name) + " - Glimmerbox");
            } else {
                command(act.command);
            }
        }
        wait_for_preload();
        EXPECT_TRUE(shown_from_memory(c.ahead, c.step));
    }
}

TEST_F(TravelTest, AStepBackShowsTheBlockJustLeft)
{
    for (const char *left : {"a.png", "a.bmp"}) {
        SCOPED_TRACE(left);
        std::filesystem::remove(dir.file("a.png"));
        std::string a = std::string(left) == "a.png" ? write_png(left) : write_bmp(left, sample_spec());
        write_png("b.png");
        write_png("c.png");
        open(a);
        const BYTE *block = viewer.dib;
        int format = viewer.properties.file_format;
        command(CMD_NEXT_IMAGE);
        ASSERT_EQ(title(), "b.png - Glimmerbox");
        wait_for_preload();
        EXPECT_TRUE(shown_from_memory(left, CMD_PREVIOUS_IMAGE));
        EXPECT_EQ(viewer.dib, block);
        EXPECT_EQ(viewer.properties.file_format, format);
        EXPECT_EQ(title(), std::string(left) + " - Glimmerbox");
        // and the block left now is b's
        EXPECT_TRUE(shown_from_memory("b.png", CMD_NEXT_IMAGE));
        std::filesystem::remove(a);
    }
}

TEST_F(TravelTest, TheBlockLeftIsReadAgainOnceItsFileOrASettingChangedOrItWasTurned)
{
    const struct Case {
        const char *how;
        WORD before_leaving, after_leaving; // commands, or 0
        bool rewritten;                     // a new time of writing
    } cases[] = {
        {"file rewritten", 0, 0, true},
        {"gamma correction toggled", 0, CMD_GAMMA_CORRECT, false},
        {"turned a quarter", CMD_ROTATE_RIGHT, 0, false},
        {"flipped", CMD_FLIP_HORIZONTAL, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        std::string a = write_png("a.png", "cdhn2c08.png"); // 32 x 8
        write_png("b.png");
        open(a);
        if (c.before_leaving)
            command(c.before_leaving);
        command(CMD_NEXT_IMAGE);
        ASSERT_EQ(title(), "b.png - Glimmerbox");
        spoil(a, !c.rewritten);
        if (c.rewritten)
            std::filesystem::last_write_time(a, std::filesystem::last_write_time(a) + std::chrono::seconds(10));
        if (c.after_leaving)
            command(c.after_leaving);
        command(CMD_PREVIOUS_IMAGE);
        // The spoiled file was read: its note, and the image stays.
        EXPECT_EQ(std::string(note_text()).rfind("a.png: Can't load PNG image: ", 0), 0u) << note_text();
        EXPECT_EQ(title(), "b.png - Glimmerbox");

        // Unspoiled, the image comes back as the file gives it: unturned.
        write_png("a.png", "cdhn2c08.png");
        command(CMD_FIRST_IMAGE);
        EXPECT_EQ(title(), "a.png - Glimmerbox");
        EXPECT_EQ(image_width(), 32);
        EXPECT_EQ(image_height(), 8);
        EXPECT_EQ(viewer.quarter_turned, 0);
        if (c.after_leaving == CMD_GAMMA_CORRECT)
            command(CMD_GAMMA_CORRECT);
    }
}

TEST_F(TravelTest, ABurstOfStepsReadsOnlyTheLastOnesImage)
{
    std::string a = write_png("a.png"), b = write_png("b.png"), c = write_png("c.png"), d = write_png("d.png");
    write_png("e.png");
    open(a);
    wait_for_preload();
    for (int i = 0; i < 4; i++)
        test_post_key(window, VK_NEXT, 0);
    pump();
    EXPECT_EQ(title(), "e.png - Glimmerbox");
    // c and d were passed over unread: none of them was ever on display, so
    // neither is kept, and a step back reads d, spoiled meanwhile, and fails.
    // (b, decoded ahead before the burst, may have shown.)
    spoil(c, true);
    spoil(d, true);
    command(CMD_PREVIOUS_IMAGE);
    EXPECT_EQ(title(), "e.png - Glimmerbox");
    EXPECT_EQ(std::string(note_text()).rfind("d.png: Can't load PNG image: ", 0), 0u) << note_text();

    // Commands as the menu gives them, mixed with keys.
    test_post_command(window, CMD_FIRST_IMAGE, 0);
    test_post_key(window, VK_NEXT, 0);
    test_post_command(window, CMD_LAST_IMAGE, 0);
    pump();
    EXPECT_EQ(title(), "e.png - Glimmerbox");
    EXPECT_EQ(boxes().size(), 0u);
}

TEST_F(TravelTest, AStepBackWhileTheWorkerWalksALargeFolderShowsItsImage)
{
    std::string a = write_png("a.png"), b = write_png("b.png");
    for (int i = 0; i < 3000; i++)
        write_file(dir.file("c" + std::to_string(i)), {});
    open(b); // the worker now walks the empty files ahead
    command(CMD_PREVIOUS_IMAGE);
    EXPECT_EQ(title(), "a.png - Glimmerbox");
    wait_for_preload();
    EXPECT_EQ(boxes().size(), 0u);
}

TEST_F(TravelTest, SeveralFilesOnTheCommandLineAreSteppedInTheirOrder)
{
    std::string a = write_png("a.png"), b = write_png("b.png"), c = write_png("c.png");
    std::string z = write_bmp("z.bmp", sample_spec());
    restart("\"" + c + "\" " + a + " " + dir.file("missing.png") + " \"" + z + "\"");
    EXPECT_EQ(title(), "c.png - Glimmerbox");
    EXPECT_EQ(boxes().size(), 0u);
    wait_for_preload();
    EXPECT_TRUE(shown_from_memory("a.png", CMD_NEXT_IMAGE)); // decoded ahead in the list's order
    write_png("a.png");
    const struct {
        WORD step;
        const char *title;
    } steps[] = {
        {CMD_NEXT_IMAGE, "z.bmp"}, // the missing file passed over
        {CMD_NEXT_IMAGE, "z.bmp"}, {CMD_PREVIOUS_IMAGE, "a.png"}, {CMD_FIRST_IMAGE, "c.png"},
        {CMD_LAST_IMAGE, "z.bmp"},
    };
    for (const auto &s : steps) {
        command(s.step);
        EXPECT_EQ(title(), std::string(s.title) + " - Glimmerbox");
    }
    EXPECT_EQ(boxes().size(), 0u);

    // A file opened elsewhere: back to its folder's order.
    open(a);
    command(CMD_NEXT_IMAGE);
    EXPECT_EQ(viewer.file_path, b);
}

TEST_F(TravelTest, ACommandLineThatNamesOneFileWholeIsThatFile)
{
    write_png("two");
    std::string whole = write_png("two words.png");
    restart(whole);
    EXPECT_EQ(viewer.file_path, whole);
    EXPECT_EQ(boxes().size(), 0u);
    // Neither whole nor a first argument that is a file: told as before.
    restart(dir.file("none") + " " + whole);
    EXPECT_EQ(last_message(), "Can't open " + dir.file("none") + " " + whole);
}

TEST(FolderSearch, ACancelledSearchFindsNothing)
{
    TempDir dir;
    for (int i = 0; i < 100; i++)
        write_file(dir.file("a" + std::to_string(i)), {});
    std::filesystem::copy_file(pngsuite("basn2c08.png"), dir.file("z.png"));
    std::string from = dir.file("a0");
    char found[MAX_PATH] = "";
    ASSERT_TRUE(find_image_beside(from.c_str(), STEP_NEXT, &viewer.folder_order, found, sizeof found, NULL));
    EXPECT_EQ(found, dir.file("z.png"));
    std::atomic<bool> cancel(true);
    found[0] = '\0';
    EXPECT_FALSE(find_image_beside(from.c_str(), STEP_NEXT, &viewer.folder_order, found, sizeof found, &cancel));
    EXPECT_STREQ(found, "");
}

} // namespace
