// tavlin_decode_source: the decode from the caller's read function. The same
// bytes give what decode_png_file gives for them, however the reader hands
// them over; a reader that fails, ends early or cancels at any point ends
// the decode with its code and message and nothing left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "decode_support.h"
#include "png_fixtures.h"
#include "pngsuite.h"
#include "tavlin_internal.h"

namespace {

/* The bytes handed out at most `chunk` at a time; from `stop_at` on, every
   read gives `stop_with` (TAVLIN_READ_OK there: the stream ends). */
struct ScriptedSource {
    const std::vector<unsigned char> *bytes;
    size_t offset = 0;
    size_t chunk = SIZE_MAX;
    size_t stop_at = SIZE_MAX;
    int stop_with = TAVLIN_READ_OK;
    bool overclaim = false; /* says it gave one byte more than asked */
    int calls = 0;
    int empty_asks = 0; /* calls with a size of 0 */
};

int scripted_read(void *user, void *buffer, size_t size, size_t *got)
{
    ScriptedSource *s = static_cast<ScriptedSource *>(user);
    s->calls++;
    if (size == 0)
        s->empty_asks++;
    size_t end = std::min(s->bytes->size(), s->stop_at);
    *got = 0;
    if (s->offset >= end && s->stop_with != TAVLIN_READ_OK)
        return s->stop_with;
    size_t n = std::min({size, s->chunk, end - std::min(end, s->offset)});
    std::memcpy(buffer, s->bytes->data() + s->offset, n);
    s->offset += n;
    *got = s->overclaim ? size + 1 : n;
    return TAVLIN_READ_OK;
}

Decoded decode_scripted(ScriptedSource *source, const DecodeOptions &options = DecodeOptions())
{
    Decoded decoded;
    char text[ERROR_TEXT_SIZE] = "leftover text";
    DecodeRequest &r = decoded.request;
    r.struct_size = options.short_form ? DECODE_SHORT_SIZE : DECODE_FULL_SIZE;
    r.flags = options.flags;
    r.file_name = "no-such-file.png"; /* a label: never opened */
    r.bg_red = (uint8_t)options.custom.red;
    r.bg_green = (uint8_t)options.custom.green;
    r.bg_blue = (uint8_t)options.custom.blue;
    r.error_text = text;
    decoded.code = options.tuning != nullptr ? decode_source_tuned(&r, scripted_read, source, options.tuning)
                                             : tavlin_decode_source(&r, scripted_read, source);
    decoded.text = text;
    if (decoded.code == CONV_OK) {
        const unsigned char *block = static_cast<const unsigned char *>(r.dib);
        decoded.block.assign(block, block + r.dib_size);
        GlobalFree(r.dib);
    }
    return decoded;
}

/* Everything a caller may look at, the pointers as offsets in the block. */
void expect_same_result(const Decoded &got, const Decoded &want)
{
    EXPECT_EQ(got.code, want.code);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.block, want.block);
    if (got.code != CONV_OK || want.code != CONV_OK)
        return;
    const DecodeRequest &a = got.request, &b = want.request;
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.dib_size, b.dib_size);
    EXPECT_EQ(a.bits_offset, b.bits_offset);
    EXPECT_EQ((uintptr_t)a.palette - (uintptr_t)a.dib, (uintptr_t)b.palette - (uintptr_t)b.dib);
    EXPECT_EQ(a.palette_entries, b.palette_entries);
    EXPECT_EQ((a.bg_red << 16) | (a.bg_green << 8) | a.bg_blue, (b.bg_red << 16) | (b.bg_green << 8) | b.bg_blue);
    EXPECT_EQ(a.color_type, b.color_type);
    EXPECT_EQ(a.bit_depth, b.bit_depth);
    EXPECT_EQ(a.bits_per_pixel, b.bits_per_pixel);
    EXPECT_EQ(a.interlace_method, b.interlace_method);
    EXPECT_EQ(a.phys_x, b.phys_x);
    EXPECT_EQ(a.phys_y, b.phys_y);
    EXPECT_EQ(a.phys_unit, b.phys_unit);
    EXPECT_EQ(a.file_gamma, b.file_gamma);
}

/* A small interlaced palette image with every chunk the decoder reads. */
PngFixture small_palette_fixture()
{
    PngFixture f;
    f.width = 5;
    f.height = 4;
    f.color_type = PNG_COLOR_TYPE_PALETTE;
    f.interlace = true;
    for (int i = 0; i < 20; i++)
        f.samples.push_back((unsigned)(i * 7 % 6));
    for (int i = 0; i < 6; i++)
        f.palette.push_back(png_color{(png_byte)(i * 40), (png_byte)(250 - i * 30), (png_byte)(i * 17)});
    f.palette_alpha = {0, 128, 255};
    f.has_bkgd = true;
    f.bkgd.index = 2;
    f.gama = 1.0;
    f.has_phys = true;
    f.phys_x = 2835;
    f.phys_y = 2835;
    f.phys_unit = PNG_RESOLUTION_METER;
    return f;
}

