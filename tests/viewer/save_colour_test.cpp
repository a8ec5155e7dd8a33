// Save As of an image whose file has a colour space of its own, with
// colour management on: the file saved carries it (an iCCP profile, a
// version-5 header embedding it) and shows the same colours when opened;
// with it off, and for sRGB files, the files saved are as before.
#include "viewer_fixture.h"

#include "colour_fixtures.h"
#include "tavlin.h"
#include "tavlin_colour.h"

#include <lcms2.h>
#include <png.h>

#include <cmath>
#include <cstdlib>

namespace {

using Bytes = std::vector<unsigned char>;

const int WIDTH = 16, HEIGHT = 4;

unsigned sample(int x, int y, int c)
{
    return (unsigned)((x * 16 + y * 4 + c * 85) % 256);
}

// An opaque 8-bit RGB file with the profile (none when empty), or with cHRM
// of the P3 primaries and a gAMA of 1/1.8, which the plain decode
// gamma-corrects.
void write_rgb_png(const std::string &path, const Bytes &profile, bool chrm = false)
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
    if (chrm) {
        const cmsCIExyYTRIPLE &p3 = DISPLAY_P3_PRIMARIES;
        png_set_cHRM(png, info, D65_WHITE.x, D65_WHITE.y, p3.Red.x, p3.Red.y, p3.Green.x, p3.Green.y, p3.Blue.x,
                     p3.Blue.y);
        png_set_gAMA(png, info, 1 / 1.8);
    }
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

// A version-5 24-bit bitmap of the same pixels embedding `profile` after
// them, as a BMP file.
Bytes embedded_bmp(const Bytes &profile)
{
    DibSpec spec = sample_spec(V5_HEADER, WIDTH, HEIGHT, 24);
    uint32_t stride = dib_stride(WIDTH, 24);
    spec.bits.assign((size_t)stride * HEIGHT, 0);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            for (int c = 0; c < 3; ++c)
                spec.bits[(size_t)(HEIGHT - 1 - y) * stride + x * 3 + (2 - c)] = (uint8_t)sample(x, y, c);
    Bytes file = build_bmp_file(spec);
    const size_t header = 14;
    put_le(file, header + TAVLIN_DIB_CS_TYPE_OFFSET, TAVLIN_PROFILE_EMBEDDED, 4);
    put_le(file, header + TAVLIN_DIB_INTENT_OFFSET, 4, 4); // LCS_GM_IMAGES
    put_le(file, header + TAVLIN_DIB_PROFILE_DATA_OFFSET, file.size() - header, 4);
    put_le(file, header + TAVLIN_DIB_PROFILE_SIZE_OFFSET, profile.size(), 4);
    file.insert(file.end(), profile.begin(), profile.end());
    put_le(file, 2, file.size(), 4);
    return file;
}

// A BMP file's embedded profile, empty when its header embeds none.
Bytes embedded_profile(const Bytes &file)
{
    const size_t header = 14;
    if (file.size() < header + V5_HEADER || get_le32(file, header) != V5_HEADER ||
        get_le32(file, header + TAVLIN_DIB_CS_TYPE_OFFSET) != TAVLIN_PROFILE_EMBEDDED)
        return {};
    size_t at = header + get_le32(file, header + TAVLIN_DIB_PROFILE_DATA_OFFSET);
    size_t size = get_le32(file, header + TAVLIN_DIB_PROFILE_SIZE_OFFSET);
    if (at + size != file.size())
        return {};
    return Bytes(file.begin() + at, file.end());
}

Bytes shown_block()
{
    return Bytes(viewer.dib, viewer.dib + viewer.dib_size);
}

// The largest difference between two blocks of the same layout.
int worst_difference(const Bytes &a, const Bytes &b)
{
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

class SaveColourTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        if (!viewer.decode.colour_management)
            command(CMD_COLOUR_MANAGEMENT);
        ASSERT_EQ(viewer.decode.colour_management, 1);
    }

    std::string save(WORD id, const std::string &name)
    {
        std::string target = dir.file(name);
        test_answer_file_dialog(target.c_str(), 0);
        command(id);
        return target;
    }
};

