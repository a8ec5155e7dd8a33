// An image's colour space kept when it is saved: profiled PNGs and bitmaps
// written as PNGs carry their profile as iCCP and show the same colours
// again; bitmaps get a version-5 header embedding it; sRGB images and
// profiles that can't be used give exactly encode_png_file's file.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "colour_fixtures.h"
#include "decode_support.h"
#include "dib_builder.h"
#include "png_fixtures.h"
#include "tavlin_display.h"
#include "tavlin_layout.h"
#include "tavlin_save_colour.h"

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes &p3_bytes()
{
    static const Bytes bytes = display_p3_bytes();
    return bytes;
}

// P3 primaries with a gamma of 1.8: what the cHRM and gAMA fixtures and the
// calibrated bitmap say.
const Bytes &p3_gamma18_bytes()
{
    static const Bytes bytes = rgb_profile_bytes(DISPLAY_P3_PRIMARIES, cmsBuildGamma(NULL, 1.8));
    return bytes;
}

// A wide-gamut display of its own gamma, so that every image is converted.
const Bytes &display_bytes()
{
    static const Bytes bytes =
        rgb_profile_bytes({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, cmsBuildGamma(NULL, 563.0 / 256));
    return bytes;
}

const int WIDTH = 8, HEIGHT = 4;

unsigned sample(int x, int y, int c)
{
    return (unsigned)((x * 31 + y * 67 + c * 85) % 256);
}

PngFixture rgb_fixture()
{
    PngFixture f;
    f.width = WIDTH;
    f.height = HEIGHT;
    f.color_type = PNG_COLOR_TYPE_RGB;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            for (int c = 0; c < 3; ++c)
                f.samples.push_back(sample(x, y, c));
    return f;
}

void put_be32(Bytes *data, uint32_t value)
{
    for (int i = 3; i >= 0; --i)
        data->push_back((unsigned char)(value >> (8 * i)));
}

// cHRM of D65 and the P3 primaries, beside a gAMA of 1/1.8.
PngFixture chrm_fixture()
{
    PngFixture f = rgb_fixture();
    Bytes chrm;
    const cmsCIExyYTRIPLE &p3 = DISPLAY_P3_PRIMARIES;
    for (double v : {D65_WHITE.x, D65_WHITE.y, p3.Red.x, p3.Red.y, p3.Green.x, p3.Green.y, p3.Blue.x, p3.Blue.y})
        put_be32(&chrm, (uint32_t)std::lround(v * 100000));
    f.raw_chunks.push_back({"cHRM", chrm});
    f.gama = 1 / 1.8;
    return f;
}

// A bottom-up 24-bit bitmap of the same pattern, with a header of the
// given size.
DibSpec pattern_dib(uint32_t header_size)
{
    DibSpec spec;
    spec.header_size = header_size;
    spec.width = WIDTH;
    spec.height = HEIGHT;
    uint32_t stride = dib_stride(WIDTH, 24);
    spec.bits.assign((size_t)stride * HEIGHT, 0);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            for (int c = 0; c < 3; ++c)
                spec.bits[(size_t)(HEIGHT - 1 - y) * stride + x * 3 + (2 - c)] = (uint8_t)sample(x, y, c);
    return spec;
}

// A version-5 bitmap embedding `profile` after its pixels.
Bytes embedded_dib(const Bytes &profile)
{
    Bytes dib = build_dib(pattern_dib(V5_HEADER));
    put_le(dib, TAVLIN_DIB_CS_TYPE_OFFSET, TAVLIN_PROFILE_EMBEDDED, 4);
    put_le(dib, TAVLIN_DIB_INTENT_OFFSET, TAVLIN_LCS_GM_IMAGES, 4);
    put_le(dib, TAVLIN_DIB_PROFILE_DATA_OFFSET, dib.size(), 4);
    put_le(dib, TAVLIN_DIB_PROFILE_SIZE_OFFSET, profile.size(), 4);
    dib.insert(dib.end(), profile.begin(), profile.end());
    return dib;
}

// A version-5 bitmap with calibrated end points: Display P3's primaries
// (CIE XYZ, their sum D65), gamma 1.8.
Bytes calibrated_dib()
{
    const double endpoints[3][3] = {{0.4866, 0.2290, 0.0}, {0.2657, 0.6917, 0.0451}, {0.1982, 0.0793, 1.0439}};
    Bytes dib = build_dib(pattern_dib(V5_HEADER));
    put_le(dib, TAVLIN_DIB_CS_TYPE_OFFSET, TAVLIN_LCS_CALIBRATED_RGB, 4);
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c)
            put_le(dib, TAVLIN_DIB_ENDPOINTS_OFFSET + 12 * i + 4 * c, (uint32_t)std::lround(endpoints[i][c] * (1 << 30)),
                   4);
        put_le(dib, TAVLIN_DIB_GAMMA_OFFSET + 4 * i, (uint32_t)std::lround(1.8 * 65536), 4);
    }
    return dib;
}

