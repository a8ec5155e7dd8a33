// decode_png_file on PNG files written by the tests: layouts, backgrounds,
// gamma, resolution, the two request forms and the failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#ifndef _WIN32
#include <sched.h>
#endif
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <thread>

#include "decode_support.h"
#include "png_fixtures.h"
#include "tavlin_internal.h"

namespace {

// Not a gray, so a gray image blended over it comes out in 24 bits.
const Color RED_ISH = {200, 10, 10};

unsigned max_sample(int bit_depth)
{
    return (1u << bit_depth) - 1u;
}

/* A pattern that touches low, middle and high values of every channel. */
unsigned pattern_sample(int x, int y, int channel, int bit_depth)
{
    // The product wraps in 32-bit unsigned arithmetic, which is well defined, so the same
    // arguments give the same sample on each run.
    unsigned v = (unsigned)(x * 37 + y * 91 + channel * 53) * 2654435761u;
    return (v >> 7) & max_sample(bit_depth);
}

// The casts and the % 256 wrap, so larger tables still hold byte values: entry 1 is (18, 248, 29),
// and entry 20, with 265 in red, starts at 9.
std::vector<png_color> make_palette(int count)
{
    std::vector<png_color> palette;
    for (int i = 0; i < count; i++)
        palette.push_back(png_color{(png_byte)(i * 13 + 5), (png_byte)(255 - i * 7), (png_byte)(i * 29 % 256)});
    return palette;
}

// Samples go in row by row with the channels of a pixel side by side, the order stored_color
// indexes. Palette files have one channel, the index.
PngFixture pattern_fixture(int color_type, int bit_depth, int width, int height, int palette_size)
{
    PngFixture f;
    f.width = width;
    f.height = height;
    f.color_type = color_type;
    f.bit_depth = bit_depth;
    int channels = fixture_channels(color_type);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < channels; c++) {
                unsigned v = pattern_sample(x, y, c, bit_depth);
                // A 2-bit sample can be 3 while the palette has 3 entries; the remainder keeps
                // each index inside PLTE, here turning 3 into 0.
                f.samples.push_back(color_type == PNG_COLOR_TYPE_PALETTE ? v % palette_size : v);
            }
    if (color_type == PNG_COLOR_TYPE_PALETTE)
        f.palette = make_palette(palette_size);
    return f;
}

// 16-bit samples keep the high byte, smaller depths are scaled up: 5 of 15 gives 85 and 1 of 3
// gives 85 too. At depth 8 the value is unchanged.
int to_8_bits(unsigned sample, int bit_depth)
{
    return bit_depth == 16 ? (int)(sample >> 8) : (int)(sample * 255 / max_sample(bit_depth));
}

/* The stored colour of a pixel, reduced to 8 bits, alpha left out. */
Color stored_color(const PngFixture &f, int x, int y)
{
    int channels = fixture_channels(f.color_type);
    // Finds the first channel of pixel (x, y). The second pixel of row 1 in a 13-wide RGB file
    // starts at sample (13 + 1) * 3 = 42.
    const unsigned *s = &f.samples[((size_t)y * f.width + x) * channels];
    if (f.color_type == PNG_COLOR_TYPE_PALETTE)
        return Color{f.palette[s[0]].red, f.palette[s[0]].green, f.palette[s[0]].blue};
    // Gray alpha files land here too, with s[1] the alpha that is left out.
    if ((f.color_type & PNG_COLOR_MASK_COLOR) == 0) {
        int g = to_8_bits(s[0], f.bit_depth);
        return Color{g, g, g};
    }
    return Color{to_8_bits(s[0], f.bit_depth), to_8_bits(s[1], f.bit_depth), to_8_bits(s[2], f.bit_depth)};
}

/* libpng's 8-bit gamma rule, written out: 255 x (v / 255)^(1 / (2.2 x file gamma)). */
int gamma_corrected(int v, double file_gamma)
{
    return (int)std::floor(255.0 * std::pow(v / 255.0, 1.0 / (2.2 * file_gamma)) + 0.5);
}

// Corrects each channel on its own, without the no-change band around 0.45455, so it fits only
// file gammas clear of that band.
Color gamma_corrected(Color c, double file_gamma)
{
    return Color{gamma_corrected(c.red, file_gamma), gamma_corrected(c.green, file_gamma),
                 gamma_corrected(c.blue, file_gamma)};
}

void expect_near_color(Color actual, Color expected, int tolerance)
{
    EXPECT_NEAR(actual.red, expected.red, tolerance) << actual << " vs " << expected;
    EXPECT_NEAR(actual.green, expected.green, tolerance) << actual << " vs " << expected;
    EXPECT_NEAR(actual.blue, expected.blue, tolerance) << actual << " vs " << expected;
}

// Subtracts recorded addresses only: decode_file has already freed the block, so nothing may be
// read through these pointers.
size_t offset_in_block(const Decoded &d, const void *pointer)
{
    return (size_t)((const unsigned char *)pointer - (const unsigned char *)d.request.dib);
}

// ---- Layouts ----------------------------------------------------------------

struct LayoutCase {
    const char *name;
    int color_type;
    int bit_depth;
    int palette_size;
    int bits_per_pixel;
    int entries;
    // Bits a pixel takes in the file, alpha included, as the request reports it; the bitmap's own
    // depth is bits_per_pixel.
    int file_bits_per_pixel;
};

// The palettes of 3, 11 and 200 entries are smaller than their depth allows, so a table sized by
// depth instead of by PLTE would fail. The 2-bit rows expect 4-bit pixels, and the 16-bit rows
// expect the same bitmap layout as their 8-bit counterparts.
const LayoutCase LAYOUT_CASES[] = {
    {"gray 1", PNG_COLOR_TYPE_GRAY, 1, 0, 1, 2, 1},
    {"gray 2", PNG_COLOR_TYPE_GRAY, 2, 0, 4, 4, 2},
    {"gray 4", PNG_COLOR_TYPE_GRAY, 4, 0, 4, 16, 4},
    {"gray 8", PNG_COLOR_TYPE_GRAY, 8, 0, 8, 256, 8},
    {"gray 16", PNG_COLOR_TYPE_GRAY, 16, 0, 8, 256, 16},
    {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, 2, 1, 2, 1},
    {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, 3, 4, 3, 2},
    {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, 11, 4, 11, 4},
    {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, 200, 8, 200, 8},
    {"rgb 8", PNG_COLOR_TYPE_RGB, 8, 0, 24, 0, 24},
    {"rgb 16", PNG_COLOR_TYPE_RGB, 16, 0, 24, 0, 48},
    {"gray alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 0, 8, 256, 16},
    {"gray alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, 0, 8, 256, 32},
    {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, 24, 0, 32},
    {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, 0, 24, 0, 64},
};

// The expected sizes are worked out from the case, not read back from the bitmap. For 13 pixels of
// 24 bits the stride is (312 + 31) / 32 * 4 = 40, one byte more than the 39 used.
void expect_layout(const Decoded &d, const LayoutCase &c, const PngFixture &f)
{
    ASSERT_EQ(d.code, CONV_OK) << d.text;
    EXPECT_EQ(d.text, "");
    uint32_t stride = ((uint32_t)c.bits_per_pixel * f.width + 31) / 32 * 4;
    uint32_t bits_offset = 40 + 4 * (uint32_t)c.entries;
    EXPECT_EQ(d.request.dib_size, bits_offset + stride * f.height);
    EXPECT_EQ(d.request.header_size, 40u);
    EXPECT_EQ(d.request.bits_offset, bits_offset);
    EXPECT_EQ(d.request.palette_entries, c.entries);
    EXPECT_EQ(offset_in_block(d, d.request.palette), 40u);
    EXPECT_EQ(offset_in_block(d, d.request.bits), bits_offset);
    const BITMAPINFOHEADER &h = dib_header(d);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, f.width);
    EXPECT_EQ(h.biHeight, f.height);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bits_per_pixel);
    EXPECT_EQ(h.biCompression, (DWORD)BI_RGB);
    EXPECT_EQ(h.biSizeImage, stride * f.height);
    EXPECT_EQ(h.biClrUsed, (DWORD)c.entries);
    EXPECT_EQ(h.biClrImportant, 0u);
    EXPECT_EQ(d.request.color_type, c.color_type);
    EXPECT_EQ(d.request.bit_depth, c.bit_depth);
    EXPECT_EQ(d.request.bits_per_pixel, c.file_bits_per_pixel);
    EXPECT_EQ(d.request.flags, 0u);
}

