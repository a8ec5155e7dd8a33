// The banded mapping against libpng's own transformation, sample by sample:
// for every kind of image the decoder maps in bands, every gamma pair it
// sets up (neutral gammas when it only composites, the display gamma 2.2
// with the file's gamma when it corrects) and every background it
// composites onto, an image that holds every (sample, alpha) pair in every
// channel decodes to the same block and the same record on libpng's row
// loop and in bands on several threads. Broken files fail alike on both
// roads, with the same code and message.
#include <gtest/gtest.h>

#include "decode_support.h"
#include "png_fixtures.h"
#include "tavlin_internal.h"

namespace {

/* libpng's row loop, and bands of 7 rows on the calling thread and on three
   threads; min_pixels 1 sends every image the bands can take through them. */
const DecodeTuning LIBPNG_LOOP = {1, 0, 1, true, nullptr};
const DecodeTuning BANDED[] = {{1, 7, 1, false, nullptr}, {3, 7, 1, false, nullptr}};

struct GammaChunk {
    const char *name;
    double gama;
    bool srgb;
};

/* No chunk and sRGB (the default file gamma, whose product with 2.2 lies
   within the threshold), and gAMA values on both sides of it. */
const GammaChunk GAMMAS[] = {{"none", 0.0, false}, {"sRGB", 0.0, true},  {"0.45", 0.45, false},
                             {"1.0", 1.0, false},  {"0.5", 0.5, false},  {"0.7", 0.7, false},
                             {"0.3", 0.3, false},  {"2.2", 2.2, false}};

struct Background {
    const char *name;
    uint32_t flags;
    Color custom;
};

const Background BACKGROUNDS[] = {
    {"custom colour", DECODE_USE_CUSTOM_BG, {200, 10, 10}},
    {"custom gray", DECODE_USE_CUSTOM_BG, {90, 90, 90}},
    {"bKGD", DECODE_USE_IMAGE_BG, {0, 0, 0}},
    {"bKGD over custom", DECODE_USE_IMAGE_BG | DECODE_USE_CUSTOM_BG, {20, 200, 120}},
    {"none", 0, {0, 0, 0}},
};

/* Pixel (x, y) = sample x at alpha y: each channel runs through all 256
   values in its own order on every row, so that every (sample, alpha) pair
   meets every channel's table. Without alpha, four rows of the same. */
PngFixture every_sample_at_every_alpha(int color_type, const GammaChunk &gamma)
{
    PngFixture f;
    bool alpha = (color_type & PNG_COLOR_MASK_ALPHA) != 0;
    bool color = (color_type & PNG_COLOR_MASK_COLOR) != 0;
    f.width = 256;
    f.height = alpha ? 256 : 4;
    f.color_type = color_type;
    f.bit_depth = 8;
    f.gama = gamma.gama;
    f.srgb = gamma.srgb;
    f.has_bkgd = true;
    f.bkgd.red = 30;
    f.bkgd.green = 160;
    f.bkgd.blue = 220;
    f.bkgd.gray = 77;
    for (unsigned y = 0; y < (unsigned)f.height; y++)
        for (unsigned v = 0; v < 256; v++) {
            f.samples.push_back(v);
            if (color) {
                f.samples.push_back(255 - v);
                f.samples.push_back((v * 97 + y) & 255);
            }
            if (alpha)
                f.samples.push_back(y);
        }
    return f;
}

void expect_same_decode(const Decoded &banded, const Decoded &loop, const std::string &what)
{
    EXPECT_EQ(banded.code, loop.code) << what;
    EXPECT_EQ(banded.text, loop.text) << what;
    EXPECT_EQ(banded.request.flags, loop.request.flags) << what;
    EXPECT_EQ(Color(banded.request.bg_red, banded.request.bg_green, banded.request.bg_blue),
              Color(loop.request.bg_red, loop.request.bg_green, loop.request.bg_blue))
        << what;
    EXPECT_EQ(banded.request.dib_size, loop.request.dib_size) << what;
    ASSERT_EQ(banded.block.size(), loop.block.size()) << what;
    size_t first = 0;
    while (first < loop.block.size() && banded.block[first] == loop.block[first])
        first++;
    EXPECT_EQ(first, loop.block.size()) << what << ": first differing byte";
}

void expect_roads_agree(const std::string &path, uint32_t flags, Color custom, const std::string &what)
{
    DecodeOptions options;
    options.flags = flags;
    options.custom = custom;
    options.tuning = &LIBPNG_LOOP;
    Decoded loop = decode_file(path, options);
    for (const DecodeTuning &tuning : BANDED) {
        options.tuning = &tuning;
        expect_same_decode(decode_file(path, options), loop, what + ", " + std::to_string(tuning.threads) + " threads");
    }
}

struct Kind {
    const char *name;
    int color_type;
};

const Kind KINDS[] = {
    {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA},
    {"gray+alpha", PNG_COLOR_TYPE_GRAY_ALPHA},
    {"RGB", PNG_COLOR_TYPE_RGB},
};

TEST(DecodeMapping, EverySampleAtEveryAlphaMapsAsLibpngMapsIt)
{
    for (const Kind &kind : KINDS)
        for (const GammaChunk &gamma : GAMMAS) {
            std::string name = std::string("every-sample-c") + std::to_string(kind.color_type) + "-" + gamma.name;
            std::string path = make_png_fixture(name + ".png", every_sample_at_every_alpha(kind.color_type, gamma));
            for (const Background &bg : BACKGROUNDS)
                for (uint32_t gamma_flag : {0u, (uint32_t)DECODE_GAMMA_CORRECT}) {
                    std::string what = std::string(kind.name) + ", gamma " + gamma.name + ", background " + bg.name +
                                       (gamma_flag ? ", corrected" : "");
                    expect_roads_agree(path, bg.flags | gamma_flag, bg.custom, what);
                }
        }
}

/* A photo-like RGBA image of a few hundred rows, so that the bands
   outnumber the threads and the ring wraps. */
PngFixture cut_out_photo()
{
    PngFixture f;
    f.width = 300;
    f.height = 200;
    f.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    f.gama = 1.0;
    uint32_t noise = 0x9E3779B9u;
    for (int y = 0; y < f.height; y++)
        for (int x = 0; x < f.width; x++) {
            for (int c = 0; c < 3; c++) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                f.samples.push_back((unsigned)(x + 2 * y + 40 * c + noise % 9) & 255);
            }
            int edge = (x * 3 + y * 2) % 90;
            f.samples.push_back(edge < 30 ? 0 : edge < 60 ? 255 : (unsigned)(edge - 60) * 8);
        }
    return f;
}