// The encode request of a packed bitmap, as the viewer and the tool make it.
EncodeRequest request_for(const Bytes &dib, const std::string &path, char *error_text)
{
    EncodeRequest request = {};
    request.struct_size = ENCODE_REQUEST_SIZE;
    request.file_name = path.c_str();
    request.dib = dib.data();
    request.dib_size = (uint32_t)dib.size();
    request.software = "Glimmerbox";
    request.error_text = error_text;
    return request;
}

int encode(const Bytes &dib, const std::string &path, const tavlin_colour_source *source)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    EncodeRequest request = request_for(dib, path, error_text);
    int result = source == nullptr ? encode_png_file(&request) : tavlin_encode_png_for_source(&request, source);
    EXPECT_EQ(result, CONV_OK) << error_text;
    return result;
}

Decoded shown(const std::string &path, uint32_t flags = 0)
{
    tavlin_display display = {display_bytes().data(), (uint32_t)display_bytes().size()};
    DecodeOptions options;
    options.flags = flags;
    options.for_display = true;
    options.display = &display;
    return decode_file(path, options);
}

// Within a level on every channel of every pixel.
void expect_same_screen(const Decoded &got, const Decoded &want, const std::string &label)
{
    ASSERT_EQ(got.code, CONV_OK) << label << ": " << got.text;
    ASSERT_EQ(want.code, CONV_OK) << label << ": " << want.text;
    int worst = 0;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            Color a = pixel_color(got, x, y), b = pixel_color(want, x, y);
            worst = std::max({worst, std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
        }
    EXPECT_LE(worst, 1) << label;
}

// A block from the library, copied out and freed.
Bytes take_block(void *block, size_t size)
{
    Bytes bytes(static_cast<BYTE *>(block), static_cast<BYTE *>(block) + size);
    GlobalFree(block);
    return bytes;
}

// The PNG decoded in its own colour space, as a packed bitmap.
Bytes decode_in_source_space(const std::string &path, const tavlin_colour_source *source, uint32_t flags)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request = {};
    request.struct_size = DECODE_FULL_SIZE;
    request.flags = flags;
    request.file_name = path.c_str();
    request.error_text = error_text;
    if (tavlin_decode_file_in_source_space(&request, source) != CONV_OK) {
        ADD_FAILURE() << error_text;
        return {};
    }
    return take_block(request.dib, request.dib_size);
}

// A saved image: the packed bitmap written and the colour space it is in,
// and what its screen pixels must be.
struct SavedCase {
    const char *name;
    std::function<std::string(Bytes *dib, tavlin_colour_source *source)> make; // gives the original PNG, if any
    const Bytes *reference;                                                      // the bitmap's profile, for a bitmap
    bool same_profile_bytes;                                                     // iCCP holds the source's very bytes
};

// The original's pixels converted by the reference profile for the display,
// as Little CMS computes them in floating point.
Decoded reference_screen(const Bytes &dib, const Bytes &profile)
{
    Decoded want;
    want.code = CONV_OK;
    cmsHPROFILE from = cmsOpenProfileFromMem(profile.data(), (cmsUInt32Number)profile.size());
    cmsHPROFILE to = cmsOpenProfileFromMem(display_bytes().data(), (cmsUInt32Number)display_bytes().size());
    cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_BGR_DBL, to, TYPE_BGR_DBL, INTENT_PERCEPTUAL, 0);
    want.block.assign(dib.begin(), dib.begin() + V5_HEADER);
    put_le(want.block, 0, INFO_HEADER, 4);
    want.block.resize(INFO_HEADER);
    want.block.insert(want.block.end(), dib.begin() + V5_HEADER, dib.begin() + V5_HEADER + dib_stride(WIDTH, 24) * HEIGHT);
    for (size_t i = INFO_HEADER; i + 3 <= want.block.size(); i += 3) {
        double in[3], out[3];
        for (int c = 0; c < 3; ++c)
            in[c] = want.block[i + c] / 255.0;
        cmsDoTransform(transform, in, out, 1);
        for (int c = 0; c < 3; ++c)
            want.block[i + c] = (unsigned char)std::lround(std::fmin(std::fmax(out[c], 0.0), 1.0) * 255);
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    return want;
}