void expect_pixels(const Decoded &d, const LayoutCase &c, const PngFixture &f)
{
    // Only these bitmaps carry the file's sample as the pixel's index. Gray alpha interleaves
    // alpha with gray, so its samples can't be addressed by y * width + x.
    bool indexed = c.color_type == PNG_COLOR_TYPE_PALETTE || c.color_type == PNG_COLOR_TYPE_GRAY;
    for (int y = 0; y < f.height; y++)
        for (int x = 0; x < f.width; x++) {
            ASSERT_EQ(pixel_color(d, x, y), stored_color(f, x, y)) << "pixel " << x << "," << y;
            if (indexed && c.bit_depth <= 8) { /* every pixel keeps its value, 2-bit ones widened */
                ASSERT_EQ(pixel_index(d, x, y), (int)f.samples[(size_t)y * f.width + x]);
            }
        }
    if (c.color_type == PNG_COLOR_TYPE_GRAY || c.color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        for (int i = 0; i < c.entries; i++) {
            // The gray ramp runs from 0 to 255 over the entries: 4 entries give 0, 85, 170, 255. A
            // 2-bit sample of 1 therefore shows as 85.
            int level = i * 255 / (c.entries - 1);
            ASSERT_EQ(table_entry(d, i), (Color{level, level, level})) << "entry " << i;
        }
    }
    if (c.color_type == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < c.entries; i++)
            ASSERT_EQ(table_entry(d, i), (Color{f.palette[i].red, f.palette[i].green, f.palette[i].blue}));
    }
}

/* Every byte the header, table and pixels leave alone is zero. */
void expect_zero_padding(const Decoded &d, const LayoutCase &c, const PngFixture &f)
{
    const RGBQUAD *table = reinterpret_cast<const RGBQUAD *>(d.block.data() + 40);
    for (int i = 0; i < c.entries; i++)
        ASSERT_EQ(table[i].rgbReserved, 0);
    uint32_t stride = dib_stride(d);
    // Counts the bytes that hold pixels: 13 pixels of 4 bits are 52 bits, so 7 bytes, and the last
    // byte of the 8-byte stride must be zero. Spare bits within the last used byte are not looked
    // at.
    size_t used = ((size_t)c.bits_per_pixel * f.width + 7) / 8;
    for (int y = 0; y < f.height; y++)
        for (size_t b = used; b < stride; b++)
            ASSERT_EQ(d.block[d.request.bits_offset + (size_t)y * stride + b], 0) << "row " << y;
}

TEST(DecodeLayout, EveryColourTypeAndDepthLandsInItsDibFormat)
{
    for (const LayoutCase &c : LAYOUT_CASES) {
        SCOPED_TRACE(c.name);
        // 13 pixels end inside a byte at 1 and 4 bits and leave padding at 8 and 24, so each
        // layout has something to check at its row end.
        PngFixture f = pattern_fixture(c.color_type, c.bit_depth, 13, 5, c.palette_size);
        std::string plain = make_png_fixture(std::string("layout-") + c.name + ".png", f);
        // Flipped after the plain file is written, so both files carry the same samples. The
        // checks on f below don't depend on it.
        f.interlace = true;
        std::string interlaced = make_png_fixture(std::string("layout-i-") + c.name + ".png", f);
        Decoded d = decode_file(plain);
        expect_layout(d, c, f);
        expect_pixels(d, c, f);
        expect_zero_padding(d, c, f);
        EXPECT_EQ(d.request.interlace_method, 0);
        Decoded twin = decode_file(interlaced);
        ASSERT_EQ(twin.code, CONV_OK) << twin.text;
        EXPECT_EQ(twin.request.interlace_method, 1);
        EXPECT_TRUE(twin.block == d.block) << "the interlaced twin decodes to another bitmap";
    }
}

TEST(DecodeLayout, WideImagesKeepEveryRowInPlace)
{
    /* Widths around the 4-byte boundary of each depth, and a row count that
       makes bottom-up order visible. */
    for (int width : {1, 2, 3, 4, 5, 7, 8, 9, 31, 33}) {
        for (int depth : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << "width " << width << " depth " << depth);
            PngFixture f = pattern_fixture(PNG_COLOR_TYPE_GRAY, depth, width, 3, 0);
            Decoded d = decode_file(make_png_fixture("wide.png", f));
            ASSERT_EQ(d.code, CONV_OK);
            // At depth 2 the index is read from a 4-bit pixel: widths 7 and 8 both take a 4-byte
            // row, and 9 needs 8 bytes.
            for (int y = 0; y < f.height; y++)
                for (int x = 0; x < width; x++)
                    ASSERT_EQ(pixel_index(d, x, y), (int)f.samples[(size_t)y * width + x]);
        }
    }
}

// ---- Backgrounds ------------------------------------------------------------

struct PixelExpectation {
    // These fixtures are one row high, so x alone names the pixel.
    int x;
    Color color;
};

struct EntryExpectation {
    int index;
    Color color;
};

// One image, the options it is decoded with and what must come out. pixels holds the final
// colours; entries shows whether the result came through the colour table, since an index that no
// pixel uses can be checked there.
struct BackgroundCase {
    const char *name;
    std::function<PngFixture()> fixture;
    DecodeOptions options;
    int bits_per_pixel;
    bool got_bg;
    // Compared only when got_bg is true; otherwise the caller's own colour must still be in the
    // record.
    Color reported;
    std::vector<PixelExpectation> pixels;
    std::vector<EntryExpectation> entries;
};

