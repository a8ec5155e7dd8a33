// A decode for a display: the pixels against Little CMS's own floating-point
// transform of the file's pixels, computed here; sRGB files on an sRGB
// display exactly as decode_png_file gives them.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "decode_support.h"
#include "matrix_shaper.h"
#include "png_fixtures.h"
#include "tavlin_alpha.h"
#include "tavlin_display.h"
#include "tavlin_internal.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes save_profile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    Bytes bytes;
    if (cmsSaveProfileToMem(profile, NULL, &size)) {
        bytes.resize(size);
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    cmsCloseProfile(profile);
    return bytes;
}

const cmsCIExyY D65 = {0.3127, 0.3290, 1.0};
const cmsFloat64Number SRGB_CURVE[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};

cmsHPROFILE make_rgb(cmsCIExyYTRIPLE primaries, cmsToneCurve *curve)
{
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&D65, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

const Bytes &p3_bytes()
{
    static const Bytes bytes = save_profile(
        make_rgb({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, cmsBuildParametricToneCurve(NULL, 4, SRGB_CURVE)));
    return bytes;
}

/* A wide-gamut display of its own gamma. */
const Bytes &adobe_bytes()
{
    static const Bytes bytes =
        save_profile(make_rgb({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, cmsBuildGamma(NULL, 563.0 / 256)));
    return bytes;
}

/* ProPhoto RGB: D50 white, gamma 1.8, primaries far outside sRGB's. */
const Bytes &prophoto_bytes()
{
    static const Bytes bytes = [] {
        cmsCIExyY d50 = {0.3457, 0.3585, 1.0};
        cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};
        cmsToneCurve *curve = cmsBuildGamma(NULL, 1.8);
        cmsToneCurve *curves[3] = {curve, curve, curve};
        cmsHPROFILE profile = cmsCreateRGBProfile(&d50, &primaries, curves);
        cmsFreeToneCurve(curve);
        return save_profile(profile);
    }();
    return bytes;
}

/* The sRGB profile as a desktop may give it for its monitor. */
const Bytes &srgb_bytes()
{
    static const Bytes bytes = save_profile(cmsCreate_sRGBProfile());
    return bytes;
}

/* Little CMS's floating-point transform of 8-bit RGB colours, perceptual,
   rounded to 8 bits; an empty profile is sRGB. */
cmsHPROFILE open_profile(const Bytes &bytes)
{
    return bytes.empty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(bytes.data(), bytes.size());
}

/* The same of colours at another scale: 65535 for 16-bit samples. */
std::vector<Color> reference(const Bytes &from, const Bytes &to, const std::vector<Color> &colours,
                             double scale = 255.0)
{
    cmsHPROFILE in = open_profile(from);
    cmsHPROFILE out = open_profile(to);
    cmsHTRANSFORM transform = cmsCreateTransform(in, TYPE_RGB_DBL, out, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    std::vector<Color> result;
    for (const Color &c : colours) {
        double rgb[3] = {c.red / scale, c.green / scale, c.blue / scale}, got[3];
        cmsDoTransform(transform, rgb, got, 1);
        int v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = (int)std::lround(std::fmin(std::fmax(got[i], 0.0), 1.0) * 255.0);
        result.push_back({v[0], v[1], v[2]});
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return result;
}

bool within_one(const Color &a, const Color &b)
{
    return std::abs(a.red - b.red) <= 1 && std::abs(a.green - b.green) <= 1 && std::abs(a.blue - b.blue) <= 1;
}

/* Every 8-bit level on each channel, the gamut's corners and edges among
   them, over rows enough for several bands. */
Color grid_colour(int x, int y)
{
    return {x, (x * 7 + y * 31) % 256, (y % 2 == 0) ? (y * 2) % 256 : 255 - x};
}

PngFixture rgb_grid(int width, int height)
{
    PngFixture f;
    f.width = width;
    f.height = height;
    f.color_type = PNG_COLOR_TYPE_RGB;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Color c = grid_colour(x, y);
            f.samples.insert(f.samples.end(), {(unsigned)c.red, (unsigned)c.green, (unsigned)c.blue});
        }
    return f;
}

Decoded decode_for(const std::string &path, const Bytes *display, uint32_t flags, Color custom = {0, 0, 0})
{
    tavlin_display target = {display ? display->data() : nullptr, display ? (uint32_t)display->size() : 0u};
    DecodeOptions options;
    options.flags = flags;
    options.custom = custom;
    options.for_display = true;
    options.display = &target;
    return decode_file(path, options);
}

const uint32_t ALL_FLAGS = DECODE_GAMMA_CORRECT | DECODE_USE_IMAGE_BG | DECODE_USE_CUSTOM_BG;

TEST(ColourConversion, OpaquePixelsAreLittleCmsTransformOfTheFile)
{
    const int width = 256, height = 150;
    PngFixture profiled = rgb_grid(width, height);
    profiled.iccp = p3_bytes();
    PngFixture tagged = rgb_grid(width, height);
    tagged.srgb = true;
    struct Case {
        const char *name;
        PngFixture fixture;
        Bytes source;
        const Bytes *display;
    } cases[] = {
        {"Display P3 on sRGB", profiled, p3_bytes(), nullptr},
        {"Display P3 on a wide display", profiled, p3_bytes(), &adobe_bytes()},
        {"sRGB on a wide display", tagged, {}, &adobe_bytes()},
    };
    std::vector<Color> colours;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colours.push_back(grid_colour(x, y));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = make_png_fixture(std::string("convert_") + c.name + ".png", c.fixture);
        std::vector<Color> want = reference(c.source, c.display ? *c.display : Bytes(), colours);
        // Gamma correction asked for too: with a profile it is not applied on top.
        Decoded got = decode_for(path, c.display, ALL_FLAGS);
        ASSERT_EQ(got.code, CONV_OK);
        EXPECT_EQ(got.request.flags & DECODE_GAMMA_CORRECT, (uint32_t)DECODE_GAMMA_CORRECT);
        int off = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!within_one(pixel_color(got, x, y), want[(size_t)(y * width + x)]) && off++ < 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << pixel_color(got, x, y) << " not "
                                  << want[(size_t)(y * width + x)];
        EXPECT_EQ(off, 0);
    }
}

TEST(ColourConversion, PaletteEntriesAreConvertedNotPixels)
{
    PngFixture f;
    f.width = 4;
    f.color_type = PNG_COLOR_TYPE_PALETTE;
    f.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 120, 40}};
    f.samples = {0, 1, 2, 3};
    f.iccp = p3_bytes();
    Decoded got = decode_for(make_png_fixture("convert_palette.png", f), nullptr, ALL_FLAGS);
    ASSERT_EQ(got.code, CONV_OK);
    ASSERT_EQ(dib_header(got).biBitCount, 8);
    std::vector<Color> want = reference(p3_bytes(), {}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 120, 40}});
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pixel_index(got, i, 0), i);
        EXPECT_TRUE(within_one(table_entry(got, i), want[(size_t)i])) << i << ": " << table_entry(got, i);
    }
}

