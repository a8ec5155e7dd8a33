// bmp_block_is_valid: every valid kind of BMP passes; every file whose
// header, colour table, masks, bits offset or rows don't fit is refused.
// bmp_block_is_finished: a file short of its bfSize, or an RLE stream
// without its end-of-bitmap code, looks still being written.
#include "bmp_check.h"
#include "dib_builder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Leaves out the 14-byte file header, as the block under test begins at the bitmap header, and
// passes bfOffBits from file offset 10 as the third argument. The file must keep at least 14
// bytes; cut_to(14) is the shortest case and gives a block of size 0.
int check_file(const std::vector<uint8_t> &file)
{
    return bmp_block_is_valid(file.data() + 14, (uint32_t)(file.size() - 14), get_le32(file, 10));
}

using Mutation = std::function<void(std::vector<uint8_t> &)>;

// Fills the mutate slot when the file is tested as built; calling an empty std::function would
// throw.
void no_change(std::vector<uint8_t> &) {}

// Captures by value, since the change runs after the arguments are gone. Offsets count from the
// start of the file: 10 is bfOffBits, 14 the header size, and after a 40-byte header's start 18 is
// the width and 22 the height.
Mutation set_u32(size_t at, uint32_t value)
{
    return [=](std::vector<uint8_t> &file) { put_le(file, at, value, 4); };
}

// The size includes the file header, so cut_to(14 + 30) leaves 30 bytes of the block. A size above
// the file's own would pad it with zeros instead.
Mutation cut_to(size_t size)
{
    return [=](std::vector<uint8_t> &file) { file.resize(size); };
}

// bytes must not exceed the file's length, or the unsigned subtraction wraps.
Mutation cut_by(size_t bytes)
{
    return [=](std::vector<uint8_t> &file) { file.resize(file.size() - bytes); };
}

// One row of the table: the file is built from spec, changed by mutate, and must then give exactly
// valid, 1 or 0.
struct CheckCase {
    const char *name;
    DibSpec spec = sample_spec();
    Mutation mutate;
    int valid;
};

// Changes its own copy of the spec and returns it, so the table can wrap it round a sample_spec
// call.
DibSpec with_colors(DibSpec spec, uint32_t colors)
{
    spec.colors_used = colors;
    return spec;
}

// The length of RLE rows doesn't follow from width and height, so the pixel data is given
// explicitly. The cases for height INT32_MIN and for bfOffBits at the end start from this spec and
// so don't lean on the size of uncompressed rows.
DibSpec with_rle8(void)
{
    DibSpec spec = sample_spec(40, 4, 2, 8, 1);
    spec.bits = {4, 1, 0, 0, 4, 2, 0, 1};
    return spec;
}

// A header of no version (41 to 51 bytes): its masks follow it.
DibSpec with_masks_after(uint32_t header_size)
{
    DibSpec spec = sample_spec(header_size, 3, 2, 16, 3);
    spec.masks = {0xF800, 0x07E0, 0x001F};
    return spec;
}

// The table passes 24, the true size of 4 x 2 pixels at 24 bits: 4 * 3 = 12 bytes a row, already a
// multiple of 4, times two rows.
DibSpec with_size_image(DibSpec spec, uint32_t size)
{
    spec.size_image = size;
    return spec;
}