/* The image data cut or damaged part-way through: libpng's error comes
   in the middle of the bands, and both roads report it alike. */
TEST(DecodeMapping, ABrokenFileFailsOnEveryRoadAlike)
{
    std::string good = make_png_fixture("cut-out-photo.png", cut_out_photo());
    std::vector<unsigned char> bytes = read_file_bytes(good);
    ASSERT_GT(bytes.size(), 2000u);
    std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + (long)bytes.size() / 2);
    std::vector<unsigned char> flipped = bytes;
    flipped[flipped.size() * 2 / 3] ^= 0x5a;
    const struct {
        const char *name;
        std::vector<unsigned char> bytes;
    } cases[] = {{"intact", bytes}, {"cut in half", cut}, {"a byte flipped in the image data", flipped}};
    for (const auto &c : cases) {
        std::string path = fixture_path(std::string("broken-photo-") + c.name + ".png");
        ASSERT_TRUE(write_file_bytes(path, c.bytes));
        expect_roads_agree(path, DECODE_USE_CUSTOM_BG | DECODE_GAMMA_CORRECT, Color{240, 230, 240}, c.name);
    }
    DecodeOptions options;
    options.flags = DECODE_USE_CUSTOM_BG;
    options.tuning = &BANDED[1];
    EXPECT_EQ(decode_file(fixture_path("broken-photo-cut in half.png"), options).code, CONV_ERR_LIBPNG);
}

}  // namespace
