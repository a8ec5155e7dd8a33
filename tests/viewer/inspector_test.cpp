// The Pixel Inspector and the Image Details dialog: the file's own samples
// under the pointer at given points (16-bit RGBA, a palette with tRNS,
// gray, RGB with tRNS, BMP), a turned image's point back in the file's
// pixels, the colour on screen against the painted pixel, Ctrl+C in it, and
// the menu's states. The expected samples were read off the PngSuite files
// by an independent decoder.
#include "viewer_fixture.h"

#include <stdio.h>

namespace {

constexpr int CLIENT = 320;
constexpr double SCALE = 8.0; // a 32 x 32 image drawn 256 x 256

class InspectorTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        test_set_client_size(window, CLIENT, CLIENT);
        pump();
    }

    void TearDown() override
    {
        close_inspector();
        ViewerTest::TearDown();
    }

    // The image opened at SCALE, the inspector open with its samples read.
    void show(const std::string &path)
    {
        open(path);
        zoom_to(window, SCALE);
        pump();
        // The zoom's note of where the user is stands over the image's corner.
        wait_for_where_note();
        end_note(window);
        if (!inspector_open())
            command(CMD_PIXEL_INSPECTOR);
        ASSERT_TRUE(inspector_open());
        // Over the image until the worker has read the samples.
        for (int i = 0; i < 5000 && text_at(at_shown(0, 0)).find("Reading") != std::string::npos; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(text_at(at_shown(0, 0)).find("Reading"), std::string::npos);
    }

    // The client point at the middle of shown pixel (x, y).
    POINT at_shown(int x, int y)
    {
        DisplayLayout layout = view_layout(window);
        return {layout.x + (LONG)(x * SCALE + SCALE / 2), layout.y + (LONG)(y * SCALE + SCALE / 2)};
    }

    std::string text_at(POINT p)
    {
        test_post_mouse(window, WM_MOUSEMOVE, p.x, p.y, 0, 0);
        pump();
        return inspector_text();
    }

    // The first lines of the text, without the colour on screen.
    static std::string samples_of(const std::string &text)
    {
        size_t screen = text.find("On screen: #");
        return screen == std::string::npos ? text : text.substr(0, screen);
    }
};