/* 8-bit RGBA noise: with a background flag and min_pixels 1 it takes the
   banded road. */
PngFixture rgba_noise_fixture(int width, int height)
{
    PngFixture f;
    f.width = width;
    f.height = height;
    f.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    uint32_t noise = 2463534242u;
    for (int i = 0; i < width * height * 4; i++) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        f.samples.push_back(noise >> 24);
    }
    return f;
}

const uint32_t ALL_FLAGS = DECODE_USE_IMAGE_BG | DECODE_USE_CUSTOM_BG | DECODE_GAMMA_CORRECT;
/* libpng's row loop, and bands over three threads for every image they take. */
const DecodeTuning ROADS[] = {{1, 0, 1, true, nullptr}, {3, 7, 1, false, nullptr}};

TEST(DecodeSource, ReadsOfAnySizeGiveWhatTheFileGives)
{
    struct Case {
        const char *name;
        std::string path;
    };
    const Case cases[] = {
        {"palette", make_png_fixture("source-palette.png", small_palette_fixture())},
        {"rgba", make_png_fixture("source-rgba.png", rgba_noise_fixture(67, 33))},
        {"16-bit gray+alpha", PNGSUITE_DIR "/basn4a16.png"},
        {"not a PNG", PNGSUITE_DIR "/xs1n0g01.png"},
    };
    for (const Case &c : cases)
        for (const DecodeTuning &tuning : ROADS)
            for (size_t chunk : {(size_t)1, (size_t)7, SIZE_MAX}) {
                SCOPED_TRACE(std::string(c.name) + (tuning.libpng_only ? ", row loop" : ", bands") + ", chunk " +
                             std::to_string(chunk));
                DecodeOptions options;
                options.flags = ALL_FLAGS;
                options.custom = {90, 90, 90};
                options.tuning = &tuning;
                Decoded from_file = decode_file(c.path, options);
                std::vector<unsigned char> bytes = read_file_bytes(c.path);
                ScriptedSource source;
                source.bytes = &bytes;
                source.chunk = chunk;
                expect_same_result(decode_scripted(&source, options), from_file);
                EXPECT_EQ(source.empty_asks, 0);
                if (from_file.code == CONV_OK) {
                    EXPECT_EQ(source.offset, bytes.size()) << "the whole stream, IEND too";
                }
            }
}

TEST(DecodeSource, TheMemorySourceStartsAtItsOffset)
{
    std::string path = make_png_fixture("memory-offset.png", small_palette_fixture());
    Decoded from_file = decode_file(path);
    ASSERT_EQ(from_file.code, CONV_OK);
    std::vector<unsigned char> bytes = {'j', 'u', 'n', 'k'};
    std::vector<unsigned char> png = read_file_bytes(path);
    bytes.insert(bytes.end(), png.begin(), png.end());
    TavlinMemorySource source = {bytes.data(), bytes.size(), 4};
    char text[ERROR_TEXT_SIZE];
    DecodeRequest request = {};
    request.struct_size = DECODE_FULL_SIZE;
    request.error_text = text;
    ASSERT_EQ(tavlin_decode_source(&request, tavlin_read_memory, &source), CONV_OK) << text;
    const unsigned char *block = static_cast<const unsigned char *>(request.dib);
    EXPECT_EQ(std::vector<unsigned char>(block, block + request.dib_size), from_file.block);
    GlobalFree(request.dib);
    EXPECT_EQ(source.offset, bytes.size());
    // Past its end, a memory source gives nothing, and says so without failing.
    unsigned char byte = 0;
    size_t got = 99;
    EXPECT_EQ(tavlin_read_memory(&source, &byte, 1, &got), TAVLIN_READ_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(tavlin_read_memory(nullptr, &byte, 1, &got), TAVLIN_READ_FAILED);
}

/* At every offset of a small file: the stream ending there fails as the file
   cut there does; a failed read there, whatever nonzero result it gives, as
   a failed read of a file; a cancel there with its own message. */
TEST(DecodeSource, AStopAtEveryOffsetEndsTheDecodeWithItsMessage)
{
    std::vector<unsigned char> bytes = read_file_bytes(make_png_fixture("every-offset.png", small_palette_fixture()));
    ASSERT_GT(bytes.size(), 100u);
    struct Stop {
        const char *name;
        int result;
        const char *text;
    };
    const Stop stops[] = {{"end", TAVLIN_READ_OK, "[libpng] Read Error"},
                          {"failure", TAVLIN_READ_FAILED, "[libpng] Read Error"},
                          {"other failure", -1, "[libpng] Read Error"},
                          {"cancel", TAVLIN_READ_CANCELLED, "[libpng] Decoding cancelled"}};
    DecodeOptions options;
    options.flags = ALL_FLAGS;
    for (size_t at = 0; at < bytes.size(); at++) {
        std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + (long)at);
        Decoded file = decode_file(write_file_bytes(fixture_path("cut.png"), cut) ? fixture_path("cut.png") : "",
                                   options);
        ASSERT_EQ(file.code, CONV_ERR_LIBPNG) << at;
        ASSERT_EQ(file.text, "[libpng] Read Error") << at;
        for (const Stop &stop : stops) {
            SCOPED_TRACE(std::string(stop.name) + " at " + std::to_string(at));
            ScriptedSource source;
            source.bytes = &bytes;
            source.chunk = 5;
            source.stop_at = at;
            source.stop_with = stop.result;
            Decoded d = decode_scripted(&source, options);
            EXPECT_EQ(d.code, CONV_ERR_LIBPNG);
            EXPECT_EQ(d.text, stop.text);
            EXPECT_TRUE(d.block.empty());
        }
    }
}

