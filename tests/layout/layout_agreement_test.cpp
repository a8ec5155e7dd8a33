// The header shapes of packed bitmaps through the library's layout reader
// and the platform's own: both take each of them, find its masks, colour
// table and rows in the same places (the place named here), and the
// platform reads the viewer's clipboard copy of it as the same picture.
#include <gtest/gtest.h>

#include "dib_builder.h"
#include "fuzz_cases.h"
#include "tavlin_layout.h"

#include <string>

namespace {

const uint32_t ALPHA = TAVLIN_ALPHABITFIELDS;

struct Shape {
    std::string name;
    DibSpec spec;
    uint64_t bits_offset; // where both readers put the rows
};

// A 4 x 3 bitmap of pattern bits, its header's fields past 40 bytes 0xEE,
// up to 8 bits a full table of distinct entries (make_color_table).
DibSpec shape(uint32_t header_size, int bit_count, uint32_t compression = BI_RGB)
{
    DibSpec spec = patterned_spec(header_size, 4, 3, bit_count, header_size + (uint32_t)bit_count);
    spec.compression = compression;
    return spec;
}

DibSpec with_masks(DibSpec spec, std::vector<uint32_t> masks)
{
    spec.masks = masks;
    return spec;
}

// A colour count, with that many entries (at most 256) stored.
DibSpec counting(DibSpec spec, uint32_t colours)
{
    spec.colors_used = colours;
    uint32_t stored = colours < 256 ? colours : 256;
    if (spec.bit_count > 8 || colours != 0)
        spec.table = make_color_table((int)stored, 4);
    return spec;
}

DibSpec with_bytes_after(DibSpec spec, std::vector<uint8_t> bytes)
{
    spec.table.insert(spec.table.begin(), bytes.begin(), bytes.end());
    return spec;
}

const std::vector<uint32_t> RGB565 = {0xF800, 0x07E0, 0x001F};
const std::vector<uint32_t> RGB888 = {0xFF0000, 0xFF00, 0xFF};
const std::vector<uint32_t> ARGB = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};

std::vector<Shape> shapes()
{
    std::vector<Shape> all = {
        {"core 1-bit", shape(12, 1), 12 + 2 * 3},
        {"core 8-bit", shape(12, 8), 12 + 256 * 3},
        {"core 24-bit", shape(12, 24), 12},
        {"40-byte 24-bit", shape(40, 24), 40},
        {"40-byte bit fields 5-6-5", with_masks(shape(40, 16, BI_BITFIELDS), RGB565), 52},
        {"40-byte bit fields 8-8-8 counting 2 colours", counting(with_masks(shape(40, 32, BI_BITFIELDS), RGB888), 2),
         52 + 8},
        {"40-byte alpha bit fields", with_masks(shape(40, 32, ALPHA), ARGB), 56},
        {"52-byte bit fields, masks inside", with_masks(shape(52, 16, BI_BITFIELDS), RGB565), 52},
        // The alpha mask is not among a version-2 header's fields: it follows.
        {"52-byte alpha bit fields", with_bytes_after(with_masks(shape(52, 32, ALPHA), RGB888), {0, 0, 0, 0xFF}), 56},
        {"56-byte alpha bit fields, all inside", with_masks(shape(56, 32, ALPHA), ARGB), 56},
        {"108-byte bit fields", with_masks(shape(108, 32, BI_BITFIELDS), RGB888), 108},
        {"108-byte 8-bit", shape(108, 8), 108 + 1024},
        {"124-byte bit fields 5-6-5", with_masks(shape(124, 16, BI_BITFIELDS), RGB565), 124},
        {"124-byte 4-bit", shape(124, 4), 124 + 64},
        // Masks after a version-2 header are rows: the header's own (the
        // filler) are the masks.
        {"16-bit masks after a 52-byte header", with_bytes_after(shape(52, 16, BI_BITFIELDS), make_masks(0xF800, 0x07E0, 0x1F)),
         52},
        // 41 to 51 bytes: no version's size; the masks follow the header.
        {"41-byte header with masks", with_masks(shape(41, 16, BI_BITFIELDS), RGB565), 53},
        {"48-byte header with masks", with_masks(shape(48, 32, BI_BITFIELDS), RGB888), 60},
        {"51-byte header with masks", with_masks(shape(51, 16, BI_BITFIELDS), RGB565), 63},
        {"44-byte 8-bit", shape(44, 8), 44 + 1024},
    };
    // Colour counts at and above 8 bits; a table above 8 bits is for palette
    // devices, and no more than 256 entries exist.
    for (int bits : {1, 4, 8, 24})
        for (uint32_t colours : {0u, 2u, 256u, 300u}) {
            uint32_t entries = colours == 0 ? (bits <= 8 ? 1u << bits : 0) : colours < 256 ? colours : 256;
            all.push_back({std::to_string(bits) + "-bit counting " + std::to_string(colours),
                           counting(shape(40, bits), colours), 40 + 4 * (uint64_t)entries});
        }
    return all;
}