TEST_F(InspectorTest, TheFilesOwnSamplesAtGivenPoints)
{
    struct Case {
        const char *file;
        int x, y;
        const char *samples;
    } cases[] = {
        {"basn6a16.png", 5, 7, "x 5, y 7\r\nRed 65535, green 59293, blue 0, alpha 21141 (of 65535)\r\n"},
        {"basn6a16.png", 31, 0, "x 31, y 0\r\nRed 0, green 65535, blue 0, alpha 0 (of 65535)\r\n"},
        {"tbbn3p08.png", 0, 0, "x 0, y 0\r\nIndex 0: red 255, green 255, blue 255\r\ntRNS: alpha 0\r\n"},
        {"tbbn3p08.png", 16, 16,
         "x 16, y 16\r\nIndex 139: red 158, green 158, blue 158\r\ntRNS: opaque (1 alpha entries)\r\n"},
        {"basn0g16.png", 3, 2, "x 3, y 2\r\nGray 7936 (of 65535)\r\ntRNS: none\r\n"},
        {"basn0g08.png", 10, 20, "x 10, y 20\r\nGray 140 (of 255)\r\ntRNS: none\r\n"},
        {"tbrn2c08.png", 0, 0,
         "x 0, y 0\r\nRed 255, green 255, blue 255 (of 255)\r\n"
         "tRNS: transparent (the transparent colour is 255, 255, 255)\r\n"},
        {"tbrn2c08.png", 16, 16,
         "x 16, y 16\r\nRed 158, green 158, blue 158 (of 255)\r\n"
         "tRNS: opaque (the transparent colour is 255, 255, 255)\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        show(write_png(c.file, c.file));
        POINT p = at_shown(c.x, c.y);
        std::string text = text_at(p);
        EXPECT_EQ(samples_of(text), c.samples);
        // The colour on screen is the pixel painted there.
        ClientPixels painted = render(window, CLIENT, CLIENT);
        char screen[32];
        snprintf(screen, sizeof screen, "On screen: #%06X", painted.at(p.x, p.y));
        EXPECT_NE(text.find(screen), std::string::npos) << text;
    }
}

// With Show Transparency the screen shows each pixel blended over the
// square under it: the colour on screen is that blend, as painted. The
// points lie on squares of both levels.
TEST_F(InspectorTest, OverTheSquaresTheColourOnScreenIsTheBlendPainted)
{
    viewer.decode.show_transparency = 1;
    struct Case {
        const char *file;
        int x, y;
    } cases[] = {
        {"basn6a16.png", 5, 7},   // alpha 21141 of 65535
        {"basn6a16.png", 6, 7},
        {"basn6a16.png", 31, 0},  // alpha 0: the square itself
        {"tbbn3p08.png", 0, 0},   // a palette entry of alpha 0
        {"tbbn3p08.png", 16, 16}, // opaque: the pixel
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        show(write_png(c.file, c.file));
        ASSERT_TRUE(shows_checkerboard());
        POINT p = at_shown(c.x, c.y);
        std::string text = text_at(p);
        ClientPixels painted = render(window, CLIENT, CLIENT);
        char screen[32];
        snprintf(screen, sizeof screen, "On screen: #%06X", painted.at(p.x, p.y));
        EXPECT_NE(text.find(screen), std::string::npos) << text;
    }
}

TEST_F(InspectorTest, ATurnedImageIsReadBackInTheFilesPixels)
{
    // File pixel (5, 7) of a 32 x 32 image, where each turn shows it.
    struct Case {
        std::vector<WORD> turns;
        int shown_x, shown_y;
    } cases[] = {
        {{}, 5, 7},
        {{CMD_ROTATE_RIGHT}, 24, 5},
        {{CMD_ROTATE_LEFT}, 7, 26},
        {{CMD_FLIP_HORIZONTAL}, 26, 7},
        {{CMD_FLIP_VERTICAL}, 5, 24},
        {{CMD_ROTATE_RIGHT, CMD_FLIP_HORIZONTAL}, 7, 5},
        {{CMD_FLIP_HORIZONTAL, CMD_ROTATE_RIGHT}, 24, 26},
    };
    std::string path = write_png("deep.png", "basn6a16.png");
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.turns));
        show(path);
        for (WORD turn : c.turns)
            command(turn);
        zoom_to(window, SCALE);
        pump();
        EXPECT_EQ(samples_of(text_at(at_shown(c.shown_x, c.shown_y))),
                  "x 5, y 7\r\nRed 65535, green 59293, blue 0, alpha 21141 (of 65535)\r\n");
    }
}

TEST_F(InspectorTest, BmpStoredValues)
{
    DibSpec spec = sample_spec();
    spec.width = 2;
    spec.height = 2;
    spec.bit_count = 16;
    spec.compression = BI_BITFIELDS;
    spec.masks = {0xF800, 0x07E0, 0x001F};
    // Bottom row first: (0, 1) (1, 1), then (0, 0) (1, 0).
    spec.bits = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x00, 0x00};
    show(write_bmp("masks.bmp", spec));
    DisplayLayout layout = view_layout(window);
    POINT top_right = {layout.x + layout.width * 3 / 4, layout.y + layout.height / 4};
    EXPECT_EQ(samples_of(text_at(top_right)),
              "x 1, y 0\r\nStored: 0x0000\r\n\tred 0, green 0, blue 0 (5, 6, 5 bits)\r\n");
    POINT bottom_left = {layout.x + layout.width / 4, layout.y + layout.height * 3 / 4};
    std::string text = text_at(bottom_left);
    EXPECT_EQ(samples_of(text), "x 0, y 1\r\nStored: 0xF800\r\n\tred 31, green 0, blue 0 (5, 6, 5 bits)\r\n");
    EXPECT_NE(text.find("On screen: #FF0000"), std::string::npos) << text;
}

