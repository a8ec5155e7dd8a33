// encode_png_file: every refusal with its exact code and message, the size
// check that touches nothing, and the sizes that are just enough.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>

#include "dib_builder.h"
#include "encode_check.h"

namespace {

// Where the bits are and which sizes the request gives.
enum Sizes {
    NO_SIZES,          // dib_size 0, bits in the block
    DIB_SIZE_SHORT,    // dib_size one byte less than the whole bitmap
    TABLE_SIZE_SHORT,  // dib_size one byte less than header and table
    BITS_SIZE_SHORT,   // bits apart, bits_size one byte less than the rows
    DIB_SIZE_20,       // a block of 20 bytes, dib_size 20: not even the whole header
};

enum Target { NORMAL_PATH, MISSING_FOLDER, FULL_DEVICE };

struct FailureCase {
    const char *label;
    void (*shape)(DibSpec *spec);
    Sizes sizes;
    Target target;
    int expected;
    const char *message;
};

// The bitmap every row starts from: 24 bits, 2 x 2.
DibSpec base_spec()
{
    return patterned_spec(40, 2, 2, 24, 1);
}

void unchanged(DibSpec *) {}
void header_16(DibSpec *s) { s->header_size = 16; }
void header_39(DibSpec *s) { s->header_size = 39; }
void header_0(DibSpec *s) { s->header_size = 0; }
void width_over(DibSpec *s) { s->width = 1000001; }
void width_0(DibSpec *s) { s->width = 0; }
void width_negative(DibSpec *s) { s->width = -5; }
void height_0(DibSpec *s) { s->height = 0; }
void height_over_top_down(DibSpec *s) { s->height = -1000001; }
void width_0_and_2_bits(DibSpec *s) { s->width = 0; s->bit_count = 2; }
void two_bits(DibSpec *s) { s->bit_count = 2; }
void zero_bits(DibSpec *s) { s->bit_count = 0; }
void core_two_bits(DibSpec *s) { s->header_size = 12; s->bit_count = 2; }
void rle8_at_4_bits(DibSpec *s) { *s = patterned_spec(40, 2, 2, 4, 1); s->compression = BI_RLE8; }
void rle4_at_8_bits(DibSpec *s) { *s = patterned_spec(40, 2, 2, 8, 1); s->compression = BI_RLE4; }
void bitfields_at_24(DibSpec *s) { s->compression = BI_BITFIELDS; s->table = make_masks(0xFF0000, 0xFF00, 0xFF); }
void compression_4(DibSpec *s) { s->compression = 4; }
void compression_5(DibSpec *s) { s->compression = 5; }
void compression_huge(DibSpec *s) { s->compression = 0x80000001u; }
// A version-2 header holds its own masks (here the filler 0xEEEEEEEE, which
// GDI refuses); masks after it are pixels to GDI, and so to the encoder.
void masks_after_a_v2_header(DibSpec *s)
{
    *s = patterned_spec(52, 2, 2, 16, 1);
    s->compression = BI_BITFIELDS;
    s->table = make_masks(0xF800, 0x07E0, 0x001F);
}
void rle8(DibSpec *s) { *s = patterned_spec(40, 2, 2, 8, 1); s->compression = BI_RLE8; s->bits = {0, 1}; }
void rle8_top_down(DibSpec *s) { rle8(s); s->height = -2; }
void masks_blue_high(DibSpec *s)
{
    *s = patterned_spec(40, 2, 2, 16, 1);
    s->compression = BI_BITFIELDS;
    s->table = make_masks(0x001F, 0x07E0, 0xF800);
}
void masks_565_at_32(DibSpec *s)
{
    *s = patterned_spec(40, 2, 2, 32, 1);
    s->compression = BI_BITFIELDS;
    s->table = make_masks(0xF800, 0x07E0, 0x001F);
}
void masks_888_at_16(DibSpec *s)
{
    *s = patterned_spec(40, 2, 2, 16, 1);
    s->compression = BI_BITFIELDS;
    s->table = make_masks(0x00FF0000, 0x0000FF00, 0x000000FF);
}
void large_image(DibSpec *s) { *s = patterned_spec(40, 512, 512, 24, 2); }
void large_32_bit(DibSpec *s) { *s = patterned_spec(40, 512, 512, 32, 3); }
// Rows of 254 pixels, each one absolute run of pseudo-random indices.
void large_rle(DibSpec *s)
{
    *s = patterned_spec(40, 254, 254, 8, 4);
    s->compression = BI_RLE8;
    s->bits.clear();
    std::vector<uint8_t> noise = pattern_bytes(254 * 254, 5);
    for (int row = 0; row < 254; row++) {
        s->bits.insert(s->bits.end(), {0, 254});
        s->bits.insert(s->bits.end(), noise.begin() + row * 254, noise.begin() + (row + 1) * 254);
        s->bits.insert(s->bits.end(), {0, 0});
    }
    s->size_image = (uint32_t)s->bits.size();
}

const int INVALID = CONV_ERR_INVALID_BMP;
const int UNSUPPORTED = CONV_ERR_UNSUPPORTED_IMAGE;

const FailureCase FAILURE_CASES[] = {
    {"header size 16", header_16, NO_SIZES, NORMAL_PATH, INVALID, "Unexpected BMP header size (16)"},
    {"header size 39", header_39, NO_SIZES, NORMAL_PATH, INVALID, "Unexpected BMP header size (39)"},
    {"header size 0", header_0, NO_SIZES, NORMAL_PATH, INVALID, "Unexpected BMP header size (0)"},
    {"width 1000001", width_over, NO_SIZES, NORMAL_PATH, INVALID, "Unreasonable image dimensions (1000001x2)"},
    {"width 0", width_0, NO_SIZES, NORMAL_PATH, INVALID, "Unreasonable image dimensions (0x2)"},
    {"width -5", width_negative, NO_SIZES, NORMAL_PATH, INVALID, "Unreasonable image dimensions (-5x2)"},
    {"height 0", height_0, NO_SIZES, NORMAL_PATH, INVALID, "Unreasonable image dimensions (2x0)"},
    {"height -1000001", height_over_top_down, NO_SIZES, NORMAL_PATH, INVALID,
     "Unreasonable image dimensions (2x1000001)"},
    {"dimensions before depth", width_0_and_2_bits, NO_SIZES, NORMAL_PATH, INVALID,
     "Unreasonable image dimensions (0x2)"},
    {"2-bit", two_bits, NO_SIZES, NORMAL_PATH, UNSUPPORTED, "Unsupported bit depth (2)"},
    {"0-bit", zero_bits, NO_SIZES, NORMAL_PATH, UNSUPPORTED, "Unsupported bit depth (0)"},
    {"core 2-bit", core_two_bits, NO_SIZES, NORMAL_PATH, UNSUPPORTED, "Unsupported bit depth (2)"},
    {"RLE8 at 4 bits", rle8_at_4_bits, NO_SIZES, NORMAL_PATH, UNSUPPORTED, "Invalid or unsupported image"},
    {"RLE4 at 8 bits", rle4_at_8_bits, NO_SIZES, NORMAL_PATH, UNSUPPORTED, "Invalid or unsupported image"},
    {"bit fields at 24 bits", bitfields_at_24, NO_SIZES, NORMAL_PATH, UNSUPPORTED, "Invalid or unsupported image"},
    {"compression 4", compression_4, NO_SIZES, NORMAL_PATH, UNSUPPORTED, "Unsupported compression scheme"},
    {"compression 5", compression_5, NO_SIZES, NORMAL_PATH, UNSUPPORTED, "Unsupported compression scheme"},
    {"compression 0x80000001", compression_huge, NO_SIZES, NORMAL_PATH, UNSUPPORTED, "Unsupported compression scheme"},
    {"dib_size one short", unchanged, DIB_SIZE_SHORT, NORMAL_PATH, INVALID, "Invalid BMP image"},
    {"dib_size short of the table", rle8, TABLE_SIZE_SHORT, NORMAL_PATH, INVALID, "Invalid BMP image"},
    {"dib_size short of the header", width_0, DIB_SIZE_20, NORMAL_PATH, INVALID, "Invalid BMP image"},
    {"bits_size one short", unchanged, BITS_SIZE_SHORT, NORMAL_PATH, INVALID, "Invalid BMP image"},
    {"masks blue high", masks_blue_high, NO_SIZES, NORMAL_PATH, UNSUPPORTED, "Invalid or unsupported image"},
    {"5-6-5 masks at 32 bits", masks_565_at_32, NO_SIZES, NORMAL_PATH, UNSUPPORTED, "Invalid or unsupported image"},
    {"8-8-8 masks at 16 bits", masks_888_at_16, NO_SIZES, NORMAL_PATH, UNSUPPORTED, "Invalid or unsupported image"},
    {"masks after a version-2 header", masks_after_a_v2_header, NO_SIZES, NORMAL_PATH, UNSUPPORTED,
     "Invalid or unsupported image"},
    {"folder missing", unchanged, NO_SIZES, MISSING_FOLDER, CONV_ERR_WRITE_FILE, "Unable to write file"},
    // A small file fails only when it is closed, a large one while libpng writes it.
    {"device full, small image", unchanged, NO_SIZES, FULL_DEVICE, CONV_ERR_WRITE_FILE, "Unable to write file"},
    {"device full, large image", large_image, NO_SIZES, FULL_DEVICE, CONV_ERR_LIBPNG, "[libpng] Write Error"},
    {"device full, 24-bit copy held", large_32_bit, NO_SIZES, FULL_DEVICE, CONV_ERR_LIBPNG, "[libpng] Write Error"},
    {"device full, RLE expansion held", large_rle, NO_SIZES, FULL_DEVICE, CONV_ERR_LIBPNG, "[libpng] Write Error"},
    {"RLE stored top-down", rle8_top_down, NO_SIZES, NORMAL_PATH, CONV_ERR_OUT_OF_MEMORY, "Unable to allocate memory"},
};

// Runs one row and gives the result; `text` gets the message.
int run_failure(const FailureCase &c, const std::string &path, char *text)
{
    DibSpec spec = base_spec();
    c.shape(&spec);
    std::vector<uint8_t> dib = build_dib(spec);
    // Range constructors allocate exactly what they hold: a read past the
    // 20 bytes would show under AddressSanitizer.
    if (c.sizes == DIB_SIZE_20)
        dib = std::vector<uint8_t>(dib.begin(), dib.begin() + 20);
    std::vector<uint8_t> bits = spec.bits;
    EncodeRequest request = make_request(dib.data(), path.c_str(), text);
    if (c.sizes == DIB_SIZE_SHORT)
        request.dib_size = (uint32_t)dib.size() - 1;
    if (c.sizes == TABLE_SIZE_SHORT)
        request.dib_size = (uint32_t)dib_bits_offset(spec) - 1;
    if (c.sizes == DIB_SIZE_20)
        request.dib_size = 20;
    if (c.sizes == BITS_SIZE_SHORT) {
        request.bits = bits.data();
        request.bits_size = (uint32_t)bits.size() - 1;
    }
    if (c.target == MISSING_FOLDER)
        request.file_name = "/nonexistent-folder/out.png";
    if (c.target == FULL_DEVICE)
        request.file_name = "/dev/full";
    return encode_png_file(&request);
}

// The full device is Linux's /dev/full: Windows has none (and what Wine
// makes of the name fails only the larger writes), so the Windows build
// leaves those rows out.
bool case_runs_here(const FailureCase &c)
{
#ifdef _WIN32
    return c.target != FULL_DEVICE;
#else
    (void)c;
    return true;
#endif
}

TEST(EncodeErrors, EachRefusalGivesItsCodeAndMessage)
{
    for (const FailureCase &c : FAILURE_CASES) {
        if (!case_runs_here(c))
            continue;
        SCOPED_TRACE(c.label);
        std::string path = output_path("out");
        char text[ERROR_TEXT_SIZE] = "leftover from an earlier call";
        EXPECT_EQ(run_failure(c, path, text), c.expected);
        EXPECT_STREQ(text, c.message);
        // Every test on the bitmap comes before the file is opened.
        bool opened = c.expected == CONV_ERR_OUT_OF_MEMORY;
        EXPECT_EQ(file_exists(path), opened);
        std::remove(path.c_str());
    }
}

TEST(EncodeErrors, NullErrorTextGivesTheSameResults)
{
    for (const FailureCase &c : FAILURE_CASES) {
        if (!case_runs_here(c))
            continue;
        SCOPED_TRACE(c.label);
        std::string path = output_path("out");
        EXPECT_EQ(run_failure(c, path, nullptr), c.expected);
        std::remove(path.c_str());
    }
    std::vector<uint8_t> dib = build_dib(base_spec());
    std::string path = output_path("good");
    EncodeRequest request = make_request(dib.data(), path.c_str(), nullptr);
    EXPECT_EQ(encode_png_file(&request), CONV_OK);
    EXPECT_TRUE(read_png(path).ok);
    std::remove(path.c_str());
}

TEST(EncodeErrors, WrongStructSizeTouchesNothing)
{
    std::vector<uint8_t> dib = build_dib(base_spec());
    for (uint32_t size : {0u, 36u, 40u, ENCODE_REQUEST_SIZE - 1, ENCODE_REQUEST_SIZE + 4}) {
        if (size == ENCODE_REQUEST_SIZE)
            continue; // 36, the record's size in a 32-bit program
        SCOPED_TRACE(size);
        std::string path = output_path("out");
        char text[ERROR_TEXT_SIZE] = "text the caller left";
        EncodeRequest request = make_request(dib.data(), path.c_str(), text);
        request.struct_size = size;
        EXPECT_EQ(encode_png_file(&request), CONV_ERR_LIBRARY_VERSION);
        EXPECT_STREQ(text, "text the caller left");
        EXPECT_FALSE(file_exists(path));
    }
}

TEST(EncodeErrors, NullRequestIsRefused)
{
    EXPECT_EQ(encode_png_file(nullptr), CONV_ERR_LIBRARY_VERSION);
}

// libpng's jump out of png_write_image, with the row pointers and a 24-bit
// copy or an expanded RLE bitmap held, releases them all: repeated failures
// leave the heap as it was. (Under AddressSanitizer the heap is not counted
// here; its leak check covers the same ground.) glibc's mallinfo2 counts the
// heap, so the test is Linux's alone; the Windows build leaves it out.
#ifdef __GLIBC__
TEST(EncodeErrors, FailuresReleaseEverythingTheyTook)
{
    for (const FailureCase &c : FAILURE_CASES) {
        if (c.target != FULL_DEVICE)
            continue;
        SCOPED_TRACE(c.label);
        std::string path = output_path("out");
        char text[ERROR_TEXT_SIZE];
        run_failure(c, path, text);
        size_t before = mallinfo2().uordblks;
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(run_failure(c, path, text), c.expected);
        EXPECT_LT(mallinfo2().uordblks, before + 64 * 1024);
    }
}
#endif

// The sizes that are just enough, and none at all.
TEST(EncodeErrors, SizesThatAreJustEnoughAreAccepted)
{
    DibSpec plain = base_spec();
    std::vector<uint8_t> dib = build_dib(plain);
    EncodeRequest request = make_request(dib.data(), nullptr, nullptr);
    request.dib_size = (uint32_t)dib.size();
    EXPECT_EQ(run_encode(request, "exact").result, CONV_OK);
    request.dib_size = 0;
    EXPECT_EQ(run_encode(request, "none").result, CONV_OK);

    std::vector<uint8_t> bits = plain.bits;
    request.bits = bits.data();
    request.bits_size = (uint32_t)bits.size();
    EXPECT_EQ(run_encode(request, "bits_exact").result, CONV_OK);

    // An RLE bitmap needs its header and table covered, and no more.
    DibSpec rle;
    rle8(&rle);
    dib = build_dib(rle);
    request = make_request(dib.data(), nullptr, nullptr);
    request.dib_size = (uint32_t)dib_bits_offset(rle);
    EncodeOutcome out = run_encode(request, "rle");
    EXPECT_EQ(out.result, CONV_OK) << out.text;
}

}  // namespace
