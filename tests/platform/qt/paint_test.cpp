// Painting through WM_PAINT into the window's pixels: brushes and
// StretchDIBits pixel-exact, the update area, erasing, repainting after a
// resize, and text.
#include "ui_test_support.h"

#include <string.h>

#include <vector>

namespace {

// What painter() does on WM_PAINT. PAINT_IMAGE is first and so 0, which makes it the kind in force
// after SetUp clears the plan.
enum PaintKind { PAINT_IMAGE, PAINT_FILL, PAINT_NOTHING, PAINT_TEXT };

// Carries data both ways between a test and painter(). The test sets kind, fill and handle_erase
// before it causes a paint. The painter writes back the update rectangle and erase flag of the
// latest paint and adds to the count of paints.
struct PaintPlan {
    PaintKind kind;
    COLORREF fill;
    bool handle_erase;
    RECT last_rect;
    BOOL last_erase;
    int paints;
};

// Global because the hook is a plain function with nowhere to carry a test's own data. SetUp
// clears it for each test.
PaintPlan plan;

/* A 2 x 1 bitmap of 32-bit pixels (0x00RRGGBB words): red, then blue. */
const BITMAPINFOHEADER TWO = {sizeof(BITMAPINFOHEADER), 2, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
// These words have red in the high byte, while a COLORREF from RGB() has it in the low byte. Two
// 32-bit pixels fill 8 bytes, so the row needs no padding.
const DWORD TWO_BITS[2] = {0x00FF0000, 0x000000FF};

// As with FillRect, the right and bottom edges are left out, so neighbouring areas can share a
// coordinate without overlapping.
void fill(HDC dc, LONG l, LONG t, LONG r, LONG b, HBRUSH brush)
{
    RECT rect = {l, t, r, b};
    FillRect(dc, &rect, brush);
}

/* The viewer's way: the image enlarged ten times and centred, and the four
   margins around it in a brush. */
void paint_image(HWND window, HDC dc)
{
    RECT client;
    GetClientRect(window, &client);
    // In a client area of 50 x 30, x is (50 - 20) / 2 = 15 and y is (30 - 10) / 2 = 10, so the
    // image takes columns 15 to 34 and rows 10 to 19.
    int w = 20, h = 10, x = (client.right - w) / 2, y = (client.bottom - h) / 2;
    HBRUSH brush = CreateSolidBrush(RGB(0, 160, 0));
    // This mode doesn't blend neighbouring pixels, so red and blue meet at a sharp edge and can be
    // compared exactly.
    SetStretchBltMode(dc, COLORONCOLOR);
    // The cast works because BITMAPINFO begins with the header, and an uncompressed 32-bit bitmap
    // has no colour table after it to be read.
    StretchDIBits(dc, x, y, w, h, 0, 0, 2, 1, TWO_BITS, reinterpret_cast<const BITMAPINFO *>(&TWO), DIB_RGB_COLORS,
                  SRCCOPY);
    // Left and right margins run the full height; top and bottom fill just the columns between
    // them. The four and the image meet without gaps or overlap, so no pixel depends on the
    // drawing order.
    fill(dc, 0, 0, x, client.bottom, brush);
    fill(dc, x + w, 0, client.right, client.bottom, brush);
    fill(dc, x, 0, x + w, y, brush);
    fill(dc, x, y + h, x + w, client.bottom, brush);
    DeleteObject(brush);
}

// Hook that paints as `plan` says and notes what BeginPaint reported. It returns true for messages
// it has answered and false to leave the rest to the default handling, which includes
// WM_ERASEBKGND unless handle_erase is set.
bool painter(HWND window, UINT message, WPARAM, LPARAM, LRESULT *result)
{
    if (message == WM_ERASEBKGND && plan.handle_erase) {
        *result = 0; /* erased nothing: the paint must do it */
        return true;
    }
    if (message != WM_PAINT)
        return false;
    PAINTSTRUCT ps;
    // BeginPaint takes the update area as handled and clips the DC to it. It is called for
    // PAINT_NOTHING too, since an area left invalid would keep asking for paints.
    HDC dc = BeginPaint(window, &ps);
    plan.last_rect = ps.rcPaint;
    plan.last_erase = ps.fErase;
    plan.paints++;
    RECT client;
    GetClientRect(window, &client);
    if (plan.kind == PAINT_IMAGE) {
        paint_image(window, dc);
    } else if (plan.kind == PAINT_FILL || plan.kind == PAINT_TEXT) {
        HBRUSH brush = CreateSolidBrush(plan.fill);
        // Fills the whole client area on purpose: the clip alone must hold the drawing inside the
        // update area, and the tests rely on that.
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        if (plan.kind == PAINT_TEXT)
            TextOutA(dc, 2, 2, "GDI ERROR", 9);
    }
    EndPaint(window, &ps);
    *result = 0;
    return true;
}

// Builds a pixel value with red in the high byte, as the tests read them back: rgb(0, 160, 0) is
// 0x00A000. It isn't interchangeable with RGB(), whose red is in the low byte.
DWORD rgb(int r, int g, int b)
{
    return (DWORD)(r << 16 | g << 8 | b);
}

// Installs painter() before the window exists, so paints caused by its creation go through the
// plan as well. Tests then change the plan, cause a paint by resizing or invalidating, pump the
// messages and compare pixels.
class PaintTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Has to come before the window is made, as painter() may run from then on and reads the
        // plan.
        memset(&plan, 0, sizeof plan);
        ui_hook = painter;
        window = make_window();
        test_pump_messages(nullptr, nullptr);
    }

