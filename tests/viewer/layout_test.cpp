// compute_display_layout: fit, stretch, pixel-aspect correction, centring.
#include "viewer.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the inputs in the order compute_display_layout takes them, then the
// expected layout as width, height, x, y. So {400, 300, 0, 50} is a 400 x 300 picture at the left
// edge with 50 free pixels above it.
struct LayoutCase {
    const char *name;
    int image_width, image_height;
    // The pixel-aspect ratio is resolution_y / resolution_x: 5670 / 2835 = 2 doubles the width,
    // 2835 / 5670 = 0.5 doubles the height. A ratio of 0.05 is still applied, while 0.049 and 20.1
    // leave the size alone.
    int unit, resolution_x, resolution_y;
    int stretch;
    int client_width, client_height;
    DisplayLayout expected;
};

// Sizes and offsets are truncated, not rounded: 640 x 480 stretched into 1024 x 700 is limited by
// the height, 640 * 700 / 480 = 933.3 gives 933, and (1024 - 933) / 2 = 45.5 gives 45. Correction
// comes before fitting: ratio 0.05 turns 100 x 100 into 100 x 2000, which is then halved to 50 x
// 1000.
const LayoutCase layout_cases[] = {
    {"larger image is reduced", 800, 600, 0, 0, 0, 0, 400, 400, {400, 300, 0, 50}},
    {"smaller image keeps its size", 100, 50, 0, 0, 0, 0, 400, 300, {100, 50, 150, 125}},
    {"stretch enlarges", 100, 50, 0, 0, 0, 1, 400, 300, {400, 200, 0, 50}},
    {"equal scales: the width limits", 200, 100, 0, 0, 0, 1, 400, 200, {400, 200, 0, 0}},
    // 61 / 7 == 305 / 35 as doubles, but 7 * (61 / 7) is just below 61.
    {"equal scales: the full client width", 7, 35, 0, 0, 0, 1, 61, 305, {61, 305, 0, 0}},
    {"stretched width truncates", 640, 480, 0, 0, 0, 1, 1024, 700, {933, 700, 45, 0}},
    {"odd free space goes right", 100, 100, 0, 0, 0, 0, 105, 100, {100, 100, 2, 0}},
    {"exact fit", 300, 200, 0, 0, 0, 0, 300, 200, {300, 200, 0, 0}},
    {"only the height exceeds", 300, 1000, 0, 0, 0, 0, 800, 500, {150, 500, 325, 0}},
    {"ratio 2 widens", 100, 100, 1, 2835, 5670, 0, 1000, 1000, {200, 100, 400, 450}},
    {"ratio 0.5 heightens", 100, 100, 1, 5670, 2835, 0, 1000, 1000, {100, 200, 450, 400}},
    {"ratio 1.5 truncates the width", 3, 2, 2, 2, 3, 0, 100, 100, {4, 2, 48, 49}},
    {"ratio 20.1 is out of bounds", 100, 100, 1, 10, 201, 0, 1000, 1000, {100, 100, 450, 450}},
    {"ratio 0.049 is out of bounds", 100, 100, 1, 1000, 49, 0, 1000, 1000, {100, 100, 450, 450}},
    {"corrected height exceeds and is reduced", 100, 100, 1, 1000, 50, 0, 1000, 1000, {50, 1000, 475, 0}},
    {"unit 0 means no correction", 100, 100, 0, 2835, 5670, 0, 1000, 1000, {100, 100, 450, 450}},
    {"zero resolution means no correction", 100, 100, 1, 0, 5670, 0, 1000, 1000, {100, 100, 450, 450}},
    {"negative resolution means no correction", 100, 100, 2, -10, 20, 0, 1000, 1000, {100, 100, 450, 450}},
    {"correction with stretch", 100, 100, 2, 1, 2, 1, 400, 400, {400, 200, 0, 100}},
    {"fitted height truncates to 0", 10000, 10, 0, 0, 0, 0, 500, 400, {500, 0, 0, 200}},
    {"empty client area", 100, 100, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0}},
    {"empty client area with stretch", 100, 100, 0, 0, 0, 1, 0, 0, {0, 0, 0, 0}},
};

TEST(ComputeDisplayLayout, TableOfCases)
{
    for (const LayoutCase &c : layout_cases) {
        DisplayLayout got = compute_display_layout(c.image_width, c.image_height, c.unit, c.resolution_x,
                                                   c.resolution_y, c.stretch, c.client_width, c.client_height);
        // These checks do not stop the test, so one run reports each wrong field of each row; the
        // name tells which row failed.
        EXPECT_EQ(got.width, c.expected.width) << c.name;
        EXPECT_EQ(got.height, c.expected.height) << c.name;
        EXPECT_EQ(got.x, c.expected.x) << c.name;
        EXPECT_EQ(got.y, c.expected.y) << c.name;
    }
}

TEST(ComputeDisplayLayout, HugeCorrectedSizeStaysInRange)
{
    // 2e9 pixels wide times 20 would pass the int range: it is held at the
    // largest int and then reduced to fit like any other large image.
    DisplayLayout got = compute_display_layout(2000000000, 1, 1, 1, 20, 0, 800, 600);
    EXPECT_EQ(got.width, 800);
    // Height 1 scaled by 800 / 2147483647 is far below one pixel, so 0 is an accepted height here.
    EXPECT_GE(got.height, 0);
    EXPECT_LE(got.height, 600);
}

} // namespace