std::string png_original(const std::string &name, const PngFixture &fixture, Bytes *dib, tavlin_colour_source *source)
{
    std::string path = make_png_fixture(name, fixture);
    EXPECT_EQ(tavlin_read_png_colour_file(path.c_str(), source), TAVLIN_READ_OK);
    *dib = decode_in_source_space(path, source, DECODE_GAMMA_CORRECT);
    return path;
}

std::string bmp_original(const Bytes &bmp, Bytes *dib, tavlin_colour_source *source)
{
    *dib = bmp;
    tavlin_read_dib_colour_source(dib->data(), dib->size(), source);
    return "";
}

const SavedCase SAVED_CASES[] = {
    {"P3 iCCP PNG",
     [](Bytes *dib, tavlin_colour_source *source) {
         PngFixture f = rgb_fixture();
         f.iccp = p3_bytes();
         return png_original("saved_p3.png", f, dib, source);
     },
     nullptr, true},
    {"cHRM and gAMA PNG",
     [](Bytes *dib, tavlin_colour_source *source) { return png_original("saved_chrm.png", chrm_fixture(), dib, source); },
     nullptr, false},
    {"cICP Display P3 PNG",
     [](Bytes *dib, tavlin_colour_source *source) {
         PngFixture f = rgb_fixture();
         f.raw_chunks.push_back({"cICP", {TAVLIN_CICP_PRIMARIES_DISPLAY_P3, TAVLIN_CICP_TRANSFER_SRGB, 0, 1}});
         return png_original("saved_cicp.png", f, dib, source);
     },
     nullptr, false},
    {"V5 embedded BMP", [](Bytes *dib, tavlin_colour_source *source) { return bmp_original(embedded_dib(p3_bytes()), dib, source); },
     &p3_bytes(), true},
    {"V5 calibrated BMP", [](Bytes *dib, tavlin_colour_source *source) { return bmp_original(calibrated_dib(), dib, source); },
     &p3_gamma18_bytes(), false},
};

TEST(SaveColourTest, ProfiledImagesSavedAsPngCarryTheirProfileAndShowTheSame)
{
    for (const SavedCase &c : SAVED_CASES) {
        Bytes dib;
        tavlin_colour_source source;
        std::string original = c.make(&dib, &source);
        ASSERT_NE(source.kind, TAVLIN_COLOUR_ASSUMED_SRGB) << c.name;
        std::string path = fixture_path(std::string("saved ") + c.name + ".png");
        encode(dib, path, &source);

        PngColourChunks chunks = read_png_colour_chunks(path);
        ASSERT_TRUE(chunks.iccp) << c.name;
        EXPECT_FALSE(chunks.srgb || chunks.gama || chunks.chrm) << c.name;
        EXPECT_GE(chunks.name.size(), 1u) << c.name;
        EXPECT_LE(chunks.name.size(), 79u) << c.name;
        if (c.same_profile_bytes) {
            EXPECT_EQ(chunks.profile, Bytes((BYTE *)source.profile, (BYTE *)source.profile + source.profile_size))
                << c.name;
        }

        Decoded got = shown(path);
        if (c.reference != nullptr)
            expect_same_screen(got, reference_screen(dib, *c.reference), c.name);
        else
            expect_same_screen(got, shown(original, DECODE_GAMMA_CORRECT), c.name);
        tavlin_release_colour_source(&source);
    }
}

