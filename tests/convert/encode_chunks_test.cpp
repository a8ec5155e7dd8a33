// encode_png_file: which chunks it writes, in which order, with which
// values, as the bitmap and the flags call for; and that it never writes
// into the request or the bitmap.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstring>

#include "dib_builder.h"
#include "encode_check.h"
#include "temp_dir.h"

namespace {

/* A copy of bytes in pages of its own that are then made read-only, so
   that a write into them faults; length is what release_pages frees. */
void *read_only_copy(const std::vector<uint8_t> &bytes, size_t *length)
{
#ifdef _WIN32
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    size_t page = system.dwPageSize;
#else
    // Protection works on whole pages, so the length is rounded up: with pages of 4096 bytes, 102
    // bytes give (102 + 4095) / 4096 = 1 page.
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
#endif
    *length = (bytes.size() + page - 1) / page * page;
#ifdef _WIN32
    void *pages = VirtualAlloc(nullptr, *length, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!pages)
        return nullptr;
    std::memcpy(pages, bytes.data(), bytes.size());
    // VirtualProtect fails without a place to store the old protection, even though it is not used
    // here.
    DWORD previous;
    if (!VirtualProtect(pages, *length, PAGE_READONLY, &previous))
        return nullptr;
#else
    // The pages start writable so that the bytes can be copied in, and lose that right only
    // afterwards.
    void *pages = mmap(nullptr, *length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, which is not null; callers here test for null.
    if (pages == MAP_FAILED)
        return nullptr;
    std::memcpy(pages, bytes.data(), bytes.size());
    if (mprotect(pages, *length, PROT_READ) != 0)
        return nullptr;
#endif
    return pages;
}

// Takes the rounded length that read_only_copy stored, not the size of the bitmap.
void release_pages(void *pages, size_t length)
{
#ifdef _WIN32
    (void)length;
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    VirtualFree(pages, 0, MEM_RELEASE);
#else
    munmap(pages, length);
#endif
}

// Lets the expected lists be written as a braced temporary; the parentheses around each keep its
// commas from splitting the macro's arguments.
typedef std::vector<std::string> Types;

// Works on its own copy of the spec, so it can wrap a patterned_spec call directly.
DibSpec with_resolution(DibSpec spec, int32_t x, int32_t y)
{
    spec.x_pels_per_meter = x;
    spec.y_pels_per_meter = y;
    return spec;
}

// The 8-bit bitmap calls for a palette and the two resolutions for pHYs, so one image shows where
// the optional chunks stand. The resolutions differ so that swapping x and y would show.
TEST(EncodeChunks, DefaultFlagsWriteEveryChunkInLibpngOrder)
{
    EncodeOutcome out = encode_dib(build_dib(with_resolution(patterned_spec(40, 5, 3, 8, 1), 3780, 2835)));
    ASSERT_EQ(out.result, CONV_OK) << out.text;
    EXPECT_EQ(chunk_types(out.image), (Types{"IHDR", "gAMA", "sRGB", "PLTE", "pHYs", "IDAT", "tEXt", "IEND"}));
    EXPECT_EQ(out.image.interlace, 0);
    EXPECT_EQ(chunk_data(out.image, "gAMA"), (std::vector<uint8_t>{0, 0, 0xB1, 0x8F}));  // 45455
    // The single byte is the rendering intent; 1 is relative colorimetric.
    EXPECT_EQ(chunk_data(out.image, "sRGB"), std::vector<uint8_t>{1});
    // 3780 and 2835 pixels per metre.
    EXPECT_EQ(chunk_data(out.image, "pHYs"), (std::vector<uint8_t>{0, 0, 0x0E, 0xC4, 0, 0, 0x0B, 0x13, 1}));
    // A tEXt chunk is keyword, zero byte, text. The range runs over the embedded zero, and the - 1
    // drops only the literal's own terminator: 8 + 1 + 10 = 19 bytes.
    const char software[] = "Software\0Glimmerbox";
    EXPECT_EQ(chunk_data(out.image, "tEXt"), std::vector<uint8_t>(software, software + sizeof software - 1));
    EXPECT_EQ(find_chunk(out.image, "cHRM"), nullptr);
}

TEST(EncodeChunks, SignificantBitsStandBeforeThePhysicalSize)
{
    // At 16 bits patterned_spec leaves the table empty, so the 5-6-5 masks set below are all that
    // stands between header and pixels.
    DibSpec spec = with_resolution(patterned_spec(40, 4, 2, 16, 2), 100, 200);
    spec.compression = BI_BITFIELDS;
    spec.table = make_masks(0xF800, 0x07E0, 0x001F);
    EncodeOutcome out = encode_dib(build_dib(spec));
    ASSERT_EQ(out.result, CONV_OK) << out.text;
    EXPECT_EQ(chunk_types(out.image), (Types{"IHDR", "gAMA", "sRGB", "sBIT", "pHYs", "IDAT", "tEXt", "IEND"}));
}

TEST(EncodeChunks, NoSrgbFlagDropsBothSrgbAndGamma)
{
    EncodeOutcome out = encode_dib(build_dib(patterned_spec(40, 4, 2, 24, 3)), ENCODE_NO_SRGB);
    ASSERT_EQ(out.result, CONV_OK) << out.text;
    // There is no pHYs here because patterned_spec leaves both resolutions at zero.
    EXPECT_EQ(chunk_types(out.image), (Types{"IHDR", "IDAT", "tEXt", "IEND"}));
    // Bits outside the two flags mean nothing.
    out = encode_dib(build_dib(patterned_spec(40, 4, 2, 24, 3)), 0xFFFFFFFCu);
    ASSERT_EQ(out.result, CONV_OK) << out.text;
    EXPECT_EQ(chunk_types(out.image), (Types{"IHDR", "gAMA", "sRGB", "IDAT", "tEXt", "IEND"}));
    EXPECT_EQ(out.image.interlace, 0);
}

TEST(EncodeChunks, NullSoftwareWritesNoText)
{
    std::vector<uint8_t> dib = build_dib(patterned_spec(40, 4, 2, 4, 4));
    EncodeRequest request = make_request(dib.data(), nullptr, nullptr);
    // make_request fills in a software name, so it has to be cleared afterwards.
    request.software = nullptr;
    EncodeOutcome out = run_encode(request);
    ASSERT_EQ(out.result, CONV_OK) << out.text;
    EXPECT_EQ(chunk_types(out.image), (Types{"IHDR", "gAMA", "sRGB", "PLTE", "IDAT", "IEND"}));
}

// One pixel per metre in both directions is enough for pHYs, while a zero in either drops it.
TEST(EncodeChunks, PhysicalSizeOnlyWithBothResolutionsOfAnInfoHeader)
{
    struct Case {
        const char *label;
        uint32_t header_size;
        int32_t x, y;
        bool written;
    };
    const Case cases[] = {
        {"both", 40, 1, 1, true},
        {"no x", 40, 0, 2835, false},
        {"no y", 40, 2835, 0, false},
        {"core header, which has no resolution", 12, 3780, 3780, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DibSpec spec = with_resolution(patterned_spec(c.header_size, 3, 3, 24, 5), c.x, c.y);
        EncodeOutcome out = encode_dib(build_dib(spec));
        ASSERT_EQ(out.result, CONV_OK) << out.text;
        EXPECT_EQ(find_chunk(out.image, "pHYs") != nullptr, c.written);
    }
}

TEST(EncodeChunks, InterlaceFlagGivesAdam7WithTheSamePixels)
{
    // The depths cover both palette indices and RGB. A size of 13 x 11 is no multiple of Adam7's 8
    // x 8 tile, so the passes meet incomplete tiles at the right and bottom edges.
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        std::vector<uint8_t> dib = build_dib(patterned_spec(40, 13, 11, bits, (uint32_t)bits + 20));
        EncodeOutcome plain = encode_dib(dib, 0, "plain");
        EncodeOutcome interlaced = encode_dib(dib, ENCODE_INTERLACE, "interlaced");
        ASSERT_EQ(interlaced.result, CONV_OK) << interlaced.text;
        EXPECT_EQ(plain.image.interlace, 0);
        EXPECT_EQ(interlaced.image.interlace, 1);
        EXPECT_EQ(chunk_data(interlaced.image, "sRGB"), std::vector<uint8_t>{1});
        // libpng puts the passes back together when reading, so both images hold plain rows and
        // can be compared directly.
        EXPECT_EQ(interlaced.image.pixels, plain.image.pixels);
        // Guards against a run that merely ignored the flag, which would give equal pixels too.
        EXPECT_NE(interlaced.file, plain.file);
    }
}

TEST(EncodeChunks, AnExistingFileIsReplaced)
{
    std::vector<uint8_t> dib = build_dib(patterned_spec(40, 4, 2, 24, 8));
    // The tag matches encode_dib's default, so both runs in this test use the same path.
    std::string path = output_path("out");
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("an older file, longer than the PNG that replaces it ......................................"
               "..........................................................................................",
               file);
    std::fclose(file);
    char text[ERROR_TEXT_SIZE] = "";
    EncodeRequest request = make_request(dib.data(), path.c_str(), text);
    ASSERT_EQ(encode_png_file(&request), CONV_OK) << text;
    // Read before the removal and before encode_dib below, which writes to this path again and
    // deletes it.
    std::vector<uint8_t> replaced = read_file(path);
    std::remove(path.c_str());
    // Old bytes left behind the new PNG would make the replaced file differ from one written
    // afresh.
    EXPECT_EQ(replaced, encode_dib(dib).file);
}

// A bitmap on read-only pages, the request compared before and after: any
// write into either would show (the first as a crash).
TEST(EncodeChunks, NeverWritesIntoTheRequestOrTheBitmap)
{
    struct Case {
        const char *label;
        DibSpec spec;
    };
    DibSpec rle;
    rle.width = 4;
    rle.height = 2;
    rle.bit_count = 8;
    rle.compression = BI_RLE8;
    rle.table = make_color_table(256, 4);
    // Pairs of count and index: four pixels of index 1, end of line (0, 0), four of index 2, end
    // of bitmap (0, 1). That is 8 bytes, the size_image given.
    rle.bits = {4, 1, 0, 0, 4, 2, 0, 1};
    rle.size_image = 8;
    DibSpec bitfields = patterned_spec(40, 5, 3, 16, 7);
    bitfields.compression = BI_BITFIELDS;
    bitfields.table = make_masks(0xF800, 0x07E0, 0x001F);
    const Case cases[] = {
        {"8-bit", patterned_spec(40, 5, 3, 8, 7)},
        {"16-bit", bitfields},
        {"32-bit", patterned_spec(40, 5, 3, 32, 7)},
        {"RLE8", rle},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> dib = build_dib(c.spec);
        size_t length = 0;
        void *pages = read_only_copy(dib, &length);
        ASSERT_NE(pages, nullptr);
        // run_encode is not used because it passes the encoder a copy of the request, and this
        // check needs the very object the encoder received.
        EncodeRequest request = make_request(pages, nullptr, nullptr);
        request.dib_size = (uint32_t)dib.size();
        std::string path = output_path("out");
        char text[ERROR_TEXT_SIZE] = "";
        request.file_name = path.c_str();
        request.error_text = text;
        // Taken once all fields are set. The comparison covers the pointers and not what they
        // point to, so a message written into text does not count as a change.
        EncodeRequest before = request;
        EXPECT_EQ(encode_png_file(&request), CONV_OK) << text;
        EXPECT_EQ(std::memcmp(&before, &request, sizeof request), 0);
        // The pages can still be read, and must be compared before they are released.
        EXPECT_EQ(std::memcmp(pages, dib.data(), dib.size()), 0);
        release_pages(pages, length);
        std::remove(path.c_str());
    }
}

}  // namespace