// Composited in linear light by the file's gamma over the custom colour
// brought into the file's space, then converted: a transparent pixel is the
// margin's colour, an opaque one the file's pixel converted.
TEST(ColourConversion, TransparencyIsCompositedBeforeTheConversion)
{
    PngFixture f;
    f.width = 3;
    f.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    f.samples = {250, 20, 10, 255, 250, 20, 10, 0, 250, 20, 10, 128};
    f.iccp = p3_bytes();
    const Color custom = {40, 90, 200};
    Decoded got = decode_for(make_png_fixture("convert_alpha.png", f), nullptr, ALL_FLAGS, custom);
    ASSERT_EQ(got.code, CONV_OK);
    ASSERT_TRUE(got.request.flags & DECODE_GOT_BG);
    Color margin = {got.request.bg_red, got.request.bg_green, got.request.bg_blue};
    EXPECT_TRUE(within_one(margin, custom)) << margin;
    EXPECT_EQ(pixel_color(got, 1, 0), margin);
    EXPECT_TRUE(within_one(pixel_color(got, 0, 0), reference(p3_bytes(), {}, {{250, 20, 10}})[0]));
    // The half-covered pixel: the blend of the linear values, in the file's space.
    Color in_p3 = reference({}, p3_bytes(), {custom})[0];
    auto blend = [](int s, int b) {
        double a = 128 / 255.0, lin = a * std::pow(s / 255.0, 2.2) + (1 - a) * std::pow(b / 255.0, 2.2);
        return (int)std::lround(255 * std::pow(lin, 1 / 2.2));
    };
    Color mixed = {blend(250, in_p3.red), blend(20, in_p3.green), blend(10, in_p3.blue)};
    Color want = reference(p3_bytes(), {}, {mixed})[0], half = pixel_color(got, 2, 0);
    EXPECT_LE(std::abs(half.red - want.red) + std::abs(half.green - want.green) + std::abs(half.blue - want.blue), 4)
        << half << " not " << want;
}