// The width follows from the sample count: eight samples of RGBA make two pixels. It is taken
// before the vector is moved from, since the size can't be relied on afterwards.
PngFixture one_row(int color_type, int bit_depth, std::vector<unsigned> samples)
{
    PngFixture f;
    f.color_type = color_type;
    f.bit_depth = bit_depth;
    f.width = (int)(samples.size() / fixture_channels(color_type));
    f.height = 1;
    f.samples = std::move(samples);
    return f;
}

// Takes and returns the fixture by value, as with_bkgd and with_gamma do, so the helpers can be
// nested. level is at the file's own depth.
PngFixture with_trns_gray(PngFixture f, unsigned level)
{
    f.has_trns_color = true;
    f.trns_color.gray = (png_uint_16)level;
    return f;
}

// The cases pass 0 for the fields their colour type doesn't use: gray files take gray, colour ones
// the other three, at the file's depth.
PngFixture with_bkgd(PngFixture f, png_uint_16 red, png_uint_16 green, png_uint_16 blue, png_uint_16 gray)
{
    f.has_bkgd = true;
    f.bkgd.red = red;
    f.bkgd.green = green;
    f.bkgd.blue = blue;
    f.bkgd.gray = gray;
    return f;
}

// One pixel each of a fully transparent, an opaque and a half transparent entry, in that order.
PngFixture three_colour_palette(int bit_depth)
{
    PngFixture f = one_row(PNG_COLOR_TYPE_PALETTE, bit_depth, {0, 1, 2});
    f.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    f.palette_alpha = {0, 255, 128};
    return f;
}

const uint32_t IMAGE = DECODE_USE_IMAGE_BG;
const uint32_t CUSTOM = DECODE_USE_CUSTOM_BG;
const uint32_t GAMMA = DECODE_GAMMA_CORRECT;

/* (fg x a + bg x (255 - a)) / 255, rounded: compositing on stored values. */
int stored_blend(int fg, int alpha, int bg)
{
    // Adding 127 rounds in integers: 100 at alpha 128 over 200 is 12800 + 25400 + 127 = 38327, and
    // / 255 gives 150. Over 10 it gives 55.
    return (fg * alpha + bg * (255 - alpha) + 127) / 255;
}

std::vector<BackgroundCase> background_cases()
{
    // Each case lists the fixture, the options, the bitmap depth, whether a background is
    // reported, the reported colour, then pixels and table entries. Colour types appear as
    // numbers: 0 gray, 2 RGB, 4 gray alpha, 6 RGBA.
    return {
        {"gray 8 tRNS, custom colour: the table entry of the level, pixels untouched",
         [] { return with_trns_gray(one_row(0, 8, {0, 77}), 0); }, {CUSTOM, RED_ISH}, 8, true, RED_ISH,
         {{0, RED_ISH}, {1, {77, 77, 77}}}, {{0, RED_ISH}, {1, {1, 1, 1}}, {255, {255, 255, 255}}}},
        {"gray 8 tRNS, no background flag: tRNS has no effect",
         [] { return with_trns_gray(one_row(0, 8, {0, 77}), 0); }, {IMAGE, RED_ISH}, 8, false, {0, 0, 0},
         {{0, {0, 0, 0}}}, {{0, {0, 0, 0}}}},
        {"gray 16 tRNS, custom colour: composited in colour",
         [] { return with_trns_gray(one_row(0, 16, {0, 0x8080}), 0); }, {CUSTOM, RED_ISH}, 24, true, RED_ISH,
         {{0, RED_ISH}, {1, {128, 128, 128}}}, {}},
        {"gray 16 tRNS, custom gray: stays gray",
         [] { return with_trns_gray(one_row(0, 16, {0, 0x8080}), 0); }, {CUSTOM, {90, 90, 90}}, 8, true,
         {90, 90, 90}, {{0, {90, 90, 90}}, {1, {128, 128, 128}}}, {}},
        {"gray alpha 8, custom gray (90, 90, 90): a palette bitmap",
         [] { return one_row(4, 8, {50, 0, 60, 255}); }, {CUSTOM, {90, 90, 90}}, 8, true, {90, 90, 90},
         {{0, {90, 90, 90}}, {1, {60, 60, 60}}}, {}},
        {"gray alpha 8, custom colour (90, 90, 91): 24 bits",
         [] { return one_row(4, 8, {50, 0, 60, 255}); }, {CUSTOM, {90, 90, 91}}, 24, true, {90, 90, 91},
         {{0, {90, 90, 91}}, {1, {60, 60, 60}}}, {}},
        {"gray alpha 16, custom gray: libpng scales the gray level itself",
         [] { return one_row(4, 16, {0x3000, 0, 0x4000, 0xffff}); }, {CUSTOM, {90, 90, 90}}, 8, true,
         {90, 90, 90}, {{0, {90, 90, 90}}, {1, {64, 64, 64}}}, {}},
        {"rgba 8, no flag: stored colours, alpha dropped",
         [] { return one_row(6, 8, {10, 20, 30, 0, 40, 50, 60, 255}); }, {0, RED_ISH}, 24, false, {0, 0, 0},
         {{0, {10, 20, 30}}, {1, {40, 50, 60}}}, {}},
        {"rgba 8, image background asked but no bKGD: stored colours",
         [] { return one_row(6, 8, {10, 20, 30, 0, 40, 50, 60, 255}); }, {IMAGE, RED_ISH}, 24, false, {0, 0, 0},
         {{0, {10, 20, 30}}}, {}},
        {"rgba 8, custom colour: composited on the stored values",
         [] { return one_row(6, 8, {10, 20, 30, 0, 40, 50, 60, 255, 100, 100, 100, 128}); }, {CUSTOM, RED_ISH},
         24, true, RED_ISH,
         {{0, RED_ISH},
          {1, {40, 50, 60}},
          {2, {stored_blend(100, 128, 200), stored_blend(100, 128, 10), stored_blend(100, 128, 10)}}},
         {}},
        {"rgba 8 with bKGD, both flags: bKGD wins",
         [] { return with_bkgd(one_row(6, 8, {10, 20, 30, 0, 40, 50, 60, 255}), 1, 2, 3, 0); },
         {IMAGE | CUSTOM, RED_ISH}, 24, true, {1, 2, 3}, {{0, {1, 2, 3}}, {1, {40, 50, 60}}}, {}},
        {"rgb 8 with bKGD and no transparency: pixels unchanged, colour reported",
         [] { return with_bkgd(one_row(2, 8, {128, 64, 200}), 30, 40, 50, 0); }, {IMAGE, RED_ISH}, 24, true,
         {30, 40, 50}, {{0, {128, 64, 200}}}, {}},
        {"rgb 8 tRNS colour, custom colour",
         [] {
             // The tRNS colour equals the first pixel in all three channels, so that pixel alone
             // is transparent; the second passes through unblended.
             PngFixture f = one_row(2, 8, {5, 6, 7, 8, 9, 10});
             f.has_trns_color = true;
             f.trns_color.red = 5;
             f.trns_color.green = 6;
             f.trns_color.blue = 7;
             return f;
         },
         {CUSTOM, RED_ISH}, 24, true, RED_ISH, {{0, RED_ISH}, {1, {8, 9, 10}}}, {}},
        {"rgb 16 tRNS colour with 16-bit bKGD: high bytes",
         [] {
             // Both the background and the pixels are 16-bit and come out as their high bytes:
             // 0x4142 gives 0x41 and 0x8000 gives 0x80. The first pixel matches tRNS and shows the
             // background.
             PngFixture f = with_bkgd(one_row(2, 16, {0x1111, 0x2222, 0x3333, 0x8000, 0x9000, 0xa000}), 0x4142,
                                      0x5152, 0x6162, 0);
             f.has_trns_color = true;
             f.trns_color.red = 0x1111;
             f.trns_color.green = 0x2222;
             f.trns_color.blue = 0x3333;
             return f;
         },
         {IMAGE, RED_ISH}, 24, true, {0x41, 0x51, 0x61}, {{0, {0x41, 0x51, 0x61}}, {1, {0x80, 0x90, 0xa0}}}, {}},
        {"gray 16 tRNS with bKGD: the gray level's high byte",
         [] { return with_bkgd(with_trns_gray(one_row(0, 16, {0x1234, 0x8080}), 0x1234), 0, 0, 0, 0x4455); },
         {IMAGE, RED_ISH}, 8, true, {0x44, 0x44, 0x44}, {{0, {0x44, 0x44, 0x44}}, {1, {128, 128, 128}}}, {}},
        {"gray 4 tRNS with bKGD level 7: 119 in the table",
         [] { return with_bkgd(with_trns_gray(one_row(0, 4, {3, 5}), 3), 0, 0, 0, 7); }, {IMAGE, RED_ISH}, 4,
         true, {119, 119, 119}, {{0, {119, 119, 119}}, {1, {85, 85, 85}}}, {{3, {119, 119, 119}}, {4, {68, 68, 68}}}},
        {"gray 2 tRNS with bKGD level 1: 85 in the table",
         [] { return with_bkgd(with_trns_gray(one_row(0, 2, {2, 3}), 2), 0, 0, 0, 1); }, {IMAGE, RED_ISH}, 4,
         true, {85, 85, 85}, {{0, {85, 85, 85}}, {1, {255, 255, 255}}}, {{2, {85, 85, 85}}, {1, {85, 85, 85}}}},
        {"gray 4 tRNS level outside the table: the table stays a ramp",
         [] {
             // Four-bit samples end at 15, so level 200 matches no pixel and names no table entry;
             // used as an index it would fall far outside the 16 entries. The background is still
             // reported, as the custom flag alone brings that.
             PngFixture f = one_row(0, 4, {3, 5});
             f.raw_chunks.push_back(RawChunk{"tRNS", {0, 200}});
             return f;
         },
         {CUSTOM, RED_ISH}, 4, true, RED_ISH, {{0, {51, 51, 51}}}, {{0, {0, 0, 0}}, {15, {255, 255, 255}}}},
        {"palette 2 with tRNS, custom colour: entries composited, 4 bits",
         [] { return three_colour_palette(2); }, {CUSTOM, RED_ISH}, 4, true, RED_ISH,
         {{0, RED_ISH}, {1, {40, 50, 60}}},
         {{0, RED_ISH},
          {1, {40, 50, 60}},
          {2, {stored_blend(70, 128, 200), stored_blend(80, 128, 10), stored_blend(90, 128, 10)}}}},
        {"palette 8 with tRNS and bKGD, image background",
         [] {
             // bKGD names palette entry 1, so the reported colour is (40, 50, 60) and the fully
             // transparent entry 0 takes it over.
             PngFixture f = three_colour_palette(8);
             f.has_bkgd = true;
             f.bkgd.index = 1;
             return f;
         },
         {IMAGE, RED_ISH}, 8, true, {40, 50, 60}, {{0, {40, 50, 60}}}, {{0, {40, 50, 60}}, {1, {40, 50, 60}}}},
    };
}