// Saved as a bitmap: a version-5 header embedding the profile after the
// pixels, which read back as the same colour space.
TEST(SaveColourTest, ProfiledImagesSavedAsBitmapsEmbedTheirProfile)
{
    for (const SavedCase &c : SAVED_CASES) {
        Bytes dib;
        tavlin_colour_source source;
        c.make(&dib, &source);
        tavlin_saved_profile profile;
        ASSERT_TRUE(tavlin_make_saved_profile(&source, &profile)) << c.name;
        tavlin_dib_layout layout;
        ASSERT_EQ(tavlin_read_dib_layout(dib.data(), dib.size(), &layout), TAVLIN_LAYOUT_OK);
        uint32_t bits_offset = (uint32_t)layout.bits_offset, size = 0, new_bits = 0;
        // The bitmap's pixels only: a version-5 source's profile stays behind.
        uint32_t pixels_end = bits_offset + dib_stride(WIDTH, 24) * HEIGHT;
        void *block = tavlin_dib_with_profile(dib.data(), pixels_end, bits_offset, &profile, &size, &new_bits);
        ASSERT_NE(block, nullptr) << c.name;
        Bytes saved = take_block(block, size);

        EXPECT_EQ(get_le32(saved, 0), V5_HEADER) << c.name;
        EXPECT_EQ(new_bits, V5_HEADER) << c.name;
        EXPECT_EQ(get_le32(saved, TAVLIN_DIB_CS_TYPE_OFFSET), TAVLIN_PROFILE_EMBEDDED) << c.name;
        EXPECT_EQ(get_le32(saved, TAVLIN_DIB_INTENT_OFFSET), TAVLIN_LCS_GM_IMAGES) << c.name;
        uint32_t at = get_le32(saved, TAVLIN_DIB_PROFILE_DATA_OFFSET), length = get_le32(saved, TAVLIN_DIB_PROFILE_SIZE_OFFSET);
        EXPECT_EQ(at, V5_HEADER + dib_stride(WIDTH, 24) * HEIGHT) << c.name;
        ASSERT_EQ((size_t)at + length, saved.size()) << c.name;
        EXPECT_EQ(Bytes(saved.begin() + at, saved.end()),
                  Bytes((BYTE *)profile.bytes, (BYTE *)profile.bytes + profile.size))
            << c.name;
        EXPECT_EQ(Bytes(saved.begin() + new_bits, saved.begin() + at), Bytes(dib.begin() + bits_offset, dib.begin() + pixels_end))
            << c.name;
        EXPECT_EQ(Bytes(saved.begin() + 4, saved.begin() + INFO_HEADER), Bytes(dib.begin() + 4, dib.begin() + INFO_HEADER))
            << c.name;

        tavlin_colour_source again;
        tavlin_read_dib_colour_source(saved.data(), saved.size(), &again);
        ASSERT_EQ(again.kind, TAVLIN_COLOUR_ICC) << c.name;
        EXPECT_EQ(Bytes((BYTE *)again.profile, (BYTE *)again.profile + again.profile_size),
                  Bytes((BYTE *)profile.bytes, (BYTE *)profile.bytes + profile.size))
            << c.name;
        tavlin_release_colour_source(&again);
        tavlin_release_saved_profile(&profile);
        tavlin_release_colour_source(&source);
    }
}

// The profile's name in iCCP: its description made a PNG keyword.
TEST(SaveColourTest, TheProfileIsNamedByItsDescription)
{
    struct Row {
        std::string description, name;
    } rows[] = {
        {"Display P3", "Display P3"},
        {"  Wide   gamut\tRGB  ", "Wide gamut RGB"},
        {std::string(100, 'x'), std::string(79, 'x')},
        {"", "ICC profile"},
        {"\t\n", "ICC profile"},
    };
    for (const Row &row : rows) {
        cmsHPROFILE profile = cmsOpenProfileFromMem(p3_bytes().data(), (cmsUInt32Number)p3_bytes().size());
        cmsMLU *text = cmsMLUalloc(NULL, 1);
        cmsMLUsetASCII(text, "en", "US", row.description.c_str());
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
        cmsMLUfree(text);
        Bytes bytes = profile_bytes(profile);
        tavlin_colour_source source = {};
        source.kind = TAVLIN_COLOUR_ICC;
        source.intent = TAVLIN_INTENT_NONE;
        source.profile = bytes.data();
        source.profile_size = (uint32_t)bytes.size();
        tavlin_saved_profile saved;
        ASSERT_TRUE(tavlin_make_saved_profile(&source, &saved)) << row.name;
        EXPECT_EQ(std::string(saved.name), row.name);
        tavlin_release_saved_profile(&saved);
    }
}