// Saved as PNG, then that file saved as BMP and the BMP again as PNG: each
// carries the file's profile, and each PNG shows what the original showed.
TEST_F(SaveColourTest, AProfiledPngKeepsItsColoursThroughPngAndBmp)
{
    Bytes p3 = display_p3_bytes();
    struct Row {
        const char *name;
        Bytes profile; // the iCCP of the original; empty: cHRM and gAMA
        int tolerance; // a profile built from cHRM and gAMA rounds a little once saved
    } rows[] = {{"p3", p3, 0}, {"chrm", {}, 1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string original = dir.file(std::string(row.name) + ".png");
        write_rgb_png(original, row.profile, row.profile.empty());
        open(original);
        ASSERT_NE(viewer.dib, nullptr);
        Bytes shown = shown_block();

        std::string png = save(CMD_SAVE_PNG, std::string(row.name) + " saved.png");
        PngColourChunks colour = read_png_colour_chunks(png);
        ASSERT_TRUE(colour.iccp);
        EXPECT_FALSE(colour.srgb);
        if (!row.profile.empty()) {
            EXPECT_EQ(colour.profile, row.profile);
        }
        open(png);
        EXPECT_LE(worst_difference(shown_block(), shown), row.tolerance);

        std::string bmp = save(CMD_SAVE_BMP, std::string(row.name) + " saved.bmp");
        Bytes bmp_file = read_file(bmp);
        EXPECT_EQ(embedded_profile(bmp_file), colour.profile);
        EXPECT_EQ(get_le32(bmp_file, 14 + TAVLIN_DIB_INTENT_OFFSET), 4u); // LCS_GM_IMAGES: perceptual
        open(bmp);
        std::string again = save(CMD_SAVE_PNG, std::string(row.name) + " again.png");
        EXPECT_EQ(read_png_colour_chunks(again).profile, colour.profile);
        open(again);
        EXPECT_LE(worst_difference(shown_block(), shown), row.tolerance);
    }
    EXPECT_TRUE(boxes().empty());
}

// A version-5 bitmap embedding a profile: saved as PNG it becomes iCCP;
// saved as BMP its block is written as it is, and once turned (a turn
// leaves the profile behind) the profile is embedded again.
TEST_F(SaveColourTest, AnEmbeddedProfileOfABmpIsKept)
{
    Bytes p3 = display_p3_bytes();
    Bytes file = embedded_bmp(p3);
    std::string path = dir.file("embedded.bmp");
    write_file(path, file);
    open(path);
    ASSERT_NE(viewer.dib, nullptr);

    std::string png = save(CMD_SAVE_PNG, "embedded saved.png");
    EXPECT_EQ(read_png_colour_chunks(png).profile, p3);
    EXPECT_EQ(read_file(save(CMD_SAVE_BMP, "embedded saved.bmp")), file);

    command(CMD_ROTATE_RIGHT);
    Bytes turned = read_file(save(CMD_SAVE_BMP, "embedded turned.bmp"));
    EXPECT_EQ(embedded_profile(turned), p3);
    EXPECT_EQ(get_le32(turned, 14 + 4), (uint32_t)HEIGHT); // turned: the width is the height
    EXPECT_EQ(read_png_colour_chunks(save(CMD_SAVE_PNG, "embedded turned.png")).profile, p3);
    EXPECT_TRUE(boxes().empty());
}

// With colour management off, and for sRGB and untagged files with it on,
// the files saved are the files saved before, byte for byte.
TEST_F(SaveColourTest, WithoutAColourSpaceToKeepFilesAreSavedAsBefore)
{
    std::string p3 = dir.file("p3.png"), untagged = dir.file("untagged.png");
    write_rgb_png(p3, display_p3_bytes());
    write_rgb_png(untagged, {});
    std::string srgb = write_png("srgb.png", "tbrn2c08.png"); // tRNS and bKGD, untagged
    struct Row {
        std::string path;
        int managed;
    } rows[] = {{p3, 0}, {untagged, 1}, {srgb, 1}};
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        viewer.decode.colour_management = row.managed;
        open(row.path);
        ASSERT_NE(viewer.dib, nullptr);
        std::string png = save(CMD_SAVE_PNG, "as before " + std::to_string(n) + ".png");
        std::string bmp = save(CMD_SAVE_BMP, "as before " + std::to_string(n++) + ".bmp");
        PngColourChunks colour = read_png_colour_chunks(png);
        EXPECT_FALSE(colour.iccp);
        EXPECT_TRUE(colour.srgb);
        std::string plain = dir.file("plain.png");
        ASSERT_EQ(encode_current_image(plain.c_str(), std::vector<char>(ERROR_TEXT_SIZE).data()), CONV_OK);
        EXPECT_EQ(read_file(png), read_file(plain));
        Bytes bmp_file = read_file(bmp);
        EXPECT_EQ(Bytes(bmp_file.begin() + 14, bmp_file.end()), shown_block());
    }
    EXPECT_TRUE(boxes().empty());
}

} // namespace
