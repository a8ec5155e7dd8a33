/*
 * Builds the table of sample bitmaps, each a name and a DibSpec, and writes one as a BMP file. The
 * helpers start from patterned_spec with a 40-byte header and then change the fields that make the
 * kind special. Fixed seeds keep the bitmaps the same on each run.
 */
#include "bmp_kinds.h"

#include "temp_dir.h"

namespace {

DibSpec bitfields(int bit_count, uint32_t red, uint32_t green, uint32_t blue)
{
    DibSpec spec = patterned_spec(40, 11, 5, bit_count, 21);
    spec.compression = BI_BITFIELDS;
    // Above 8 bits patterned_spec leaves the table empty, so the masks can go there, right after
    // the header.
    spec.table = make_masks(red, green, blue);
    return spec;
}

DibSpec rle(int bit_count, int width, int height, const std::vector<uint8_t> &stream)
{
    DibSpec spec = patterned_spec(40, width, height, bit_count, 0);
    spec.compression = bit_count == 8 ? BI_RLE8 : BI_RLE4;
    spec.bits = stream;
    // The length of an RLE stream doesn't follow from width and height, so it is stored.
    spec.size_image = (uint32_t)stream.size();
    return spec;
}

// A short colour table: `colors` entries, and indices only below it.
DibSpec short_table(int bit_count, int colors)
{
    DibSpec spec = patterned_spec(40, 9, 6, bit_count, 31);
    spec.colors_used = (uint32_t)colors;
    spec.table = make_color_table(colors, 4);
    int per_byte = 8 / bit_count;
    for (size_t i = 0; i < spec.bits.size(); i++) {
        uint8_t byte = 0;
        // Takes each index modulo colors, which must not exceed 2^bit_count. With 4 bits and 5
        // colors, 0xB7 gives 183 % 5 = 3, then 91 % 5 = 1, so 0x31.
        for (int k = 0; k < per_byte; k++)
            byte = (uint8_t)(byte << bit_count | (spec.bits[i] >> k) % colors);
        spec.bits[i] = byte;
    }
    return spec;
}

DibSpec top_down(int bit_count)
{
    DibSpec spec = patterned_spec(40, 10, 4, bit_count, 41);
    spec.height = -spec.height;
    return spec;
}

DibSpec with_resolution(int x, int y)
{
    DibSpec spec = patterned_spec(40, 6, 6, 24, 51);
    spec.x_pels_per_meter = x;
    spec.y_pels_per_meter = y;
    return spec;
}

} // namespace

std::vector<BmpKind> bmp_kinds()
{
    // In the rle8 stream, 6, 1 is a run of six 1s, 0, 0 ends the row, and 0, 3 announces three
    // literal bytes, padded to an even count; 0, 1 ends the bitmap with the last row one pixel
    // short.
    return {
        {"core1", patterned_spec(12, 13, 5, 1, 1)},
        {"core4", patterned_spec(12, 7, 3, 4, 2)},
        {"core8", patterned_spec(12, 5, 4, 8, 3)},
        {"core24", patterned_spec(12, 6, 3, 24, 4)},
        {"info1", patterned_spec(40, 33, 3, 1, 5)},
        {"info4", patterned_spec(40, 9, 4, 4, 6)},
        {"info8", patterned_spec(40, 7, 7, 8, 7)},
        {"info16", patterned_spec(40, 5, 3, 16, 8)},
        {"info24", patterned_spec(40, 7, 5, 24, 9)},
        {"info32", patterned_spec(40, 4, 4, 32, 10)},
        {"v4header24", patterned_spec(108, 5, 5, 24, 11)},
        {"v5header8", patterned_spec(124, 6, 2, 8, 12)},
        {"bitfields555", bitfields(16, 0x7C00, 0x03E0, 0x001F)},
        {"bitfields565", bitfields(16, 0xF800, 0x07E0, 0x001F)},
        {"bitfields888", bitfields(32, 0xFF0000, 0x00FF00, 0x0000FF)},
        {"rle8", rle(8, 6, 3, {6, 1, 0, 0, 0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 2, 7, 0, 3, 8, 9, 10, 0, 0, 1})},
        {"rle4", rle(4, 5, 2, {5, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 1})},
        {"short4", short_table(4, 5)},
        {"short8", short_table(8, 100)},
        {"topdown24", top_down(24)},
        {"topdown4", top_down(4)},
        {"meter", with_resolution(2835, 2835)},
        {"halfres", with_resolution(3780, 0)},
    };
}

void write_bmp(const std::string &path, DibSpec spec, size_t gap)
{
    // The spec is a copy, so the caller's keeps its own gap.
    spec.gap = gap;
    write_file(path, build_bmp_file(spec));
}