TEST(BmpCheck, TableOfFiles)
{
    const CheckCase cases[] = {
        // Valid files, as other programs open them.
        {"24-bit, biSizeImage 0", sample_spec(40, 4, 2, 24), no_change, 1},
        {"24-bit, biSizeImage given", with_size_image(sample_spec(40, 4, 2, 24), 24), no_change, 1},
        {"8-bit, full palette", sample_spec(40, 3, 3, 8), no_change, 1},
        {"4-bit, 5 colours used", with_colors(sample_spec(40, 5, 2, 4), 5), no_change, 1},
        {"1-bit", sample_spec(40, 33, 2, 1), no_change, 1},
        {"16-bit bit fields after a 40-byte header", sample_spec(40, 3, 2, 16, 3), no_change, 1},
        {"32-bit", sample_spec(40, 2, 2, 32), no_change, 1},
        {"108-byte header with its masks inside", sample_spec(108, 3, 2, 32, 3), no_change, 1},
        {"124-byte header", sample_spec(124, 3, 2, 24), no_change, 1},
        {"core header, 8-bit", sample_spec(12, 3, 2, 8), no_change, 1},
        {"core header, 24-bit", sample_spec(12, 3, 2, 24), no_change, 1},
        {"top-down", sample_spec(40, 4, -3, 24), no_change, 1},
        {"RLE8 data", with_rle8(), no_change, 1},
        {"data after the rows", sample_spec(40, 4, 2, 24), [](std::vector<uint8_t> &f) { f.resize(f.size() + 9); }, 1},
        {"bits overlapping a short palette", sample_spec(40, 4, 2, 8), set_u32(10, 14 + 40 + 16), 1},
        // No more than 256 entries exist, whatever the count says (as Windows reads them).
        {"8-bit, 300 colours stored", with_colors(sample_spec(40, 4, 2, 8), 300), no_change, 1},
        {"colour count 2^32 - 1, 256 entries there", sample_spec(40, 4, 2, 8), set_u32(14 + 32, 0xFFFFFFFFu), 1},
        {"48-byte header, masks after it", with_masks_after(48), no_change, 1},
        {"bits further on than the table ends", sample_spec(40, 4, 2, 24),
         [](std::vector<uint8_t> &f) { f.insert(f.begin() + 54, 6, 0); put_le(f, 10, 60, 4); }, 1},

        // Headers that don't fit or aren't of a known layout.
        {"no header at all", sample_spec(40, 4, 2, 24), cut_to(14), 0},
        {"header cut short", sample_spec(40, 4, 2, 24), cut_to(14 + 30), 0},
        {"124-byte header, 100 bytes there", sample_spec(124, 1, 1, 24), cut_to(14 + 100), 0},
        {"header size 13", sample_spec(40, 4, 2, 24), set_u32(14, 13), 0},
        {"header size 39", sample_spec(40, 4, 2, 24), set_u32(14, 39), 0},
        {"header size 0", sample_spec(40, 4, 2, 24), set_u32(14, 0), 0},
        {"header size past the data", sample_spec(40, 4, 2, 24), set_u32(14, 0xFFFFFFF0u), 0},

        // Sizes no bitmap has.
        {"width 0", sample_spec(40, 4, 2, 24), set_u32(18, 0), 0},
        {"negative width", sample_spec(40, 4, 2, 24), set_u32(18, (uint32_t)-4), 0},
        {"height 0", sample_spec(40, 4, 2, 24), set_u32(22, 0), 0},
        {"height INT32_MIN", with_rle8(), set_u32(22, 0x80000000u), 0},
        {"core width 0", sample_spec(12, 3, 2, 24), [](std::vector<uint8_t> &f) { put_le(f, 18, 0, 2); }, 0},

        // Colour tables and masks that don't fit.
        {"8-bit palette cut short", sample_spec(40, 4, 2, 8), cut_to(14 + 40 + 100), 0},
        {"core palette cut short", sample_spec(12, 4, 2, 8), cut_to(14 + 12 + 700), 0},
        {"masks after a 48-byte header cut short", with_masks_after(48), cut_to(14 + 48 + 8), 0},
        {"masks cut short", sample_spec(40, 3, 2, 16, 3), cut_to(14 + 40 + 8), 0},

        // Bits offsets outside the data or into the header.
        {"bfOffBits 0", sample_spec(40, 4, 2, 24), set_u32(10, 0), 0},
        {"bfOffBits 13", sample_spec(40, 4, 2, 24), set_u32(10, 13), 0},
        {"bfOffBits into the header", sample_spec(40, 4, 2, 24), set_u32(10, 14 + 20), 0},
        {"bfOffBits at the end of the data", with_rle8(), [](std::vector<uint8_t> &f) { put_le(f, 10, f.size(), 4); }, 0},
        {"bfOffBits past the end", sample_spec(40, 4, 2, 24), set_u32(10, 0x7FFFFFFF), 0},

        // Uncompressed rows that don't all fit.
        {"last row one byte short", sample_spec(40, 4, 2, 24), cut_by(1), 0},
        {"core rows one byte short", sample_spec(12, 4, 2, 8), cut_by(1), 0},
        {"bit-field rows one byte short", sample_spec(40, 3, 2, 16, 3), cut_by(1), 0},
        {"bits offset leaves too little", sample_spec(40, 4, 2, 24), set_u32(10, 14 + 40 + 4), 0},
        {"huge width and height", sample_spec(40, 4, 2, 32),
         [](std::vector<uint8_t> &f) { put_le(f, 18, 0x7FFFFFFF, 4); put_le(f, 22, 0x7FFFFFFF, 4); }, 0},
        {"huge bit count", sample_spec(40, 4, 2, 24), [](std::vector<uint8_t> &f) { put_le(f, 28, 0xFFFF, 2); }, 0},
    };
    for (const CheckCase &c : cases) {
        std::vector<uint8_t> file = sample_bmp_file(c.spec);
        c.mutate(file);
        EXPECT_EQ(check_file(file), c.valid) << c.name;
    }
}