void expect_background_case(const BackgroundCase &c, const Decoded &d)
{
    ASSERT_EQ(d.code, CONV_OK) << d.text;
    EXPECT_EQ(dib_header(d).biBitCount, c.bits_per_pixel);
    EXPECT_EQ((d.request.flags & DECODE_GOT_BG) != 0, c.got_bg);
    // DECODE_GOT_BG is the only bit these files may gain; the caller's flags must come back as
    // they were.
    EXPECT_EQ(d.request.flags & ~DECODE_GOT_BG, c.options.flags);
    Color reported = {d.request.bg_red, d.request.bg_green, d.request.bg_blue};
    if (c.got_bg)
        EXPECT_EQ(reported, c.reported);
    else /* the custom bytes stay as the caller left them */
        EXPECT_EQ(reported, c.options.custom);
    for (const PixelExpectation &p : c.pixels)
        EXPECT_EQ(pixel_color(d, p.x, 0), p.color) << "pixel " << p.x;
    for (const EntryExpectation &e : c.entries)
        EXPECT_EQ(table_entry(d, e.index), e.color) << "entry " << e.index;
}

TEST(DecodeBackground, RulesForEachKindOfTransparency)
{
    for (const BackgroundCase &c : background_cases()) {
        SCOPED_TRACE(c.name);
        Decoded d = decode_file(make_png_fixture("background.png", c.fixture()), c.options);
        expect_background_case(c, d);
    }
}

// ---- Gamma ------------------------------------------------------------------

TEST(DecodeGamma, AdjustColorFollowsLibpngsTableRule)
{
    struct Case {
        double file_gamma;
        BYTE in;
        BYTE out;
    };
    // The correction is skipped while 2.2 x file gamma is within 0.05 of 1. File gamma 0.44 gives
    // 0.968, so 128 stays; 0.43 gives 0.946, just outside, so 128 becomes 123. A power curve
    // leaves 0 and 255 where they are.
    const Case cases[] = {{1.0, 64, 136}, {1.0, 128, 186}, {1.0, 200, 228}, {1.0, 0, 0},   {1.0, 255, 255},
                          {0.5, 128, 136}, {0.45455, 128, 128}, {0.45455, 3, 3}, {0.44, 128, 128}, {0.43, 128, 123}};
    for (const Case &c : cases) {
        BYTE red = c.in, green = c.in, blue = c.in;
        gamma_adjust_color(2.2, c.file_gamma, &red, &green, &blue);
        EXPECT_EQ(red, c.out) << "file gamma " << c.file_gamma << " value " << (int)c.in;
        EXPECT_EQ(green, c.out);
        EXPECT_EQ(blue, c.out);
    }
    // Three different values show that each channel is corrected from its own input.
    BYTE red = 64, green = 128, blue = 200;
    gamma_adjust_color(2.2, 1.0, &red, &green, &blue);
    EXPECT_EQ((Color{red, green, blue}), (Color{136, 186, 228}));
}

struct GammaCase {
    const char *name;
    std::function<PngFixture()> fixture;
    uint32_t flags;
    // Whether DECODE_GOT_GAMMA must be set; without it the reported gamma must be 0.0.
    bool got_gamma;
    double file_gamma;
    std::vector<PixelExpectation> pixels; /* within 1: libpng's 16-bit tables round their own way */
    // Checked with no tolerance: a table entry is either a plain value or the rounded result of
    // the gamma formula.
    std::vector<EntryExpectation> entries;
};

