// The main window: menu and accelerators as the resources give them, the
// menu's grayed and checked states, every command with and without an
// image, the colour chooser, show_message and the way out.
#include "viewer_fixture.h"

#include <filesystem>

namespace {

class WindowTest : public ViewerTest {
protected:
    std::vector<TestMenuItem> menu(void)
    {
        TestMenuItem items[64];
        int count = test_menu_items(window, items, 64);
        // The count is held to 64 so that the range can't run past the array.
        return std::vector<TestMenuItem>(items, items + std::min(count, 64));
    }

    // The result points into the caller's vector and goes stale when that vector is assigned
    // again. Popups and separators are passed over, so an id they happen to carry can't be
    // mistaken for a command's. Gives null when no command has the id.
    const TestMenuItem *item(const std::vector<TestMenuItem> &items, UINT id)
    {
        for (const TestMenuItem &i : items)
            if (!i.popup && !i.separator && i.id == id)
                return &i;
        return nullptr;
    }

    // The menu as the user sees it once the menu bar is activated.
    std::vector<TestMenuItem> activated_menu(void)
    {
        // The menu is opened and the messages are handled before the items are read, which gives
        // the window its chance to gray and check them. Tests that write to `viewer` directly
        // depend on this.
        test_open_menu(window, 0);
        pump();
        return menu();
    }

    // Nothing at all came out: no dialog, box, file dialog or chooser.
    void expect_nothing_shown(void)
    {
        EXPECT_EQ(test_dialog_count(), 0);
        EXPECT_EQ(test_message_box_count(), 0);
        TestingFileDialog file;
        EXPECT_FALSE(test_last_file_dialog(&file));
        TestingColorDialog color;
        EXPECT_FALSE(test_last_color_dialog(&color));
    }
};

TEST_F(WindowTest, MenuAsTheResourcesGiveIt)
{
    struct Expected {
        int depth;
        UINT id; // 0: a popup or a separator
        const char *text;
        const char *shortcut;
    } expected[] = {
        {0, 0, "&File", ""},
        {1, CMD_OPEN, "&Open...", "Ctrl+O"},
        {1, CMD_SAVE_PNG, "Save As &PNG...", "F12"},
        {1, CMD_SAVE_BMP, "Save As &BMP...", ""},
        {1, CMD_CLOSE, "&Close", ""},
        {1, 0, "", ""},
        {1, CMD_IMAGE_INFO, "&Image Information...", "I"},
        {1, 0, "", ""},
        {1, CMD_EXIT, "E&xit", ""},
        {0, 0, "&Edit", ""},
        {1, CMD_COPY, "&Copy", "Ctrl+C"},
        {0, 0, "&Options", ""},
        {1, CMD_STRETCH, "&Stretch", "S"},
        {1, CMD_GAMMA_CORRECT, "&Gamma Correction", "G"},
        {1, 0, "", ""},
        {1, CMD_USE_IMAGE_BG, "Use &Image's Background Color", ""},
        {1, CMD_USE_CUSTOM_BG, "Use &Custom Background Color", ""},
        {1, 0, "", ""},
        {1, CMD_SET_CUSTOM_BG, "Set Custom &Background Color...", "B"},
        {0, 0, "&View", ""},
        {1, CMD_NEXT_IMAGE, "&Next Image", "Page Down"},
        {1, CMD_PREVIOUS_IMAGE, "&Previous Image", "Page Up"},
        {1, CMD_FIRST_IMAGE, "&First Image", "Home"},
        {1, CMD_LAST_IMAGE, "&Last Image", "End"},
        {1, 0, "", ""},
        {1, CMD_ZOOM_IN, "Zoom &In", "Ctrl++"},
        {1, CMD_ZOOM_OUT, "Zoom &Out", "Ctrl+-"},
        {1, CMD_ACTUAL_SIZE, "&Actual Size", "Ctrl+1"},
        {1, CMD_FIT_TO_WINDOW, "Fit to &Window", "Ctrl+0"},
        {1, 0, "", ""},
        {1, CMD_FULL_SCREEN, "F&ull Screen", "F11"},
        {1, CMD_SLIDESHOW, "&Slideshow", "F5"},
        {1, CMD_SLIDESHOW_INTERVAL, "Slideshow Int&erval...", ""},
        {1, 0, "", ""},
        {1, CMD_COLOUR_MANAGEMENT, "&Colour Management", ""},
        {1, 0, "", ""},
        {1, CMD_PAUSE_ANIMATION, "Pause Ani&mation", "P"},
        {1, 0, "", ""},
        {1, CMD_SHOW_TRANSPARENCY, "Show &Transparency", ""},
        {1, CMD_EXIF_ORIENTATION, "Use EXIF O&rientation", ""},
        {1, CMD_PIXEL_INSPECTOR, "Pi&xel Inspector", "Ctrl+I"},
        {1, CMD_IMAGE_DETAILS, "Image &Details...", ""},
        {1, 0, "", ""},
        {1, CMD_THUMBNAILS, "T&humbnails", "T"},
        {1, 0, "Sort &By", ""},
        {2, CMD_SORT_BY_NAME, "&Name", ""},
        {2, CMD_SORT_BY_DATE, "&Date Modified", ""},
        {2, CMD_SORT_BY_SIZE, "&Size", ""},
        {2, 0, "", ""},
        {2, CMD_SORT_REVERSE, "&Reverse Order", ""},
        {0, 0, "&Image", ""},
        {1, CMD_ROTATE_RIGHT, "Rotate &Right", "Ctrl+R"},
        {1, CMD_ROTATE_LEFT, "Rotate &Left", "Ctrl+Shift+R"},
        {1, CMD_FLIP_HORIZONTAL, "Flip &Horizontally", ""},
        {1, CMD_FLIP_VERTICAL, "Flip &Vertically", ""},
        {1, 0, "", ""},
        {1, CMD_MOVE_TO_TRASH, "Move to &Trash", "Delete"},
        {0, 0, "&Help", ""},
        {1, CMD_ABOUT, "&About...", ""},
    };
    std::vector<TestMenuItem> items = menu();
    ASSERT_EQ(items.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < items.size(); i++) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(items[i].depth, expected[i].depth);
        if (expected[i].id != 0) {
            EXPECT_EQ(items[i].id, expected[i].id);
        }
        EXPECT_EQ(items[i].separator, expected[i].depth >= 1 && expected[i].id == 0 && expected[i].text[0] == 0);
        EXPECT_STREQ(items[i].text, expected[i].text);
        EXPECT_STREQ(items[i].shortcut_text, expected[i].shortcut);
        EXPECT_FALSE(items[i].has_qt_shortcut); // keys go through ACCELTABLE only
    }
}