// sRGB and unprofiled files on an sRGB display (no profile, or an sRGB
// profile): decode_png_file's block and record exactly, under every setting.
TEST(ColourConversion, SrgbFilesOnAnSrgbDisplayAreTodaysBitForBit)
{
    PngFixture opaque = rgb_grid(64, 8);
    PngFixture tagged = opaque;
    tagged.srgb = true;
    PngFixture gamma = opaque;
    gamma.gama = 1 / 1.8;
    // gAMA and cHRM of sRGB's values, as ImageMagick writes them: sRGB.
    PngFixture chrm = opaque;
    chrm.gama = 0.45455;
    Bytes points;
    for (unsigned v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u})
        points.insert(points.end(), {(unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8),
                                     (unsigned char)v});
    chrm.raw_chunks = {{"cHRM", points}};
    PngFixture alpha;
    alpha.width = 2;
    alpha.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    alpha.samples = {250, 20, 10, 100, 5, 6, 7, 0};
    alpha.has_bkgd = true;
    alpha.bkgd.red = 10, alpha.bkgd.green = 200, alpha.bkgd.blue = 30;
    const PngFixture *fixtures[] = {&opaque, &tagged, &gamma, &chrm, &alpha};
    int n = 0;
    for (const PngFixture *f : fixtures) {
        std::string path = make_png_fixture("convert_srgb_" + std::to_string(n++) + ".png", *f);
        for (uint32_t flags : {0u, ALL_FLAGS, (uint32_t)DECODE_USE_CUSTOM_BG, (uint32_t)DECODE_GAMMA_CORRECT}) {
            DecodeOptions today;
            today.flags = flags;
            today.custom = {40, 90, 200};
            Decoded want = decode_file(path, today);
            for (const Bytes *display : {(const Bytes *)nullptr, &srgb_bytes()}) {
                SCOPED_TRACE(path + " flags " + std::to_string(flags) + (display ? ", an sRGB profile" : ""));
                Decoded got = decode_for(path, display, flags, {40, 90, 200});
                ASSERT_EQ(got.code, CONV_OK);
                EXPECT_EQ(got.block, want.block);
                EXPECT_EQ(got.request.flags, want.request.flags);
                EXPECT_EQ(got.request.bg_red, want.request.bg_red);
                EXPECT_EQ(got.request.bg_green, want.request.bg_green);
                EXPECT_EQ(got.request.bg_blue, want.request.bg_blue);
            }
        }
    }
}

// The quick road between matrix-shaper profiles against Little CMS's
// floating-point transform: every third level of each channel, in every
// combination (255 among them), within a level.
TEST(MatrixShaper, AgreesWithLittleCmsFloatingPointTransform)
{
    struct Case {
        const char *name;
        const Bytes *from;
        const Bytes *to;
    } cases[] = {
        {"Display P3 to sRGB", &p3_bytes(), &srgb_bytes()},
        {"Display P3 to a gamma-2.2 wide display", &p3_bytes(), &adobe_bytes()},
        {"ProPhoto to sRGB", &prophoto_bytes(), &srgb_bytes()},
        {"sRGB to a gamma-2.2 wide display", &srgb_bytes(), &adobe_bytes()},
    };
    std::vector<Color> colours;
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 3)
                colours.push_back({r, g, b});
    std::vector<unsigned char> bgr;
    for (const Color &c : colours)
        bgr.insert(bgr.end(), {(unsigned char)c.blue, (unsigned char)c.green, (unsigned char)c.red});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cmsHPROFILE from = open_profile(*c.from), to = open_profile(*c.to);
        MatrixShaper *shaper = make_matrix_shaper(from, to, INTENT_PERCEPTUAL, false);
        cmsCloseProfile(from);
        cmsCloseProfile(to);
        ASSERT_NE(shaper, nullptr);
        std::vector<unsigned char> got(bgr.size());
        shape_bgr8(shaper, bgr.data(), got.data(), colours.size());
        free_matrix_shaper(shaper);
        std::vector<Color> want = reference(*c.from, *c.to, colours);
        int off = 0;
        for (size_t i = 0; i < colours.size(); ++i) {
            Color shaped = {got[i * 3 + 2], got[i * 3 + 1], got[i * 3]};
            if (!within_one(shaped, want[i]) && off++ < 5)
                ADD_FAILURE() << colours[i] << " gives " << shaped << " not " << want[i];
        }
        EXPECT_EQ(off, 0);
    }
}

