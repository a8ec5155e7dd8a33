// The source colour space of PNGs and packed bitmaps: profiles made with
// Little CMS, PNGs written with libpng or chunk by chunk in any order,
// version-4 and version-5 bitmaps with every colour-space type.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour_profile.h"
#include "png_fixtures.h"
#include "tavlin_colour.h"
#include "tavlin_layout.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes save_profile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    Bytes bytes;
    if (profile != NULL && cmsSaveProfileToMem(profile, NULL, &size)) {
        bytes.resize(size);
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    if (profile != NULL)
        cmsCloseProfile(profile);
    return bytes;
}

cmsHPROFILE make_rgb(cmsCIExyY white, cmsCIExyYTRIPLE primaries, cmsToneCurve *curve)
{
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

const cmsCIExyY D65 = {0.3127, 0.3290, 1.0};
const cmsCIExyY D50 = {0.3457, 0.3585, 1.0};
const cmsFloat64Number SRGB_CURVE[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};

cmsHPROFILE display_p3()
{
    return make_rgb(D65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                    cmsBuildParametricToneCurve(NULL, 4, SRGB_CURVE));
}

cmsHPROFILE adobe_rgb()
{
    return make_rgb(D65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, cmsBuildGamma(NULL, 563.0 / 256));
}

cmsHPROFILE prophoto()
{
    return make_rgb(D50, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}}, cmsBuildGamma(NULL, 1.8));
}

const Bytes &p3_bytes()
{
    static const Bytes bytes = save_profile(display_p3());
    return bytes;
}
const Bytes &adobe_bytes()
{
    static const Bytes bytes = save_profile(adobe_rgb());
    return bytes;
}
const Bytes &prophoto_bytes()
{
    static const Bytes bytes = save_profile(prophoto());
    return bytes;
}
const Bytes &gray_bytes()
{
    static const Bytes bytes = [] {
        cmsToneCurve *curve = cmsBuildGamma(NULL, 2.2);
        cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsFreeToneCurve(curve);
        return save_profile(profile);
    }();
    return bytes;
}

void put_be32(unsigned char *at, uint32_t value)
{
    at[0] = (unsigned char)(value >> 24);
    at[1] = (unsigned char)(value >> 16);
    at[2] = (unsigned char)(value >> 8);
    at[3] = (unsigned char)value;
}

// An RGB display profile of CMYK space: it opens, in the wrong space.
const Bytes &cmyk_bytes()
{
    static const Bytes bytes = [] {
        cmsHPROFILE profile = adobe_rgb();
        cmsSetColorSpace(profile, cmsSigCmykData);
        return save_profile(profile);
    }();
    return bytes;
}

const Bytes &output_class_bytes()
{
    static const Bytes bytes = [] {
        cmsHPROFILE profile = adobe_rgb();
        cmsSetDeviceClass(profile, cmsSigOutputClass);
        return save_profile(profile);
    }();
    return bytes;
}

// A good profile padded with zeros to `size` bytes, its size field too.
Bytes padded_profile(size_t size)
{
    Bytes bytes = adobe_bytes();
    bytes.resize(size, 0);
    put_be32(bytes.data(), (uint32_t)size);
    return bytes;
}

// Damage of three kinds: cut short, every tag past the end, no profile.
Bytes cut_profile()
{
    Bytes bytes = adobe_bytes();
    bytes.resize(bytes.size() / 2);
    return bytes;
}

Bytes tags_past_end()
{
    Bytes bytes = adobe_bytes();
    uint32_t tags = (uint32_t)bytes[128] << 24 | bytes[129] << 16 | bytes[130] << 8 | bytes[131];
    for (uint32_t i = 0; i < tags && 132 + 12 * i + 12 <= bytes.size(); ++i)
        put_be32(&bytes[132 + 12 * i + 4], (uint32_t)bytes.size() + 64);
    return bytes;
}

