// The grid's plain parts (grid_layout.h): where the tiles stand for window
// sizes and scales, what the keys do and where they stop, names cut with
// an ellipsis, and the pixels a tile is drawn from.
#include <gtest/gtest.h>

#include <windows.h>

#include "grid_layout.h"

#include <string.h>

#include <string>

namespace {

constexpr int LABEL = 20;

TEST(GridLayout, TilesPerRowAndTheirSizeFollowTheWindowAndTheScale)
{
    struct Case {
        int width, height;
        UINT dpi;
        int count;
        int tile_px, columns, rows, left;
    } cases[] = {
        // 128-pixel tiles in 144-pixel cells (a 16-pixel gap) below a scale of 2
        {800, 600, 96, 30, 128, 5, 6, (800 - 5 * 144) / 2},
        {800, 600, 144, 30, 128, 5, 6, 40},
        {144, 600, 96, 3, 128, 1, 3, 0},
        {287, 600, 96, 3, 128, 1, 3, (287 - 144) / 2},
        {288, 600, 96, 3, 128, 2, 2, 0},
        // narrower than one cell: still one column
        {50, 50, 96, 4, 128, 1, 4, 0},
        // 256-pixel tiles in 288-pixel cells from a scale of 2
        {800, 600, 192, 30, 256, 2, 15, (800 - 2 * 288) / 2},
        {1920, 1080, 288, 7, 256, 6, 2, 96},
        // no tiles
        {800, 600, 96, 0, 128, 5, 0, 40},
    };
    for (const Case &c : cases) {
        GridLayout layout = compute_grid_layout(c.width, c.height, c.dpi, LABEL, c.count);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.dpi));
        EXPECT_EQ(layout.tile_px, c.tile_px);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.rows, c.rows);
        EXPECT_EQ(layout.left, c.left);
        EXPECT_EQ(layout.cell_width, c.tile_px + c.tile_px / 8);
        EXPECT_EQ(layout.cell_height, c.tile_px + LABEL + c.tile_px / 8);
        EXPECT_EQ(layout.content_height, c.rows * layout.cell_height + layout.gap);
    }
}

TEST(GridLayout, CellsPicturesPointsAndTheVisibleRowsAgree)
{
    // 5 columns of 144 x 164 cells, 40 pixels in, 23 tiles in 5 rows.
    GridLayout layout = compute_grid_layout(800, 400, 96, LABEL, 23);
    RECT cell = grid_cell_rect(&layout, 7, 0); // row 1, column 2
    EXPECT_EQ(cell.left, 40 + 2 * 144);
    EXPECT_EQ(cell.top, 8 + 164);
    RECT picture = grid_picture_rect(&layout, 7, 0);
    EXPECT_EQ(picture.left, cell.left + 8);
    EXPECT_EQ(picture.top, cell.top + 8);
    EXPECT_EQ(picture.right - picture.left, 128);
    RECT label = grid_label_rect(&layout, 7, 0);
    EXPECT_EQ(label.top, picture.bottom);
    EXPECT_EQ(label.bottom - label.top, LABEL);

    EXPECT_EQ(grid_index_at(&layout, cell.left, cell.top, 0), 7);
    EXPECT_EQ(grid_index_at(&layout, cell.right - 1, cell.bottom - 1, 0), 7);
    EXPECT_EQ(grid_index_at(&layout, cell.left, cell.top - 100, 100), 7);
    EXPECT_EQ(grid_index_at(&layout, 10, 100, 0), -1);          // the margin left of the rows
    EXPECT_EQ(grid_index_at(&layout, 40 + 3 * 144, 8 + 4 * 164, 0), -1); // past the last tile

    int first, last;
    grid_visible_range(&layout, 0, &first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 15); // rows 0 to 2 show (the third in part)
    grid_visible_range(&layout, 8 + 164, &first, &last);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(last, 20);
    // The content is 5 * 164 + 16 = 836 high: the scroll stops at 436.
    EXPECT_EQ(grid_clamp_scroll(&layout, 10000), 436);
    EXPECT_EQ(grid_clamp_scroll(&layout, -5), 0);
    EXPECT_EQ(grid_scroll_to_show(&layout, 22, 0), 436);
    EXPECT_EQ(grid_scroll_to_show(&layout, 0, 436), 0);
    EXPECT_EQ(grid_scroll_to_show(&layout, 7, 100), 100); // already whole on screen
    EXPECT_EQ(grid_page_rows(&layout), 2);
    // A window taller than the content doesn't scroll.
    GridLayout tall = compute_grid_layout(800, 2000, 96, LABEL, 23);
    EXPECT_EQ(grid_clamp_scroll(&tall, 50), 0);
}