// A colour table and bit-field masks move with the header: the masks into
// the version-5 header's own fields, the table right after it, a gap
// before the pixels dropped.
TEST(SaveColourTest, TablesAndMasksTakeTheirVersion5Places)
{
    DibSpec palette = pattern_dib(INFO_HEADER);
    palette.bit_count = 8;
    palette.palette = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    palette.bits = pattern_bytes(dib_stride(WIDTH, 8) * HEIGHT, 5);
    DibSpec fields = pattern_dib(INFO_HEADER);
    fields.bit_count = 16;
    fields.compression = BI_BITFIELDS;
    fields.masks = {0xF800, 0x07E0, 0x001F};
    fields.bits = pattern_bytes(dib_stride(WIDTH, 16) * HEIGHT, 6);
    tavlin_colour_source source = {};
    source.kind = TAVLIN_COLOUR_ICC;
    source.intent = TAVLIN_INTENT_RELATIVE;
    source.profile = (void *)p3_bytes().data();
    source.profile_size = (uint32_t)p3_bytes().size();
    tavlin_saved_profile profile;
    ASSERT_TRUE(tavlin_make_saved_profile(&source, &profile));
    for (const DibSpec &spec : {palette, fields}) {
        SCOPED_TRACE(spec.bit_count);
        Bytes dib = build_dib(spec);
        tavlin_dib_layout before, after;
        ASSERT_EQ(tavlin_read_dib_layout(dib.data(), dib.size(), &before), TAVLIN_LAYOUT_OK);
        dib.insert(dib.begin() + before.bits_offset, 6, 0xEE); // a gap before the pixels
        uint32_t size = 0, bits_offset = 0;
        void *block = tavlin_dib_with_profile(dib.data(), (uint32_t)dib.size(), (uint32_t)before.bits_offset + 6,
                                              &profile, &size, &bits_offset);
        ASSERT_NE(block, nullptr);
        Bytes saved = take_block(block, size);
        ASSERT_EQ(tavlin_read_dib_layout(saved.data(), saved.size(), &after), TAVLIN_LAYOUT_OK);
        EXPECT_EQ(after.header_kind, TAVLIN_HEADER_V5);
        EXPECT_EQ(after.mask_bytes, 0u);
        EXPECT_EQ(std::vector<uint32_t>(after.masks, after.masks + 3), std::vector<uint32_t>(before.masks, before.masks + 3));
        EXPECT_EQ(after.table_entries, before.table_entries);
        EXPECT_EQ(bits_offset, after.bits_offset);
        EXPECT_EQ(Bytes(saved.begin() + after.table_offset, saved.begin() + bits_offset),
                  Bytes(dib.begin() + before.table_offset, dib.begin() + before.bits_offset));
        EXPECT_EQ(Bytes(saved.begin() + bits_offset, saved.begin() + bits_offset + spec.bits.size()), spec.bits);
        EXPECT_EQ(get_le32(saved, TAVLIN_DIB_INTENT_OFFSET), TAVLIN_LCS_GM_GRAPHICS);
        tavlin_colour_source again;
        tavlin_read_dib_colour_source(saved.data(), saved.size(), &again);
        EXPECT_EQ(again.kind, TAVLIN_COLOUR_ICC);
        EXPECT_EQ(again.intent, TAVLIN_INTENT_RELATIVE);
        tavlin_release_colour_source(&again);
    }
    tavlin_release_saved_profile(&profile);
}

