// View > Colour Management: a profiled PNG shown as Little CMS converts it
// for the display (sRGB where no profile is published), sRGB and untagged
// files shown as they are with the switch on and off.
#include "viewer_fixture.h"

#include "tavlin.h"
#include "tavlin_colour.h"

#include <lcms2.h>
#include <png.h>

#include <cmath>
#include <cstdlib>

namespace {

using Bytes = std::vector<unsigned char>;

/* The profile's bytes; the profile is closed. */
Bytes save_profile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, NULL, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

/* A D65 RGB profile of the primaries, the curve the same on each channel
   (freed here). */
Bytes rgb_profile(const cmsCIExyYTRIPLE &primaries, cmsToneCurve *curve)
{
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    return save_profile(profile);
}

Bytes p3_profile()
{
    const cmsFloat64Number srgb_curve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return rgb_profile({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                       cmsBuildParametricToneCurve(NULL, 4, srgb_curve));
}

const int WIDTH = 16, HEIGHT = 4;

/* Each pixel its own colour, so that a turn shows. */
unsigned sample(int x, int y, int c)
{
    return (unsigned)((x * 16 + y * 4 + c * 85) % 256);
}

/* An opaque 8-bit RGB file, with the given profile (none when empty), or
   an sRGB chunk. */
void write_rgb_png(const std::string &path, const Bytes &profile, bool srgb = false)
{
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!profile.empty())
        png_set_iCCP(png, info, "P3", PNG_COMPRESSION_TYPE_BASE, profile.data(), (png_uint_32)profile.size());
    if (srgb)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (int y = 0; y < HEIGHT; ++y) {
        png_byte row[WIDTH * 3];
        for (int x = 0; x < WIDTH; ++x)
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = (png_byte)sample(x, y, c);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(file);
}

/* The block on display, from its header to its end. */
Bytes shown_block()
{
    return Bytes(viewer.dib, viewer.dib + viewer.dib_size);
}

/* A pixel of the 24-bit block on display, x from the left, y from the top:
   red, green, blue. */
void shown_pixel(int x, int y, int rgb[3])
{
    const BITMAPINFOHEADER *header = (const BITMAPINFOHEADER *)viewer.dib;
    DWORD stride = ((DWORD)header->biWidth * 3 + 3) & ~3u;
    const BYTE *p = viewer.bits + (size_t)(header->biHeight - 1 - y) * stride + (size_t)x * 3;
    rgb[0] = p[2];
    rgb[1] = p[1];
    rgb[2] = p[0];
}

// With colour management on, as it is at first.
class ColourTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        ASSERT_EQ(viewer.decode.colour_management, 1);
    }
};

TEST_F(ColourTest, AProfiledFileIsShownAsLittleCmsConvertsIt)
{
    Bytes profile = p3_profile();
    std::string path = dir.file("p3.png");
    write_rgb_png(path, profile);
    ASSERT_EQ(viewer.decode.colour_management, 1);
    open(path);
    ASSERT_NE(viewer.dib, nullptr);

    cmsHPROFILE from = cmsOpenProfileFromMem(profile.data(), profile.size());
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGB_DBL, to, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            double in[3], out[3];
            for (int c = 0; c < 3; ++c)
                in[c] = sample(x, y, c) / 255.0;
            cmsDoTransform(transform, in, out, 1);
            int got[3];
            shown_pixel(x, y, got);
            for (int c = 0; c < 3; ++c) {
                long want = std::lround(std::fmin(std::fmax(out[c], 0.0), 1.0) * 255);
                EXPECT_LE(std::labs(got[c] - want), 1) << x << "," << y << " channel " << c;
            }
        }
    cmsDeleteTransform(transform);
    cmsCloseProfile(from);
    cmsCloseProfile(to);

    // Off: the file's pixels exactly as the library decodes them today.
    command(CMD_COLOUR_MANAGEMENT);
    ASSERT_EQ(viewer.decode.colour_management, 0);
    DecodeRequest request = {};
    request.struct_size = DECODE_FULL_SIZE;
    request.flags = DECODE_USE_IMAGE_BG | DECODE_USE_CUSTOM_BG | DECODE_GAMMA_CORRECT;
    request.file_name = path.c_str();
    request.bg_red = GetRValue(viewer.decode.custom_bg);
    request.bg_green = GetGValue(viewer.decode.custom_bg);
    request.bg_blue = GetBValue(viewer.decode.custom_bg);
    ASSERT_EQ(decode_png_file(&request), CONV_OK);
    EXPECT_EQ(shown_block(), Bytes((BYTE *)request.dib, (BYTE *)request.dib + request.dib_size));
    GlobalFree(request.dib);
}

