// Turning a bitmap (turn.h): every kind the viewer shows, turned and
// flipped, against the source's pixels turned here; the way back; the
// header, table and resolutions of the result; the same result on any
// number of bands; and bitmaps that can't be turned.
#include <gtest/gtest.h>

#include <windows.h>

#include "bmp_check.h"
#include "dib_builder.h"
#include "turn.h"
#include "viewer_core.h"

#include <string.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// A bitmap in a global block of exactly its size, so that a read past it is
// a read past a heap allocation.
struct Block {
    BYTE *dib;
    DWORD size;
    // Counted from the start of `dib`, not from the start of the file the block came from.
    DWORD bits_offset;
};

// The bitmap of a BMP file, its bits where the file header puts them.
Block block_of(const std::vector<uint8_t> &file)
{
    DWORD size = (DWORD)(file.size() - BMP_FILE_HEADER_SIZE);
    // The file header's field at byte 10 counts from the start of the file, so the file header's
    // own length comes off it. The caller owns the block and must release it with GlobalFree.
    Block block = {(BYTE *)GlobalAlloc(GMEM_FIXED, size), size, get_le32(file, 10) - BMP_FILE_HEADER_SIZE};
    memcpy(block.dib, file.data() + BMP_FILE_HEADER_SIZE, size);
    return block;
}