PngFixture with_gamma(PngFixture f, double gamma)
{
    f.gama = gamma;
    return f;
}

std::vector<GammaCase> gamma_cases()
{
    const Color mid = {128, 128, 128};
    // Two places can do the correction. In these cases palette files and gray up to 8 bits without
    // alpha have it in the colour table, so entries change. For the others libpng corrects the
    // samples; a gray table is then a plain ramp, so entry 186 is still 186.
    return {
        {"gAMA 1.0 gray 8: corrected through the table only", [] { return with_gamma(one_row(0, 8, {128}), 1.0); },
         GAMMA, true, 1.0, {{0, {186, 186, 186}}}, {{128, {186, 186, 186}}, {64, {136, 136, 136}}}},
        {"gAMA 1.0 without the gamma flag: reported, nothing corrected",
         [] { return with_gamma(one_row(0, 8, {128}), 1.0); }, 0, true, 1.0, {{0, mid}}, {{128, mid}}},
        {"sRGB and gAMA 1.0: sRGB's gamma", [] {
             // The two chunks disagree and sRGB must win, so the reported gamma is 0.45455 and 128
             // stays 128, where gAMA 1.0 would have made it 186.
             PngFixture f = one_row(0, 8, {128});
             f.srgb = true;
             f.raw_chunks.push_back(RawChunk{"gAMA", {0x00, 0x01, 0x86, 0xa0}});
             return f;
         },
         GAMMA, true, 0.45455, {{0, mid}}, {{128, mid}}},
        {"no gamma chunk: not reported, corrected with 0.45455 (no change)",
         [] { return one_row(2, 8, {128, 64, 200}); }, GAMMA, false, 0.0, {{0, {128, 64, 200}}}, {}},
        {"gAMA 0.5 rgb 8: through libpng", [] { return with_gamma(one_row(2, 8, {128, 64, 200}), 0.5); }, GAMMA,
         true, 0.5, {{0, gamma_corrected(Color{128, 64, 200}, 0.5)}}, {}},
        {"gAMA 1.0 gray 16: libpng corrects the pixels, the ramp stays plain",
         [] { return with_gamma(one_row(0, 16, {0x8080}), 1.0); }, GAMMA, true, 1.0, {{0, {186, 186, 186}}},
         {{186, {186, 186, 186}}}},
        {"gAMA 1.0 gray alpha 8, no background: alpha dropped, gray corrected",
         [] { return with_gamma(one_row(4, 8, {128, 7}), 1.0); }, GAMMA, true, 1.0, {{0, {186, 186, 186}}},
         {{186, {186, 186, 186}}}},
        {"gAMA 1.0 palette: the palette corrected",
         [] {
             // Entry 0 corrects to (136, 186, 228) at file gamma 1.0. In entry 1 the values 0 and
             // 255 are fixed points of the curve, so only 10 changes.
             PngFixture f = with_gamma(one_row(3, 8, {0, 1}), 1.0);
             f.palette = {{64, 128, 200}, {0, 255, 10}};
             return f;
         },
         GAMMA, true, 1.0, {{0, {136, 186, 228}}}, {{1, {0, 255, gamma_corrected(10, 1.0)}}}},
        {"gAMA 1.0 gray 8 tRNS, custom: ramp corrected, custom colour not",
         [] { return with_gamma(with_trns_gray(one_row(0, 8, {0, 128}), 0), 1.0); }, GAMMA | CUSTOM, true, 1.0,
         {{0, RED_ISH}, {1, {186, 186, 186}}}, {{0, RED_ISH}, {128, {186, 186, 186}}}},
    };
}

TEST(DecodeGamma, FileGammaAndWhereTheCorrectionHappens)
{
    for (const GammaCase &c : gamma_cases()) {
        SCOPED_TRACE(c.name);
        DecodeOptions options;
        options.flags = c.flags;
        options.custom = RED_ISH;
        Decoded d = decode_file(make_png_fixture("gamma.png", c.fixture()), options);
        ASSERT_EQ(d.code, CONV_OK) << d.text;
        EXPECT_EQ((d.request.flags & DECODE_GOT_GAMMA) != 0, c.got_gamma);
        EXPECT_EQ(d.request.file_gamma, c.got_gamma ? c.file_gamma : 0.0);
        for (const PixelExpectation &p : c.pixels)
            expect_near_color(pixel_color(d, p.x, 0), p.color, 1);
        for (const EntryExpectation &e : c.entries)
            expect_near_color(table_entry(d, e.index), e.color, 0);
    }
}

TEST(DecodeGamma, ReportedBkgdIsCorrectedWithThePixels)
{
    // RGB without transparency: nothing is blended, yet the reported colour must be corrected. At
    // file gamma 1.0 (30, 40, 50) becomes (96, 110, 122), and the pixel (128, 64, 200) becomes
    // (186, 136, 228).
    PngFixture f = with_gamma(with_bkgd(one_row(2, 8, {128, 64, 200}), 30, 40, 50, 0), 1.0);
    Decoded d = decode_file(make_png_fixture("bkgd-gamma.png", f), {IMAGE | GAMMA});
    ASSERT_EQ(d.code, CONV_OK) << d.text;
    ASSERT_NE(d.request.flags & DECODE_GOT_BG, 0u);
    EXPECT_EQ((Color{d.request.bg_red, d.request.bg_green, d.request.bg_blue}),
              gamma_corrected(Color{30, 40, 50}, 1.0));
    expect_near_color(pixel_color(d, 0, 0), (Color{186, 136, 228}), 1);

    /* Composited: the transparent pixel is the corrected bKGD colour. */
    PngFixture rgba = with_gamma(with_bkgd(one_row(6, 8, {0, 0, 0, 0, 128, 64, 200, 255}), 30, 40, 50, 0), 1.0);
    Decoded composed = decode_file(make_png_fixture("bkgd-gamma-rgba.png", rgba), {IMAGE | GAMMA});
    ASSERT_EQ(composed.code, CONV_OK) << composed.text;
    expect_near_color(pixel_color(composed, 0, 0), gamma_corrected(Color{30, 40, 50}, 1.0), 1);
    expect_near_color(pixel_color(composed, 1, 0), (Color{186, 136, 228}), 1);
}

/* The display value of a sample blended with a display-gamma background in
   linear light: the sample linearised with 1 / file gamma, the background
   with 2.2, the sum re-encoded with 1 / 2.2. */
int linear_light_blend(int fg, double alpha, int bg, double file_gamma)
{
    double linear = alpha * std::pow(fg / 255.0, 1.0 / file_gamma) + (1.0 - alpha) * std::pow(bg / 255.0, 2.2);
    return (int)std::floor(255.0 * std::pow(linear, 1.0 / 2.2) + 0.5);
}

struct BlendCase {
    const char *name;
    std::function<PngFixture()> fixture;
    uint32_t flags;
    int expected;
};

PngFixture half_transparent_gray_palette()
{
    // A single pixel whose half transparency comes from the palette's alpha, so the file has no
    // alpha channel to blend by.
    PngFixture f = one_row(PNG_COLOR_TYPE_PALETTE, 8, {0});
    f.palette = {{40, 40, 40}};
    f.palette_alpha = {128};
    return f;
}