// An sRGB or untagged image, and a profile that can't be used (damaged, too
// large, gray for an RGB file), give encode_png_file's file byte for byte.
TEST(SaveColourTest, WithoutAUsableProfileTheFileIsEncodePngFilesOwn)
{
    Bytes plain = build_dib(pattern_dib(INFO_HEADER));
    Bytes damaged = p3_bytes();
    damaged.resize(damaged.size() / 2); // its size field says more
    Bytes tags_scrambled = p3_bytes();
    std::memset(tags_scrambled.data() + 128, 0xFF, 64);
    cmsToneCurve *curve = cmsBuildGamma(NULL, 2.2);
    Bytes gray = profile_bytes(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    Bytes large = p3_bytes();
    large.resize(TAVLIN_MAX_PROFILE_BYTES + 4);
    for (int i = 0; i < 4; ++i) // its size field, big-endian
        large[i] = (unsigned char)(large.size() >> (24 - 8 * i));

    struct Row {
        const char *name;
        int32_t kind;
        const Bytes *profile;
    } rows[] = {
        {"sRGB", TAVLIN_COLOUR_SRGB, nullptr},       {"untagged", TAVLIN_COLOUR_ASSUMED_SRGB, nullptr},
        {"cut short", TAVLIN_COLOUR_ICC, &damaged},  {"scrambled tags", TAVLIN_COLOUR_ICC, &tags_scrambled},
        {"gray", TAVLIN_COLOUR_ICC, &gray},          {"over 4 MB", TAVLIN_COLOUR_ICC, &large},
        {"cICP of sRGB", TAVLIN_COLOUR_CICP, nullptr},
    };
    std::string want_path = fixture_path("plain.png");
    encode(plain, want_path, nullptr);
    Bytes want = read_file_bytes(want_path);
    for (const Row &row : rows) {
        tavlin_colour_source source = {};
        source.kind = row.kind;
        source.intent = TAVLIN_INTENT_NONE;
        source.cicp[0] = TAVLIN_CICP_PRIMARIES_BT709;
        source.cicp[1] = TAVLIN_CICP_TRANSFER_SRGB;
        source.cicp[3] = 1;
        if (row.profile != nullptr) {
            source.profile = (void *)row.profile->data();
            source.profile_size = (uint32_t)row.profile->size();
        }
        std::string path = fixture_path(std::string("fallback ") + row.name + ".png");
        encode(plain, path, &source);
        EXPECT_EQ(read_file_bytes(path), want) << row.name;
    }
    // A version-5 bitmap whose embedded profile is damaged reads as sRGB.
    Bytes bad = embedded_dib(damaged);
    tavlin_colour_source source;
    tavlin_read_dib_colour_source(bad.data(), bad.size(), &source);
    std::string bad_path = fixture_path("fallback v5.png"), bad_want = fixture_path("fallback v5 want.png");
    encode(bad, bad_path, &source);
    encode(bad, bad_want, nullptr);
    EXPECT_EQ(read_file_bytes(bad_path), read_file_bytes(bad_want));
}

// The pixels decoded for saving are the file's own, where decode_png_file
// gamma-corrects them; an sRGB file's are decode_png_file's.
TEST(SaveColourTest, DecodeInSourceSpaceLeavesThePixelsInTheFilesEncoding)
{
    std::string chrm = make_png_fixture("source_chrm.png", chrm_fixture());
    PngFixture srgb_fixture = rgb_fixture();
    srgb_fixture.gama = 1 / 1.8; // gamma-corrected, but sRGB assumed: no profile to keep
    std::string plain = make_png_fixture("source_plain.png", srgb_fixture);
    // A request of the wrong size is refused and left as it was.
    tavlin_colour_source profiled;
    tavlin_read_png_colour_file(chrm.c_str(), &profiled);
    DecodeRequest wrong = {};
    wrong.struct_size = DECODE_FULL_SIZE + 1;
    wrong.flags = DECODE_GAMMA_CORRECT | DECODE_USE_CUSTOM_BG;
    wrong.file_name = chrm.c_str();
    wrong.bg_red = 200;
    EXPECT_EQ(tavlin_decode_file_in_source_space(&wrong, &profiled), CONV_ERR_LIBRARY_VERSION);
    EXPECT_EQ(wrong.flags, (uint32_t)(DECODE_GAMMA_CORRECT | DECODE_USE_CUSTOM_BG));
    EXPECT_EQ(wrong.bg_red, 200);
    EXPECT_EQ(wrong.dib, nullptr);
    tavlin_release_colour_source(&profiled);
    for (const std::string &path : {chrm, plain}) {
        tavlin_colour_source source;
        tavlin_read_png_colour_file(path.c_str(), &source);
        Bytes got = decode_in_source_space(path, &source, DECODE_GAMMA_CORRECT);
        DecodeOptions options;
        options.flags = path == chrm ? 0 : DECODE_GAMMA_CORRECT;
        EXPECT_EQ(got, decode_file(path, options).block) << path;
        tavlin_release_colour_source(&source);
    }
}

} // namespace