Bytes not_a_profile()
{
    Bytes bytes(300, 0x5A);
    put_be32(bytes.data(), 300);
    return bytes;
}

// ---- PNG fixtures ----

struct Chunk {
    std::string name; // "IDAT" places the image data here
    Bytes data;
    bool bad_crc = false;
};

Bytes zlib_compress(const Bytes &data)
{
    uLongf size = compressBound((uLong)data.size());
    Bytes out(size);
    compress2(out.data(), &size, data.data(), (uLong)data.size(), 9);
    out.resize(size);
    return out;
}

Chunk iccp(const Bytes &profile)
{
    Bytes data = {'i', 'c', 'c', 0, 0};
    Bytes stream = zlib_compress(profile);
    data.insert(data.end(), stream.begin(), stream.end());
    return {"iCCP", data};
}

Chunk srgb(unsigned char intent)
{
    return {"sRGB", {intent}};
}

Chunk gama(uint32_t value)
{
    Bytes data(4);
    put_be32(data.data(), value);
    return {"gAMA", data};
}

// cHRM of sRGB's primaries and D65.
Chunk chrm()
{
    const uint32_t values[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
    Bytes data(32);
    for (int i = 0; i < 8; ++i)
        put_be32(&data[4 * i], values[i]);
    return {"cHRM", data};
}

Chunk cicp(unsigned char primaries, unsigned char transfer, unsigned char matrix, unsigned char full)
{
    return {"cICP", {primaries, transfer, matrix, full}};
}

Chunk bad_crc(Chunk chunk)
{
    chunk.bad_crc = true;
    return chunk;
}

// A 1 x 1 image (RGB or gray) with the chunks in their order after IHDR.
Bytes png_with(const std::vector<Chunk> &chunks, bool gray)
{
    Bytes file = png_signature_and_header(1, 1, 8, gray ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB);
    Bytes idat = zlib_compress(gray ? Bytes{0, 128} : Bytes{0, 10, 20, 30});
    bool placed = false;
    for (const Chunk &chunk : chunks) {
        placed = placed || chunk.name == "IDAT";
        append_png_chunk(&file, chunk.name.c_str(), chunk.name == "IDAT" ? idat : chunk.data);
        if (chunk.bad_crc)
            file.back() ^= 0xFF;
    }
    if (!placed)
        append_png_chunk(&file, "IDAT", idat);
    append_png_chunk(&file, "IEND", {});
    return file;
}

tavlin_colour_source read_png(const Bytes &file, int *result = nullptr)
{
    TavlinMemorySource memory = {file.data(), file.size(), 0};
    tavlin_colour_source source;
    int code = tavlin_read_png_colour_source(tavlin_read_memory, &memory, &source);
    if (result != nullptr)
        *result = code;
    return source;
}

void expect_source(const tavlin_colour_source &source, int kind, int intent, const Bytes *profile)
{
    EXPECT_EQ(source.kind, kind);
    EXPECT_EQ(source.intent, intent);
    if (profile == nullptr) {
        EXPECT_EQ(source.profile, nullptr);
        return;
    }
    ASSERT_NE(source.profile, nullptr);
    ASSERT_EQ(source.profile_size, profile->size());
    EXPECT_EQ(std::memcmp(source.profile, profile->data(), profile->size()), 0);
}

struct PngCase {
    const char *name;
    bool gray;
    std::vector<Chunk> chunks;
    int kind;
    int intent;
    const Bytes *profile;
};

const int NONE = TAVLIN_INTENT_NONE;
const int ASSUMED = TAVLIN_COLOUR_ASSUMED_SRGB;

TEST(PngColourSource, ChunksJudgedInTheStandardsOrder)
{
    static const Bytes exactly_4mb = padded_profile(TAVLIN_MAX_PROFILE_BYTES);
    const PngCase cases[] = {
        {"none", false, {}, ASSUMED, NONE, nullptr},
        {"Display P3", false, {iccp(p3_bytes())}, TAVLIN_COLOUR_ICC, NONE, &p3_bytes()},
        {"ProPhoto", false, {iccp(prophoto_bytes())}, TAVLIN_COLOUR_ICC, NONE, &prophoto_bytes()},
        {"gray profile, gray image", true, {iccp(gray_bytes())}, TAVLIN_COLOUR_ICC, NONE, &gray_bytes()},
        {"gray profile, RGB image", false, {iccp(gray_bytes())}, ASSUMED, NONE, nullptr},
        {"RGB profile, gray image", true, {iccp(adobe_bytes())}, ASSUMED, NONE, nullptr},
        {"sRGB perceptual", false, {srgb(0)}, TAVLIN_COLOUR_SRGB, 0, nullptr},
        {"sRGB relative", false, {srgb(1)}, TAVLIN_COLOUR_SRGB, 1, nullptr},
        {"sRGB saturation", false, {srgb(2)}, TAVLIN_COLOUR_SRGB, 2, nullptr},
        {"sRGB absolute", false, {srgb(3)}, TAVLIN_COLOUR_SRGB, 3, nullptr},
        {"sRGB of no intent", false, {srgb(4)}, ASSUMED, NONE, nullptr},
        {"cHRM and gAMA", false, {chrm(), gama(45455)}, TAVLIN_COLOUR_CALIBRATED, NONE, nullptr},
        {"gAMA alone", false, {gama(45455)}, ASSUMED, NONE, nullptr},
        {"cHRM alone", false, {chrm()}, ASSUMED, NONE, nullptr},
        {"gAMA of 0", false, {chrm(), gama(0)}, ASSUMED, NONE, nullptr},
        // The standard's order, whatever the file's.
        {"sRGB, then iCCP", false, {srgb(1), iccp(adobe_bytes())}, TAVLIN_COLOUR_ICC, NONE, &adobe_bytes()},
        {"iCCP, then sRGB", false, {iccp(adobe_bytes()), srgb(1)}, TAVLIN_COLOUR_ICC, NONE, &adobe_bytes()},
        {"gAMA, cHRM, iCCP", false, {gama(45455), chrm(), iccp(p3_bytes())}, TAVLIN_COLOUR_ICC, NONE, &p3_bytes()},
        {"sRGB over cHRM", false, {chrm(), gama(45455), srgb(0)}, TAVLIN_COLOUR_SRGB, 0, nullptr},
        {"cICP sRGB over iCCP", false, {iccp(p3_bytes()), cicp(1, 13, 0, 1)}, TAVLIN_COLOUR_CICP, NONE, nullptr},
        {"cICP BT.709", false, {cicp(1, 1, 0, 1)}, TAVLIN_COLOUR_CICP, NONE, nullptr},
        {"cICP Display P3", false, {cicp(12, 13, 0, 1)}, TAVLIN_COLOUR_CICP, NONE, nullptr},
        {"cICP PQ passed over", false, {cicp(9, 16, 0, 1), srgb(2)}, TAVLIN_COLOUR_SRGB, 2, nullptr},
        {"cICP narrow range", false, {cicp(1, 13, 0, 0), iccp(p3_bytes())}, TAVLIN_COLOUR_ICC, NONE, &p3_bytes()},
        {"cICP of a matrix", false, {cicp(1, 13, 1, 1)}, ASSUMED, NONE, nullptr},
        // Profiles not taken: the next choice holds.
        {"damaged, cut short", false, {iccp(cut_profile())}, ASSUMED, NONE, nullptr},
        {"damaged tags, cHRM and gAMA", false, {iccp(tags_past_end()), chrm(), gama(45455)}, TAVLIN_COLOUR_CALIBRATED,
         NONE, nullptr},
        {"not a profile, gAMA", false, {iccp(not_a_profile()), gama(45455)}, ASSUMED, NONE, nullptr},
        {"CMYK", false, {iccp(cmyk_bytes()), srgb(0)}, TAVLIN_COLOUR_SRGB, 0, nullptr},
        {"output class", false, {iccp(output_class_bytes())}, ASSUMED, NONE, nullptr},
        {"4 MB", false, {iccp(exactly_4mb)}, TAVLIN_COLOUR_ICC, NONE, &exactly_4mb},
        {"over 4 MB", false, {iccp(padded_profile(TAVLIN_MAX_PROFILE_BYTES + 4))}, ASSUMED, NONE, nullptr},
        {"iCCP CRC wrong", false, {bad_crc(iccp(adobe_bytes())), srgb(0)}, TAVLIN_COLOUR_SRGB, 0, nullptr},
        {"second iCCP", false, {iccp(cut_profile()), iccp(adobe_bytes())}, ASSUMED, NONE, nullptr},
        {"second sRGB", false, {srgb(3), srgb(0)}, TAVLIN_COLOUR_SRGB, 3, nullptr},
        {"after IDAT", false, {{"IDAT", {}}, iccp(adobe_bytes()), srgb(0)}, ASSUMED, NONE, nullptr},
        {"after PLTE", false, {{"PLTE", {1, 2, 3}}, srgb(0)}, ASSUMED, NONE, nullptr},
        {"other chunks between", false, {{"tEXt", {'a', 0, 'b'}}, {"zzZz", Bytes(5000, 7)}, srgb(1)},
         TAVLIN_COLOUR_SRGB, 1, nullptr},
    };
    for (const PngCase &c : cases) {
        SCOPED_TRACE(c.name);
        int result = -1;
        tavlin_colour_source source = read_png(png_with(c.chunks, c.gray), &result);
        EXPECT_EQ(result, TAVLIN_READ_OK);
        expect_source(source, c.kind, c.intent, c.profile);
        tavlin_release_colour_source(&source);
        EXPECT_EQ(source.kind, ASSUMED);
        EXPECT_EQ(source.profile, nullptr);
    }
}

// A PNG written by libpng itself, its profile given with png_set_iCCP.
Bytes libpng_png(const Bytes &profile, bool gray)
{
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, size_t length) {
            Bytes *out = static_cast<Bytes *>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + length);
        },
        NULL);
    png_set_IHDR(png, info, 1, 1, 8, gray ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, profile.data(), (png_uint_32)profile.size());
    png_write_info(png, info);
    png_byte row[3] = {10, 20, 30};
    png_write_row(png, row);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