TEST_F(WindowTest, MenuStatesFollowTheImageAndTheSettings)
{
    const UINT image_commands[] = {CMD_IMAGE_INFO, CMD_COPY, CMD_CLOSE, CMD_SAVE_PNG, CMD_SAVE_BMP};
    const UINT always[] = {CMD_OPEN, CMD_EXIT, CMD_ABOUT, CMD_SET_CUSTOM_BG};
    std::vector<TestMenuItem> items = activated_menu();
    for (UINT id : image_commands)
        EXPECT_FALSE(item(items, id)->enabled) << id;
    for (UINT id : always)
        EXPECT_TRUE(item(items, id)->enabled && !item(items, id)->checked) << id;
    EXPECT_FALSE(item(items, CMD_STRETCH)->checked);
    EXPECT_TRUE(item(items, CMD_GAMMA_CORRECT)->checked);
    EXPECT_TRUE(item(items, CMD_USE_IMAGE_BG)->checked);
    EXPECT_TRUE(item(items, CMD_USE_CUSTOM_BG)->checked);
    EXPECT_TRUE(item(items, CMD_COLOUR_MANAGEMENT)->checked); // on at first

    open(write_bmp("a.bmp", sample_spec()));
    viewer.stretchmode = 7; // any value but 0 is on
    viewer.decode.gamma_correct = 0;
    viewer.decode.use_image_bg = 0;
    viewer.decode.use_custom_bg = 0;
    items = activated_menu();
    for (UINT id : image_commands)
        EXPECT_TRUE(item(items, id)->enabled) << id;
    EXPECT_TRUE(item(items, CMD_STRETCH)->checked);
    EXPECT_FALSE(item(items, CMD_GAMMA_CORRECT)->checked);
    EXPECT_FALSE(item(items, CMD_USE_IMAGE_BG)->checked);
    EXPECT_FALSE(item(items, CMD_USE_CUSTOM_BG)->checked);
    command(CMD_COLOUR_MANAGEMENT);
    EXPECT_EQ(viewer.decode.colour_management, 0);
    EXPECT_FALSE(item(activated_menu(), CMD_COLOUR_MANAGEMENT)->checked);

    command(CMD_CLOSE);
    items = activated_menu();
    for (UINT id : image_commands)
        EXPECT_FALSE(item(items, id)->enabled) << id;
    // A grayed item can't be chosen.
    EXPECT_FALSE(test_choose_menu_item(window, CMD_SAVE_PNG));
}

