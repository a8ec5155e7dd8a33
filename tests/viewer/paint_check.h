// Checking painted pixels against a bitmap made by sample_bmp_file.
#ifndef GLIMMERBOX_TESTS_PAINT_CHECK_H
#define GLIMMERBOX_TESTS_PAINT_CHECK_H

#include "viewer_fixture.h"

// The colour of pixel (x, y), y from the top, of a bitmap made by sample_bmp_file.
inline uint32_t source_pixel(const DibSpec &spec, int x, int y)
{
    int rows = spec.height < 0 ? -spec.height : spec.height;
    int j = spec.height < 0 ? y : rows - 1 - y; // the row in memory
    auto byte = [&](int k) { return (uint32_t)((j * 31 + k * 7 + 3) & 0xFF); };
    if (spec.bit_count == 24)
        return byte(3 * x + 2) << 16 | byte(3 * x + 1) << 8 | byte(3 * x);
    uint32_t index = byte(x); // 8 bits: through the colour table
    return (30 * index & 0xFF) << 16 | (20 * index & 0xFF) << 8 | (10 * index & 0xFF);
}

// Checks every pixel: the image (scaled by a whole factor) inside the
// layout, the background everywhere else.
inline void expect_painted(const ClientPixels &p, const DibSpec &spec, const DisplayLayout &at, int factor, uint32_t bg)
{
    int wrong_image = 0, wrong_margin = 0;
    for (int y = 0; y < p.height; y++) {
        for (int x = 0; x < p.width; x++) {
            bool inside = x >= at.x && x < at.x + at.width && y >= at.y && y < at.y + at.height;
            if (inside)
                wrong_image += p.at(x, y) != source_pixel(spec, (x - at.x) / factor, (y - at.y) / factor);
            else
                wrong_margin += p.at(x, y) != bg;
        }
    }
    EXPECT_EQ(wrong_image, 0);
    EXPECT_EQ(wrong_margin, 0);
}

#endif