TEST(PngColourSource, ProfilesWrittenByLibpngAreTakenAsTheyAre)
{
    const struct {
        const char *name;
        const Bytes &profile;
        bool gray;
        uint32_t space;
    } cases[] = {
        {"Display P3", p3_bytes(), false, cmsSigRgbData},
        {"Adobe RGB", adobe_bytes(), false, cmsSigRgbData},
        {"ProPhoto", prophoto_bytes(), false, cmsSigRgbData},
        {"gray", gray_bytes(), true, cmsSigGrayData},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = libpng_png(c.profile, c.gray);
        ASSERT_FALSE(file.empty());
        tavlin_colour_source source = read_png(file);
        expect_source(source, TAVLIN_COLOUR_ICC, NONE, &c.profile);
        EXPECT_EQ(source.profile_space, c.space);
        tavlin_release_colour_source(&source);

        // The same through the file entry.
        std::string path = fixture_path(std::string("colour-") + c.name + ".png");
        ASSERT_TRUE(write_file_bytes(path, file));
        ASSERT_EQ(tavlin_read_png_colour_file(path.c_str(), &source), TAVLIN_READ_OK);
        expect_source(source, TAVLIN_COLOUR_ICC, NONE, &c.profile);
        tavlin_release_colour_source(&source);
    }
}

