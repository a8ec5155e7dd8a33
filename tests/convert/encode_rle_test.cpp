// encode_png_file on RLE8 and RLE4 bitmaps: every escape expands to the
// right palette indices, and hostile streams (shorter than they claim, runs
// past the row, deltas past the bitmap) expand what is there without a read
// past the bytes the caller said are readable. Run under AddressSanitizer,
// each hostile stream sits at the very end of its block; on Windows right
// before a page that may not be read.
#include <gtest/gtest.h>

#include <cstring>

#include "dib_builder.h"
#include "encode_check.h"

namespace {

typedef std::vector<std::vector<int>> Rows;  // palette indices, bottom row first

DibSpec rle_spec(int bit_count, int width, int height, const std::vector<uint8_t> &stream)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bit_count = (uint16_t)bit_count;
    spec.compression = bit_count == 8 ? BI_RLE8 : BI_RLE4;
    spec.header_filler = 0xEE; // in a longer header, fields that no reader should take for a table
    spec.table = make_color_table(1 << bit_count, 4);
    spec.bits = stream;
    spec.size_image = (uint32_t)stream.size();
    return spec;
}

// The PNG's indices against rows listed bottom row first; a row shorter
// than the width is followed by zeros, a missing row is all zeros.
void expect_rows(const EncodeOutcome &out, const Rows &bottom_up)
{
    ASSERT_EQ(out.result, CONV_OK) << out.text;
    ASSERT_TRUE(out.image.ok);
    const PngImage &image = out.image;
    for (uint32_t k = 0; k < image.height; k++)
        for (uint32_t x = 0; x < image.width; x++) {
            int want = k < bottom_up.size() && x < bottom_up[k].size() ? bottom_up[k][x] : 0;
            ASSERT_EQ(png_index(image, x, image.height - 1 - k), want) << "memory row " << k << ", x " << x;
        }
}

// Every escape in one stream: encoded run, absolute run with and without its
// padding byte, end of line, delta, end of bitmap (and nothing after it
// drawn).
TEST(EncodeRle, Rle8EveryEscape)
{
    std::vector<uint8_t> stream = {
        3, 1,                 // row 0: 1 1 1
        0, 3, 5, 6, 7, 0,     //        5 6 7, one padding byte
        0, 0,                 // end of line
        2, 2,                 // row 1: 2 2
        0, 2, 3, 1,           // delta: 3 right, 1 up: row 2, x 5
        2, 3,                 //        3 3
        0, 0,                 // end of line: row 3
        0, 4, 8, 9, 10, 11,   // absolute run of 4, no padding
        0, 1,                 // end of bitmap
        5, 12,                // never drawn
    };
    DibSpec spec = rle_spec(8, 10, 4, stream);
    EncodeOutcome out = encode_dib(build_dib(spec));
    expect_rows(out, {{1, 1, 1, 5, 6, 7}, {2, 2}, {0, 0, 0, 0, 0, 3, 3}, {8, 9, 10, 11}});
    EXPECT_EQ(out.image.bit_depth, 8);
    EXPECT_EQ(out.image.color_type, 3);
    EXPECT_EQ(chunk_data(out.image, "PLTE").size(), 256u * 3);
}

TEST(EncodeRle, Rle4EveryEscape)
{
    std::vector<uint8_t> stream = {
        5, 0x12,                     // row 0: 1 2 1 2 1
        0, 3, 0x34, 0x50,            //        3 4 5, two bytes: no padding
        0, 0,                        // end of line
        0, 5, 0x67, 0x89, 0xA0, 0,   // row 1: 6 7 8 9 10, three bytes and a padding byte
        0, 2, 2, 1,                  // delta: row 2, x 7
        3, 0xBC,                     //        11 12 11
        0, 0,                        // end of line: row 3
        2, 0xDE,                     //        13 14
        0, 1,                        // end of bitmap
    };
    DibSpec spec = rle_spec(4, 10, 4, stream);
    EncodeOutcome out = encode_dib(build_dib(spec));
    expect_rows(out, {{1, 2, 1, 2, 1, 3, 4, 5}, {6, 7, 8, 9, 10}, {0, 0, 0, 0, 0, 0, 0, 11, 12, 11}, {13, 14}});
    EXPECT_EQ(out.image.bit_depth, 4);
    EXPECT_EQ(chunk_data(out.image, "PLTE").size(), 16u * 3);
}