// The pixels as GDI draws them, top row first, 0xRRGGBB.
struct Grid {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
    // Does no bounds check: x must be below `width` and y below `height`.
    DWORD at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// Lets GDI decode the bitmap, so the expected pixels don't depend on the turning code. The whole
// image is drawn at its own size into a 32-bit section, which brings palettes, bit fields and RLE
// to one comparable form.
Grid render(const BYTE *dib, DWORD size, DWORD bits_offset)
{
    DibDimensions d = dib_dimensions(dib, size);
    BITMAPINFO info = {};
    // The negative height makes the section top-down, so `pixels` can be read straight through
    // from the top row. At 32 bits a row needs no padding either, so index i is simply y * width +
    // x.
    info.bmiHeader = BITMAPINFOHEADER{40, d.width, -d.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *pixels = nullptr;
    HBITMAP section = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &pixels, NULL, 0);
    HDC dc = CreateCompatibleDC(NULL);
    HGDIOBJ old = SelectObject(dc, section);
    StretchDIBits(dc, 0, 0, d.width, d.height, 0, 0, d.width, d.height, dib + bits_offset, (const BITMAPINFO *)dib,
                  DIB_RGB_COLORS, SRCCOPY);
    Grid grid;
    grid.width = d.width;
    grid.height = d.height;
    // The top byte of a 32-bit BI_RGB pixel carries no colour, so it is masked off; otherwise
    // equal colours could compare as different.
    for (size_t i = 0; i < (size_t)d.width * d.height; i++)
        grid.pixels.push_back(((const DWORD *)pixels)[i] & 0xFFFFFF);
    // The section has to leave the DC before it can be deleted, and its pixels go with it, which
    // is why they were copied into the grid first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
    return grid;
}

Grid render(const Block &b)
{
    return render(b.dib, b.size, b.bits_offset);
}

Grid render(const TurnedDib &t)
{
    return render(t.dib, t.dib_size, t.bits_offset);
}

// The grid turned the plain way: destination pixel (x, y) from its source.
Grid turned_grid(const Grid &in, int turn)
{
    // Only the quarter turns swap width and height: 13 x 7 becomes 7 x 13, while a flip stays 13 x
    // 7.
    bool quarter = turn == TURN_RIGHT || turn == TURN_LEFT;
    Grid out;
    out.width = quarter ? in.height : in.width;
    out.height = quarter ? in.width : in.height;
    for (int y = 0; y < out.height; y++) {
        for (int x = 0; x < out.width; x++) {
            switch (turn) {
            // The source's bottom left pixel lands at the top left. With a 13 x 7 source, (0, 0)
            // comes from (0, 6) and (6, 0) from (0, 0).
            case TURN_RIGHT: out.pixels.push_back(in.at(y, in.height - 1 - x)); break;
            // The source's top right pixel lands at the top left: with a 13 x 7 source, (0, 0)
            // comes from (12, 0).
            case TURN_LEFT: out.pixels.push_back(in.at(in.width - 1 - y, x)); break;
            case TURN_FLIP_HORIZONTAL: out.pixels.push_back(in.at(in.width - 1 - x, y)); break;
            // Stands for TURN_FLIP_VERTICAL; any other value would be treated as that flip too.
            default: out.pixels.push_back(in.at(x, in.height - 1 - y)); break;
            }
        }
    }
    return out;
}

// RLE streams that draw index (x * 5 + y * 3) mod 2^bits at (x, y) of a
// bottom-up bitmap: each row an absolute run of three, then encoded runs of
// one pixel (RLE8) or two (RLE4), an end of line each, an end of bitmap.
uint8_t rle_index(int x, int y, int bits)
{
    // The mask works as the modulus because 2^bits is a power of two. At (12, 6) the sum is 78,
    // which stays 78 at 8 bits and becomes 14 at 4 bits. Row 0 is the bottom one, the first in the
    // stream.
    return (uint8_t)((x * 5 + y * 3) & ((1 << bits) - 1));
}

// The width must be at least 3, because every row opens with an absolute run of three pixels
// whatever its width.
std::vector<uint8_t> rle_stream(int width, int height, int bits)
{
    std::vector<uint8_t> s;
    for (int y = 0; y < height; y++) {
        if (bits == 8) {
            // A zero followed by 3 announces three literal pixels. An absolute run must fill a
            // whole number of 16-bit words, so the three index bytes are followed by one zero
            // byte.
            s.insert(s.end(), {0, 3, rle_index(0, y, 8), rle_index(1, y, 8), rle_index(2, y, 8), 0});
            for (int x = 3; x < width; x++)
                s.insert(s.end(), {1, rle_index(x, y, 8)});
        } else {
            // Three 4-bit pixels take two bytes, with the last half byte unused. That is already a
            // whole word, so no padding byte follows as it does at 8 bits.
            s.insert(s.end(), {0, 3, (uint8_t)(rle_index(0, y, 4) << 4 | rle_index(1, y, 4)),
                               (uint8_t)(rle_index(2, y, 4) << 4)});
            for (int x = 3; x < width; x += 2) {
                // An even width leaves one pixel over at the end. For width 8 the runs start at 3,
                // 5 and 7, and the last covers one pixel; for width 13 the ten remaining pixels
                // make five full pairs.
                int n = width - x < 2 ? 1 : 2;
                uint8_t low = n == 2 ? rle_index(x + 1, y, 4) : 0;
                s.insert(s.end(), {(uint8_t)n, (uint8_t)(rle_index(x, y, 4) << 4 | low)});
            }
        }
        s.insert(s.end(), {0, 0});
    }
    s.insert(s.end(), {0, 1});
    return s;
}

struct Kind {
    const char *name;
    uint32_t header_size;
    uint16_t bit_count;
    uint32_t compression;
    int32_t width;
    int32_t height; // negative: top-down
    size_t gap;     // bytes between table and pixels
    int colours = 0; // table entries counted above 8 bits
};

// Names the case in GoogleTest's messages.
void PrintTo(const Kind &kind, std::ostream *out)
{
    *out << kind.name;
}

const Kind KINDS[] = {
    {"bpp1", 40, 1, BI_RGB, 13, 7, 0},
    {"bpp4", 40, 4, BI_RGB, 13, 7, 0},
    {"bpp8", 40, 8, BI_RGB, 13, 7, 0},
    {"bpp16", 40, 16, BI_RGB, 13, 7, 0},
    {"bpp16_bitfields", 40, 16, BI_BITFIELDS, 13, 7, 0},
    {"bpp24", 40, 24, BI_RGB, 13, 7, 0},
    {"bpp32", 40, 32, BI_RGB, 13, 7, 0},
    {"bpp32_bitfields", 40, 32, BI_BITFIELDS, 13, 7, 0},
    {"v5_bpp32_bitfields", 124, 32, BI_BITFIELDS, 6, 11, 0},
    // A header of no known version, its masks after it as after 40 bytes.
    {"header_48_bpp16_bitfields", 48, 16, BI_BITFIELDS, 13, 7, 0},
    // 24 bits with a colour count: a table for palette devices before the rows.
    {"bpp24_with_a_colour_count", 40, 24, BI_RGB, 13, 7, 0, 3},
    {"core_bpp1", 12, 1, BI_RGB, 13, 7, 0},
    {"core_bpp4", 12, 4, BI_RGB, 13, 7, 0},
    {"core_bpp8", 12, 8, BI_RGB, 13, 7, 0},
    {"core_bpp24", 12, 24, BI_RGB, 13, 7, 0},
    {"top_down_bpp1", 40, 1, BI_RGB, 35, -6, 0},
    {"top_down_bpp8", 40, 8, BI_RGB, 13, -7, 0},
    {"top_down_bpp24", 40, 24, BI_RGB, 13, -7, 0},
    {"bits_after_a_gap_bpp24", 40, 24, BI_RGB, 13, 7, 10},
    {"bits_after_a_gap_bpp4", 40, 4, BI_RGB, 9, 5, 6},
    {"rle8", 40, 8, BI_RLE8, 13, 7, 0},
    {"rle4", 40, 4, BI_RLE4, 13, 7, 0},
    {"rle4_one_row", 40, 4, BI_RLE4, 8, 1, 0},
    {"one_pixel_bpp1", 40, 1, BI_RGB, 1, 1, 0},
};

// The two resolutions differ so that a quarter turn that forgot to swap them would show.
constexpr int32_t X_PER_METER = 2835;
constexpr int32_t Y_PER_METER = 5670;

// Zeroes what the sample pattern puts past each row's last pixel: a
// turned block's rows end in zero bits, and only pixels are compared.
void clear_padding(const Block &b, const Kind &kind)
{
    uint32_t stride = dib_stride(kind.width, kind.bit_count);
    uint64_t used_bits = (uint64_t)kind.width * kind.bit_count;
    // Rows are cleared in the order they are stored, so the direction of the bitmap doesn't
    // matter, only the number of rows.
    int32_t rows = kind.height < 0 ? -kind.height : kind.height;
    for (int32_t y = 0; y < rows; y++) {
        BYTE *row = b.dib + b.bits_offset + (size_t)y * stride;
        // Bit 0 is the highest bit of the first byte, the order in which pixels fill a row. For 13
        // pixels at 1 bit the stride is 4 bytes, so bits 13 to 31 are cleared and the second byte
        // keeps its upper five bits.
        for (uint64_t bit = used_bits; bit < (uint64_t)stride * 8; bit++)
            row[bit / 8] &= (BYTE)~(0x80 >> (bit % 8));
    }
}

Block make_block(const Kind &kind)
{
    DibSpec spec;
    spec.header_size = kind.header_size;
    spec.width = kind.width;
    spec.height = kind.height;
    spec.bit_count = kind.bit_count;
    spec.compression = kind.compression;
    spec.gap = kind.gap;
    if (kind.compression == BI_BITFIELDS && kind.header_size > INFO_HEADER && kind.header_size < 52)
        spec.masks = {0xF800, 0x07E0, 0x001F};
    for (int i = 0; i < kind.colours; i++)
        spec.palette.push_back(0x102030u * (uint32_t)(i + 1));
    if (kind.header_size != CORE_HEADER) {
        spec.x_pels_per_meter = X_PER_METER;
        spec.y_pels_per_meter = Y_PER_METER;
    }
    if (kind.compression == BI_RLE8 || kind.compression == BI_RLE4) {
        spec.bits = rle_stream(kind.width, kind.height, kind.bit_count);
        spec.size_image = (uint32_t)spec.bits.size();
    }
    Block block = block_of(sample_bmp_file(spec));
    if (kind.compression != BI_RLE8 && kind.compression != BI_RLE4)
        clear_padding(block, kind);
    return block;
}

const int TURNS[] = {TURN_RIGHT, TURN_LEFT, TURN_FLIP_HORIZONTAL, TURN_FLIP_VERTICAL};

tavlin_dib_layout header_of(const BYTE *dib, DWORD size)
{
    tavlin_dib_layout h;
    EXPECT_TRUE(read_dib_header(dib, size, &h));
    return h;
}

std::string table_of(const BYTE *dib, DWORD size)
{
    tavlin_dib_layout h = header_of(dib, size);
    return std::string((const char *)dib + h.header_size, (size_t)(h.bits_offset - h.header_size));
}

bool is_rle(const Kind &kind)
{
    return kind.compression == BI_RLE8 || kind.compression == BI_RLE4;
}

// Holds no state of its own. Each TEST_P below runs once for every entry of KINDS, building its
// own source block.
class TurnKinds : public ::testing::TestWithParam<Kind> {};

TEST_P(TurnKinds, EachTurnGivesTheSourcePixelsTurnedInTheSameDepthAndTable)
{
    const Kind &kind = GetParam();
    Block source = make_block(kind);
    std::vector<BYTE> before(source.dib, source.dib + source.size);
    Grid grid = render(source);
    tavlin_dib_layout in = header_of(source.dib, source.size);
    for (int turn : TURNS) {
        SCOPED_TRACE(turn);
        TurnedDib t;
        ASSERT_EQ(turn_dib(source.dib, source.size, source.bits_offset, turn, &t), TURN_OK);
        Grid expected = turned_grid(grid, turn);
        Grid got = render(t);
        ASSERT_EQ(got.width, expected.width);
        ASSERT_EQ(got.height, expected.height);
        EXPECT_EQ(got.pixels, expected.pixels);

        tavlin_dib_layout out = header_of(t.dib, t.dib_size);
        bool quarter = turn == TURN_RIGHT || turn == TURN_LEFT;
        EXPECT_EQ(out.header_size, in.header_size);
        EXPECT_EQ(out.bit_count, in.bit_count);
        EXPECT_EQ(out.compression, is_rle(kind) ? (DWORD)BI_RGB : in.compression);
        EXPECT_EQ(out.top_down, in.top_down);
        EXPECT_EQ(out.x_pels_per_meter, quarter ? in.y_pels_per_meter : in.x_pels_per_meter);
        EXPECT_EQ(out.y_pels_per_meter, quarter ? in.x_pels_per_meter : in.y_pels_per_meter);
        EXPECT_EQ(table_of(t.dib, t.dib_size), table_of(source.dib, source.size));
        // Packed: the rows follow the masks and table and fill the block.
        EXPECT_EQ(t.bits_offset, out.bits_offset);
        uint64_t rows = (uint64_t)dib_stride(out.width, out.bit_count) * out.height;
        EXPECT_EQ(t.dib_size, t.bits_offset + rows);
        GlobalFree(t.dib);
    }
    EXPECT_EQ(std::vector<BYTE>(source.dib, source.dib + source.size), before);
    GlobalFree(source.dib);
}

// Turns the block `times` times, each result the next one's source.
TurnedDib turned_times(const Block &source, int turn, int times)
{
    // Starts out as an alias of the source, not a copy. `times` must be at least 1, or the caller
    // would get the source's own block back and free it twice.
    TurnedDib t = {source.dib, source.size, source.bits_offset};
    for (int i = 0; i < times; i++) {
        TurnedDib next;
        EXPECT_EQ(turn_dib(t.dib, t.dib_size, t.bits_offset, turn, &next), TURN_OK);
        // Intermediate results are released as soon as they have been turned; the source stays
        // with the caller, and so does the last result.
        if (t.dib != source.dib)
            GlobalFree(t.dib);
        t = next;
    }
    return t;
}

TEST_P(TurnKinds, FourQuarterTurnsOrTwoFlipsGiveTheOriginalBack)
{
    const Kind &kind = GetParam();
    Block source = make_block(kind);
    // What the source holds, packed; an RLE bitmap comes back uncompressed,
    // so its pixels are compared as drawn.
    tavlin_dib_layout h = header_of(source.dib, source.size);
    size_t front = (size_t)h.bits_offset;
    size_t rows = (size_t)dib_stride(kind.width, kind.bit_count) * h.height;
    std::string packed = std::string((const char *)source.dib, front) +
                         std::string((const char *)source.dib + source.bits_offset, rows);
    const std::pair<int, int> ways[] = {{TURN_RIGHT, 4}, {TURN_LEFT, 4}, {TURN_FLIP_HORIZONTAL, 2},
                                        {TURN_FLIP_VERTICAL, 2}};
    for (auto [turn, times] : ways) {
        SCOPED_TRACE(turn);
        TurnedDib t = turned_times(source, turn, times);
        if (is_rle(kind)) {
            EXPECT_EQ(render(t).pixels, render(source).pixels);
        } else {
            // The header's image size is the one field a turn may fill in.
            std::string back((const char *)t.dib, t.dib_size);
            if (h.header_size >= 40)
                memcpy(&back[20], &packed[20], 4);
            EXPECT_EQ(back, packed);
        }
        GlobalFree(t.dib);
    }
    GlobalFree(source.dib);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TurnKinds, ::testing::ValuesIn(KINDS),
                         [](const ::testing::TestParamInfo<Kind> &info) { return std::string(info.param.name); });

TEST(Turn, TheResultIsTheSameOnAnyNumberOfBands)
{
    // At 4 bits two pixels share a byte, and a row of 301 ends halfway through one; at 24 bits
    // each pixel has whole bytes.
    for (int bit_count : {4, 24}) {
        DibSpec spec;
        spec.width = 301;
        spec.height = 203;
        spec.bit_count = (uint16_t)bit_count;
        Block source = block_of(sample_bmp_file(spec));
        for (int turn : TURNS) {
            TurnedDib one;
            ASSERT_EQ(turn_dib_in_bands(source.dib, source.size, source.bits_offset, turn, 1, &one), TURN_OK);
            // 1000 is more than the rows of either result, 203 for a flip and 301 for a quarter
            // turn, so the bands can't all have a row.
            for (int bands : {2, 7, 64, 1000, TURN_BANDS_AUTO}) {
                SCOPED_TRACE(std::to_string(bit_count) + " bits, turn " + std::to_string(turn) + ", " +
                             std::to_string(bands) + " bands");
                TurnedDib many;
                ASSERT_EQ(turn_dib_in_bands(source.dib, source.size, source.bits_offset, turn, bands, &many),
                          TURN_OK);
                ASSERT_EQ(many.dib_size, one.dib_size);
                // The whole block is compared, header and padding included, so a padding byte left
                // unwritten could make this fail.
                EXPECT_EQ(memcmp(many.dib, one.dib, one.dib_size), 0);
                GlobalFree(many.dib);
            }
            GlobalFree(one.dib);
        }
        GlobalFree(source.dib);
    }
}

// A header of `header_size` bytes with these fields, then `extra` zero bytes.
std::vector<uint8_t> bare_header(int32_t width, int32_t height, uint16_t bit_count, uint32_t compression,
                                 size_t extra)
{
    std::vector<uint8_t> h(40 + extra, 0);
    put_le(h, 0, 40, 4);
    put_le(h, 4, (uint32_t)width, 4);
    // The cast keeps the bit pattern of a negative height: -2 is stored as 0xFFFFFFFE.
    put_le(h, 8, (uint32_t)height, 4);
    put_le(h, 12, 1, 2);
    put_le(h, 14, bit_count, 2);
    put_le(h, 16, compression, 4);
    return h;
}

// A 4-bit row wider than 2^30 pixels: its pixels' bit offsets pass 2^32.
// Flipped, the last source pixels are the first of the result and the
// first are the last.
TEST(Turn, AFlipOfA4BitRowWiderThan2To30PixelsKeepsItsPixels)
{
    const int32_t width = (1 << 30) + 16;
    const DWORD front = 40 + 16 * 4;
    const DWORD row = dib_stride(width, 4);
    Block source = {(BYTE *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, front + row), front + row, front};
    if (!source.dib)
        GTEST_SKIP() << "no room for a 512 MB bitmap in this process";
    std::vector<uint8_t> header = bare_header(width, 1, 4, BI_RGB, 0);
    memcpy(source.dib, header.data(), header.size());
    BYTE *bits = source.dib + front;
    bits[0] = 0x12;                       // pixels 0 and 1: indices 1 and 2
    bits[(width - 2) / 2] = 0x34;         // the last two: 3 and 4
    TurnedDib flipped;
    int result = turn_dib_in_bands(source.dib, source.size, source.bits_offset, TURN_FLIP_HORIZONTAL, 1, &flipped);
    if (result == TURN_ERR_NO_MEMORY) {
        GlobalFree(source.dib);
        GTEST_SKIP() << "no room for the flipped copy in this process";
    }
    ASSERT_EQ(result, TURN_OK);
    const BYTE *out = flipped.dib + flipped.bits_offset;
    EXPECT_EQ(out[0], 0x43);
    EXPECT_EQ(out[1], 0x00);
    EXPECT_EQ(out[(width - 2) / 2 - 1], 0x00);
    EXPECT_EQ(out[(width - 2) / 2], 0x21);
    GlobalFree(flipped.dib);
    GlobalFree(source.dib);
}

struct Refusal {
    const char *name;
    std::vector<uint8_t> block;
    // Handed to turn_dib as it stands, even where it points past the block.
    DWORD bits_offset;
    int turn;
    int result;
};

TEST(Turn, BitmapsThatCantBeTurnedAreRefusedWithTheirReason)
{
    // Three pixels are 9 bytes, rounded up to a multiple of 4.
    const uint32_t row = 4 * 3; // 3 x 24-bit pixels, one row
    // Claims a 40-byte header but has only 20 bytes.
    std::vector<uint8_t> short_header(20, 0);
    put_le(short_header, 0, 40, 4);
    std::vector<uint8_t> odd_size = bare_header(3, 2, 24, BI_RGB, 2 * row);
    // Everything else in this block is valid, so the size field alone must cause the refusal.
    put_le(odd_size, 0, 20, 4);
    // Offsets are 40 plus the table: 16 bytes for four colours, 12 for three masks, 1024 for 256
    // colours. INT32_MIN is there because its negation doesn't fit in 32 bits. The 70000 square
    // needs 210000 * 70000 bytes, about 14.7 billion, in a block with 16 bytes of pixels; it must
    // be called too large rather than incomplete.
    const Refusal refusals[] = {
        {"a header cut short", short_header, 20, TURN_RIGHT, TURN_ERR_UNSUPPORTED},
        {"an unknown header size", odd_size, 20, TURN_RIGHT, TURN_ERR_UNSUPPORTED},
        {"2 bits per pixel", bare_header(3, 2, 2, BI_RGB, 16 + 8), 56, TURN_RIGHT, TURN_ERR_UNSUPPORTED},
        {"24-bit bit fields", bare_header(3, 2, 24, BI_BITFIELDS, 12 + 2 * row), 52, TURN_RIGHT,
         TURN_ERR_UNSUPPORTED},
        {"JPEG inside", bare_header(3, 2, 24, 4, 2 * row), 40, TURN_RIGHT, TURN_ERR_UNSUPPORTED},
        {"a top-down RLE8", bare_header(3, -2, 8, BI_RLE8, 1024 + 4), 1064, TURN_LEFT, TURN_ERR_UNSUPPORTED},
        {"RLE4 at 8 bits", bare_header(3, 2, 8, BI_RLE4, 1024 + 4), 1064, TURN_LEFT, TURN_ERR_UNSUPPORTED},
        {"a zero width", bare_header(0, 2, 24, BI_RGB, 8), 40, TURN_RIGHT, TURN_ERR_UNSUPPORTED},
        {"the lowest height", bare_header(3, INT32_MIN, 24, BI_RGB, 8), 40, TURN_RIGHT, TURN_ERR_UNSUPPORTED},
        {"a missing last row", bare_header(3, 2, 24, BI_RGB, 2 * row - 1), 40, TURN_FLIP_VERTICAL,
         TURN_ERR_INCOMPLETE},
        {"bits past the end", bare_header(3, 2, 24, BI_RGB, 2 * row), 41 + 2 * row, TURN_RIGHT, TURN_ERR_INCOMPLETE},
        {"a table past the end", bare_header(3, 2, 8, BI_RGB, 100), 40, TURN_RIGHT, TURN_ERR_INCOMPLETE},
        {"RLE8 without runs", bare_header(3, 2, 8, BI_RLE8, 1024), 1064, TURN_RIGHT, TURN_ERR_INCOMPLETE},
        {"70000 x 70000 at 24 bits", bare_header(70000, 70000, 24, BI_RGB, 16), 40, TURN_RIGHT,
         TURN_ERR_TOO_LARGE},
        {"no such turn", bare_header(3, 2, 24, BI_RGB, 2 * row), 40, 4, TURN_ERR_BAD_TURN},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        BYTE *dib = (BYTE *)GlobalAlloc(GMEM_FIXED, r.block.size());
        memcpy(dib, r.block.data(), r.block.size());
        // Filled with junk so that the checks below prove a refusal clears the result and leaves
        // no stray pointer for a caller to free.
        TurnedDib t = {(BYTE *)1, 1, 1};
        EXPECT_EQ(turn_dib(dib, (DWORD)r.block.size(), r.bits_offset, r.turn, &t), r.result);
        EXPECT_EQ(t.dib, nullptr);
        EXPECT_EQ(t.dib_size, 0u);
        EXPECT_STRNE(turn_message(r.result), "");
        GlobalFree(dib);
    }
    TurnedDib none;
    // A null block of size 0 must be refused before anything is read from it.
    EXPECT_EQ(turn_dib(nullptr, 0, 0, TURN_RIGHT, &none), TURN_ERR_UNSUPPORTED);
}

} // namespace