TEST(PngColourSource, StreamsCutAnywhereOrFailingGiveSrgbAssumed)
{
    Bytes file = png_with({srgb(0), iccp(adobe_bytes())}, false);
    // Cut anywhere before the profile's chunk is whole: the sRGB chunk, or
    // nothing, is what was read.
    size_t iccp_end = file.size() - 12 - (12 + zlib_compress({0, 10, 20, 30}).size());
    for (size_t cut = 0; cut < file.size(); ++cut) {
        Bytes part(file.begin(), file.begin() + (long)cut);
        int result = -1;
        tavlin_colour_source source = read_png(part, &result);
        EXPECT_EQ(result, TAVLIN_READ_OK) << cut;
        int expected = cut < 33 ? ASSUMED : cut < 46 ? ASSUMED : cut < iccp_end ? TAVLIN_COLOUR_SRGB : TAVLIN_COLOUR_ICC;
        ASSERT_EQ(source.kind, expected) << cut;
        tavlin_release_colour_source(&source);
    }

    // A read that fails or is cancelled half way gives its result.
    for (int failure : {TAVLIN_READ_FAILED, TAVLIN_READ_CANCELLED}) {
        struct Failing {
            TavlinMemorySource memory;
            int failure;
        } failing = {{file.data(), 60, 0}, failure};
        tavlin_read_fn read = [](void *user, void *buffer, size_t size, size_t *got) {
            Failing *f = static_cast<Failing *>(user);
            int result = tavlin_read_memory(&f->memory, buffer, size, got);
            return *got == 0 ? f->failure : result;
        };
        tavlin_colour_source source;
        EXPECT_EQ(tavlin_read_png_colour_source(read, &failing, &source), failure);
        EXPECT_EQ(source.kind, ASSUMED);
    }
    tavlin_colour_source source;
    EXPECT_EQ(tavlin_read_png_colour_source(nullptr, nullptr, &source), TAVLIN_READ_FAILED);
    EXPECT_EQ(tavlin_read_png_colour_file(fixture_path("no such file.png").c_str(), &source), TAVLIN_READ_FAILED);
    EXPECT_EQ(source.kind, ASSUMED);
    // Not a PNG at all.
    EXPECT_EQ(read_png(Bytes(100, 'x')).kind, ASSUMED);
}

