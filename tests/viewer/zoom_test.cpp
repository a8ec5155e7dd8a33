// Zoom and panning: the zoom steps and their limits, actual size pixel for
// pixel, Ctrl+wheel about the pointer, panning by dragging and with the
// arrow keys held at the edges, and the fitted display back after Ctrl+0
// and after a step. Full screen: the whole screen, and back.
#include "viewer_fixture.h"

#include "paint_check.h"

#include <algorithm>

namespace {

const uint32_t DEFAULT_BG = 0xF0E6F0;

// Where the image is in the client area: the box of the pixels that are
// not the margin colour.
DisplayLayout image_box(const ClientPixels &p)
{
    int left = p.width, top = p.height, right = -1, bottom = -1;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            if (p.at(x, y) != DEFAULT_BG) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return DisplayLayout{right - left + 1, bottom - top + 1, left, top};
}

class ZoomTest : public ViewerTest {
protected:
    // The client area without the note of where the user is that a zoom leaves.
    ClientPixels view(int width, int height)
    {
        end_note(window);
        return render(window, width, height);
    }

    DibSpec spec_of(int width, int height) { return sample_spec(INFO_HEADER, width, height); }

    void drag(int from_x, int from_y, int to_x, int to_y)
    {
        test_post_mouse(window, WM_LBUTTONDOWN, from_x, from_y, MK_LBUTTON, 0);
        test_post_mouse(window, WM_MOUSEMOVE, to_x, to_y, MK_LBUTTON, 0);
        test_post_mouse(window, WM_LBUTTONUP, to_x, to_y, 0, 0);
        pump();
    }