TEST_F(WindowTest, ImageCommandsDoNothingWithoutAnImage)
{
    key('C', TEST_KEY_CONTROL);
    key(VK_INSERT, TEST_KEY_CONTROL);
    key(VK_F12);
    key('I');
    for (WORD id : {CMD_SAVE_PNG, CMD_SAVE_BMP, CMD_COPY, CMD_IMAGE_INFO})
        command(id);
    expect_nothing_shown();
    EXPECT_EQ(test_clipboard_format_count(), 0);
}

// A second window in one process (as each test starts one) begins as the
// first did: no place of a failed open to step on from, no half-turned
// wheel notch, no first click of a double-click, nothing zoomed, full
// screen or noted.
TEST_F(WindowTest, ANewWindowKeepsNothingOfTheLastOne)
{
    std::string a = write_png("a.png"), b = write_png("b.png");
    std::string c = dir.file("c.png");
    write_file(c, {0x89, 0x50, 0x4E, 0x47, 0, 0, 0, 0}); // a PNG signature, nothing after
    open(b);
    key(VK_OEM_PLUS, TEST_KEY_CONTROL);
    command(CMD_FULL_SCREEN);
    command(CMD_NEXT_IMAGE); // c fails: a note
    ASSERT_TRUE(view_is_zoomed() && is_full_screen() && note_text()[0] != '\0');
    command(CMD_CLOSE);
    open(c); // with no image: the steps go on from c
    ASSERT_TRUE(can_step());
    test_post_mouse(window, WM_MOUSEWHEEL, 10, 10, 0, -WHEEL_DELTA / 2);
    test_post_mouse(window, WM_LBUTTONDOWN, 10, 10, MK_LBUTTON, 0);
    test_post_mouse(window, WM_LBUTTONUP, 10, 10, 0, 0);
    pump();

    restart("");
    EXPECT_FALSE(can_step());
    EXPECT_FALSE(view_is_zoomed());
    EXPECT_FALSE(is_full_screen());
    EXPECT_STREQ(note_text(), "");
    open(a);
    test_post_mouse(window, WM_MOUSEWHEEL, 10, 10, 0, -WHEEL_DELTA / 2); // half a notch: no step
    test_post_mouse(window, WM_LBUTTONDOWN, 10, 10, MK_LBUTTON, 0); // one click: no full screen
    test_post_mouse(window, WM_LBUTTONUP, 10, 10, 0, 0);
    pump();
    EXPECT_EQ(viewer.file_path, a);
    EXPECT_FALSE(is_full_screen());
}

TEST_F(WindowTest, KeysSendTheirCommands)
{
    open(write_bmp("a.bmp", sample_spec()));
    key('S');
    EXPECT_EQ(viewer.stretchmode, 1);
    key('G');
    EXPECT_EQ(viewer.decode.gamma_correct, 0);

    test_answer_color_dialog(FALSE, 0, NULL);
    key('B');
    TestingColorDialog color;
    EXPECT_TRUE(test_last_color_dialog(&color));

    test_answer_dialog(TEST_ANSWER_COMMAND, IDOK);
    key('I');
    EXPECT_EQ(test_dialog_count(), 1);

    test_answer_file_dialog(NULL, 0);
    key('O', TEST_KEY_CONTROL);
    TestingFileDialog file;
    ASSERT_TRUE(test_last_file_dialog(&file));
    EXPECT_FALSE(file.save);
    test_answer_file_dialog(NULL, 0);
    key(VK_F12);
    ASSERT_TRUE(test_last_file_dialog(&file));
    EXPECT_TRUE(file.save);
    EXPECT_STREQ(file.title, "Save As PNG");

    // Letters with a modifier are not accelerators.
    key('S', TEST_KEY_CONTROL);
    EXPECT_EQ(viewer.stretchmode, 1);
    EXPECT_EQ(test_message_box_count(), 0);
}