// The other header forms and the bits given apart from the header.
TEST(EncodeRle, LongHeadersAndBitsApart)
{
    std::vector<uint8_t> stream = {4, 9, 0, 0, 2, 7, 0, 1};
    Rows expected = {{9, 9, 9, 9}, {7, 7}};
    for (uint32_t header_size : {40u, 108u, 124u}) {
        SCOPED_TRACE(header_size);
        DibSpec spec = rle_spec(8, 4, 2, stream);
        spec.header_size = header_size;
        expect_rows(encode_dib(build_dib(spec)), expected);
    }
    DibSpec spec = rle_spec(8, 4, 2, stream);
    std::vector<uint8_t> whole = build_dib(spec);
    std::vector<uint8_t> header(whole.begin(), whole.begin() + (long)dib_bits_offset(spec));
    EncodeRequest request = make_request(header.data(), nullptr, nullptr);
    request.bits = stream.data();
    request.bits_size = (uint32_t)stream.size();
    expect_rows(run_encode(request, "apart"), expected);
    EncodeOutcome interlaced = run_encode([&] {
        EncodeRequest r = request;
        r.flags = ENCODE_INTERLACE;
        return r;
    }(), "interlaced");
    expect_rows(interlaced, expected);
    EXPECT_EQ(interlaced.image.interlace, 1);
}

// Where the stream's bytes sit, and which size tells the encoder how many
// are readable.
enum Placement {
    BITS_APART,     // bits in a block of their own, bits_size exact
    IN_DIB,         // bits after the table, dib_size exact
    GLOBAL_BLOCK,   // the whole bitmap in a global block, no sizes given
};

struct HostileCase {
    const char *label;
    int bit_count;
    int width;
    int height;
    uint32_t size_image;  // what the header claims
    std::vector<uint8_t> stream;
    Rows expected;        // what must be drawn; checked up to `checked_rows`
    size_t checked_rows;
};