/* On the banded road too, where the workers are placing rows when the
   reader stops: at once, in the header, and at points through the pixels. */
TEST(DecodeSource, AStopMidImageOnEitherRoadLeavesNothing)
{
    std::vector<unsigned char> bytes = read_file_bytes(make_png_fixture("stop-bands.png", rgba_noise_fixture(300, 200)));
    DecodeOptions options;
    options.flags = DECODE_USE_CUSTOM_BG | DECODE_GAMMA_CORRECT;
    options.custom = {200, 10, 10};
    for (const DecodeTuning &tuning : ROADS) {
        options.tuning = &tuning;
        for (size_t at : {(size_t)0, (size_t)40, bytes.size() / 3, bytes.size() / 2, bytes.size() - 1})
            for (int result : {TAVLIN_READ_FAILED, TAVLIN_READ_CANCELLED}) {
                SCOPED_TRACE((tuning.libpng_only ? "row loop, at " : "bands, at ") + std::to_string(at));
                ScriptedSource source;
                source.bytes = &bytes;
                source.stop_at = at;
                source.stop_with = result;
                Decoded d = decode_scripted(&source, options);
                EXPECT_EQ(d.code, CONV_ERR_LIBPNG);
                EXPECT_EQ(d.text, result == TAVLIN_READ_CANCELLED ? "[libpng] Decoding cancelled"
                                                                  : "[libpng] Read Error");
                EXPECT_TRUE(d.block.empty());
            }
    }
}

TEST(DecodeSource, AReaderThatClaimsMoreThanItWasAskedForFails)
{
    std::vector<unsigned char> bytes = read_file_bytes(make_png_fixture("overclaim.png", small_palette_fixture()));
    ScriptedSource source;
    source.bytes = &bytes;
    source.overclaim = true;
    Decoded d = decode_scripted(&source);
    EXPECT_EQ(d.code, CONV_ERR_LIBPNG);
    EXPECT_EQ(d.text, "[libpng] Read Error");
    EXPECT_EQ(source.calls, 1);
}

/* The size is checked before anything else: the reader is never called and
   neither the record nor the text is touched. A null reader is refused as a
   file that can't be opened. */
TEST(DecodeSource, TheRequestSizeFirstThenTheReader)
{
    std::vector<unsigned char> bytes = read_file_bytes(make_png_fixture("size-first.png", small_palette_fixture()));
    for (uint32_t size : {0u, 44u, DECODE_SHORT_SIZE + 1, DECODE_FULL_SIZE + 8}) {
        SCOPED_TRACE(size);
        char text[ERROR_TEXT_SIZE] = "earlier text";
        DecodeRequest request;
        std::memset(&request, 0x5A, sizeof request);
        request.struct_size = size;
        request.error_text = text;
        DecodeRequest before = request;
        ScriptedSource source;
        source.bytes = &bytes;
        EXPECT_EQ(tavlin_decode_source(&request, scripted_read, &source), CONV_ERR_LIBRARY_VERSION);
        EXPECT_EQ(tavlin_decode_source(&request, nullptr, nullptr), CONV_ERR_LIBRARY_VERSION);
        EXPECT_STREQ(text, "earlier text");
        EXPECT_EQ(std::memcmp(&before, &request, sizeof request), 0);
        EXPECT_EQ(source.calls, 0);
    }
    ScriptedSource source;
    source.bytes = &bytes;
    EXPECT_EQ(tavlin_decode_source(nullptr, scripted_read, &source), CONV_ERR_LIBRARY_VERSION);
    EXPECT_EQ(source.calls, 0);
    for (uint32_t size : {DECODE_SHORT_SIZE, DECODE_FULL_SIZE}) {
        char text[ERROR_TEXT_SIZE] = "earlier text";
        DecodeRequest request = {};
        request.struct_size = size;
        request.error_text = text;
        EXPECT_EQ(tavlin_decode_source(&request, nullptr, &source), CONV_ERR_READ_FILE);
        EXPECT_STREQ(text, "Unable to read file");
        EXPECT_EQ(request.dib, nullptr);
    }
}

}  // namespace