/* An RGBA grid: the RGB grid's colours under alphas across the range. */
PngFixture rgba_grid(int width, int height)
{
    PngFixture f = rgb_grid(width, height);
    f.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    std::vector<unsigned> samples;
    for (size_t i = 0; i < f.samples.size(); i += 3) {
        samples.insert(samples.end(), {f.samples[i], f.samples[i + 1], f.samples[i + 2]});
        samples.push_back((unsigned)(i / 3 * 37 % 256));
    }
    f.samples = samples;
    return f;
}

// The decoder's bands convert each row as they place it: the same block as
// the conversion after a whole read on libpng's own row loop, on any
// number of threads and bands.
TEST(ColourConversion, BandsConvertAsTheConversionAfterTheRead)
{
    PngFixture opaque = rgb_grid(256, 40);
    opaque.iccp = p3_bytes();
    PngFixture alpha = rgba_grid(256, 40);
    alpha.iccp = p3_bytes();
    PngFixture calibrated = rgb_grid(256, 40);
    calibrated.gama = 1 / 1.8;
    const PngFixture *fixtures[] = {&opaque, &alpha, &calibrated};
    const DecodeTuning after_read = {1, 0, 0, true, nullptr, false, nullptr};
    const DecodeTuning one_thread = {1, 0, 1, false, nullptr, false, nullptr};
    const DecodeTuning bands = {4, 7, 1, false, nullptr, false, nullptr};
    int n = 0;
    for (const PngFixture *f : fixtures) {
        std::string path = make_png_fixture("convert_bands_" + std::to_string(n++) + ".png", *f);
        for (const Bytes *display : {(const Bytes *)nullptr, &adobe_bytes()}) {
            SCOPED_TRACE(path + (display ? " on a wide display" : " on sRGB"));
            DecodeOptions options;
            options.flags = ALL_FLAGS;
            options.custom = {40, 90, 200};
            options.for_display = true;
            tavlin_display target = {display ? display->data() : nullptr, display ? (uint32_t)display->size() : 0u};
            options.display = &target;
            options.tuning = &after_read;
            Decoded want = decode_file(path, options);
            ASSERT_EQ(want.code, CONV_OK);
            for (const DecodeTuning *tuning : {&one_thread, &bands}) {
                options.tuning = tuning;
                Decoded got = decode_file(path, options);
                ASSERT_EQ(got.code, CONV_OK);
                EXPECT_EQ(got.block, want.block) << tuning->threads << " threads";
                EXPECT_EQ(got.request.bg_red, want.request.bg_red);
            }
        }
    }
}

/* 16-bit samples across the range, with many near black where a reduction
   to 8 bits first would lose most. */
unsigned sixteen_sample(int x, int y, int channel)
{
    int i = (y * 256 + x) * 3 + channel;
    return (unsigned)(y % 2 == 0 ? (i * 7) % 2048 : (i * 2731) % 65536);
}

