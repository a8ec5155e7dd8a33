// Stepping through the folder: the order of its images, the keys, the
// wheel and the menu, no wrapping at the ends, a failing file noted and
// passed over on the next step, steps on from a failed open of the user's
// own, files that come while browsing.
#include "viewer_fixture.h"

#include <filesystem>

namespace {

class BrowseTest : public ViewerTest {
protected:
    // The titles a run of Next from the first image shows.
    std::vector<std::string> titles_going_next(int steps)
    {
        // The title before the first step counts too, so n steps give n + 1 titles.
        std::vector<std::string> seen{title()};
        for (int i = 0; i < steps; i++) {
            command(CMD_NEXT_IMAGE);
            seen.push_back(title());
        }
        return seen;
    }
};

TEST(FolderOrder, NamesCompareAsFileManagersShowThem)
{
    const struct {
        const char *a, *b;
        int order;
    } cases[] = {
        {"img2.png", "img10.png", -1}, {"img10.png", "img9.png", 1},   {"IMG1.png", "img2.png", -1},
        {"a.png", "B.png", -1},        {"b.png", "A.png", 1},          {"x007.png", "x7.png", -1},
        {"x7.png", "x007.png", 1},     {"Same.png", "same.png", -1},   {"same.png", "same.png", 0},
        {"a", "a1", -1},               {"photo 2 b", "photo 2 a", 1},  {"v1.10", "v1.9", 1},
        {"99999999999999999999", "100000000000000000000", -1},
        // In the suites' collation locale, en_US.UTF-8: accented letters
        // with their base letters, case ties broken by the bytes.
        {"\xC3\xA9t\xC3\xA9.png", "f.png", -1},                 // été
        {"\xC3\x84rger.png", "zebra.png", -1},                  // Ärger
        {"e.png", "\xC3\xA9.png", -1},
        {"\xC3\x89T\xC3\x89.png", "\xC3\xA9t\xC3\xA9.png", -1}, // ÉTÉ, été
        // Bytes that are no UTF-8 stand for U+FFFD, after the letters; two
        // such names apart by their bytes.
        {"\xFF.png", "zebra.png", 1},
        {"\xFE.png", "\xFF.png", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(compare_names(c.a, c.b), c.order);
        EXPECT_EQ(compare_names(c.b, c.a), -c.order);
    }
}

TEST_F(BrowseTest, StepsThroughTheImagesInOrderPassingOverTheRest)
{
    std::string first = write_bmp("img1.bmp", sample_spec());
    write_png("IMG2.png");
    write_png("img10.png");
    write_bmp("img9 as png.png", sample_spec()); // told by content
    write_file(dir.file("img3.txt"), {'t', 'e', 'x', 't'});
    write_file(dir.file("img4.png"), {});
    write_png(".img5.png"); // hidden
    std::filesystem::create_directory(dir.file("img6.png"));
    write_png("img11"); // no extension, still an image

    open(first);
    // Four steps reach img11 and the fifth stays there, which is why its title stands twice: no
    // wrapping to img1.bmp.
    EXPECT_EQ(titles_going_next(5),
              (std::vector<std::string>{"img1.bmp - Glimmerbox", "IMG2.png - Glimmerbox",
                                        "img9 as png.png - Glimmerbox", "img10.png - Glimmerbox",
                                        "img11 - Glimmerbox", "img11 - Glimmerbox"}));
    EXPECT_EQ(boxes().size(), 0u); // the rest were passed over silently
}

TEST_F(BrowseTest, AccentedNamesStandWithTheirLetters)
{
    std::string first = write_png("apple.png");
    write_png("zebra.png");
    write_png("\xC3\x84rger.png"); // Ärger
    write_png("f.png");
    write_png("\xC3\xA9t\xC3\xA9.png"); // été
    open(first);
    EXPECT_EQ(titles_going_next(4),
              (std::vector<std::string>{"apple.png - Glimmerbox", "\xC3\x84rger.png - Glimmerbox",
                                        "\xC3\xA9t\xC3\xA9.png - Glimmerbox", "f.png - Glimmerbox",
                                        "zebra.png - Glimmerbox"}));
}

TEST_F(BrowseTest, KeysWheelAndEndsWithoutWrapping)
{
    std::string a = write_png("a.png"), b = write_png("b.png"), c = write_png("c.png");
    // Opening the middle file leaves a step free in either direction.
    open(b);
    struct Step {
        const char *how;
        UINT key;
        UINT modifiers;
        const char *title;
    } steps[] = {
        {"Page Down", VK_NEXT, 0, "c.png"},  {"Space at the end", VK_SPACE, 0, "c.png"},
        {"Page Up", VK_PRIOR, 0, "b.png"},   {"Backspace", VK_BACK, 0, "a.png"},
        {"Left at the start", VK_LEFT, 0, "a.png"}, {"Right", VK_RIGHT, 0, "b.png"},
        {"End", VK_END, 0, "c.png"},         {"Home", VK_HOME, 0, "a.png"},
        {"Shift+Space is no step", VK_SPACE, TEST_KEY_SHIFT, "a.png"},
    };
    // The steps build on each other: each title follows from where the step before ended, so a new
    // row changes what the later ones must expect. The last rows end on a.png, where the wheel
    // part begins.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.how);
        key(s.key, s.modifiers);
        EXPECT_EQ(title(), std::string(s.title) + " - Glimmerbox");
    }
    EXPECT_EQ(viewer.file_path, a);

    // The wheel while the image is fitted: down is next.
    test_post_mouse(window, WM_MOUSEWHEEL, 10, 10, 0, -WHEEL_DELTA);
    pump();
    EXPECT_EQ(viewer.file_path, b);
    test_post_mouse(window, WM_MOUSEWHEEL, 10, 10, 0, -WHEEL_DELTA / 2); // half a notch waits for the rest
    pump();
    EXPECT_EQ(viewer.file_path, b);
    test_post_mouse(window, WM_MOUSEWHEEL, 10, 10, 0, -WHEEL_DELTA / 2);
    pump();
    EXPECT_EQ(viewer.file_path, c);
    // Two notches in a single message make two steps, from c past b to a.
    test_post_mouse(window, WM_MOUSEWHEEL, 10, 10, 0, 2 * WHEEL_DELTA);
    pump();
    EXPECT_EQ(viewer.file_path, a);
    EXPECT_EQ(boxes().size(), 0u);
}

TEST_F(BrowseTest, WithoutAnImageTheStepsAreGrayedAndDoNothing)
{
    write_png("a.png");
    TestMenuItem items[64];
    test_open_menu(window, 0);
    pump();
    // The count is capped at 64, the size of items, so the loop below stays inside the array.
    int count = std::min(test_menu_items(window, items, 64), 64);
    int grayed = 0;
    for (int i = 0; i < count; i++)
        if (items[i].id >= CMD_NEXT_IMAGE && items[i].id <= CMD_FIT_TO_WINDOW && !items[i].popup)
            grayed += !items[i].enabled;
    // Counts the disabled entries whose ids lie from CMD_NEXT_IMAGE to CMD_FIT_TO_WINDOW, popups
    // left out. An item added to that id range that is grayed without an image changes the 8.
    EXPECT_EQ(grayed, 8);
    // The folder does hold a.png, so a step that wrongly worked would have something to show.
    key(VK_NEXT);
    key(VK_END);
    command(CMD_NEXT_IMAGE);
    EXPECT_EQ(viewer.dib, nullptr);
    EXPECT_EQ(title(), "Glimmerbox");
}

TEST_F(BrowseTest, FailingFileLeavesANoteAndTheNextStepGoesPastIt)
{
    std::string a = write_png("a.png");
    write_file(dir.file("b.png"), {0x89, 0x50, 0x4E, 0x47, 0, 0, 0, 0}); // a PNG signature, nothing after
    std::string c = write_bmp("c.bmp", sample_spec());
    open(a);
    const BYTE *shown = viewer.dib;
    command(CMD_NEXT_IMAGE);
    EXPECT_EQ(boxes().size(), 0u);
    const std::string note = "b.png: Can't load PNG image: [libpng] ";
    EXPECT_EQ(std::string(note_text()).rfind(note, 0), 0u) << note_text();
    EXPECT_EQ(viewer.dib, shown);
    EXPECT_EQ(title(), "a.png - Glimmerbox");
    // Drawn over the window, light on a dark box, until its timer ends it.
    auto dark = [](const ClientPixels &p) { return p.width * 30 - count_other(p, 0, 0, p.width, 30, 0x202020); };
    EXPECT_GT(dark(render(window, 300, 100)), 300);
    test_fire_timers(window);
    pump();
    EXPECT_STREQ(note_text(), "");
    EXPECT_EQ(dark(render(window, 300, 100)), 0);
    command(CMD_NEXT_IMAGE);
    EXPECT_EQ(viewer.file_path, c);
    EXPECT_EQ(std::string(note_text()).find("Can't"), std::string::npos) << note_text(); // a new image takes it away
    // Back: past the failed file again, with its note again.
    command(CMD_PREVIOUS_IMAGE);
    EXPECT_EQ(viewer.file_path, c);
    EXPECT_EQ(std::string(note_text()).rfind(note, 0), 0u) << note_text();
    command(CMD_PREVIOUS_IMAGE);
    EXPECT_EQ(viewer.file_path, a);
    // From the failed file, a step back onto the image on display puts the
    // place there again: the next step tries the failed file once more.
    command(CMD_NEXT_IMAGE);
    EXPECT_EQ(std::string(note_text()).rfind(note, 0), 0u) << note_text();
    command(CMD_PREVIOUS_IMAGE);
    command(CMD_NEXT_IMAGE);
    EXPECT_EQ(viewer.file_path, a);
    EXPECT_EQ(std::string(note_text()).rfind(note, 0), 0u) << note_text();
    EXPECT_EQ(boxes().size(), 0u);
}

// The user's own open that fails keeps its message box; the next step
// goes on from the failed file's place, with an image on display or none.
TEST_F(BrowseTest, AfterAFailedOpenStepsGoOnFromTheFailedFile)
{
    const struct {
        const char *name;
        bool image_shown;
        bool as_command_line; // the name given in file_path itself, as start-up does
    } cases[] = {{"command line", false, true}, {"drop or Open with no image", false, false},
                 {"drop or Open over an image", true, false}};
    std::string a = write_png("a.png"), c = write_png("c.png");
    std::string b = dir.file("b.png");
    write_file(b, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}); // the PNG signature alone
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        command(CMD_CLOSE);
        if (k.image_shown)
            open(a);
        int before = (int)boxes().size();
        if (k.as_command_line) {
            copy_text(viewer.file_path, sizeof viewer.file_path, b.c_str());
            open_image_file(window, viewer.file_path);
            pump();
        } else {
            open(b);
        }
        ASSERT_EQ((int)boxes().size(), before + 1);
        EXPECT_EQ(last_message(), "Can't load PNG image: [libpng] Read Error");
        key(VK_NEXT);
        EXPECT_EQ(viewer.file_path, c);
        EXPECT_EQ(title(), "c.png - Glimmerbox");
    }
}

TEST_F(BrowseTest, FilesThatComeAndGoAreSeenAtTheNextStep)
{
    std::string a = write_png("a.png"), c = write_png("c.png");
    open(a);
    // Written after a.png was opened, so a list of files kept from that moment would miss it.
    std::string b = write_bmp("b.bmp", sample_spec());
    command(CMD_NEXT_IMAGE);
    EXPECT_EQ(viewer.file_path, b);
    std::filesystem::remove(c);
    std::string d = write_png("d.png");
    command(CMD_NEXT_IMAGE);
    EXPECT_EQ(viewer.file_path, d);
    // The file on display itself gone: the step goes on from its name.
    std::filesystem::remove(d);
    // Its name still gives the place between its neighbours: with c.png removed earlier, the one
    // before d.png is b.bmp.
    command(CMD_PREVIOUS_IMAGE);
    EXPECT_EQ(viewer.file_path, b);
}

} // namespace