TEST(GridLayout, KeysMoveTheSelectionAndStopAtTheEnds)
{
    // 5 columns, 23 tiles: the last row holds 20, 21 and 22; a page is 2 rows.
    GridLayout layout = compute_grid_layout(800, 400, 96, LABEL, 23);
    struct Case {
        int from, key, to;
    } cases[] = {
        {0, GRID_KEY_LEFT, 0},        {1, GRID_KEY_LEFT, 0},        {5, GRID_KEY_LEFT, 4},
        {4, GRID_KEY_RIGHT, 5},       {22, GRID_KEY_RIGHT, 22},     {3, GRID_KEY_UP, 3},
        {8, GRID_KEY_UP, 3},          {8, GRID_KEY_DOWN, 13},       {16, GRID_KEY_DOWN, 21},
        {18, GRID_KEY_DOWN, 22},      {21, GRID_KEY_DOWN, 21},      {12, GRID_KEY_PAGE_UP, 2},
        {17, GRID_KEY_PAGE_UP, 7},    {2, GRID_KEY_PAGE_DOWN, 12},  {12, GRID_KEY_PAGE_DOWN, 22},
        {14, GRID_KEY_PAGE_DOWN, 22}, {21, GRID_KEY_PAGE_DOWN, 21}, {9, GRID_KEY_HOME, 0},
        {9, GRID_KEY_END, 22},        {-1, GRID_KEY_RIGHT, 0},      {-1, GRID_KEY_END, 22},
    };
    for (const Case &c : cases)
        EXPECT_EQ(grid_move_selection(&layout, c.from, c.key), c.to) << "from " << c.from << " key " << c.key;
    GridLayout empty = compute_grid_layout(800, 400, 96, LABEL, 0);
    EXPECT_EQ(grid_move_selection(&empty, -1, GRID_KEY_HOME), -1);
    GridLayout one_column = compute_grid_layout(100, 400, 96, LABEL, 3);
    EXPECT_EQ(grid_move_selection(&one_column, 1, GRID_KEY_DOWN), 2);
    EXPECT_EQ(grid_move_selection(&one_column, 2, GRID_KEY_DOWN), 2);
}

// Ten pixels a byte: an ASCII letter is 10, the three bytes of "…" 30.
int ten_a_byte(void *, const char *, int length)
{
    return 10 * length;
}

TEST(GridLayout, ANameTooLongIsCutBeforeACharacterWithTheEllipsis)
{
    const char *ellipsis = "\xE2\x80\xA6";
    struct Case {
        const char *name;
        int width;
        const char *fitted;
    } cases[] = {
        {"cat.png", 70, "cat.png"},
        {"cat.png", 200, "cat.png"},
        {"holiday.png", 100, "holiday\xE2\x80\xA6"},
        {"holiday.png", 109, "holiday\xE2\x80\xA6"},
        {"holiday.png", 40, "h\xE2\x80\xA6"},
        {"holiday.png", 10, "\xE2\x80\xA6"},
        // never inside a character: "é" is two bytes
        {"caf\xC3\xA9s long.png", 80, "caf\xC3\xA9\xE2\x80\xA6"},
        {"caf\xC3\xA9s long.png", 70, "caf\xE2\x80\xA6"},
    };
    for (const Case &c : cases) {
        char out[300];
        fit_grid_name(c.name, c.width, ten_a_byte, NULL, ellipsis, out, sizeof out);
        EXPECT_STREQ(out, c.fitted) << c.name << " in " << c.width;
    }
}

TEST(GridLayout, ATileIsItsThumbnailOverTheBackgroundAndTheBrokenMarkHasItsCross)
{
    // One opaque, one half, one clear pixel, over red 200 green 100 blue 0.
    const unsigned char bgra[] = {10, 20, 30, 255, 255, 255, 255, 128, 50, 60, 70, 0};
    GridTileImage image;
    ASSERT_TRUE(make_grid_tile_image(bgra, 3, 1, RGB(200, 100, 0), &image));
    const BITMAPINFOHEADER *header = (const BITMAPINFOHEADER *)image.dib;
    EXPECT_EQ(header->biWidth, 3);
    EXPECT_EQ(header->biHeight, -1);
    EXPECT_EQ(header->biBitCount, 32);
    const BYTE *p = grid_tile_pixels(&image);
    const BYTE expected[] = {10, 20, 30, 0, 128, 178, 228, 0, 0, 100, 200, 0};
    EXPECT_EQ(memcmp(p, expected, sizeof expected), 0);
    free_grid_tile_image(&image);
    EXPECT_EQ(image.dib, nullptr);

    GridTileImage mark;
    ASSERT_TRUE(make_broken_mark(128, &mark));
    const BYTE *m = grid_tile_pixels(&mark);
    auto at = [&](int x, int y) { return m + ((size_t)y * 128 + x) * 4; };
    EXPECT_EQ(at(64, 64)[2], 200); // the cross's red at the centre
    EXPECT_EQ(at(64, 64)[0], 40);
    EXPECT_EQ(at(64, 20)[2], 236); // the pale box above it
    EXPECT_EQ(at(0, 64)[2], 160);  // the border
    free_grid_tile_image(&mark);
}

} // namespace