TEST_F(ColourTest, SrgbAndUntaggedFilesAreTheSameWithTheSwitchOnAndOff)
{
    std::string untagged = dir.file("plain.png"), tagged = dir.file("srgb.png");
    write_rgb_png(untagged, {});
    write_rgb_png(tagged, {}, true);
    std::string gamma = write_png("gamma.png", "g04n2c08.png");
    std::string transparent = write_png("transparent.png", "tbrn2c08.png"); // tRNS and bKGD
    std::string paletted = write_png("palette.png", "basn3p08.png");
    for (const std::string &path : {untagged, tagged, gamma, transparent, paletted}) {
        SCOPED_TRACE(path);
        open(path);
        ASSERT_NE(viewer.dib, nullptr);
        Bytes on = shown_block();
        command(CMD_COLOUR_MANAGEMENT);
        EXPECT_EQ(shown_block(), on);
        command(CMD_COLOUR_MANAGEMENT);
        EXPECT_EQ(viewer.decode.colour_management, 1);
    }
}

// Save As and Copy write the file's pixels, as the switch off shows them,
// turned as the converted image on display was.
TEST_F(ColourTest, SaveAndCopyWriteTheFilesPixelsNotTheDisplays)
{
    std::string path = dir.file("p3.png");
    write_rgb_png(path, p3_profile());
    const std::vector<WORD> turns[] = {
        {},
        {CMD_ROTATE_RIGHT},
        {CMD_FLIP_HORIZONTAL, CMD_ROTATE_RIGHT},
        {CMD_ROTATE_RIGHT, CMD_FLIP_VERTICAL},
        {CMD_FLIP_VERTICAL, CMD_ROTATE_RIGHT, CMD_ROTATE_RIGHT, CMD_FLIP_HORIZONTAL, CMD_ROTATE_LEFT},
    };
    int n = 0;
    for (const std::vector<WORD> &sequence : turns) {
        SCOPED_TRACE(n);
        viewer.decode.colour_management = 0;
        open(path);
        for (WORD id : sequence)
            command(id);
        Bytes want = shown_block();
        viewer.decode.colour_management = 1;
        open(path);
        for (WORD id : sequence)
            command(id);
        ASSERT_NE(shown_block(), want); // converted on display

        std::string target = dir.file("saved" + std::to_string(n++));
        test_answer_file_dialog(target.c_str(), 0);
        command(CMD_SAVE_BMP);
        // Its pixels, behind a version-5 header that embeds the file's
        // profile after them.
        std::vector<uint8_t> saved = read_file(target + ".bmp");
        ASSERT_GT(saved.size(), 14u + 124u);
        Bytes dib(saved.begin() + 14, saved.end());
        EXPECT_EQ(get_le32(dib, 0), 124u);
        EXPECT_EQ(Bytes(dib.begin() + 4, dib.begin() + 40), Bytes(want.begin() + 4, want.begin() + 40));
        ASSERT_LE(get_le32(dib, 112), dib.size());
        EXPECT_EQ(Bytes(dib.begin() + 124, dib.begin() + get_le32(dib, 112)), Bytes(want.begin() + 40, want.end()));
        key('C', TEST_KEY_CONTROL);
        EXPECT_EQ(clipboard_dib(), want);
    }
    // Save As PNG: the file written decodes to the file's own pixels.
    open(path);
    std::string target = dir.file("saved.png");
    test_answer_file_dialog(target.c_str(), 0);
    command(CMD_SAVE_PNG);
    viewer.decode.colour_management = 0;
    Bytes shown_off;
    open(path);
    shown_off = shown_block();
    open(target);
    EXPECT_EQ(shown_block(), shown_off);
    EXPECT_TRUE(boxes().empty());
}