// 16-bit files are converted before their reduction to 8 bits: within a
// level of Little CMS's floating-point transform of the 16-bit samples,
// opaque and composited alike (a transparent pixel is the margin's colour).
TEST(ColourConversion, SixteenBitSamplesAreConvertedBeforeTheirReduction)
{
    const int width = 256, height = 6;
    PngFixture rgb;
    rgb.width = width, rgb.height = height, rgb.bit_depth = 16, rgb.color_type = PNG_COLOR_TYPE_RGB;
    PngFixture rgba = rgb;
    rgba.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    std::vector<Color> colours;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Color c = {(int)sixteen_sample(x, y, 0), (int)sixteen_sample(x, y, 1), (int)sixteen_sample(x, y, 2)};
            colours.push_back(c);
            rgb.samples.insert(rgb.samples.end(), {(unsigned)c.red, (unsigned)c.green, (unsigned)c.blue});
            unsigned alpha = x == width - 1 ? 0 : 65535;
            rgba.samples.insert(rgba.samples.end(), {(unsigned)c.red, (unsigned)c.green, (unsigned)c.blue, alpha});
        }
    rgb.iccp = rgba.iccp = p3_bytes();
    std::vector<Color> want = reference(p3_bytes(), adobe_bytes(), colours, 65535.0);
    const DecodeTuning bands = {3, 2, 0, false, nullptr, false, nullptr};
    for (const PngFixture *f : {&rgb, &rgba}) {
        std::string path = make_png_fixture(f == &rgb ? "convert_rgb16.png" : "convert_rgba16.png", *f);
        for (const DecodeTuning *tuning : {(const DecodeTuning *)nullptr, &bands}) {
            SCOPED_TRACE(path + (tuning ? " in bands on threads" : ""));
            tavlin_display target = {adobe_bytes().data(), (uint32_t)adobe_bytes().size()};
            DecodeOptions options;
            options.flags = ALL_FLAGS;
            options.custom = {40, 90, 200};
            options.for_display = true;
            options.display = &target;
            options.tuning = tuning;
            Decoded got = decode_file(path, options);
            ASSERT_EQ(got.code, CONV_OK);
            ASSERT_EQ(dib_header(got).biBitCount, 24);
            int off = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    Color shown = pixel_color(got, x, y), expected = want[(size_t)(y * width + x)];
                    if (f == &rgba && x == width - 1)
                        expected = {got.request.bg_red, got.request.bg_green, got.request.bg_blue};
                    if (!within_one(shown, expected) && off++ < 5)
                        ADD_FAILURE() << "at " << x << "," << y << " " << colours[(size_t)(y * width + x)] << ": "
                                      << shown << " not " << expected;
                }
            EXPECT_EQ(off, 0);
        }
    }
}

/* Little CMS's floating-point transform of 16-bit gray levels from a gray
   profile (or, empty, from sRGB as R = G = B) to `to`, rounded to 8 bits. */