// Bytes that end where reading must end: a block of exactly their size
// (AddressSanitizer catches a read past it) or, on Windows, the end of a
// page followed by one that may not be touched (GoogleTest reports the
// access violation).
class ExactBytes {
public:
    explicit ExactBytes(const std::vector<uint8_t> &bytes)
#ifdef _WIN32
    {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        size_t page = system.dwPageSize;
        size_t used = (bytes.size() + page - 1) / page * page;
        base_ = (uint8_t *)VirtualAlloc(nullptr, used + page, MEM_RESERVE, PAGE_NOACCESS);
        if (base_ && used > 0 && !VirtualAlloc(base_, used, MEM_COMMIT, PAGE_READWRITE))
            used = 0;
        data_ = base_ + used - bytes.size();
        std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~ExactBytes() { VirtualFree(base_, 0, MEM_RELEASE); }
#else
        : bytes_(bytes.begin(), bytes.end()), data_(bytes_.data())
    {
    }
#endif
    ExactBytes(const ExactBytes &) = delete;
    ExactBytes &operator=(const ExactBytes &) = delete;
    uint8_t *data() const { return data_; }

private:
#ifdef _WIN32
    uint8_t *base_ = nullptr;
#else
    std::vector<uint8_t> bytes_;  // range constructors allocate exactly what they hold
#endif
    uint8_t *data_ = nullptr;
};

const HostileCase HOSTILE_CASES[] = {
    {"stops without end of bitmap", 8, 8, 3, 1000, {3, 1, 3, 2}, {{1, 1, 1, 2, 2, 2}}, 3},
    {"claims nothing, stops early", 8, 8, 3, 0, {3, 1, 0, 0, 2, 4}, {{1, 1, 1}, {4, 4}}, 3},
    {"count without its value", 8, 8, 2, 1000, {2, 5, 7}, {{5, 5}}, 2},
    {"escape cut short", 8, 8, 2, 1000, {2, 5, 0}, {{5, 5}}, 2},
    {"delta cut short", 8, 8, 2, 1000, {2, 5, 0, 2, 1}, {{5, 5}}, 2},
    {"absolute run cut short", 8, 8, 2, 1000, {1, 3, 0, 8, 1, 2, 3}, {{3}}, 0},
    {"run past the row end", 8, 4, 2, 0, {10, 7, 0, 1}, {{7, 7, 7, 7}}, 1},
    {"absolute run past the row end", 8, 4, 2, 0, {0, 6, 1, 2, 3, 4, 5, 6, 0, 1}, {{1, 2, 3, 4}}, 1},
    {"delta past the bitmap", 8, 4, 2, 0, {1, 3, 0, 2, 255, 255, 3, 9, 0, 1}, {{3}}, 2},
    {"ends of line past the last row", 8, 4, 2, 0, {1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 4, 9}, {{3}}, 2},
    {"RLE4 stops without end of bitmap", 4, 8, 2, 1000, {4, 0x56, 0, 3, 0x12}, {{5, 6, 5, 6}}, 2},
    {"RLE4 run past the row end", 4, 3, 2, 0, {9, 0x12, 0, 1}, {{1, 2, 1}}, 1},
};

// The bitmap placed so that the byte after its stream lies outside any
// block; gives the outcome of encoding it.
EncodeOutcome encode_placed(const HostileCase &c, Placement placement)
{
    DibSpec spec = rle_spec(c.bit_count, c.width, c.height, c.stream);
    spec.size_image = c.size_image;
    std::vector<uint8_t> whole = build_dib(spec);
    size_t offset = dib_bits_offset(spec);
    if (placement == GLOBAL_BLOCK) {
        void *block = GlobalAlloc(GMEM_FIXED, whole.size());
        std::memcpy(block, whole.data(), whole.size());
        EncodeOutcome out = run_encode(make_request(block, nullptr, nullptr), "global");
        GlobalFree(block);
        return out;
    }
    size_t dib_size = placement == IN_DIB ? whole.size() : offset;
    ExactBytes dib(std::vector<uint8_t>(whole.begin(), whole.begin() + (long)dib_size));
    ExactBytes bits(c.stream);
    EncodeRequest request = make_request(dib.data(), nullptr, nullptr);
    if (placement == IN_DIB) {
        request.dib_size = (uint32_t)dib_size;
    } else {
        request.bits = bits.data();
        request.bits_size = (uint32_t)c.stream.size();
    }
    return run_encode(request, placement == IN_DIB ? "in_dib" : "apart");
}

TEST(EncodeRle, HostileStreamsExpandWhatIsThereAndReadNoFurther)
{
    for (const HostileCase &c : HOSTILE_CASES) {
        for (Placement placement : {BITS_APART, IN_DIB, GLOBAL_BLOCK}) {
            SCOPED_TRACE(testing::Message() << c.label << ", placement " << placement);
            EncodeOutcome out = encode_placed(c, placement);
            ASSERT_EQ(out.result, CONV_OK) << out.text;
            ASSERT_TRUE(out.image.ok);
#ifdef _WIN32
            // What is drawn of a damaged stream is the system GDI's choice
            // (Wine's draws nothing); only the reads are ours to check.
            continue;
#endif
            for (size_t k = 0; k < c.expected.size(); k++)
                for (size_t x = 0; x < c.expected[k].size(); x++)
                    EXPECT_EQ(png_index(out.image, (uint32_t)x, out.image.height - 1 - (uint32_t)k), c.expected[k][x])
                        << "memory row " << k << ", x " << x;
            // Past what the stream draws, rows it never reached stay 0.
            for (size_t k = c.expected.size(); k < c.checked_rows; k++)
                for (uint32_t x = 0; x < out.image.width; x++)
                    EXPECT_EQ(png_index(out.image, x, out.image.height - 1 - (uint32_t)k), 0)
                        << "memory row " << k << ", x " << x;
        }
    }
}

// dib_size covering the header and table only: no byte of the stream is
// readable, so nothing is drawn, whatever biSizeImage claims.
TEST(EncodeRle, NothingReadableDrawsNothing)
{
    DibSpec spec = rle_spec(8, 4, 2, {4, 9, 0, 1});
    spec.size_image = 4;
    std::vector<uint8_t> whole = build_dib(spec);
    std::vector<uint8_t> dib(whole.begin(), whole.begin() + (long)dib_bits_offset(spec));
    EncodeRequest request = make_request(dib.data(), nullptr, nullptr);
    request.dib_size = (uint32_t)dib.size();
    expect_rows(run_encode(request), {});
}

}  // namespace
