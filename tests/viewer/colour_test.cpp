// View > Colour Management: a profiled PNG shown as Little CMS converts it
// for the display (sRGB where no profile is published), sRGB and untagged
// files shown as they are with the switch on and off.
#include "viewer_fixture.h"

#include "tavlin.h"

#include <lcms2.h>
#include <png.h>

#include <cmath>
#include <cstdlib>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes p3_profile()
{
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    const cmsFloat64Number srgb_curve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve *curve = cmsBuildParametricToneCurve(NULL, 4, srgb_curve);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, NULL, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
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

// With colour management turned on (it is off at first).
class ColourTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        command(CMD_COLOUR_MANAGEMENT);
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

} // namespace