// Ctrl+W closes the image; Q and Ctrl+Q leave as File > Exit does, the
// settings saved.
TEST_F(WindowTest, KeysCloseAndQuit)
{
    open(write_bmp("a.bmp", sample_spec()));
    key('W', TEST_KEY_CONTROL);
    EXPECT_EQ(viewer.dib, nullptr);
    EXPECT_EQ(title(), "Glimmerbox");
    key('W');
    EXPECT_TRUE(IsWindow(window)) << "W alone is no key";

    for (UINT modifiers : {0u, (UINT)TEST_KEY_CONTROL}) {
        if (!IsWindow(window)) {
            test_user_reset();
            window = start_viewer(GetModuleHandleA(NULL), "", &accelerators);
            ASSERT_NE(window, nullptr);
            pump();
        }
        key('S');
        int stretch = viewer.stretchmode;
        key('Q', modifiers);
        EXPECT_FALSE(IsWindow(window)) << modifiers;
        EXPECT_TRUE(test_quit_posted(NULL)) << modifiers;
        load_settings();
        EXPECT_EQ(viewer.stretchmode, stretch) << modifiers;
    }
}

TEST_F(WindowTest, CustomBackgroundChooser)
{
    std::string path = dir.file("image.png");
    std::filesystem::copy_file(pngsuite("basn2c08.png"), path);
    open(path);
    viewer.custcolors[3] = 0x00112233;

    // Cancelled: nothing changes and nothing is decoded again.
    std::filesystem::copy_file(pngsuite("cdfn2c08.png"), path, std::filesystem::copy_options::overwrite_existing);
    test_answer_color_dialog(FALSE, 0x0000FF, NULL);
    command(CMD_SET_CUSTOM_BG);
    EXPECT_EQ(viewer.decode.custom_bg, DEFAULT_BACKGROUND);
    EXPECT_EQ(image_width(), 32);
    TestingColorDialog asked;
    ASSERT_TRUE(test_last_color_dialog(&asked));
    EXPECT_EQ(asked.owner, window);
    EXPECT_EQ(asked.initial, DEFAULT_BACKGROUND);
    EXPECT_EQ(asked.flags, (DWORD)(CC_RGBINIT | CC_FULLOPEN));
    EXPECT_EQ(asked.custom[3], 0x00112233u);
    EXPECT_EQ(asked.custom[15], DEFAULT_BACKGROUND);

    // The colour already set, chosen again: the PNG is decoded again; the
    // custom boxes the user filled stay in custcolors.
    COLORREF custom[16];
    for (int i = 0; i < 16; i++)
        custom[i] = (COLORREF)(0x010203 * i);
    test_answer_color_dialog(TRUE, DEFAULT_BACKGROUND, custom);
    command(CMD_SET_CUSTOM_BG);
    EXPECT_EQ(viewer.decode.custom_bg, DEFAULT_BACKGROUND);
    EXPECT_EQ(image_width(), 8);
    EXPECT_EQ(memcmp(viewer.custcolors, custom, sizeof custom), 0);

    test_answer_color_dialog(TRUE, 0x00336699, NULL);
    EXPECT_EQ(pick_custom_background(window, &viewer.decode.custom_bg), 1);
    EXPECT_EQ(viewer.decode.custom_bg, 0x00336699u);
}

TEST_F(WindowTest, OptionsOnABmpAndStretchNeverDecode)
{
    std::string path = write_bmp("a.bmp", sample_spec());
    open(path);
    const BYTE *shown = viewer.dib;
    DibSpec other = sample_spec();
    other.width = 9;
    write_file(path, sample_bmp_file(other));
    for (WORD id : {CMD_GAMMA_CORRECT, CMD_USE_IMAGE_BG, CMD_USE_CUSTOM_BG, CMD_STRETCH})
        command(id);
    EXPECT_EQ(viewer.dib, shown);
    EXPECT_EQ(image_width(), 4);
    EXPECT_EQ(viewer.decode.gamma_correct, 0);
    EXPECT_EQ(viewer.decode.use_image_bg, 0);
    EXPECT_EQ(viewer.decode.use_custom_bg, 0);
    EXPECT_EQ(viewer.stretchmode, 1);

    std::string png = dir.file("b.png");
    std::filesystem::copy_file(pngsuite("basn2c08.png"), png);
    open(png);
    shown = viewer.dib;
    std::filesystem::copy_file(pngsuite("cdfn2c08.png"), png, std::filesystem::copy_options::overwrite_existing);
    command(CMD_STRETCH);
    command(CMD_STRETCH);
    EXPECT_EQ(viewer.dib, shown);
    EXPECT_EQ(viewer.stretchmode, 1);

    // With no image an option only repaints.
    command(CMD_CLOSE);
    command(CMD_GAMMA_CORRECT);
    EXPECT_EQ(viewer.dib, nullptr);
    EXPECT_EQ(test_message_box_count(), 0);
}