// ---- Packed bitmaps ----

struct DibSpec {
    uint32_t header_size = TAVLIN_V5_HEADER_SIZE;
    uint32_t cs_type = TAVLIN_LCS_SRGB;
    int32_t endpoints[9] = {};
    uint32_t gamma[3] = {};
    uint32_t intent = 0;
    const Bytes *profile = nullptr; // placed after the pixels
    int64_t profile_offset = -1;    // -1: where the profile is placed
    int64_t profile_size = -1;      // -1: the profile's
};

void put_le32(Bytes *bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + i] = (unsigned char)(value >> (8 * i));
}

// A 1 x 1 24-bit bitmap, its profile after its row.
Bytes make_dib(const DibSpec &spec)
{
    Bytes dib(spec.header_size + 4, 0);
    put_le32(&dib, 0, spec.header_size);
    put_le32(&dib, 4, 1);
    put_le32(&dib, 8, 1);
    dib[12] = 1;
    dib[14] = 24;
    if (spec.header_size >= TAVLIN_V4_HEADER_SIZE) {
        put_le32(&dib, TAVLIN_DIB_CS_TYPE_OFFSET, spec.cs_type);
        for (int i = 0; i < 9; ++i)
            put_le32(&dib, TAVLIN_DIB_ENDPOINTS_OFFSET + 4 * i, (uint32_t)spec.endpoints[i]);
        for (int i = 0; i < 3; ++i)
            put_le32(&dib, TAVLIN_DIB_GAMMA_OFFSET + 4 * i, spec.gamma[i]);
    }
    if (spec.header_size >= TAVLIN_V5_HEADER_SIZE) {
        put_le32(&dib, TAVLIN_DIB_INTENT_OFFSET, spec.intent);
        size_t placed = dib.size();
        if (spec.profile != nullptr)
            dib.insert(dib.end(), spec.profile->begin(), spec.profile->end());
        size_t size = spec.profile != nullptr ? spec.profile->size() : 0;
        put_le32(&dib, TAVLIN_DIB_PROFILE_DATA_OFFSET,
                 (uint32_t)(spec.profile_offset >= 0 ? spec.profile_offset : (int64_t)placed));
        put_le32(&dib, TAVLIN_DIB_PROFILE_SIZE_OFFSET,
                 (uint32_t)(spec.profile_size >= 0 ? spec.profile_size : (int64_t)size));
    }
    return dib;
}