    // Every client pixel against the image drawn `scale` times at (x, y).
    void expect_shown_at(int scale, int x, int y, int client_width, int client_height, const DibSpec &spec)
    {
        ClientPixels p = view(client_width, client_height);
        expect_painted(p, spec, DisplayLayout{spec.width * scale, spec.height * scale, x, y}, scale, DEFAULT_BG);
    }
};

TEST_F(ZoomTest, StepsAndTheirLimits)
{
    DibSpec spec = spec_of(48, 36);
    open(write_bmp("a.bmp", spec));
    view(400, 300);
    key('1', TEST_KEY_CONTROL);
    EXPECT_EQ(image_box(view(400, 300)).width, 48);
    // Zoom in: 1.5, 2, 3, 4, 6, 8 while the image still fits.
    const int wider[] = {72, 96, 144, 192, 288, 384};
    for (int width : wider) {
        key(VK_OEM_PLUS, TEST_KEY_CONTROL);
        DisplayLayout box = image_box(view(400, 300));
        EXPECT_EQ(box.width, width);
        EXPECT_EQ(box.x, (400 - width) / 2);
    }
    // Zoom out past the smallest step: 6, 4, ..., 1/16 and no further.
    const int narrower[] = {288, 192, 144, 96, 72, 48, 32, 24, 16, 12, 8, 6, 4, 3};
    for (int width : narrower) {
        key(VK_OEM_MINUS, TEST_KEY_CONTROL);
        EXPECT_EQ(image_box(view(400, 300)).width, width);
    }
    key(VK_SUBTRACT, TEST_KEY_CONTROL);
    EXPECT_EQ(image_box(view(400, 300)).width, 3);

    // Up to 32 with the other keys (Ctrl+Shift+=, the keypad's +), then no
    // further: one image pixel is a 32 x 32 block, seen at the top-left
    // once the image is dragged as far right and down as it goes.
    for (int i = 0; i < 20; i++)
        key(i % 2 ? VK_ADD : VK_OEM_PLUS, i % 2 ? TEST_KEY_CONTROL : TEST_KEY_CONTROL | TEST_KEY_SHIFT);
    drag(10, 10, 390, 290);
    drag(20, 20, 390, 290);
    expect_shown_at(32, 0, 0, 400, 300, spec);

    // Ctrl+0: the fitted display again.
    key('0', TEST_KEY_CONTROL);
    DisplayLayout fitted = image_box(view(400, 300));
    EXPECT_EQ(fitted.width, 48);
    EXPECT_EQ(fitted.x, 176);
    EXPECT_EQ(boxes().size(), 0u);
}

// The zoom steps, as the View menu's presses go through them.
const double LADDER[] = {1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1.0, 1.5,
                         2.0,      3.0,      4.0,     6.0,     8.0,     12.0,    16.0,    24.0, 32.0};

// The first step past the scale in the press's direction, or 0 at the end.
double step_after(double scale, int in)
{
    double found = 0;
    for (double step : LADDER)
        if (in ? step > scale * (1 + 1e-9) && found == 0 : step < scale * (1 - 1e-9))
            found = step;
    return found;
}

struct FittedCase {
    int image_width, image_height;
    int client_width, client_height;
    int stretch;
};

// From the fitted display of each case, every Zoom In (and then every Zoom
// Out, from the fit again) moves the scale by at least one step and
// changes the picture, until the end of the steps. Fits whose drawn size
// rounds down (a third of 1000 pixels drawn 333 wide) once stuck there.
TEST_F(ZoomTest, EveryPressMovesAStepFromAnyFittedScale)
{
    const FittedCase cases[] = {
        {1000, 750, 400, 225, 0},   // fitted at 0.3: 1/3, then 1/2, 2/3 ...
        {1000, 750, 150, 110, 0},   // 0.147: 1/6 and on
        {4000, 3000, 1600, 900, 0}, // 0.294, a photo in a large window
        {600, 400, 400, 300, 0},    // exactly 2/3
        {300, 200, 400, 300, 0},    // at its own size
        {48, 36, 400, 300, 1},      // stretched to 8.33
    };
    for (const FittedCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.image_width) + "x" + std::to_string(c.image_height) + " in " +
                     std::to_string(c.client_width) + "x" + std::to_string(c.client_height));
        viewer.stretchmode = c.stretch;
        open(write_bmp("photo.bmp", spec_of(c.image_width, c.image_height)));
        for (int in = 1; in >= 0; in--) {
            key('0', TEST_KEY_CONTROL);
            ClientPixels before = view(c.client_width, c.client_height);
            double scale = view_scale(window);
            for (int press = 0; step_after(scale, in) > 0; press++) {
                ASSERT_LT(press, 20);
                if (press % 2)
                    key(in ? VK_OEM_PLUS : VK_OEM_MINUS, TEST_KEY_CONTROL);
                else
                    command(in ? CMD_ZOOM_IN : CMD_ZOOM_OUT);
                ClientPixels after = view(c.client_width, c.client_height);
                double now = view_scale(window);
                double least = step_after(scale, in);
                if (in)
                    EXPECT_GE(now, least * (1 - 1e-9)) << "press " << press << " from " << scale;
                else
                    EXPECT_LE(now, least * (1 + 1e-9)) << "press " << press << " from " << scale;
                EXPECT_NE(after.rgb, before.rgb) << "press " << press << " from " << scale;
                before = after;
                scale = now;
            }
        }
    }
    EXPECT_EQ(boxes().size(), 0u);
}

TEST_F(ZoomTest, ControlWheelMovesOnFromARoundedStep)
{
    open(write_bmp("photo.bmp", spec_of(1000, 750)));
    view(400, 225);
    const double expected[] = {1.0 / 3, 1.0 / 2, 2.0 / 3, 1.0};
    for (double scale : expected) {
        test_post_mouse(window, WM_MOUSEWHEEL, 200, 112, MK_CONTROL, WHEEL_DELTA);
        pump();
        EXPECT_DOUBLE_EQ(view_scale(window), scale);
    }
}

TEST_F(ZoomTest, ActualSizePixelExactAndPanningHeldAtTheEdges)
{
    DibSpec spec = spec_of(600, 400);
    open(write_bmp("big.bmp", spec));
    write_bmp("next.bmp", sample_spec());
    view(400, 300);
    command(CMD_ACTUAL_SIZE);
    // About the middle: the image's middle at the window's middle.
    expect_shown_at(1, -100, -50, 400, 300, spec);

    drag(100, 100, 700, 700); // far past the top-left edge: no gap
    expect_shown_at(1, 0, 0, 400, 300, spec);
    drag(300, 250, 250, 230);
    expect_shown_at(1, -50, -20, 400, 300, spec);
    drag(200, 150, -900, -900); // past the bottom-right edge
    expect_shown_at(1, -200, -100, 400, 300, spec);

    // The arrow keys move it while it is larger than the window, by a tenth
    // of the window, and never step to the next image.
    key(VK_LEFT);
    expect_shown_at(1, -160, -100, 400, 300, spec);
    key(VK_UP);
    expect_shown_at(1, -160, -70, 400, 300, spec);
    key(VK_RIGHT);
    key(VK_RIGHT);
    key(VK_DOWN);
    expect_shown_at(1, -200, -100, 400, 300, spec);
    EXPECT_EQ(title(), "big.bmp - Glimmerbox");

    // A larger window than the image: centred on both sides, no move.
    expect_shown_at(1, 100, 50, 800, 500, spec);
    drag(10, 10, 200, 200);
    expect_shown_at(1, 100, 50, 800, 500, spec);
    key(VK_RIGHT); // nothing to move: a step
    EXPECT_EQ(title(), "next.bmp - Glimmerbox");
    EXPECT_EQ(image_box(view(800, 500)).width, 4); // fitted again: at its own size
}