TEST_F(WindowTest, CloseEmptiesTheWindow)
{
    open(pngsuite("bgwn6a08.png"));
    ASSERT_EQ(viewer.properties.has_image_bg, 1);
    command(CMD_CLOSE);
    EXPECT_EQ(viewer.dib, nullptr);
    EXPECT_STREQ(viewer.file_path, "");
    EXPECT_EQ(title(), "Glimmerbox");
    EXPECT_EQ(viewer.properties.file_format, 0);
    EXPECT_EQ(viewer.properties.has_image_bg, 0);
    EXPECT_EQ(viewer.properties.color_type, 6); // the closed image's properties stay
    EXPECT_EQ(viewer.properties.bits_per_pixel, 32);
    ClientPixels p = render(window, 50, 30);
    EXPECT_EQ(count_other(p, 0, 0, 50, 30, 0xF0E6F0), 0);

    // Close without an image still resets and repaints.
    strcpy(viewer.file_path, "stale");
    command(CMD_CLOSE);
    EXPECT_STREQ(viewer.file_path, "");
}

TEST_F(WindowTest, ExitSavesTheSettingsAndQuits)
{
    open(write_bmp("a.bmp", sample_spec()));
    key('S');
    command(CMD_EXIT);
    // Starts at -1 so that the 0 expected below must have come from the quit message.
    int code = -1;
    EXPECT_TRUE(test_quit_posted(&code));
    EXPECT_EQ(code, 0);
    // The window is already gone here, so TearDown's IsWindow check skips a second DestroyWindow.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(viewer.dib, nullptr);
    load_settings();
    // Stretch starts at 0, so the 1 is the key press carried through the save and the load.
    EXPECT_EQ(viewer.stretchmode, 1);
}

TEST_F(WindowTest, CloseBoxGoesTheSameWay)
{
    key('G');
    SendMessageA(window, WM_CLOSE, 0, 0);
    pump();
    EXPECT_TRUE(test_quit_posted(NULL));
    load_settings();
    EXPECT_EQ(viewer.decode.gamma_correct, 0);
}

TEST_F(WindowTest, ShowMessageKinds)
{
    // Kind 9 isn't a known one and must look like kind 0: an error caption with the warning icon.
    struct {
        int kind;
        const char *caption;
        UINT icon;
    } kinds[] = {
        {0, "Error - Glimmerbox", MB_ICONWARNING},
        {1, "Error - Glimmerbox", MB_ICONERROR},
        {2, "Warning - Glimmerbox", MB_ICONWARNING},
        {3, "Notice - Glimmerbox", MB_ICONINFORMATION},
        {9, "Error - Glimmerbox", MB_ICONWARNING},
    };
    for (const auto &k : kinds) {
        show_message(window, k.kind, "Message %d: %s", k.kind, "text");
        TestMessageBoxRecord box;
        // Records are numbered from 0, so the newest is at the count minus one.
        ASSERT_TRUE(test_message_box_record(test_message_box_count() - 1, &box));
        EXPECT_STREQ(box.caption, k.caption);
        EXPECT_EQ(box.type, (UINT)MB_OK | k.icon);
        EXPECT_EQ(box.text, "Message " + std::to_string(k.kind) + ": text");
        EXPECT_EQ(box.owner, window);
    }
    // A text too long for the box is cut, not overrun.
    std::string huge(5000, 'x');
    show_message(window, 0, "%s", huge.c_str());
    // One place of the buffer goes to the terminating zero, so the text keeps one character fewer
    // than its size.
    EXPECT_EQ(last_message(), std::string(MESSAGE_TEXT_SIZE - 1, 'x'));
}

TEST_F(WindowTest, WindowClassAndIcon)
{
    EXPECT_EQ(title(), "Glimmerbox");
    HICON icon = LoadIconA(viewer.instance, "ICONMAIN");
    ASSERT_NE(icon, nullptr);
    // Stops the test on any other count, since the loop below asks for images 0 and 1.
    ASSERT_EQ(test_icon_image_count(icon), 2);
    for (int i = 0; i < 2; i++) {
        int width = 0, height = 0;
        EXPECT_TRUE(test_icon_size(icon, i, &width, &height));
        EXPECT_EQ(width, 32);
        EXPECT_EQ(height, 32);
    }
    // The erase does nothing: the paint covers every pixel.
    EXPECT_EQ(SendMessageA(window, WM_ERASEBKGND, 0, 0), 1);
}

} // namespace