// sRGB's primaries as 2.30 fixed-point XYZ, white Y of 1.
DibSpec calibrated_spec(uint32_t header_size)
{
    DibSpec spec;
    spec.header_size = header_size;
    spec.cs_type = TAVLIN_LCS_CALIBRATED_RGB;
    const double xyz[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
    for (int i = 0; i < 9; ++i)
        spec.endpoints[i] = (int32_t)(xyz[i] * (1 << 30));
    for (uint32_t &g : spec.gamma)
        g = (uint32_t)(2.2 * 65536);
    return spec;
}

tavlin_colour_source read_dib(const Bytes &dib)
{
    tavlin_colour_source source;
    EXPECT_EQ(tavlin_read_dib_colour_source(dib.data(), dib.size(), &source), 1);
    return source;
}

TEST(DibColourSource, ColourSpaceTypes)
{
    static const Bytes big = padded_profile(TAVLIN_MAX_PROFILE_BYTES + 4);
    static const Bytes cut = cut_profile();
    static const Bytes tags = tags_past_end();
    // A linked profile's file exists and holds a good profile: it is never read.
    static const std::string linked = fixture_path("linked.icc");
    ASSERT_TRUE(write_file_bytes(linked, adobe_bytes()));
    static const Bytes linked_name(linked.c_str(), linked.c_str() + linked.size() + 1);

    auto spec = [](uint32_t header, uint32_t type, uint32_t intent = 0) {
        DibSpec s;
        s.header_size = header;
        s.cs_type = type;
        s.intent = intent;
        return s;
    };
    auto embedded = [](const Bytes *profile, int64_t offset = -1, int64_t size = -1) {
        DibSpec s;
        s.cs_type = TAVLIN_PROFILE_EMBEDDED;
        s.profile = profile;
        s.profile_offset = offset;
        s.profile_size = size;
        return s;
    };
    DibSpec zero_endpoints = calibrated_spec(TAVLIN_V5_HEADER_SIZE);
    std::memset(zero_endpoints.endpoints, 0, sizeof zero_endpoints.endpoints);
    DibSpec zero_gamma = calibrated_spec(TAVLIN_V4_HEADER_SIZE);
    zero_gamma.gamma[1] = 0;
    DibSpec linked_spec = embedded(&linked_name);
    linked_spec.cs_type = TAVLIN_PROFILE_LINKED;
    DibSpec embedded_v4 = embedded(nullptr);
    embedded_v4.header_size = TAVLIN_V4_HEADER_SIZE;
    const Bytes &adobe = adobe_bytes();
    const uint32_t placed = TAVLIN_V5_HEADER_SIZE + 4;

    const struct {
        const char *name;
        DibSpec spec;
        int kind;
        int intent;
        const Bytes *profile;
    } cases[] = {
        {"info header", spec(TAVLIN_INFO_HEADER_SIZE, 0), ASSUMED, NONE, nullptr},
        {"V4 sRGB", spec(TAVLIN_V4_HEADER_SIZE, TAVLIN_LCS_SRGB), TAVLIN_COLOUR_SRGB, NONE, nullptr},
        {"V4 Windows", spec(TAVLIN_V4_HEADER_SIZE, TAVLIN_LCS_WINDOWS_COLOR_SPACE), TAVLIN_COLOUR_SRGB, NONE, nullptr},
        {"V5 sRGB, no intent", spec(TAVLIN_V5_HEADER_SIZE, TAVLIN_LCS_SRGB), TAVLIN_COLOUR_SRGB, NONE, nullptr},
        {"V5 business", spec(TAVLIN_V5_HEADER_SIZE, TAVLIN_LCS_SRGB, 1), TAVLIN_COLOUR_SRGB, 2, nullptr},
        {"V5 graphics", spec(TAVLIN_V5_HEADER_SIZE, TAVLIN_LCS_SRGB, 2), TAVLIN_COLOUR_SRGB, 1, nullptr},
        {"V5 images", spec(TAVLIN_V5_HEADER_SIZE, TAVLIN_LCS_WINDOWS_COLOR_SPACE, 4), TAVLIN_COLOUR_SRGB, 0, nullptr},
        {"V5 absolute", spec(TAVLIN_V5_HEADER_SIZE, TAVLIN_LCS_SRGB, 8), TAVLIN_COLOUR_SRGB, 3, nullptr},
        {"V5 two intents", spec(TAVLIN_V5_HEADER_SIZE, TAVLIN_LCS_SRGB, 3), TAVLIN_COLOUR_SRGB, NONE, nullptr},
        {"unknown type", spec(TAVLIN_V5_HEADER_SIZE, 0x12345678), ASSUMED, NONE, nullptr},
        {"V4 calibrated", calibrated_spec(TAVLIN_V4_HEADER_SIZE), TAVLIN_COLOUR_CALIBRATED, NONE, nullptr},
        {"calibrated, no end points", zero_endpoints, ASSUMED, NONE, nullptr},
        {"calibrated, a gamma of 0", zero_gamma, ASSUMED, NONE, nullptr},
        {"embedded", embedded(&adobe), TAVLIN_COLOUR_ICC, NONE, &adobe},
        {"embedded, offset past the block", embedded(&adobe, placed + adobe.size() + 1), ASSUMED, NONE, nullptr},
        {"embedded, offset far out", embedded(&adobe, 0xFFFFFFF0), ASSUMED, NONE, nullptr},
        {"embedded, size past the end", embedded(&adobe, -1, adobe.size() + 1), ASSUMED, NONE, nullptr},
        {"embedded, size far out", embedded(&adobe, -1, 0xFFFFFFF0), ASSUMED, NONE, nullptr},
        {"embedded, inside the header", embedded(&adobe, 0, adobe.size()), ASSUMED, NONE, nullptr},
        {"embedded, cut short", embedded(&cut), ASSUMED, NONE, nullptr},
        {"embedded, tags past its end", embedded(&tags), ASSUMED, NONE, nullptr},
        {"embedded CMYK", embedded(&cmyk_bytes()), ASSUMED, NONE, nullptr},
        {"embedded gray", embedded(&gray_bytes()), ASSUMED, NONE, nullptr},
        {"embedded over 4 MB", embedded(&big), ASSUMED, NONE, nullptr},
        {"embedded in a V4 header", embedded_v4, ASSUMED, NONE, nullptr},
        {"linked", linked_spec, ASSUMED, NONE, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tavlin_colour_source source = read_dib(make_dib(c.spec));
        expect_source(source, c.kind, c.intent, c.profile);
        tavlin_release_colour_source(&source);
    }
}

TEST(DibColourSource, CalibratedEndPointsGiveChromaticitiesAndGammas)
{
    DibSpec spec = calibrated_spec(TAVLIN_V5_HEADER_SIZE);
    spec.gamma[2] = (uint32_t)(1.8 * 65536);
    spec.intent = 4;
    tavlin_colour_source source = read_dib(make_dib(spec));
    ASSERT_EQ(source.kind, TAVLIN_COLOUR_CALIBRATED);
    EXPECT_EQ(source.intent, TAVLIN_INTENT_PERCEPTUAL);
    const double expected[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(source.primaries_xy[i][0], expected[i][0], 1e-3);
        EXPECT_NEAR(source.primaries_xy[i][1], expected[i][1], 1e-3);
    }
    EXPECT_NEAR(source.white_x, 0.3127, 1e-3);
    EXPECT_NEAR(source.white_y, 0.3290, 1e-3);
    EXPECT_NEAR(source.gamma[0], 2.2, 1e-4);
    EXPECT_NEAR(source.gamma[2], 1.8, 1e-4);

    // Blocks too short for their header.
    Bytes dib = make_dib(spec);
    for (size_t size : {0, 4, 60, 123}) {
        tavlin_colour_source cut;
        EXPECT_EQ(tavlin_read_dib_colour_source(dib.data(), size, &cut), 1);
        EXPECT_EQ(cut.kind, ASSUMED) << size;
    }
}

// ---- The profiles built from a source ----

// What a profile makes of a few colours, in sRGB.
std::vector<unsigned short> in_srgb(cmsHPROFILE profile)
{
    std::vector<unsigned short> out(12);
    cmsHPROFILE srgb_profile = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(profile, TYPE_RGB_16, srgb_profile, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    const unsigned short colours[12] = {65535, 0, 0, 0, 65535, 0, 0, 0, 65535, 20000, 30000, 40000};
    if (transform != NULL) {
        cmsDoTransform(transform, colours, out.data(), 4);
        cmsDeleteTransform(transform);
    }
    cmsCloseProfile(srgb_profile);
    cmsCloseProfile(profile);
    return out;
}

void expect_close(const std::vector<unsigned short> &got, const std::vector<unsigned short> &want)
{
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 64) << i;
}

TEST(SourceProfile, EachKindGivesItsColourSpace)
{
    const std::vector<unsigned short> srgb_colours = in_srgb(cmsCreate_sRGBProfile());
    const std::vector<unsigned short> p3_colours = in_srgb(display_p3());

    tavlin_colour_source source = read_png(png_with({cicp(12, 13, 0, 1)}, false));
    ASSERT_EQ(source.kind, TAVLIN_COLOUR_CICP);
    expect_close(in_srgb(tavlin_build_source_profile(&source)), p3_colours);

    source = read_png(png_with({cicp(1, 13, 0, 1)}, false));
    expect_close(in_srgb(tavlin_build_source_profile(&source)), srgb_colours);

    source = read_png(png_with({srgb(0)}, false));
    expect_close(in_srgb(tavlin_build_source_profile(&source)), srgb_colours);

    source = read_png(png_with({iccp(p3_bytes())}, false));
    expect_close(in_srgb(tavlin_build_source_profile(&source)), p3_colours);
    tavlin_release_colour_source(&source);

    // sRGB's primaries with a plain 1/0.45455 gamma: the primaries land
    // where sRGB's do, the grey elsewhere.
    source = read_png(png_with({chrm(), gama(45455)}, false));
    ASSERT_EQ(source.kind, TAVLIN_COLOUR_CALIBRATED);
    EXPECT_NEAR(source.gamma[0], 2.2, 1e-4);
    std::vector<unsigned short> calibrated = in_srgb(tavlin_build_source_profile(&source));
    expect_close({calibrated.begin(), calibrated.begin() + 9}, {srgb_colours.begin(), srgb_colours.begin() + 9});
    EXPECT_GT(std::abs((int)calibrated[9] - (int)srgb_colours[9]), 64);

    // BT.709's transfer differs from sRGB's in the darks.
    source = read_png(png_with({cicp(1, 1, 0, 1)}, false));
    std::vector<unsigned short> bt709 = in_srgb(tavlin_build_source_profile(&source));
    EXPECT_GT(std::abs((int)bt709[9] - (int)srgb_colours[9]), 64);
}

} // namespace