/* One dark pixel at alpha 128 of 255 over the white custom background: a
   blend of the stored values gives 147; in linear light 187.
   With the gamma flag libpng 1.6 blends in linear light with nothing forced;
   without it the stored values are blended, whatever gamma the file gives. */
TEST(DecodeGamma, HalfTransparentPixelIsBlendedInLinearLight)
{
    const double alpha = 128.0 / 255.0;
    const int linear = linear_light_blend(40, alpha, 255, 0.45455);
    const int stored = stored_blend(40, 128, 255);
    // Makes sure the two ways of blending are well apart, here 40 levels against a tolerance of 2,
    // so a case can't pass with the wrong one.
    ASSERT_GT(linear - stored, 30);
    // Multiplying by 257 carries an 8-bit value to 16 bits without changing its fraction of full
    // scale, so the 16-bit cases share the expected numbers.
    const std::vector<BlendCase> cases = {
        {"rgba 8", [] { return one_row(6, 8, {40, 40, 40, 128}); }, GAMMA, linear},
        {"rgba 8 with sRGB", [] { PngFixture f = one_row(6, 8, {40, 40, 40, 128}); f.srgb = true; return f; },
         GAMMA, linear},
        {"rgba 16", [] { return one_row(6, 16, {40 * 257, 40 * 257, 40 * 257, 128 * 257}); }, GAMMA, linear},
        {"gray alpha 8", [] { return one_row(4, 8, {40, 128}); }, GAMMA, linear},
        {"gray alpha 16", [] { return one_row(4, 16, {40 * 257, 128 * 257}); }, GAMMA, linear},
        {"palette", half_transparent_gray_palette, GAMMA, linear},
        {"rgba 8, no gamma flag", [] { return one_row(6, 8, {40, 40, 40, 128}); }, 0, stored},
        {"rgba 8 gAMA 0.45455, no gamma flag", [] { return with_gamma(one_row(6, 8, {40, 40, 40, 128}), 0.45455); },
         0, stored},
        {"palette gAMA 0.45455, no gamma flag", [] { return with_gamma(half_transparent_gray_palette(), 0.45455); },
         0, stored},
    };
    for (const BlendCase &c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode_file(make_png_fixture("blend.png", c.fixture()), {c.flags | CUSTOM, {255, 255, 255}});
        ASSERT_EQ(d.code, CONV_OK) << d.text;
        /* 8-bit linear tables lose a little near black; 2 covers it here */
        expect_near_color(pixel_color(d, 0, 0), Color{c.expected, c.expected, c.expected}, 2);
    }
}

TEST(DecodeGamma, FullyTransparentAndOpaquePixelsUnderGammaAndBackground)
{
    /* File gamma 1.0 over a custom display colour: opaque samples go through
       the file-to-display table, transparent pixels are the colour itself. */
    for (int depth : {8, 16}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        // 128 * 257 is 0x8080, whose fraction of 65535 equals 128 / 255, so both depths expect the
        // same colours.
        unsigned scale = depth == 16 ? 257 : 1;
        PngFixture f = with_gamma(one_row(6, depth, {0, 0, 0, 0, 128 * scale, 64 * scale, 200 * scale,
                                                      max_sample(depth)}), 1.0);
        Decoded d = decode_file(make_png_fixture("gamma-alpha.png", f), {CUSTOM | GAMMA, RED_ISH});
        ASSERT_EQ(d.code, CONV_OK) << d.text;
        // Exact, because the custom colour must not pass through a gamma table; the opaque pixel
        // does and is allowed 1.
        EXPECT_EQ(pixel_color(d, 0, 0), RED_ISH);
        expect_near_color(pixel_color(d, 1, 0), (Color{186, 136, 228}), 1);
    }
}

// ---- Resolution and the two request forms -----------------------------------

TEST(DecodeResolution, PhysChunkToHeaderAndRecord)
{
    struct Case {
        const char *name;
        bool phys;
        png_uint_32 x, y;
        int unit;
        bool reported;
        // The header values follow a different rule from reported: they need the metre unit but
        // accept a zero in one direction.
        LONG header_x, header_y;
    };
    // A unit other than metres is reported in the record but leaves the header at 0. With X = 0
    // nothing is reported, while the header still gets Y = 3000.
    const Case cases[] = {
        {"metre", true, 3780, 2835, 1, true, 3780, 2835},
        {"unit 0", true, 2835, 2835, 0, true, 0, 0},
        {"X = 0", true, 0, 3000, 1, false, 0, 3000},
        {"Y = 0, unit 0", true, 100, 0, 0, false, 0, 0},
        {"no pHYs", false, 0, 0, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PngFixture f = one_row(0, 8, {1, 2, 3});
        f.has_phys = c.phys;
        f.phys_x = c.x;
        f.phys_y = c.y;
        f.phys_unit = c.unit;
        Decoded d = decode_file(make_png_fixture("phys.png", f));
        ASSERT_EQ(d.code, CONV_OK) << d.text;
        EXPECT_EQ(dib_header(d).biXPelsPerMeter, c.header_x);
        EXPECT_EQ(dib_header(d).biYPelsPerMeter, c.header_y);
        EXPECT_EQ((d.request.flags & DECODE_GOT_RESOLUTION) != 0, c.reported);
        EXPECT_EQ(d.request.phys_x, c.reported ? c.x : 0u);
        EXPECT_EQ(d.request.phys_y, c.reported ? c.y : 0u);
        EXPECT_EQ(d.request.phys_unit, c.reported ? c.unit : 0);
    }
}

TEST(DecodeForms, ShortFormGivesTheSameBitmapAndWritesNothingPastItsEnd)
{
    PngFixture f = with_bkgd(one_row(6, 8, {10, 20, 30, 0, 40, 50, 60, 255}), 1, 2, 3, 0);
    f.gama = 1.0;
    f.has_phys = true;
    f.phys_x = 3780;
    f.phys_y = 3780;
    f.phys_unit = 1;
    std::string path = make_png_fixture("forms.png", f);
    Decoded full = decode_file(path, {IMAGE});
    ASSERT_EQ(full.code, CONV_OK);
    EXPECT_EQ(full.request.flags, IMAGE | DECODE_GOT_BG | DECODE_GOT_RESOLUTION | DECODE_GOT_GAMMA);

    DecodeRequest request;
    // The known byte pattern makes a write past the short form visible in the tail check. The
    // fields this call needs as input are set afterwards.
    std::memset(&request, 0xA5, sizeof request);
    char text[ERROR_TEXT_SIZE] = "leftover";
    request.struct_size = DECODE_SHORT_SIZE;
    request.flags = IMAGE;
    request.file_name = path.c_str();
    request.error_text = text;
    ASSERT_EQ(decode_png_file(&request), CONV_OK);
    EXPECT_STREQ(text, "");
    // The resolution and gamma bits are missing although the file has both chunks: of the three,
    // the short form reports only the background.
    EXPECT_EQ(request.flags, IMAGE | DECODE_GOT_BG);
    EXPECT_EQ((Color{request.bg_red, request.bg_green, request.bg_blue}), (Color{1, 2, 3}));
    const unsigned char *tail = reinterpret_cast<const unsigned char *>(&request) + DECODE_SHORT_SIZE;
    for (size_t i = 0; i < DECODE_FULL_SIZE - DECODE_SHORT_SIZE; i++)
        ASSERT_EQ(tail[i], 0xA5) << "byte " << i << " past the short form";
    ASSERT_EQ(request.dib_size, full.request.dib_size);
    EXPECT_EQ(std::memcmp(request.dib, full.block.data(), request.dib_size), 0);
    EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER *>(request.dib)->biXPelsPerMeter, 3780);
    // The block belongs to the caller after CONV_OK and has to be freed once.
    GlobalFree(request.dib);
}