    /* The client area's pixels as 0xRRGGBB. */
    std::vector<DWORD> pixels(int w, int h)
    {
        std::vector<DWORD> p((size_t)w * h);
        // The stride is in bytes, four to a pixel with no gap between rows, which is why y * w + x
        // finds a pixel.
        EXPECT_TRUE(test_read_client(window, reinterpret_cast<BYTE *>(p.data()), w, h, w * 4));
        // The top byte isn't part of the colour, so it is cleared to let values compare equal to
        // those from rgb().
        for (DWORD &v : p)
            v &= 0x00FFFFFF;
        return p;
    }

    HWND window = nullptr;
};

TEST_F(PaintTest, BrushesAndStretchedBitmapArePixelExact)
{
    plan.kind = PAINT_IMAGE;
    std::vector<DWORD> p(50 * 30);
    ASSERT_TRUE(test_render_client(window, reinterpret_cast<BYTE *>(p.data()), 50, 30, 50 * 4));
    int wrong = 0;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 50; x++) {
            // The rectangle worked out by paint_image for 50 x 30. Its left half, up to column 24,
            // comes from the red pixel and the rest from the blue one.
            bool image = x >= 15 && x < 35 && y >= 10 && y < 20;
            DWORD expected = !image ? rgb(0, 160, 0) : x < 25 ? rgb(255, 0, 0) : rgb(0, 0, 255);
            // The && counts a pixel just when it differs. Every wrong one is counted, but the
            // first five alone are reported, to keep a total failure readable.
            if ((p[(size_t)y * 50 + x] & 0x00FFFFFF) != expected && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << p[(size_t)y * 50 + x];
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(PaintTest, PaintingStaysInsideTheUpdateArea)
{
    plan.kind = PAINT_FILL;
    plan.fill = RGB(255, 255, 0);
    ASSERT_TRUE(test_set_client_size(window, 40, 20));
    test_pump_messages(nullptr, nullptr);
    // A new colour before a partial update, so any pixel painted outside the area would show as
    // blue on yellow.
    plan.fill = RGB(0, 0, 255);
    RECT part = {5, 5, 15, 10};
    InvalidateRect(window, &part, FALSE);
    test_pump_messages(nullptr, nullptr);
    EXPECT_EQ(plan.last_rect.left, 5);
    EXPECT_EQ(plan.last_rect.bottom, 10);
    std::vector<DWORD> p = pixels(40, 20);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 40; x++) {
            // Right and bottom are excluded, so 10 columns by 5 rows, 50 pixels, turn blue.
            bool inside = x >= 5 && x < 15 && y >= 5 && y < 10;
            ASSERT_EQ(p[(size_t)y * 40 + x], inside ? rgb(0, 0, 255) : rgb(255, 255, 0)) << x << "," << y;
        }
}

TEST_F(PaintTest, InvalidatedAreasAddUpToOnePaint)
{
    plan.kind = PAINT_NOTHING;
    test_set_client_size(window, 40, 20);
    test_pump_messages(nullptr, nullptr);
    // Drops the paint caused by the resize, so that the count is for the three invalidations
    // alone.
    plan.paints = 0;
    // The box around a and b is 1, 2, 11, 13. The third lies beyond the 40 x 20 client area and
    // must add nothing, or the right edge would become 200.
    RECT a = {1, 2, 3, 4}, b = {10, 12, 11, 13}, outside = {100, 100, 200, 200};
    InvalidateRect(window, &a, FALSE);
    InvalidateRect(window, &b, FALSE);
    InvalidateRect(window, &outside, FALSE);
    test_pump_messages(nullptr, nullptr);
    EXPECT_EQ(plan.paints, 1);
    EXPECT_EQ(plan.last_rect.left, 1);
    EXPECT_EQ(plan.last_rect.top, 2);
    EXPECT_EQ(plan.last_rect.right, 11);
    EXPECT_EQ(plan.last_rect.bottom, 13);
}

TEST_F(PaintTest, DefaultEraseUsesTheClassBrush)
{
    plan.kind = PAINT_FILL;
    // A near-black base, so that white pixels later can have come from the erase alone.
    plan.fill = RGB(9, 9, 9);
    test_set_client_size(window, 8, 8);
    test_pump_messages(nullptr, nullptr);
    // The paint now draws nothing, which leaves whatever the erase did visible.
    plan.kind = PAINT_NOTHING;
    InvalidateRect(window, nullptr, TRUE);
    test_pump_messages(nullptr, nullptr);
    EXPECT_FALSE(plan.last_erase) << "the default procedure erased";
    EXPECT_EQ(pixels(8, 8)[0], rgb(255, 255, 255)) << "with the class's white brush";
    plan.handle_erase = true;
    InvalidateRect(window, nullptr, TRUE);
    test_pump_messages(nullptr, nullptr);
    EXPECT_TRUE(plan.last_erase) << "WM_ERASEBKGND said 0: the paint must erase";
    // The erase request was used up by the last BeginPaint and must not carry over into a paint
    // that didn't ask for one.
    InvalidateRect(window, nullptr, FALSE);
    test_pump_messages(nullptr, nullptr);
    EXPECT_FALSE(plan.last_erase) << "no erase asked";
}

TEST_F(PaintTest, ResizeRepaintsEverything)
{
    plan.kind = PAINT_FILL;
    plan.fill = RGB(1, 2, 3);
    // Makes index 0 of WM_SIZE the one from this resize and not one from the window's creation.
    ui_log.count = 0;
    ASSERT_TRUE(test_set_client_size(window, 64, 33));
    test_pump_messages(nullptr, nullptr);
    const LoggedMessage *size = logged(WM_SIZE, 0);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->lparam, MAKELPARAM(64, 33));
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 64);
    EXPECT_EQ(client.bottom, 33);
    EXPECT_EQ(plan.last_rect.right, 64) << "CS_HREDRAW | CS_VREDRAW: the whole area";
    EXPECT_EQ(plan.last_rect.left, 0);
    // The last pixel, 64 * 33 - 1 = 2111, is the bottom right corner, the farthest from the
    // origin.
    EXPECT_EQ(pixels(64, 33)[64 * 33 - 1], rgb(1, 2, 3));
}

