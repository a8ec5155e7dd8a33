// encode_png_file: every kind of bitmap it takes gives the right PNG format,
// palette and pixels.
#include <gtest/gtest.h>

#include "dib_builder.h"
#include "encode_check.h"

namespace {

// Builds Windows bitmaps in memory, has them encoded to PNG and compares the decoded picture with
// the bytes it was made from. Each test fills a DibSpec, turns it into one block with build_dib
// and gets the result code, message, file and decoded image back in an EncodeOutcome. The wanted
// colours come from expected_pixel, which reads the spec and not the block, so a test must finish
// changing the spec's pixels before it builds the block and checks against the same spec. MaskSet
// says which 16-bit layout that reading uses.
enum MaskSet { MASKS_NONE, MASKS_555, MASKS_565, MASKS_888 };

// Masks go in the order red, green, blue. MASKS_NONE gives an empty vector, so a spec whose table
// is set from it has no bytes between header and pixels.
std::vector<uint8_t> masks_for(MaskSet set)
{
    switch (set) {
    case MASKS_555:
        return make_masks(0x7C00, 0x03E0, 0x001F);
    case MASKS_565:
        return make_masks(0xF800, 0x07E0, 0x001F);
    case MASKS_888:
        return make_masks(0x00FF0000, 0x0000FF00, 0x000000FF);
    default:
        return {};
    }
}

// What the picture holds at (x, y), top row 0, read from the stored bytes.
// Palette kinds give the index in `red`.
Rgb expected_pixel(const DibSpec &spec, MaskSet masks, int x, int y)
{
    int height = spec.height < 0 ? -spec.height : spec.height;
    // A positive height means the bottom row is stored first. With height 4, y 0 is read from
    // memory row 3; with height -4 it is read from memory row 0.
    int memory_row = spec.height < 0 ? y : height - 1 - y;
    const uint8_t *row = spec.bits.data() + (size_t)memory_row * dib_stride(spec.width, spec.bit_count);
    int b = spec.bit_count;
    if (b <= 8) {
        // The leftmost pixel sits in the highest bits of its byte. At 1 bit, x 10 gives bit 10, so
        // byte 1 is shifted right by 8 - 1 - 2 = 5; at 4 bits, x 1 is the low half of byte 0.
        int bit = x * b;
        return Rgb{(uint8_t)((row[bit / 8] >> (8 - b - bit % 8)) & ((1 << b) - 1)), 0, 0};
    }
    // Pixels of 24 and 32 bits are stored blue, green, red, hence the falling offsets. The fourth
    // byte of a 32-bit pixel is not looked at.
    if (b == 24)
        return Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    if (b == 32)
        return Rgb{row[4 * x + 2], row[4 * x + 1], row[4 * x]};
    // The low byte comes first. Each channel is moved to the top of its byte and the low bits stay
    // 0, so 31 becomes 248 and a 6-bit 63 becomes 252. Without masks the layout is 5-5-5 and bit
    // 15 is ignored.
    unsigned v = row[2 * x] | row[2 * x + 1] << 8;
    if (masks == MASKS_565)
        return Rgb{(uint8_t)(((v >> 11) & 31) << 3), (uint8_t)(((v >> 5) & 63) << 2), (uint8_t)((v & 31) << 3)};
    return Rgb{(uint8_t)(((v >> 10) & 31) << 3), (uint8_t)(((v >> 5) & 31) << 3), (uint8_t)((v & 31) << 3)};
}

// Every pixel of `image` against the bitmap it came from.
void expect_pixels(const PngImage &image, const DibSpec &spec, MaskSet masks)
{
    // A failed ASSERT leaves this helper at the first wrong pixel, so a broken picture gives one
    // message here and not one per pixel. It does not end the calling test.
    for (uint32_t y = 0; y < image.height; y++)
        for (uint32_t x = 0; x < image.width; x++) {
            Rgb want = expected_pixel(spec, masks, (int)x, (int)y);
            if (spec.bit_count <= 8)
                ASSERT_EQ(png_index(image, x, y), want.red) << "at " << x << "," << y;
            else
                ASSERT_EQ(png_rgb(image, x, y), want) << "at " << x << "," << y;
        }
}

// PLTE against the colour table: red, green, blue from bytes 2, 1, 0.
void expect_palette(const PngImage &image, const std::vector<uint8_t> &table, int entry_size, size_t count)
{
    const std::vector<uint8_t> *plte = find_chunk(image, "PLTE");
    ASSERT_NE(plte, nullptr);
    // Both ASSERTs must come before the loop: they keep it from following a null pointer or
    // indexing past the end of the chunk.
    ASSERT_EQ(plte->size(), count * 3);
    // `entry_size` is 3 for the 12-byte header and 4 for the others; the fourth byte is not
    // compared. With 4, entry 2 starts at table byte 8, and PLTE bytes 6, 7, 8 must equal table
    // bytes 10, 9, 8.
    for (size_t i = 0; i < count; i++) {
        EXPECT_EQ((*plte)[3 * i], table[i * entry_size + 2]) << "entry " << i;
        EXPECT_EQ((*plte)[3 * i + 1], table[i * entry_size + 1]) << "entry " << i;
        EXPECT_EQ((*plte)[3 * i + 2], table[i * entry_size]) << "entry " << i;
    }
}

// The fields up to `width` describe the bitmap to build, the rest what the PNG must say about
// itself.
struct KindCase {
    const char *label;
    uint32_t header_size;
    int bit_count;
    uint32_t compression;
    MaskSet masks;
    int width;
    int png_depth;
    int png_color_type;
    int significant_green;  // 0: no sBIT
};

// PNG colour type 3 is palette and 2 is RGB. Many widths leave padding at the end of a row, so a
// wrong stride shows up as shifted pixels: 5 pixels of 24 bits fill 15 bytes of a 16-byte row.
const KindCase KIND_CASES[] = {
    {"1-bit", 40, 1, BI_RGB, MASKS_NONE, 13, 1, 3, 0},
    {"4-bit", 40, 4, BI_RGB, MASKS_NONE, 7, 4, 3, 0},
    {"8-bit", 40, 8, BI_RGB, MASKS_NONE, 5, 8, 3, 0},
    {"16-bit 5-5-5", 40, 16, BI_RGB, MASKS_NONE, 5, 8, 2, 5},
    {"24-bit", 40, 24, BI_RGB, MASKS_NONE, 5, 8, 2, 0},
    {"32-bit", 40, 32, BI_RGB, MASKS_NONE, 3, 8, 2, 0},
    {"bit fields 5-5-5", 40, 16, BI_BITFIELDS, MASKS_555, 5, 8, 2, 5},
    {"bit fields 5-6-5", 40, 16, BI_BITFIELDS, MASKS_565, 3, 8, 2, 6},
    {"bit fields 8-8-8", 40, 32, BI_BITFIELDS, MASKS_888, 3, 8, 2, 0},
    {"core 1-bit", 12, 1, BI_RGB, MASKS_NONE, 9, 1, 3, 0},
    {"core 4-bit", 12, 4, BI_RGB, MASKS_NONE, 5, 4, 3, 0},
    {"core 8-bit", 12, 8, BI_RGB, MASKS_NONE, 3, 8, 3, 0},
    {"core 24-bit", 12, 24, BI_RGB, MASKS_NONE, 3, 8, 2, 0},
    {"108-byte 8-bit", 108, 8, BI_RGB, MASKS_NONE, 6, 8, 3, 0},
    {"108-byte 24-bit", 108, 24, BI_RGB, MASKS_NONE, 6, 8, 2, 0},
    {"124-byte 4-bit", 124, 4, BI_RGB, MASKS_NONE, 6, 4, 3, 0},
    {"124-byte 5-6-5", 124, 16, BI_BITFIELDS, MASKS_565, 6, 8, 2, 6},
};

TEST(EncodePixels, EveryKindGivesItsFormatPaletteAndPixels)
{
    for (const KindCase &c : KIND_CASES) {
        SCOPED_TRACE(c.label);
        DibSpec spec = patterned_spec(c.header_size, c.width, 4, c.bit_count, c.header_size + c.bit_count);
        spec.compression = c.compression;
        // After a 40-byte header, in the header's own fields from 52 bytes on.
        std::vector<uint8_t> masks = masks_for(c.masks);
        for (size_t i = 0; i < masks.size(); i += 4)
            spec.masks.push_back(get_le32(masks, i));
        EncodeOutcome out = encode_dib(build_dib(spec));
        ASSERT_EQ(out.result, CONV_OK) << out.text;
        EXPECT_EQ(out.text, "");
        ASSERT_TRUE(out.image.ok);
        EXPECT_EQ(out.image.width, (uint32_t)c.width);
        EXPECT_EQ(out.image.height, 4u);
        EXPECT_EQ(out.image.bit_depth, c.png_depth);
        EXPECT_EQ(out.image.color_type, c.png_color_type);
        EXPECT_EQ(find_chunk(out.image, "tRNS"), nullptr);
        if (c.bit_count <= 8)
            expect_palette(out.image, spec.table, c.header_size == 12 ? 3 : 4, (size_t)1 << c.bit_count);
        else
            EXPECT_EQ(find_chunk(out.image, "PLTE"), nullptr);
        const std::vector<uint8_t> *sbit = find_chunk(out.image, "sBIT");
        if (c.significant_green == 0) {
            EXPECT_EQ(sbit, nullptr);
        } else {
            ASSERT_NE(sbit, nullptr);
            EXPECT_EQ(*sbit, (std::vector<uint8_t>{5, (uint8_t)c.significant_green, 5}));
        }
        expect_pixels(out.image, spec, c.masks);
    }
}

// 16-bit pixels as little-endian values, one row.
DibSpec sixteen_bit_row(const std::vector<uint16_t> &pixels, uint32_t compression, MaskSet masks)
{
    DibSpec spec;
    spec.width = (int)pixels.size();
    spec.bit_count = 16;
    spec.compression = compression;
    spec.table = masks_for(masks);
    // The row is made a whole stride long and zeroed first, so an odd pixel count leaves clean
    // padding: 3 pixels use 6 of 8 bytes.
    spec.bits.assign(dib_stride(spec.width, 16), 0);
    for (size_t i = 0; i < pixels.size(); i++) {
        spec.bits[2 * i] = (uint8_t)pixels[i];
        spec.bits[2 * i + 1] = (uint8_t)(pixels[i] >> 8);
    }
    return spec;
}

// The colours here are written out by hand, so this test does not lean on the arithmetic in
// expected_pixel.
TEST(EncodePixels, SixteenBitChannelsKeepTheirLowBitsZero)
{
    struct Case {
        const char *label;
        uint32_t compression;
        MaskSet masks;
        std::vector<uint16_t> pixels;
        std::vector<Rgb> expected;
    };
    const Rgb white555 = {248, 248, 248};
    // 0x7FFF and 0xFFFF must give the same white, and 0x8000 black, because 5-5-5 has no use for
    // bit 15. 0x4210 holds 16 in each channel, and 16 << 3 is 128. In 5-6-5, 0x0020 is the
    // smallest green step, 1 << 2 = 4.
    const Case cases[] = {
        {"5-5-5", BI_RGB, MASKS_NONE, {0x7FFF, 0xFFFF, 0x7C00, 0x03E0, 0x001F, 0x8000},
         {white555, white555, {248, 0, 0}, {0, 248, 0}, {0, 0, 248}, {0, 0, 0}}},
        {"bit fields 5-5-5", BI_BITFIELDS, MASKS_555, {0x7FFF, 0xFFFF, 0x4210},
         {white555, white555, {128, 128, 128}}},
        {"bit fields 5-6-5", BI_BITFIELDS, MASKS_565, {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0020},
         {{248, 252, 248}, {248, 0, 0}, {0, 252, 0}, {0, 0, 248}, {0, 4, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EncodeOutcome out = encode_dib(build_dib(sixteen_bit_row(c.pixels, c.compression, c.masks)));
        ASSERT_EQ(out.result, CONV_OK) << out.text;
        for (size_t i = 0; i < c.expected.size(); i++)
            EXPECT_EQ(png_rgb(out.image, (uint32_t)i, 0), c.expected[i]) << "pixel " << i;
    }
}

TEST(EncodePixels, FourthByteOfThirtyTwoBitPixelsIsDropped)
{
    for (uint32_t compression : {(uint32_t)BI_RGB, (uint32_t)BI_BITFIELDS}) {
        SCOPED_TRACE(compression);
        DibSpec varied = patterned_spec(40, 5, 3, 32, 77);
        varied.compression = compression;
        varied.table = compression == BI_BITFIELDS ? masks_for(MASKS_888) : std::vector<uint8_t>{};
        DibSpec zeroed = varied;
        // Stepping by 4 through the whole buffer hits just the fourth bytes because 32-bit rows
        // have no padding: 5 pixels are exactly 20 bytes.
        for (size_t i = 3; i < zeroed.bits.size(); i += 4)
            zeroed.bits[i] = 0;
        EncodeOutcome a = encode_dib(build_dib(varied), 0, "varied");
        EncodeOutcome b = encode_dib(build_dib(zeroed), 0, "zeroed");
        ASSERT_EQ(a.result, CONV_OK);
        ASSERT_EQ(b.result, CONV_OK);
        // Equal files mean the fourth byte left no trace anywhere, neither in the pixels nor in
        // another chunk. Colour type 2 adds that there is no alpha channel.
        EXPECT_EQ(a.file, b.file);
        EXPECT_EQ(a.image.color_type, 2);
    }
}

// A bitmap stored top-down (negative height, rows reversed) gives the very
// same file as bottom-up.
TEST(EncodePixels, TopDownAndBottomUpGiveIdenticalFiles)
{
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        DibSpec bottom_up = patterned_spec(40, 11, 6, bits, (uint32_t)bits);
        DibSpec top_down = bottom_up;
        top_down.height = -6;
        // Rows are reversed in whole strides, padding included: 11 pixels of 24 bits take 33
        // bytes, so the step is 36.
        top_down.bits = reverse_rows(bottom_up.bits, dib_stride(11, bits), 6);
        EncodeOutcome a = encode_dib(build_dib(bottom_up), 0, "bottom_up");
        EncodeOutcome b = encode_dib(build_dib(top_down), 0, "top_down");
        ASSERT_EQ(a.result, CONV_OK);
        ASSERT_EQ(b.result, CONV_OK);
        EXPECT_EQ(a.file, b.file);
        // Equal files could still be equally wrong, so one of the two is also checked against its
        // source.
        expect_pixels(b.image, top_down, MASKS_NONE);
    }
}

// Bits given apart from the header, exactly sized, give the same file as
// the same bitmap in one block.
TEST(EncodePixels, BitsGivenSeparatelyGiveTheSameFile)
{
    for (int bits : {4, 24}) {
        SCOPED_TRACE(bits);
        DibSpec spec = patterned_spec(40, 9, 5, bits, 5);
        std::vector<uint8_t> whole = build_dib(spec);
        // The copy stops where the pixels would begin, so it holds only the header and any colour
        // table. Pixels can then come from `request.bits` alone.
        std::vector<uint8_t> header(whole.begin(), whole.begin() + (long)dib_bits_offset(spec));
        std::vector<uint8_t> pixels = spec.bits;
        // The request holds plain pointers into `header` and `pixels`, so both vectors must stay
        // alive and unchanged until run_encode returns.
        EncodeRequest request = make_request(header.data(), nullptr, nullptr);
        request.dib_size = (uint32_t)header.size();
        request.bits = pixels.data();
        request.bits_size = (uint32_t)pixels.size();
        EncodeOutcome apart = run_encode(request, "apart");
        EncodeOutcome together = encode_dib(whole, 0, "together");
        ASSERT_EQ(apart.result, CONV_OK) << apart.text;
        EXPECT_EQ(apart.file, together.file);
    }
}

// Up to 8 bits the colour count is biClrUsed, or 2 to the bit count when it
// is 0, and the bits follow that many entries. The PNG palette keeps the
// entries a pixel can name, and pixels naming entries past a short palette
// are written as they are.
TEST(EncodePixels, ColourCountSetsThePaletteAndWhereTheBitsStart)
{
    struct Case {
        int bit_count;
        uint32_t colors_used;
        size_t palette_entries;
        uint8_t index_mask;  // keeps the pixels inside the palette, or not
    };
    // {8, 4, 4, 0xFF} has pixels up to 255 with just four colours. {1, 16, 2, 0xFF} stores 16
    // entries, so its pixels begin 64 bytes after the header, yet only the 2 entries a 1-bit pixel
    // can name reach PLTE.
    const Case cases[] = {
        {8, 0, 256, 0xFF}, {8, 256, 256, 0xFF}, {8, 16, 16, 0x0F}, {8, 4, 4, 0xFF},
        {4, 0, 16, 0xFF},  {4, 3, 3, 0x11},     {1, 0, 2, 0xFF},   {1, 16, 2, 0xFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bit_count << " bits, " << c.colors_used << " used");
        DibSpec spec = patterned_spec(40, 10, 3, c.bit_count, c.colors_used + 1);
        spec.colors_used = c.colors_used;
        spec.table = make_color_table(c.colors_used ? (int)c.colors_used : 1 << c.bit_count, 4);
        // Masking happens before build_dib, so the encoder and expected_pixel see the same bytes.
        // At 4 bits, 0x11 leaves each half byte 0 or 1, within a palette of 3.
        for (uint8_t &b : spec.bits)
            b &= c.index_mask;
        EncodeOutcome out = encode_dib(build_dib(spec));
        ASSERT_EQ(out.result, CONV_OK) << out.text;
        expect_palette(out.image, spec.table, 4, c.palette_entries);
        expect_pixels(out.image, spec, MASKS_NONE);
    }
}

// Above 8 bits a colour count gives a table for palette devices, as
// Windows reads it: the bits follow that many entries (256 at most), and the
// PNG file has no palette.
TEST(EncodePixels, ColourCountAboveEightBitsSkipsItsTable)
{
    for (uint32_t count : {200u, 300u}) {
        SCOPED_TRACE(count);
        DibSpec rgb = patterned_spec(40, 6, 3, 24, 10);
        rgb.colors_used = count;
        rgb.table = make_color_table(count < 256 ? (int)count : 256, 4);
        EncodeOutcome out = encode_dib(build_dib(rgb));
        ASSERT_EQ(out.result, CONV_OK) << out.text;
        EXPECT_EQ(find_chunk(out.image, "PLTE"), nullptr);
        expect_pixels(out.image, rgb, MASKS_NONE);
    }
}

// A count of more than 256 colours: no more than 256 entries exist, so the
// rows of a packed bitmap follow the 256th; bits given apart are taken where
// they are, past a longer table. The palette is the 256 entries.
TEST(EncodePixels, ColourCountPast256GivesTheFirst256Entries)
{
    DibSpec spec = patterned_spec(40, 7, 3, 8, 21);
    spec.colors_used = 300;
    EncodeOutcome packed = encode_dib(build_dib(spec), 0, "packed");
    ASSERT_EQ(packed.result, CONV_OK) << packed.text;
    expect_palette(packed.image, spec.table, 4, 256);
    expect_pixels(packed.image, spec, MASKS_NONE);

    std::vector<uint8_t> front = build_dib(spec);
    front.resize(40);
    std::vector<uint8_t> table = make_color_table(300, 4);
    front.insert(front.end(), table.begin(), table.end());
    EncodeRequest request = make_request(front.data(), "", nullptr);
    request.dib_size = (uint32_t)front.size();
    request.bits = spec.bits.data();
    request.bits_size = (uint32_t)spec.bits.size();
    EncodeOutcome apart = run_encode(request, "apart");
    ASSERT_EQ(apart.result, CONV_OK) << apart.text;
    expect_palette(apart.image, table, 4, 256);
    expect_pixels(apart.image, spec, MASKS_NONE);
}

TEST(EncodePixels, LargestDimensionsAreAccepted)
{
    // 1000000 pixels wide, one row.
    DibSpec wide = patterned_spec(40, 1000000, 1, 1, 13);
    EncodeOutcome out = encode_dib(build_dib(wide), 0, "wide");
    ASSERT_EQ(out.result, CONV_OK) << out.text;
    EXPECT_EQ(out.image.width, 1000000u);
    expect_pixels(out.image, wide, MASKS_NONE);

    // 1000000 rows stored top-down, one pixel wide.
    DibSpec tall = patterned_spec(40, 1, 1000000, 1, 14);
    // Only the sign changes and the rows stay in place, so this is the generated picture upside
    // down. That is fine here, as expected_pixel follows the sign too.
    tall.height = -1000000;
    out = encode_dib(build_dib(tall), 0, "tall");
    ASSERT_EQ(out.result, CONV_OK) << out.text;
    EXPECT_EQ(out.image.height, 1000000u);
    expect_pixels(out.image, tall, MASKS_NONE);
}

}  // namespace

// Version 4 and 5 headers keep their bit-field masks in the header itself,
// with the pixels right after it: such files come from most programs.
TEST(EncodePixels, MasksInsideALongHeaderAreTaken)
{
    struct Case {
        uint32_t header_size;
        int bit_count;
        MaskSet masks;
    } cases[] = {{108, 16, MASKS_565}, {124, 16, MASKS_555}, {124, 32, MASKS_888}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header_size);
        DibSpec spec = patterned_spec(c.header_size, 5, 3, c.bit_count, 7);
        spec.compression = BI_BITFIELDS;
        std::vector<uint8_t> dib = build_dib(spec);
        std::vector<uint8_t> masks = masks_for(c.masks);
        // In these headers the three 4-byte masks sit at bytes 40 to 51, just after the fields
        // shared with the 40-byte header. They are patched into the finished block because
        // `spec.table` would put them after the header instead.
        std::copy(masks.begin(), masks.end(), dib.begin() + 40);
        EncodeRequest request = make_request(dib.data(), "", nullptr);
        request.dib_size = (uint32_t)dib.size();
        EncodeOutcome out = run_encode(request);
        ASSERT_EQ(out.result, CONV_OK) << out.text;
        expect_pixels(out.image, spec, c.masks);
    }
}