// ---- Failures ---------------------------------------------------------------

std::string write_bytes_fixture(const std::string &name, const std::vector<unsigned char> &bytes)
{
    std::string path = fixture_path(name);
    // An empty string stands for a failed write; the test asserts that the path isn't empty before
    // decoding.
    return write_file_bytes(path, bytes) ? path : std::string();
}

/* A complete 40 x 40 RGB file, for the files broken from it. */
std::vector<unsigned char> good_png_bytes()
{
    PngFixture f = pattern_fixture(PNG_COLOR_TYPE_RGB, 8, 40, 40, 0);
    return read_file_bytes(make_png_fixture("good.png", f));
}

std::string bad_iend_crc()
{
    // The last byte of the file belongs to IEND's CRC, so the image data stays valid and only a
    // decoder that reads to the very end notices.
    std::vector<unsigned char> bytes = good_png_bytes();
    bytes.back() ^= 0xff;
    return write_bytes_fixture("bad-iend-crc.png", bytes);
}

std::string truncated_image_data()
{
    std::vector<unsigned char> bytes = good_png_bytes();
    // The first half keeps the signature and header, so reading starts normally and then runs out
    // of bytes.
    bytes.resize(bytes.size() / 2);
    return write_bytes_fixture("truncated.png", bytes);
}

// A header followed by an IDAT of two bytes and IEND, so the header alone must decide the outcome:
// 65536 x 65536 at 8 bits is 2^32 bytes of pixels, one more than the 32-bit biSizeImage can hold.
std::string header_only(png_uint_32 width, png_uint_32 height, int depth, int color_type)
{
    std::vector<unsigned char> bytes = png_signature_and_header(width, height, depth, color_type);
    append_png_chunk(&bytes, "IDAT", {0x78, 0x9c});
    append_png_chunk(&bytes, "IEND", {});
    return write_bytes_fixture("header-only.png", bytes);
}

struct FailureCase {
    const char *name;
    // Runs when its case is reached. The header_only cases share one file name, so writing them
    // all beforehand would leave just the last.
    std::function<std::string()> path;
    int32_t code;
    const char *text; /* exact */
};

TEST(DecodeFailures, EachSituationGivesItsCodeAndMessage)
{
    const FailureCase cases[] = {
        {"missing file", [] { return fixture_path("no-such-file.png"); }, CONV_ERR_READ_FILE, "Unable to read file"},
        {"not a PNG", [] { return write_bytes_fixture("text.png", {'h', 'e', 'l', 'l', 'o', ' ', 'p', 'n', 'g', '\n'}); },
         CONV_ERR_LIBPNG, "[libpng] Not a PNG file"},
        {"empty file", [] { return write_bytes_fixture("empty.png", {}); }, CONV_ERR_LIBPNG, "[libpng] Read Error"},
        {"IEND with a bad CRC", bad_iend_crc, CONV_ERR_LIBPNG, "[libpng] IEND: CRC error"},
        {"image data cut short", truncated_image_data, CONV_ERR_LIBPNG, "[libpng] Read Error"},
        {"65536 x 65536 gray: the block passes 4 GiB", [] { return header_only(65536, 65536, 8, 0); },
         CONV_ERR_OUT_OF_MEMORY, "Unable to allocate memory"},
        {"1000000 x 1000000 rgb", [] { return header_only(1000000, 1000000, 8, 2); }, CONV_ERR_OUT_OF_MEMORY,
         "Unable to allocate memory"},
        {"1000000 x 1000000 rgba 16", [] { return header_only(1000000, 1000000, 16, 6); }, CONV_ERR_OUT_OF_MEMORY,
         "Unable to allocate memory"},
        {"width over the limit", [] { return header_only(1000001, 1, 8, 0); }, CONV_ERR_LIBPNG,
         "[libpng] Invalid IHDR data"},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.path();
        ASSERT_FALSE(path.empty());
        Decoded d = decode_file(path);
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(d.text, c.text);
        EXPECT_TRUE(d.block.empty());
    }
}

TEST(DecodeFailures, WrongStructSizeTouchesNothing)
{
    std::string path = make_png_fixture("size.png", one_row(0, 8, {1}));
    // Includes the neighbours of the short size and one beyond the full size, since struct_size
    // must match a known form exactly; a larger record isn't taken as the full form.
    for (uint32_t size : {0u, 44u, 89u, DECODE_SHORT_SIZE - 1, DECODE_SHORT_SIZE + 1, DECODE_FULL_SIZE + 8}) {
        SCOPED_TRACE(size);
        char text[ERROR_TEXT_SIZE] = "earlier text";
        DecodeRequest request;
        std::memset(&request, 0x5A, sizeof request);
        request.struct_size = size;
        request.flags = CUSTOM;
        request.file_name = path.c_str();
        request.error_text = text;
        // Snapshot for the memcmp: with a wrong size not even the flags or the text may change,
        // because the decoder can't know where the caller's record ends.
        DecodeRequest before = request;
        EXPECT_EQ(decode_png_file(&request), CONV_ERR_LIBRARY_VERSION);
        EXPECT_STREQ(text, "earlier text");
        EXPECT_EQ(std::memcmp(&before, &request, sizeof request), 0);
    }
    EXPECT_EQ(decode_png_file(nullptr), CONV_ERR_LIBRARY_VERSION);
}

TEST(DecodeFailures, TextBufferEmptiedAtEntryAndOptional)
{
    std::string good = make_png_fixture("text-good.png", one_row(0, 8, {1}));
    std::string missing = fixture_path("still-missing.png");
    for (const std::string &path : {good, missing}) {
        DecodeRequest request = {};
        char text[ERROR_TEXT_SIZE];
        // No terminator is left in the buffer, so a call that forgot to write it can't pass as an
        // empty text.
        std::memset(text, 'x', sizeof text);
        request.struct_size = DECODE_FULL_SIZE;
        request.file_name = path.c_str();
        request.error_text = text;
        int32_t code = decode_png_file(&request);
        EXPECT_STREQ(text, code == CONV_OK ? "" : "Unable to read file");
        if (code == CONV_OK)
            GlobalFree(request.dib);
        // Second round without error_text, which value initialisation leaves null: the code must
        // be the same, and the good file hands over a new block to free.
        request = DecodeRequest{};
        request.struct_size = DECODE_SHORT_SIZE;
        request.file_name = path.c_str();
        EXPECT_EQ(decode_png_file(&request), code) << "without a text buffer";
        if (code == CONV_OK)
            GlobalFree(request.dib);
    }
    DecodeRequest unnamed = {};
    unnamed.struct_size = DECODE_FULL_SIZE;
    EXPECT_EQ(decode_png_file(&unnamed), CONV_ERR_READ_FILE);
}