struct Color {
    int red;
    int green;
    int blue;
};

std::ostream &operator<<(std::ostream &out, const Color &c)
{
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

/* Little CMS's floating-point transform of one colour from `from` to
   `to` (empty: sRGB), rounded: red, green, blue. */
Color convert_colour(const Bytes &from, const Bytes &to, Color c)
{
    cmsHPROFILE in = from.empty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(from.data(), from.size());
    cmsHPROFILE out = to.empty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(to.data(), to.size());
    cmsHTRANSFORM transform = cmsCreateTransform(in, TYPE_RGB_DBL, out, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    double rgb[3] = {c.red / 255.0, c.green / 255.0, c.blue / 255.0}, got[3];
    cmsDoTransform(transform, rgb, got, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    int v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = (int)std::lround(std::fmin(std::fmax(got[i], 0.0), 1.0) * 255);
    return {v[0], v[1], v[2]};
}

bool near(Color a, Color b)
{
    return std::abs(a.red - b.red) <= 1 && std::abs(a.green - b.green) <= 1 && std::abs(a.blue - b.blue) <= 1;
}

Color colour_of(uint32_t rgb)
{
    return {(int)(rgb >> 16 & 255), (int)(rgb >> 8 & 255), (int)(rgb & 255)};
}

/* A wide-gamut display of gamma 2.2. */
Bytes wide_profile()
{
    return rgb_profile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, cmsBuildGamma(NULL, 563.0 / 256));
}

/* The pixel (x, y) of the 24-bit block on display, as a Color. */
Color shown_colour(int x, int y)
{
    int rgb[3];
    shown_pixel(x, y, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// The display's profile published while an image is shown: at
// WM_DISPLAYCHANGE the image is shown anew for it, and the margins' custom
// colour (an sRGB colour) with it; withdrawn, everything is as before.
TEST_F(ColourTest, ADisplayProfileChangeShowsTheImageAnew)
{
    Bytes p3 = p3_profile(), wide = wide_profile();
    std::string path = dir.file("p3.png");
    write_rgb_png(path, p3);
    SetWindowPos(window, NULL, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER);
    pump();
    open(path);
    ASSERT_NE(viewer.dib, nullptr);
    Color custom = colour_of(rgb_of_colorref(viewer.decode.custom_bg));
    Bytes before = shown_block();
    const struct {
        const char *name;
        const Bytes *display;
    } displays[] = {{"a wide display", &wide}, {"none published", nullptr}};
    for (const auto &d : displays) {
        SCOPED_TRACE(d.name);
        test_publish_display_profile(d.display ? d.display->data() : nullptr, d.display ? (DWORD)d.display->size() : 0);
        PostMessageA(window, WM_DISPLAYCHANGE, 32, 0);
        pump();
        Bytes to = d.display ? *d.display : Bytes();
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x) {
                Color file = {(int)sample(x, y, 0), (int)sample(x, y, 1), (int)sample(x, y, 2)};
                Color want = convert_colour(p3, to, file);
                EXPECT_TRUE(near(shown_colour(x, y), want)) << x << "," << y;
            }
        // The margins: the composited background's colour (none here), else
        // the custom colour as the display shows it; so is an empty window.
        Color margin = d.display ? convert_colour({}, to, custom) : custom;
        ClientPixels shown = render(window, 200, 100);
        EXPECT_TRUE(near(colour_of(shown.at(0, 0)), margin)) << colour_of(shown.at(0, 0));
        if (!d.display) {
            EXPECT_EQ(shown_block(), before);
        }
        command(CMD_CLOSE);
        shown = render(window, 200, 100);
        EXPECT_EQ(count_other(shown, 0, 0, 200, 100, shown.at(0, 0)), 0);
        EXPECT_TRUE(near(colour_of(shown.at(0, 0)), margin)) << colour_of(shown.at(0, 0));
        if (!d.display) {
            EXPECT_EQ(shown.at(0, 0), rgb_of_colorref(viewer.decode.custom_bg)); // sRGB: the colour exactly
        }
        open(path);
    }
    EXPECT_TRUE(boxes().empty());
}

/* A version-5 BMP file of the given bits with its profile (none: the
   header's colour space is `cs_type`) placed after the bits. */
std::string write_v5_bmp(const std::string &path, DibSpec spec, const Bytes &profile, uint32_t cs_type)
{
    spec.header_size = TAVLIN_V5_HEADER_SIZE;
    std::vector<uint8_t> file = build_bmp_file(spec);
    const size_t header = 14;
    put_le(file, header + TAVLIN_DIB_CS_TYPE_OFFSET, profile.empty() ? cs_type : TAVLIN_PROFILE_EMBEDDED, 4);
    if (!profile.empty()) {
        put_le(file, header + TAVLIN_DIB_PROFILE_DATA_OFFSET, file.size() - header, 4);
        put_le(file, header + TAVLIN_DIB_PROFILE_SIZE_OFFSET, profile.size(), 4);
        file.insert(file.end(), profile.begin(), profile.end());
    }
    write_file(path, file);
    return path;
}

// A BMP's version-5 colour space, with colour management on: 24- and
// 32-bit pixels and colour tables converted as Little CMS converts them;
// an sRGB or plain BMP, and a 16-bit one, exactly as stored; Save As BMP
// and Copy give the file's own bitmap.
TEST_F(ColourTest, BmpColourSpacesAreConvertedForTheDisplay)
{
    Bytes p3 = p3_profile();
    const int width = 8, height = 3;
    auto rows = [&](int bits) {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < bits / 8; ++c)
                    bytes.push_back((uint8_t)(c == 3 ? 0x5A : sample(x, y, c)));
            while (bytes.size() % 4)
                bytes.push_back(0);
        }
        return bytes;
    };
    DibSpec rgb24;
    rgb24.width = width, rgb24.height = height, rgb24.bit_count = 24, rgb24.bits = rows(24);
    DibSpec rgb32 = rgb24;
    rgb32.bit_count = 32, rgb32.bits = rows(32);
    DibSpec indexed = rgb24;
    indexed.bit_count = 8, indexed.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xC87828};
    indexed.bits.assign(dib_stride(width, 8) * height, 2);
    DibSpec rgb16 = rgb24;
    rgb16.bit_count = 16, rgb16.bits = rows(16);
    struct Case {
        const char *name;
        DibSpec spec;
        bool profiled;
        uint32_t cs_type;
    } cases[] = {
        {"24-bit, Display P3", rgb24, true, 0},
        {"32-bit, Display P3", rgb32, true, 0},
        {"8-bit, Display P3", indexed, true, 0},
        {"16-bit, Display P3", rgb16, true, 0},
        {"24-bit, sRGB", rgb24, false, TAVLIN_LCS_SRGB},
        {"24-bit, Windows' colour space", rgb24, false, TAVLIN_LCS_WINDOWS_COLOR_SPACE},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write_v5_bmp(dir.file("v5_" + std::to_string(n++) + ".bmp"), c.spec,
                                        c.profiled ? p3 : Bytes(), c.cs_type);
        std::vector<uint8_t> file = read_file(path);
        Bytes stored(file.begin() + 14, file.end());
        open(path);
        ASSERT_NE(viewer.dib, nullptr);
        Bytes shown = shown_block();
        ASSERT_EQ(shown.size(), stored.size());
        size_t bits = viewer.bits_offset;
        // Header, table's fourth bytes and profile stay; only colours change.
        EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + TAVLIN_V5_HEADER_SIZE, shown.begin()));
        if (!c.profiled || c.spec.bit_count == 16) {
            EXPECT_EQ(shown, stored);
        } else if (c.spec.bit_count == 8) {
            for (size_t i = 0; i < c.spec.palette.size(); ++i) {
                const BYTE *entry = &shown[TAVLIN_V5_HEADER_SIZE + i * 4];
                Color want = convert_colour(p3, {}, colour_of(c.spec.palette[i]));
                EXPECT_TRUE(near({entry[2], entry[1], entry[0]}, want)) << i;
            }
            EXPECT_TRUE(std::equal(stored.begin() + bits, stored.end(), shown.begin() + bits));
        } else {
            int step = c.spec.bit_count / 8, off = 0;
            size_t stride = dib_stride(width, c.spec.bit_count);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    size_t at = bits + y * stride + x * step;
                    const BYTE *was = &stored[at], *now = &shown[at];
                    Color want = convert_colour(p3, {}, {was[2], was[1], was[0]});
                    off += !near({now[2], now[1], now[0]}, want) || (step == 4 && now[3] != was[3]);
                }
            EXPECT_EQ(off, 0);
            EXPECT_NE(shown, stored);
        }
        std::string target = dir.file("saved" + std::to_string(n));
        test_answer_file_dialog(target.c_str(), 0);
        command(CMD_SAVE_BMP);
        std::vector<uint8_t> saved = read_file(target + ".bmp");
        ASSERT_GT(saved.size(), 14u);
        EXPECT_EQ(Bytes(saved.begin() + 14, saved.end()), stored);
        key('C', TEST_KEY_CONTROL);
        EXPECT_EQ(clipboard_dib(), stored);
        // Off, the file as stored.
        command(CMD_COLOUR_MANAGEMENT);
        EXPECT_EQ(shown_block(), stored);
        // Turned, Save As BMP writes the file's bitmap turned as shown.
        command(CMD_ROTATE_RIGHT);
        Bytes turned = shown_block();
        command(CMD_COLOUR_MANAGEMENT);
        EXPECT_EQ(shown_block(), shown);
        command(CMD_ROTATE_RIGHT);
        test_answer_file_dialog((target + "t").c_str(), 0);
        command(CMD_SAVE_BMP);
        saved = read_file(target + "t.bmp");
        ASSERT_GT(saved.size(), 14u);
        // Its header's first fields and its pixels; the file's profile is
        // embedded again after them.
        Bytes block(saved.begin() + 14, saved.end());
        size_t pixels_at = get_le32(saved, 10) - 14;
        ASSERT_EQ(pixels_at, 124u + 4 * (size_t)get_le32(turned, 32));
        ASSERT_GE(block.size(), turned.size());
        EXPECT_EQ(Bytes(block.begin(), block.begin() + 40), Bytes(turned.begin(), turned.begin() + 40));
        EXPECT_EQ(Bytes(block.begin() + (long)pixels_at, block.begin() + (long)turned.size()),
                  Bytes(turned.begin() + (long)pixels_at, turned.end()));
        uint32_t space = get_le32(stored, 56);
        bool kept = space == TAVLIN_PROFILE_EMBEDDED || space == TAVLIN_LCS_CALIBRATED_RGB;
        EXPECT_EQ(get_le32(block, 56), kept ? (uint32_t)TAVLIN_PROFILE_EMBEDDED : space);
    }
    EXPECT_TRUE(boxes().empty());
}

// An sRGB display's profile, as desktops publish one for most monitors, is
// no change from none: nothing decoded for the one is decoded again for
// the other (the command line's file decoded while the window starts).
TEST_F(ColourTest, AnSrgbDisplayProfileIsNoChangeFromNone)
{
    std::string path = dir.file("p3.png");
    write_rgb_png(path, p3_profile());
    open(path);
    ASSERT_NE(viewer.dib, nullptr);
    const BYTE *shown = viewer.dib;
    DWORD generation = viewer.decode.display_generation;
    Bytes bytes = save_profile(cmsCreate_sRGBProfile());
    test_publish_display_profile(bytes.data(), (DWORD)bytes.size());
    PostMessageA(window, WM_DISPLAYCHANGE, 32, 0);
    pump();
    EXPECT_EQ(viewer.decode.display_generation, generation);
    EXPECT_EQ(viewer.dib, shown);
    test_publish_display_profile(NULL, 0);
    PostMessageA(window, WM_DISPLAYCHANGE, 32, 0);
    pump();
    EXPECT_EQ(viewer.decode.display_generation, generation);
}

} // namespace