TEST_F(ZoomTest, ControlWheelZoomsAboutThePointer)
{
    DibSpec spec = spec_of(600, 400);
    open(write_bmp("a.bmp", spec));
    write_bmp("b.bmp", spec);
    view(400, 300);
    command(CMD_ACTUAL_SIZE); // at (-100, -50)
    // The image pixel (200, 130) is under (100, 80); zoomed to 1.5 and 2 it
    // stays there, and so does the one under (300, 200) zoomed out again.
    for (int notch = 0; notch < 2; notch++) {
        test_post_mouse(window, WM_MOUSEWHEEL, 100, 80, MK_CONTROL, WHEEL_DELTA);
        pump();
        EXPECT_EQ(view(400, 300).at(100, 80), source_pixel(spec, 200, 130));
    }
    uint32_t under = view(400, 300).at(300, 200);
    test_post_mouse(window, WM_MOUSEWHEEL, 300, 200, MK_CONTROL, -WHEEL_DELTA);
    pump();
    EXPECT_EQ(view(400, 300).at(300, 200), under);
    // Smaller than the window again: centred, as the fitted display centres.
    for (int notch = 0; notch < 3; notch++)
        test_post_mouse(window, WM_MOUSEWHEEL, 300, 200, MK_CONTROL, -WHEEL_DELTA);
    pump();
    DisplayLayout box = image_box(view(400, 300));
    EXPECT_EQ(box.width, 300); // scale 1/2
    EXPECT_EQ(box.x, 50);
    EXPECT_EQ(box.y, 50);
    // The wheel without Ctrl doesn't step while zoomed.
    test_post_mouse(window, WM_MOUSEWHEEL, 160, 130, 0, -WHEEL_DELTA);
    pump();
    EXPECT_EQ(title(), "a.bmp - Glimmerbox");
    // A step returns to the fitted display.
    command(CMD_NEXT_IMAGE);
    EXPECT_EQ(title(), "b.bmp - Glimmerbox");
    box = image_box(view(400, 300));
    EXPECT_EQ(box.width, 400);
    EXPECT_EQ(box.height, 266);
}

TEST_F(ZoomTest, FullScreenCoversTheScreenAndGivesTheWindowBack)
{
    DibSpec spec = spec_of(64, 32);
    open(write_bmp("a.bmp", spec));
    view(400, 300);
    RECT before;
    GetWindowRect(window, &before);
    key(VK_F11);
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, width);
    EXPECT_EQ(client.bottom, height);
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & WS_CAPTION, 0);
    // The display rules on the whole screen; the keys still work.
    expect_shown_at(1, (width - 64) / 2, (height - 32) / 2, width, height, spec);
    key('S');
    EXPECT_EQ(viewer.stretchmode, 1);
    EXPECT_EQ(image_box(view(width, height)).width, width);

    key(VK_ESCAPE);
    EXPECT_NE(GetMenu(window), nullptr);
    RECT after;
    GetWindowRect(window, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);

    // A double-click goes full screen, a second one leaves.
    for (int i = 0; i < 2; i++) {
        test_post_mouse(window, WM_LBUTTONDOWN, 50, 50, MK_LBUTTON, 0);
        test_post_mouse(window, WM_LBUTTONUP, 50, 50, 0, 0);
        test_post_mouse(window, WM_LBUTTONDOWN, 50, 50, MK_LBUTTON, 0);
        test_post_mouse(window, WM_LBUTTONUP, 50, 50, 0, 0);
        pump();
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, i == 0 ? width : 400);
    }
}

} // namespace
