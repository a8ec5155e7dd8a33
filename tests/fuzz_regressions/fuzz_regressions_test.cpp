// Each input under cases/TARGET/ once made a fuzz target crash or break one
// of the rules its fuzz case checks. It runs again through the same case,
// which must come back clean with the result named here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "apng_writer.h"
#include "fuzz_cases.h"

namespace {

#define CASE_MAX_BYTES 65536

struct RegressionCase {
    const char *target; // the fuzz target, and the folder under cases/
    const char *file;
    int expected;       // the result of the last call the case makes
    const char *fault;  // what went wrong
};

const RegressionCase CASES[] = {
    {"gdi_dib", "dest_outside_clip.bin", 3,
     "StretchDIBits onto a clipped surface with the destination wholly outside the clip: map_axis gave a "
     "negative pixel count and asked malloc for ~2^64 bytes; the draw failed instead of answering 3 lines"},
    {"decode", "itxt_length_2gb.bin", 5,
     "a 784-byte PNG whose fourth iTXt chunk declares 1951551059 bytes: libpng 1.6 only warns that the chunk "
     "is too large, then allocates and zero-fills the declared length before finding the file short; the "
     "decode must still fail cleanly with CONV_ERR_LIBPNG"},
    {"decode", "splt_length_2gb.bin", 5,
     "the same with a 67-byte PNG whose sPLT chunk, right after IHDR, declares 2130706432 bytes"},
    // Bitmaps on which the viewer's, the encoder's and the platform's readers
    // of headers went apart, before the one layout reader.
    {"layout_agree", "colour_count_300.bin", 1,
     "an 8-bit bitmap counting 300 colours, all stored: the viewer took 300 entries, the platform 256, the "
     "encoder refused it; its clipboard copy was read 176 bytes off"},
    {"layout_agree", "header_44_masks_after.bin", 1,
     "a 44-byte header with bit fields: the viewer took no masks after it, so its clipboard copy left them out"},
    {"layout_agree", "header_48_bitfields.bin", 1,
     "a 48-byte header with bit fields: the turned copy had no masks and drew nothing"},
    {"layout_agree", "v2_header_alpha_bitfields.bin", 1,
     "a 52-byte header with alpha bit fields: the alpha mask after it put the platform's rows 4 bytes after "
     "the viewer's"},
    {"layout_agree", "v2_header_16_bit_masks_after.bin", 1,
     "16-bit masks after a 52-byte header: the encoder took them, the platform the header's own"},
};

FuzzOutcome run_case(const char *target, const uint8_t *data, size_t size)
{
    if (std::strcmp(target, "decode") == 0)
        return fuzz_decode_input(data, size);
    if (std::strcmp(target, "encode") == 0)
        return fuzz_encode_input(data, size);
    if (std::strcmp(target, "gdi_dib") == 0)
        return fuzz_gdi_dib_input(data, size);
    if (std::strcmp(target, "layout_agree") == 0)
        return fuzz_layout_agree_input(data, size);
    return fuzz_viewer_bmp_input(data, size);
}

size_t read_case(const RegressionCase *c, uint8_t *data)
{
    char path[512];
    std::snprintf(path, sizeof path, "%s/cases/%s/%s", TEST_SOURCE_DIR, c->target, c->file);
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return 0;
    size_t size = std::fread(data, 1, CASE_MAX_BYTES, file);
    std::fclose(file);
    return size;
}

TEST(FuzzRegressions, EachFoundInputRunsClean)
{
    static uint8_t data[CASE_MAX_BYTES];
    for (const RegressionCase &c : CASES) {
        SCOPED_TRACE(testing::Message() << c.target << "/" << c.file << ": " << c.fault);
        size_t size = read_case(&c, data);
        ASSERT_GT(size, 0u) << "missing case file";
        FuzzOutcome outcome = run_case(c.target, data, size);
        EXPECT_FALSE(outcome.skipped);
        EXPECT_STREQ(outcome.problem, "");
        EXPECT_EQ(outcome.result, c.expected);
    }
}

// The animation case holds its rules on a well-formed animation and on
// every cut of it (the walker refuses each cut file).
TEST(FuzzRegressions, TheAnimationCaseRunsCleanOnAnAnimationAndItsCuts)
{
    ApngSpec spec;
    spec.width = 5;
    spec.height = 3;
    std::vector<uint8_t> pixels(5 * 3 * 4, 200);
    spec.frames.push_back({5, 3, 0, 0, 1, 10, 0, 0, pixels});
    spec.frames.push_back({2, 2, 3, 1, 1, 10, 2, 1, std::vector<uint8_t>(2 * 2 * 4, 100)});
    std::vector<uint8_t> input = write_apng(spec);
    input.insert(input.begin(), 0x07);
    FuzzOutcome whole = fuzz_animation_input(input.data(), input.size());
    EXPECT_STREQ(whole.problem, "");
    EXPECT_EQ(whole.result, 1); // an animation, every frame shown
    for (size_t size = 0; size < input.size(); size++) {
        FuzzOutcome cut = fuzz_animation_input(input.data(), size);
        ASSERT_STREQ(cut.problem, "") << size;
        ASSERT_EQ(cut.result, 0) << size;
    }
}

} // namespace
