// Painting: the image where compute_display_layout puts it, pixel for
// pixel, and the margins in the right background colour.
#include "viewer_fixture.h"

#include "paint_check.h"

#include <stdlib.h>

#include <algorithm>

namespace {

const uint32_t DEFAULT_BG = 0xF0E6F0;

class DisplayTest : public ViewerTest {};

struct PaintCase {
    const char *name;
    DibSpec spec = sample_spec();
    int stretch;
    int client_width, client_height;
    DisplayLayout expected;
    int factor;
};

DibSpec bmp(int width, int height, int bit_count, uint32_t header_size = 40)
{
    return sample_spec(header_size, width, height, (uint16_t)bit_count);
}

TEST_F(DisplayTest, ImageAndMarginsPixelExact)
{
    const PaintCase cases[] = {
        {"smaller image, four margins", bmp(100, 50, 24), 0, 400, 300, {100, 50, 150, 125}, 1},
        {"odd free space: left 2, right 3", bmp(100, 100, 24), 0, 105, 100, {100, 100, 2, 0}, 1},
        {"stretched four times", bmp(100, 50, 24), 1, 400, 300, {400, 200, 0, 50}, 4},
        {"exact fit, no margin", bmp(64, 48, 24), 0, 64, 48, {64, 48, 0, 0}, 1},
        {"top-down rows", bmp(30, -20, 24), 0, 100, 100, {30, 20, 35, 40}, 1},
        {"8 bits through the colour table", bmp(40, 30, 8), 0, 100, 100, {40, 30, 30, 35}, 1},
        {"core header", bmp(40, 30, 24, 12), 0, 100, 100, {40, 30, 30, 35}, 1},
    };
    for (const PaintCase &c : cases) {
        SCOPED_TRACE(c.name);
        open(write_bmp("image.bmp", c.spec));
        ASSERT_NE(viewer.dib, nullptr);
        viewer.stretchmode = c.stretch;
        expect_painted(render(window, c.client_width, c.client_height), c.spec, c.expected, c.factor, DEFAULT_BG);
    }
    EXPECT_EQ(boxes().size(), 0u);
}

TEST_F(DisplayTest, TopDownPaintsLikeBottomUp)
{
    DibSpec up = bmp(7, 5, 24);
    std::vector<uint8_t> file = sample_bmp_file(up);
    // The same picture stored top-down: rows reversed, height negated.
    std::vector<uint8_t> down = file;
    uint32_t stride = dib_stride(7, 24);
    for (int j = 0; j < 5; j++)
        memcpy(down.data() + 54 + j * stride, file.data() + 54 + (4 - j) * stride, stride);
    put_le(down, 22, (uint32_t)-5, 4);
    write_file(dir.file("up.bmp"), file);
    write_file(dir.file("down.bmp"), down);
    open(dir.file("up.bmp"));
    ClientPixels a = render(window, 50, 40);
    open(dir.file("down.bmp"));
    ClientPixels b = render(window, 50, 40);
    EXPECT_EQ(a.rgb, b.rgb);
}

TEST_F(DisplayTest, BackgroundColourChoice)
{
    // No image: the custom colour, or the system window colour without it.
    ClientPixels p = render(window, 60, 40);
    EXPECT_EQ(count_other(p, 0, 0, 60, 40, DEFAULT_BG), 0);
    viewer.use_custom_bg = 0;
    p = render(window, 60, 40);
    EXPECT_EQ(count_other(p, 0, 0, 60, 40, rgb_of_colorref(GetSysColor(COLOR_WINDOW))), 0);

    // An image with a background of its own (white bKGD) puts it in the
    // margins even while the custom colour is in use.
    viewer.use_custom_bg = 1;
    open(pngsuite("bgwn6a08.png"));
    ASSERT_EQ(viewer.has_image_bg, 1);
    EXPECT_EQ(viewer.image_bg, RGB(255, 255, 255));
    p = render(window, 100, 100);
    EXPECT_EQ(count_other(p, 0, 0, 34, 100, 0xFFFFFF), 0);
    EXPECT_EQ(count_other(p, 34, 0, 66, 34, 0xFFFFFF), 0);
    EXPECT_GT(count_other(p, 34, 34, 66, 66, 0xFFFFFF), 0);
}

TEST_F(DisplayTest, NonSquarePixelsAreCorrected)
{
    DibSpec spec = bmp(50, 50, 24);
    spec.x_pels_per_meter = 2835;
    spec.y_pels_per_meter = 5670;
    open(write_bmp("tall-pixels.bmp", spec));
    ClientPixels p = render(window, 400, 300);
    // Drawn 100 x 50 at (150, 125): each source column twice.
    EXPECT_EQ(count_other(p, 0, 0, 150, 300, DEFAULT_BG), 0);
    EXPECT_EQ(count_other(p, 250, 0, 400, 300, DEFAULT_BG), 0);
    EXPECT_EQ(count_other(p, 150, 0, 250, 125, DEFAULT_BG), 0);
    EXPECT_EQ(count_other(p, 150, 175, 250, 300, DEFAULT_BG), 0);
    for (int x = 0; x < 100; x++)
        EXPECT_EQ(p.at(150 + x, 125), source_pixel(spec, x / 2, 0)) << x;
}

TEST_F(DisplayTest, RefusedDrawingShowsGdiError)
{
    // 10000 x 10 fitted into 500 x 400 is 0 rows high: nothing is drawn.
    DibSpec spec = bmp(10000, 10, 1);
    open(write_bmp("thin.bmp", spec));
    ASSERT_NE(viewer.dib, nullptr);
    ClientPixels p = render(window, 500, 400);
    // The text at the top left; the background everywhere else.
    EXPECT_GT(count_other(p, 0, 0, 100, 30, DEFAULT_BG), 0);
    EXPECT_EQ(count_other(p, 0, 40, 500, 400, DEFAULT_BG), 0);
    EXPECT_EQ(count_other(p, 150, 0, 500, 400, DEFAULT_BG), 0);
}

TEST_F(DisplayTest, RunLengthImagesPaint)
{
    // RLE8, 4 x 2: bottom row 4 pixels of index 1, top row index 2 then an
    // absolute run 3, 1, 2 (padded to a word); the colour table gives index
    // i (30i, 20i, 10i).
    DibSpec spec = bmp(4, 2, 8);
    spec.compression = 1;
    spec.bits = {4, 1, 0, 0, 1, 2, 0, 3, 3, 1, 2, 0, 0, 1};
    open(write_bmp("rle8.bmp", spec));
    ASSERT_NE(viewer.dib, nullptr);
    ClientPixels p = render(window, 4, 2);
    auto color = [](uint32_t i) { return (30 * i) << 16 | (20 * i) << 8 | 10 * i; };
    const uint32_t expected[2][4] = {{color(2), color(3), color(1), color(2)}, {color(1), color(1), color(1), color(1)}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(p.at(x, y), expected[y][x]) << x << "," << y;
}

// A stream that stops in the middle of a run draws only what it holds: the
// zero bytes that follow the bitmap in its block don't finish the run.
TEST_F(DisplayTest, RunLengthStreamCutMidRunDrawsNothingPastItsEnd)
{
    DibSpec spec = bmp(4, 2, 8);
    spec.compression = 1;
    spec.palette = {0x00FF00, 0x0000FF}; // index 0 green, 1 blue
    spec.colors_used = 2;
    spec.bits = {4, 1, 0, 0, 4};         // the bottom row blue, then a run without its index
    open(write_bmp("cut.bmp", spec));
    ASSERT_NE(viewer.dib, nullptr) << last_message();
    ClientPixels p = render(window, 4, 2);
    for (int x = 0; x < 4; x++) {
        EXPECT_EQ(p.at(x, 1), 0x0000FFu) << x;
        EXPECT_NE(p.at(x, 0), 0x00FF00u) << x;
    }
}

// A 16-bit pixel of sample_bmp_file's pattern as 24 bits: each channel widened
// with its top bits repeated.
void put_widened(std::vector<uint8_t> &row, int x, uint32_t raw, bool rgb565)
{
    uint32_t r = rgb565 ? raw >> 11 : raw >> 10 & 31, g = rgb565 ? raw >> 5 & 63 : raw >> 5 & 31, b = raw & 31;
    row[3 * x] = (uint8_t)(b << 3 | b >> 2);
    row[3 * x + 1] = (uint8_t)(rgb565 ? g << 2 | g >> 4 : g << 3 | g >> 2);
    row[3 * x + 2] = (uint8_t)(r << 3 | r >> 2);
}

// The 24-bit twin of a 16-bit bitmap made by sample_bmp_file: the same pixels.
DibSpec widened_twin(const DibSpec &spec, bool rgb565)
{
    DibSpec twin = bmp(spec.width, spec.height, 24);
    int rows = spec.height < 0 ? -spec.height : spec.height;
    uint32_t stride = dib_stride(spec.width, 24);
    for (int j = 0; j < rows; j++) {
        std::vector<uint8_t> row(stride, 0);
        auto byte = [&](int k) { return (uint32_t)((j * 31 + k * 7 + 3) & 0xFF); };
        for (int x = 0; x < spec.width; x++)
            put_widened(row, x, byte(2 * x) | byte(2 * x + 1) << 8, rgb565);
        twin.bits.insert(twin.bits.end(), row.begin(), row.end());
    }
    return twin;
}

// Run-length and 16-bit images are painted straight from their block, like
// every other kind: what shows is what a plain bitmap of the same pixels
// shows.
TEST_F(DisplayTest, EveryKindPaintsTheBlocksPixels)
{
    DibSpec rgb565 = bmp(9, 5, 16);
    rgb565.compression = 3;
    DibSpec rgb555 = bmp(9, -5, 16);
    DibSpec rle8 = bmp(6, 2, 8);
    rle8.compression = 1;
    rle8.bits = {6, 9, 0, 0, 0, 6, 1, 2, 3, 4, 5, 6, 0, 1};
    DibSpec plain8 = bmp(6, 2, 8);
    plain8.bits = {9, 9, 9, 9, 9, 9, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0};
    DibSpec rle4 = bmp(6, 2, 4);
    rle4.compression = 2;
    rle4.bits = {6, 0x12, 0, 0, 0, 6, 0x34, 0x56, 0x78, 0, 0, 1};
    DibSpec plain4 = bmp(6, 2, 4);
    plain4.bits = {0x12, 0x12, 0x12, 0, 0x34, 0x56, 0x78, 0};
    const std::pair<DibSpec, DibSpec> kinds[] = {
        {rgb565, widened_twin(rgb565, true)}, {rgb555, widened_twin(rgb555, false)}, {rle8, plain8}, {rle4, plain4}};
    for (const auto &[spec, twin] : kinds) {
        SCOPED_TRACE(spec.bit_count * 10 + spec.compression);
        open(write_bmp("kind.bmp", spec));
        ASSERT_NE(viewer.dib, nullptr);
        viewer.stretchmode = 1;
        ClientPixels from_block = render(window, 37, 23);
        open(write_bmp("twin.bmp", twin));
        ClientPixels from_twin = render(window, 37, 23);
        EXPECT_EQ(from_block.rgb, from_twin.rgb);
        EXPECT_GT(count_other(from_block, 0, 0, 37, 23, DEFAULT_BG), 0);
    }
    // GDI refuses RLE rows stored top-down: the image opens, and every paint
    // shows the refusal.
    DibSpec top_down = rle8;
    top_down.height = -2;
    open(write_bmp("top-down-rle.bmp", top_down));
    ASSERT_NE(viewer.dib, nullptr);
    ClientPixels p = render(window, 200, 100);
    EXPECT_GT(count_other(p, 0, 0, 100, 30, DEFAULT_BG), 0);
    EXPECT_EQ(count_other(p, 0, 40, 200, 100, DEFAULT_BG), 0);
}

// The launch benchmark's hook (bench/viewer/exit_after_paint.cpp): the
// window closes after its first paint of an image.
void close_after_image_paint(HWND window)
{
    if (viewer.dib != NULL)
        PostMessageA(window, WM_CLOSE, 0, 0);
}

TEST_F(DisplayTest, ExitAfterFirstPaintOfAnImage)
{
    test_after_paint(close_after_image_paint);
    // Without an image a paint is not the one awaited.
    test_paint_window(window);
    pump();
    EXPECT_FALSE(test_quit_posted(NULL));
    open(write_bmp("image.bmp", bmp(8, 8, 24)));
    test_paint_window(window);
    pump();
    int code = -1;
    EXPECT_TRUE(test_quit_posted(&code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(IsWindow(window));
    test_after_paint(NULL);
}

} // namespace