TEST_F(InspectorTest, OutsideTheImageAndOverTheInspector)
{
    show(write_png("deep.png", "basn6a16.png"));
    EXPECT_EQ(text_at({2, 2}), "Outside the image"); // the margin
    EXPECT_NE(text_at(at_shown(1, 1)), "Outside the image");
    test_post_mouse(inspector_window(), WM_MOUSEMOVE, 3, 3, 0, 0);
    pump();
    EXPECT_STREQ(inspector_text(), "Outside the image");
    // Leaving the main window's client area (TrackMouseEvent's
    // WM_MOUSELEAVE) leaves no pixel shown.
    EXPECT_NE(text_at(at_shown(2, 2)), "Outside the image");
    test_post_mouse(window, WM_MOUSELEAVE, 0, 0, 0, 0);
    pump();
    EXPECT_STREQ(inspector_text(), "Outside the image");
    EXPECT_NE(text_at(at_shown(3, 3)), "Outside the image") << "tracked again";
    test_post_mouse(window, WM_MOUSELEAVE, 0, 0, 0, 0);
    pump();
    EXPECT_STREQ(inspector_text(), "Outside the image");
    command(CMD_CLOSE);
    EXPECT_STREQ(inspector_text(), "Outside the image");
}

TEST_F(InspectorTest, CtrlCInItCopiesItsText)
{
    show(write_png("palette.png", "tbbn3p08.png"));
    std::string text = text_at(at_shown(0, 0));
    MSG message = {inspector_window(), WM_KEYDOWN, 'C', 0, 0, {0, 0}};
    EXPECT_FALSE(inspector_takes_message(&message)) << "Ctrl is not down";
    test_post_key(inspector_window(), 'C', TEST_KEY_CONTROL);
    test_pump_messages(window, NULL);
    ASSERT_TRUE(OpenClipboard(NULL));
    HANDLE block = GetClipboardData(CF_TEXT);
    std::string copied = block ? (const char *)GlobalLock(block) : "(none)";
    if (block)
        GlobalUnlock(block);
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr) << "the image was not copied";
    CloseClipboard();
    EXPECT_EQ(copied, text);
}

TEST_F(InspectorTest, MenuStatesAndTheToolWindowGoesWithTheMain)
{
    HMENU menu = GetMenu(window);
    SendMessageA(window, WM_INITMENU, (WPARAM)menu, 0);
    EXPECT_TRUE(GetMenuState(menu, CMD_PIXEL_INSPECTOR, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(menu, CMD_IMAGE_DETAILS, MF_BYCOMMAND) & MF_GRAYED);
    key('I', TEST_KEY_CONTROL);
    EXPECT_FALSE(inspector_open()) << "nothing without an image";

    open(write_png("a.png"));
    key('I', TEST_KEY_CONTROL);
    ASSERT_TRUE(inspector_open());
    SendMessageA(window, WM_INITMENU, (WPARAM)menu, 0);
    UINT state = GetMenuState(menu, CMD_PIXEL_INSPECTOR, MF_BYCOMMAND);
    EXPECT_FALSE(state & MF_GRAYED);
    EXPECT_TRUE(state & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(menu, CMD_IMAGE_DETAILS, MF_BYCOMMAND) & MF_GRAYED);
    key('I', TEST_KEY_CONTROL);
    EXPECT_FALSE(inspector_open());

    key('I', TEST_KEY_CONTROL);
    HWND tool = inspector_window();
    ASSERT_TRUE(IsWindow(tool));
    DestroyWindow(window);
    pump();
    EXPECT_FALSE(IsWindow(tool));
    EXPECT_FALSE(inspector_open());
}

TEST_F(InspectorTest, ImageDetailsDialogShowsTheFilesChunks)
{
    open(write_png("gamma.png", "basn6a16.png"));
    int before = test_dialog_count();
    test_answer_dialog(TEST_ANSWER_COMMAND, IDOK);
    command(CMD_IMAGE_DETAILS);
    ASSERT_EQ(test_dialog_count(), before + 1);
    TestDialogRecord record;
    test_dialog_record(before, &record);
    EXPECT_STREQ(record.template_name, "DETAILSDLG");
    std::string text;
    for (int i = 0; i < record.control_count; i++)
        if (record.controls[i].id == IDC_DETAILS_TEXT)
            text = record.controls[i].text;
    EXPECT_NE(text.find("IHDR\t13 bytes\tCRC good\r\n\t32 x 32 pixels, 16 bits per sample, RGBA"), std::string::npos)
        << text;
    EXPECT_NE(text.find("IEND\t0 bytes\tCRC good"), std::string::npos) << text;

    // A file gone since it was opened is told, and no dialog comes up.
    std::filesystem::remove(viewer.file_path);
    command(CMD_IMAGE_DETAILS);
    EXPECT_EQ(test_dialog_count(), before + 1);
    EXPECT_EQ(last_message(), "Can't read gamma.png");
}

} // namespace