TEST(BmpCheck, TinyBlocksAreRefusedWithoutReadingPastThem)
{
    // A block of n bytes of 0xFF for every n below a core header; built on
    // the heap exactly, so that a sanitizer build sees any overread.
    for (uint32_t n = 0; n < 12; n++) {
        std::vector<uint8_t> block(n, 0xFF);
        // Offset 14 is where the block itself begins in a file. Below n = 4 not even the header
        // size field is all there; from 4 on it reads as 0xFFFFFFFF.
        EXPECT_EQ(bmp_block_is_valid(block.data(), n, 14), 0) << n;
    }
}

DibSpec with_runs(int bit_count, std::vector<uint8_t> bits)
{
    DibSpec spec = sample_spec(40, 8, 4, bit_count, bit_count == 8 ? 1 : 2);
    spec.bits = std::move(bits);
    return spec;
}

TEST(BmpCheck, FilesStillBeingWritten)
{
    const struct {
        const char *name;
        DibSpec spec;
        Mutation mutate;
        int finished;
    } cases[] = {
        {"24-bit, whole", sample_spec(40, 4, 2, 24), no_change, 1},
        {"bfSize 0, as some writers leave it", sample_spec(40, 4, 2, 24), set_u32(2, 0), 1},
        {"shorter than its bfSize", sample_spec(40, 4, 2, 24), [](std::vector<uint8_t> &f) { put_le(f, 2, f.size() + 1, 4); }, 0},
        {"RLE8 with its end", with_rle8(), no_change, 1},
        {"RLE8 cut before its end", with_rle8(), [](std::vector<uint8_t> &f) { f.resize(f.size() - 2); put_le(f, 2, f.size(), 4); }, 0},
        {"RLE8, an end code only inside an absolute run", with_runs(8, {0, 4, 0, 1, 0, 1, 0, 0}), no_change, 0},
        {"RLE8, an absolute run then the end", with_runs(8, {0, 3, 7, 0, 1, 0, 0, 1}), no_change, 1},
        {"RLE8, an end code only inside a delta", with_runs(8, {0, 2, 0, 1, 0, 0}), no_change, 0},
        {"RLE8, a delta cut short", with_runs(8, {4, 1, 0, 2}), no_change, 0},
        {"RLE4, an odd absolute run padded, then the end", with_runs(4, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}), no_change, 1},
        {"RLE4, runs without an end", with_runs(4, {8, 0x12, 0, 0, 8, 0x34, 0, 0}), no_change, 0},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> file = sample_bmp_file(c.spec);
        c.mutate(file);
        ASSERT_EQ(check_file(file), 1) << c.name;
        EXPECT_EQ(bmp_block_is_finished(file.data() + 14, (uint32_t)(file.size() - 14), get_le32(file, 2),
                                        get_le32(file, 10)),
                  c.finished)
            << c.name;
    }
}

} // namespace