std::vector<Color> gray_reference(const Bytes &from, const Bytes &to, const std::vector<unsigned> &levels)
{
    if (from.empty()) {
        std::vector<Color> grays;
        for (unsigned v : levels)
            grays.push_back({(int)v, (int)v, (int)v});
        return reference({}, to, grays, 65535.0);
    }
    cmsHPROFILE in = open_profile(from), out = open_profile(to);
    cmsHTRANSFORM transform = cmsCreateTransform(in, TYPE_GRAY_DBL, out, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    std::vector<Color> result;
    for (unsigned v : levels) {
        double gray = v / 65535.0, got[3];
        cmsDoTransform(transform, &gray, got, 1);
        int c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = (int)std::lround(std::fmin(std::fmax(got[i], 0.0), 1.0) * 255.0);
        result.push_back({c[0], c[1], c[2]});
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return result;
}

// 16-bit gray files likewise: through a gray profile's own transform, or
// (untagged, so sRGB) widened to RGB and converted for a wide display, a
// transparent pixel the margin's colour.
TEST(ColourConversion, SixteenBitGraysAreConvertedBeforeTheirReduction)
{
    const int width = 256;
    cmsToneCurve *linear = cmsBuildGamma(NULL, 1.0);
    cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    Bytes linear_gray = save_profile(cmsCreateGrayProfile(&d65, linear));
    cmsFreeToneCurve(linear);
    std::vector<unsigned> levels;
    for (int x = 0; x < width; ++x)
        levels.push_back(x < 128 ? (unsigned)x * 3 : (unsigned)(x - 128) * 512 + 511);
    PngFixture gray;
    gray.width = width, gray.bit_depth = 16, gray.color_type = PNG_COLOR_TYPE_GRAY;
    gray.samples = levels;
    gray.iccp = linear_gray;
    PngFixture gray_alpha = gray;
    gray_alpha.color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    gray_alpha.iccp.clear();
    gray_alpha.samples.clear();
    for (int x = 0; x < width; ++x)
        gray_alpha.samples.insert(gray_alpha.samples.end(), {levels[(size_t)x], x == 0 ? 0u : 65535u});
    struct Case {
        const char *name;
        const PngFixture *fixture;
        const Bytes *source;
        const Bytes *display;
    } cases[] = {
        {"a linear gray profile on sRGB", &gray, &linear_gray, nullptr},
        {"untagged gray and alpha on a wide display", &gray_alpha, nullptr, &adobe_bytes()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = make_png_fixture(std::string("convert_gray16_") + (c.source ? "icc" : "alpha") + ".png",
                                            *c.fixture);
        std::vector<Color> want =
            gray_reference(c.source ? *c.source : Bytes(), c.display ? *c.display : Bytes(), levels);
        Decoded got = decode_for(path, c.display, ALL_FLAGS, {40, 90, 200});
        ASSERT_EQ(got.code, CONV_OK);
        ASSERT_EQ(dib_header(got).biBitCount, 24);
        int off = 0;
        for (int x = 0; x < width; ++x) {
            Color expected = want[(size_t)x];
            if (c.fixture == &gray_alpha && x == 0)
                expected = {got.request.bg_red, got.request.bg_green, got.request.bg_blue};
            if (!within_one(pixel_color(got, x, 0), expected) && off++ < 5)
                ADD_FAILURE() << "level " << levels[(size_t)x] << ": " << pixel_color(got, x, 0) << " not " << expected;
        }
        EXPECT_EQ(off, 0);
    }
}

// With its transparency kept, nothing is composited: the 32-bit block's
// colours are Little CMS's transform of the file's, over several bands of
// rows, and its alphas are the file's; a gray profile converts the gray
// levels (widened to RGB for the block).
TEST(ColourConversion, KeptTransparencyIsConvertedBeneathItsAlpha)
{
    const int width = 256, height = 70;
    cmsToneCurve *linear = cmsBuildGamma(NULL, 1.0);
    cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    Bytes linear_gray = save_profile(cmsCreateGrayProfile(&d65, linear));
    cmsFreeToneCurve(linear);
    auto alpha_at = [](int x, int y) { return (unsigned)((x * 37 + y * 11) % 256); };
    std::vector<Color> colours;
    std::vector<unsigned> levels;
    PngFixture rgba = rgba_grid(width, height), gray;
    gray.width = width, gray.height = height, gray.color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    gray.iccp = linear_gray;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            colours.push_back(grid_colour(x, y));
            size_t i = (size_t)(y * width + x) * 4;
            rgba.samples[i + 3] = alpha_at(x, y);
            levels.push_back((unsigned)grid_colour(x, y).green * 257);
            gray.samples.insert(gray.samples.end(), {(unsigned)grid_colour(x, y).green, alpha_at(x, y)});
        }
    PngFixture p3 = rgba;
    p3.iccp = p3_bytes();
    struct Case {
        const char *name;
        const PngFixture *fixture;
        std::vector<Color> want;
        const Bytes *display;
    } cases[] = {
        {"Display P3 on sRGB", &p3, reference(p3_bytes(), {}, colours), nullptr},
        {"untagged on a wide display", &rgba, reference({}, adobe_bytes(), colours), &adobe_bytes()},
        {"a linear gray profile on sRGB", &gray, gray_reference(linear_gray, {}, levels), nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = make_png_fixture("convert_kept_" + std::to_string(n++) + ".png", *c.fixture);
        Decoded got = decode_for(path, c.display, ALL_FLAGS | TAVLIN_DECODE_KEEP_ALPHA, {40, 90, 200});
        ASSERT_EQ(got.code, CONV_OK);
        ASSERT_EQ(dib_header(got).biBitCount, 32);
        ASSERT_EQ(got.block.size(), got.request.bits_offset + (size_t)width * 4 * height);
        const unsigned char *bits = &got.block[got.request.bits_offset];
        int off = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char *p = bits + ((size_t)(height - 1 - y) * width + x) * 4; // rows bottom-up
                Color shown = {p[2], p[1], p[0]}, want = c.want[(size_t)(y * width + x)];
                if ((!within_one(shown, want) || p[3] != alpha_at(x, y)) && off++ < 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << shown << " alpha " << (int)p[3] << " not "
                                  << want << " alpha " << alpha_at(x, y);
            }
        EXPECT_EQ(off, 0);
    }
}

} // namespace