TEST_F(PaintTest, TextIsDrawnInTheTextColourInsideTheClip)
{
    plan.kind = PAINT_TEXT;
    plan.fill = RGB(255, 255, 255);
    test_set_client_size(window, 120, 30);
    test_pump_messages(nullptr, nullptr);
    std::vector<DWORD> p = pixels(120, 30);
    int dark = 0;
    // Each comparison adds 0 or 1. Just pure black counts, so softened glyph edges don't, and the
    // bound of 20 is low because the exact shapes depend on the font.
    for (DWORD v : p)
        dark += v == rgb(0, 0, 0);
    EXPECT_GT(dark, 20) << "the default text colour is black";
    // A new background, so that anything drawn past column 19 would differ from the first picture
    // in `p`.
    plan.fill = RGB(0, 0, 200);
    RECT left = {0, 0, 20, 30};
    InvalidateRect(window, &left, FALSE);
    test_pump_messages(nullptr, nullptr);
    std::vector<DWORD> q = pixels(120, 30);
    for (int y = 0; y < 30; y++)
        for (int x = 20; x < 120; x++)
            ASSERT_EQ(q[(size_t)y * 120 + x], p[(size_t)y * 120 + x]) << "outside the update area " << x << "," << y;
}

} // namespace

namespace {

/* The columns that hold the text's dark pixels, leftmost and rightmost. */
void inked_columns(const std::vector<DWORD> &p, int w, int h, int *first, int *last)
{
    *first = w, *last = -1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (p[(size_t)y * w + x] == 0) {
                *first = x < *first ? x : *first;
                *last = x > *last ? x : *last;
            }
}

TEST_F(PaintTest, TextExtentIsWhatTextOutDrawsOnAnyDcAndABadCallFails)
{
    plan.kind = PAINT_TEXT;
    plan.fill = RGB(255, 255, 255);
    test_set_client_size(window, 200, 40);
    test_pump_messages(nullptr, nullptr);
    int first, last;
    inked_columns(pixels(200, 40), 200, 40, &first, &last);

    HDC dc = CreateCompatibleDC(NULL); /* a memory DC measures too */
    ASSERT_NE(dc, nullptr);
    SIZE size = {0, 0};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "GDI ERROR", 9, &size));
    EXPECT_GT(size.cy, 5);
    EXPECT_GE(size.cx, last - 2 + 1) << "the drawn text (from x = 2) ends inside its extent";
    EXPECT_LE(size.cx, last - 2 + 6);
    SIZE part = {0, 0}, none = {7, 0};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "GDI ERROR", 3, &part));
    EXPECT_LT(part.cx, size.cx);
    EXPECT_EQ(part.cy, size.cy);
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "", 0, &none));
    EXPECT_EQ(none.cx, 0);
    EXPECT_EQ(none.cy, size.cy);

    SetLastError(0);
    EXPECT_FALSE(GetTextExtentPoint32A(dc, "x", 1, NULL));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GetTextExtentPoint32A(dc, "x", -1, &size));
    EXPECT_FALSE(GetTextExtentPoint32A(NULL, "x", 1, &size));
    DeleteDC(dc);
}

TEST_F(PaintTest, AWindowsDpiIsItsScaleTimes96)
{
    EXPECT_EQ(GetDpiForWindow(window), (UINT)USER_DEFAULT_SCREEN_DPI); /* the offscreen screen's scale is 1 */
    SetLastError(0);
    EXPECT_EQ(GetDpiForWindow(NULL), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

} // namespace