TEST(LayoutAgreement, BothReadersTakeEachShapeAlike)
{
    for (const Shape &s : shapes()) {
        SCOPED_TRACE(s.name);
        std::vector<uint8_t> dib = build_dib(s.spec);
        FuzzOutcome outcome = fuzz_layout_agree_input(dib.data(), dib.size());
        EXPECT_EQ(outcome.result, 1) << "a reader refused it";
        EXPECT_STREQ(outcome.problem, "");
        tavlin_dib_layout layout;
        ASSERT_EQ(tavlin_read_dib_layout(dib.data(), dib.size(), &layout), TAVLIN_LAYOUT_OK);
        EXPECT_EQ(layout.bits_offset, s.bits_offset);
    }
}

// What the library's reader gives for blocks it can't take, and how much of
// them it reads: nothing past the size it is told.
TEST(LayoutAgreement, TheLibraryReaderNamesWhatIsMissing)
{
    std::vector<uint8_t> dib = build_dib(shape(40, 8));
    struct Case {
        const char *name;
        uint32_t header_size;
        uint64_t readable;
        int expected;
    } cases[] = {
        {"three bytes", 40, 3, TAVLIN_LAYOUT_NO_HEADER},
        {"size 39", 39, dib.size(), TAVLIN_LAYOUT_HEADER_SIZE},
        {"size 13", 13, dib.size(), TAVLIN_LAYOUT_HEADER_SIZE},
        {"header cut", 40, 39, TAVLIN_LAYOUT_HEADER_CUT},
        {"table cut", 40, 40 + 1023, TAVLIN_LAYOUT_TABLE_CUT},
        {"all there", 40, 40 + 1024, TAVLIN_LAYOUT_OK},
        {"size unknown", 40, TAVLIN_READABLE_UNKNOWN, TAVLIN_LAYOUT_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put_le(dib, 0, c.header_size, 4);
        std::vector<uint8_t> block(dib.begin(), dib.begin() + (long)std::min<uint64_t>(c.readable, dib.size()));
        tavlin_dib_layout layout;
        EXPECT_EQ(tavlin_read_dib_layout(block.data(), c.readable == TAVLIN_READABLE_UNKNOWN ? c.readable : block.size(),
                                         &layout),
                  c.expected);
        EXPECT_EQ(layout.header_size, c.readable < 4 ? 0u : c.header_size);
    }
    tavlin_dib_layout layout;
    EXPECT_EQ(tavlin_read_dib_layout(nullptr, 100, &layout), TAVLIN_LAYOUT_NO_HEADER);
}

// A bitmap as wide and tall as a header can say: the sizes stay in 64 bits.
TEST(LayoutAgreement, HugeSizesDoNotWrap)
{
    DibSpec spec = shape(40, 32);
    spec.width = INT32_MAX;
    spec.height = INT32_MIN;
    spec.bits.clear();
    std::vector<uint8_t> dib = build_dib(spec);
    put_le(dib, 14, 0xFFFF, 2);
    tavlin_dib_layout layout;
    ASSERT_EQ(tavlin_read_dib_layout(dib.data(), dib.size(), &layout), TAVLIN_LAYOUT_OK);
    EXPECT_EQ(layout.height, (int64_t)1 << 31);
    EXPECT_TRUE(layout.top_down);
    EXPECT_EQ(layout.stride, ((uint64_t)INT32_MAX * 0xFFFF + 31) / 32 * 4);
    EXPECT_EQ(layout.rows_bytes, UINT64_MAX);
}

} // namespace