/* A cancel flag on libpng's row loop and on bands over three threads. */
const DecodeTuning CANCEL_ROADS[] = {{1, 0, 1, true, nullptr}, {3, 7, 1, false, nullptr}};

TEST(DecodeCancel, AFlagSetBeforeTheCallEndsItAndAClearFlagChangesNothing)
{
    PngFixture small;
    small.width = 3;
    small.height = 2;
    small.color_type = PNG_COLOR_TYPE_RGB;
    for (int i = 0; i < 18; i++)
        small.samples.push_back((unsigned)(i * 14));
    std::string path = make_png_fixture("cancel-early.png", small);
    Decoded plain = decode_file(path);
    ASSERT_EQ(plain.code, CONV_OK);
    // Copied by value, as each round points cancel at its own flag and the table is const.
    for (DecodeTuning tuning : CANCEL_ROADS) {
        SCOPED_TRACE(tuning.libpng_only ? "libpng's row loop" : "bands");
        std::atomic<bool> cancel(true);
        tuning.cancel = &cancel;
        DecodeOptions options;
        options.tuning = &tuning;
        Decoded cancelled = decode_file(path, options);
        EXPECT_EQ(cancelled.code, CONV_ERR_LIBPNG);
        EXPECT_EQ(cancelled.text, "[libpng] Decoding cancelled");
        // A cancelled call hands over no block, so there is nothing to free.
        EXPECT_EQ(cancelled.request.dib, nullptr);
        EXPECT_TRUE(cancelled.block.empty());
        // The same tuning with the flag cleared has to match the plain decode byte for byte, so
        // watching the flag may not affect the result.
        cancel.store(false);
        Decoded whole = decode_file(path, options);
        EXPECT_EQ(whole.code, CONV_OK);
        EXPECT_EQ(whole.block, plain.block);
    }
}

#ifndef _WIN32
/* Named pipes are POSIX only: the Windows build leaves this case out (the
   flag set before the call stands for it there). */

/* Writes what it can; false once the reader has gone. */
bool write_some(int fd, const unsigned char *data, size_t size)
{
    // write may take fewer bytes than asked, so the rest is offered again until it is gone. With
    // SIGPIPE ignored, a reader that has closed the pipe shows as a result of -1.
    while (size > 0) {
        ssize_t done = write(fd, data, size);
        if (done <= 0)
            return false;
        data += done;
        size -= (size_t)done;
    }
    return true;
}

/* The file reaches the decoder through a pipe, and the flag is set once half
   of it has been taken: the decode can't have finished, so it ends as
   cancelled every time, on either road, with nothing left behind. */
TEST(DecodeCancel, AFlagSetFromAnotherThreadMidImageEndsTheDecode)
{
    PngFixture big;
    big.width = 1200;
    big.height = 900;
    big.color_type = PNG_COLOR_TYPE_RGB;
    uint32_t noise = 2463534242u; /* xorshift: samples that hardly compress */
    for (int i = 0; i < big.width * big.height * 3; i++) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        big.samples.push_back(noise >> 24);
    }
    std::vector<unsigned char> bytes = read_file_bytes(make_png_fixture("cancel-big.png", big));
    // Half of the file must be far more than a pipe holds, or write_some could return before the
    // decoder had read anything.
    ASSERT_GT(bytes.size(), 1000000u);
    signal(SIGPIPE, SIG_IGN); /* the decoder closes the pipe before its end */
    std::string fifo = fixture_path("cancel.fifo");
    for (int round = 0; round < 3; round++) {
        for (DecodeTuning tuning : CANCEL_ROADS) {
            SCOPED_TRACE(tuning.libpng_only ? "libpng's row loop" : "bands");
            // mkfifo fails when the name exists, as it does after the round before or an
            // interrupted run.
            unlink(fifo.c_str());
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            std::atomic<bool> cancel(false);
            tuning.cancel = &cancel;
            Decoded decoded;
            // Opening a pipe blocks until the other end is opened too, so the decoder needs its
            // own thread. decoded is written there and read only after join.
            std::thread decoder([&] {
                DecodeOptions options;
                options.tuning = &tuning;
                decoded = decode_file(fifo, options);
            });
            int fd = open(fifo.c_str(), O_WRONLY); /* once the decoder has opened it */
            ASSERT_GE(fd, 0);
            size_t half = bytes.size() / 2;
            EXPECT_TRUE(write_some(fd, bytes.data(), half));
            cancel.store(true);
            write_some(fd, bytes.data() + half, bytes.size() - half);
            // Closed before join, so a decoder still waiting for bytes gets the end of the file
            // instead of blocking forever.
            close(fd);
            decoder.join();
            EXPECT_EQ(decoded.code, CONV_ERR_LIBPNG);
            EXPECT_EQ(decoded.text, "[libpng] Decoding cancelled");
            EXPECT_TRUE(decoded.block.empty());
        }
    }
    unlink(fifo.c_str());
}
#endif

/* libpng's long messages are cut to the buffer without a mark. */
bool raise_libpng_error(png_structp png, jmp_buf *target, const char *message)
{
    // setjmp is called in the same frame as png_error, so the frame is still alive when the error
    // hook jumps. png_error doesn't return, which makes the jump the only way to true.
    if (setjmp(*target) != 0)
        return true;
    png_error(png, message);
}

TEST(DecodeFailures, LongLibpngMessageCutTo99Characters)
{
    std::string message;
    // A running alphabet longer than the buffer, so a cut in the wrong place changes the text.
    for (int i = 0; message.size() < 120; i++)
        message += (char)('a' + i % 26);
    char text[ERROR_TEXT_SIZE];
    std::memset(text, '#', sizeof text);
    jmp_buf target;
    // The hook finds the jump target and the text buffer through this context, so it has to
    // outlive png.
    ErrorContext context = {&target, text};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, libpng_error_hook, libpng_warning_hook);
    ASSERT_NE(png, nullptr);
    EXPECT_TRUE(raise_libpng_error(png, &target, message.c_str()));
    png_destroy_read_struct(&png, nullptr, nullptr);
    // The 99 characters are the 9 of the prefix and the first 90 of the message, with the
    // terminator after them.
    EXPECT_EQ(std::strlen(text), 99u);
    EXPECT_EQ(std::string(text), "[libpng] " + message.substr(0, 90));
}

}  // namespace

#ifndef _WIN32
// The decoder's own choice of threads counts the processors the process may
// run on, not the machine's: held to one, it says one.
TEST(DecodeThreads, TheProcessorsCountedAreThoseTheProcessMayRunOn)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    int held = decode_processor_count();
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(held, 1);
    EXPECT_EQ(decode_processor_count(), CPU_COUNT(&before) < 64 ? CPU_COUNT(&before) : 64);
}
#endif
