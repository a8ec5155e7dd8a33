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
#include "png_fixtures.h"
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

/* The sRGB profile as a desktop may give it for its monitor. */
const Bytes &srgb_bytes()
{
    static const Bytes bytes = save_profile(cmsCreate_sRGBProfile());
    return bytes;
}

/* Little CMS's floating-point transform of 8-bit RGB colours, perceptual,
   rounded to 8 bits; an empty profile is sRGB. */
std::vector<Color> reference(const Bytes &from, const Bytes &to, const std::vector<Color> &colours)
{
    cmsHPROFILE in = from.empty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(from.data(), from.size());
    cmsHPROFILE out = to.empty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(to.data(), to.size());
    cmsHTRANSFORM transform = cmsCreateTransform(in, TYPE_RGB_DBL, out, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    std::vector<Color> result;
    for (const Color &c : colours) {
        double rgb[3] = {c.red / 255.0, c.green / 255.0, c.blue / 255.0}, got[3];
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
    PngFixture alpha;
    alpha.width = 2;
    alpha.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    alpha.samples = {250, 20, 10, 100, 5, 6, 7, 0};
    alpha.has_bkgd = true;
    alpha.bkgd.red = 10, alpha.bkgd.green = 200, alpha.bkgd.blue = 30;
    const PngFixture *fixtures[] = {&opaque, &tagged, &gamma, &alpha};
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

} // namespace
