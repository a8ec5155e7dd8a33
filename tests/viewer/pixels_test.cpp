// Show Transparency (the checkerboard, Save As and Copy with alpha; a
// Display P3 file's colours converted for the display beneath its alpha),
// Use EXIF Orientation, and the note of where the user is.
#include "viewer_fixture.h"

#include "colour_fixtures.h"
#include "encode_check.h"
#include "orientation.h"
#include "tavlin_alpha.h"
#include "tavlin_colour.h"

#include <png.h>

#include <cmath>
#include <cstring>

namespace {

// An image as the test writes it: RGBA samples, rows top first.
struct Rgba {
    uint8_t r, g, b, a;
};

struct TestImage {
    int width = 0, height = 0;
    std::vector<Rgba> pixels;
    Rgba at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// Alphas from 0 to 255 across, 0 and 255 among them.
TestImage patterned(int width, int height)
{
    TestImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t a = x == 0 ? 0 : x == 1 ? 255 : (uint8_t)((x * 37 + y * 91) & 0xFF);
            image.pixels.push_back({(uint8_t)(x * 40), (uint8_t)(y * 50), (uint8_t)(200 - x * 9), a});
        }
    return image;
}

void write_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flush_nothing(png_structp) {}

// A PNG of the rows given (channels bytes a pixel at `depth` bits), an eXIf
// chunk before IDAT when exif is not empty; palette, tRNS and an iCCP
// profile when given.
std::vector<uint8_t> png_bytes(int width, int height, int color_type, int depth,
                               const std::vector<std::vector<uint8_t>> &rows, const std::vector<png_color> &palette = {},
                               const std::vector<uint8_t> &trns = {}, const png_color_16 *trns_color = nullptr,
                               const std::vector<uint8_t> &exif = {}, const std::vector<uint8_t> &profile = {})
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, write_bytes, flush_nothing);
    png_set_IHDR(png, info, width, height, depth, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), (int)palette.size());
    if (!trns.empty() || trns_color)
        png_set_tRNS(png, info, trns.empty() ? NULL : trns.data(), (int)trns.size(), trns_color);
    if (!profile.empty())
        png_set_iCCP(png, info, "P3", PNG_COMPRESSION_TYPE_BASE, profile.data(), (png_uint_32)profile.size());
    png_write_info(png, info);
    if (!exif.empty())
        png_write_chunk(png, (png_const_bytep) "eXIf", exif.data(), exif.size());
    for (const auto &row : rows)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> rgba_png(const TestImage &image, const std::vector<uint8_t> &profile = {})
{
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < image.height; y++) {
        std::vector<uint8_t> row;
        for (int x = 0; x < image.width; x++) {
            Rgba p = image.at(x, y);
            row.insert(row.end(), {p.r, p.g, p.b, p.a});
        }
        rows.push_back(row);
    }
    return png_bytes(image.width, image.height, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows, {}, {}, nullptr, {}, profile);
}

// Eight palette entries, each with its alpha; pixel (x, y) is entry (x + y) % 8.
std::vector<uint8_t> palette_png(TestImage *image, int width, int height, const std::vector<uint8_t> &profile = {})
{
    std::vector<png_color> palette;
    std::vector<uint8_t> alphas;
    for (int i = 0; i < 8; i++) {
        palette.push_back({(png_byte)(i * 30), (png_byte)(255 - i * 20), (png_byte)(i * 11)});
        alphas.push_back((uint8_t)(i * 36 + (i == 7 ? 3 : 0))); // 0 ... 255
    }
    std::vector<std::vector<uint8_t>> rows;
    *image = TestImage{width, height, {}};
    for (int y = 0; y < height; y++) {
        std::vector<uint8_t> row;
        for (int x = 0; x < width; x++) {
            int i = (x + y) % 8;
            row.push_back((uint8_t)i);
            image->pixels.push_back({palette[i].red, palette[i].green, palette[i].blue, alphas[i]});
        }
        rows.push_back(row);
    }
    return png_bytes(width, height, PNG_COLOR_TYPE_PALETTE, 8, rows, palette, alphas, nullptr, {}, profile);
}

// 16-bit gray with tRNS gray level 0x1234: that level transparent, others opaque.
std::vector<uint8_t> gray16_png(TestImage *image, int width, int height)
{
    std::vector<std::vector<uint8_t>> rows;
    *image = TestImage{width, height, {}};
    for (int y = 0; y < height; y++) {
        std::vector<uint8_t> row;
        for (int x = 0; x < width; x++) {
            uint16_t level = (x + y) % 3 == 0 ? 0x1234 : (uint16_t)(x * 3000 + y * 700);
            row.insert(row.end(), {(uint8_t)(level >> 8), (uint8_t)level});
            uint8_t high = (uint8_t)(level >> 8);
            image->pixels.push_back({high, high, high, (uint8_t)(level == 0x1234 ? 0 : 255)});
        }
        rows.push_back(row);
    }
    png_color_16 key = {};
    key.gray = 0x1234;
    return png_bytes(width, height, PNG_COLOR_TYPE_GRAY, 16, rows, {}, {}, &key);
}

// A 32-bit BMP with a version-5 header whose alpha mask is 0xFF000000; the
// profile given embedded after its pixels.
std::vector<uint8_t> alpha_bmp(const TestImage &image, const std::vector<uint8_t> &profile = {})
{
    DibSpec spec;
    spec.header_size = V5_HEADER;
    spec.width = image.width;
    spec.height = image.height;
    spec.bit_count = 32;
    spec.compression = BI_BITFIELDS;
    spec.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    for (int y = image.height - 1; y >= 0; y--) // bottom-up
        for (int x = 0; x < image.width; x++) {
            Rgba p = image.at(x, y);
            spec.bits.insert(spec.bits.end(), {p.b, p.g, p.r, p.a});
        }
    std::vector<uint8_t> file = build_bmp_file(spec);
    if (!profile.empty()) {
        const size_t header = 14;
        put_le(file, header + TAVLIN_DIB_CS_TYPE_OFFSET, TAVLIN_PROFILE_EMBEDDED, 4);
        put_le(file, header + TAVLIN_DIB_PROFILE_DATA_OFFSET, file.size() - header, 4);
        put_le(file, header + TAVLIN_DIB_PROFILE_SIZE_OFFSET, profile.size(), 4);
        file.insert(file.end(), profile.begin(), profile.end());
    }
    return file;
}

// The image's colours as an sRGB display shows a Display P3 file's: Little
// CMS's floating-point transform, rounded; the alphas as they are.
TestImage p3_on_srgb(const TestImage &image)
{
    std::vector<uint8_t> p3 = display_p3_bytes();
    cmsHPROFILE from = cmsOpenProfileFromMem(p3.data(), (cmsUInt32Number)p3.size());
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGB_DBL, to, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    TestImage shown = image;
    for (Rgba &p : shown.pixels) {
        double in[3] = {p.r / 255.0, p.g / 255.0, p.b / 255.0}, out[3];
        cmsDoTransform(transform, in, out, 1);
        uint8_t *channel[3] = {&p.r, &p.g, &p.b};
        for (int c = 0; c < 3; c++)
            *channel[c] = (uint8_t)std::lround(std::fmin(std::fmax(out[c], 0.0), 1.0) * 255);
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    return shown;
}

uint32_t blended(Rgba p, int x, int y)
{
    int level = ((x / CHECKER_SQUARE + y / CHECKER_SQUARE) & 1) ? CHECKER_MID : CHECKER_LIGHT;
    auto mix = [&](int v) { return (uint32_t)((v * p.a + level * (255 - p.a) + 127) / 255); };
    return mix(p.r) << 16 | mix(p.g) << 8 | mix(p.b);
}

// Whether each channel of two colours (0xRRGGBB) is within `tolerance`.
bool near_rgb(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8) {
        int d = (int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

// The image's pixels from a packed 32-bit or 24-bit block, rows top first.
TestImage image_of_block(const BYTE *dib, DWORD size, DWORD bits_offset)
{
    tavlin_dib_layout h;
    TestImage image;
    if (tavlin_read_dib_layout(dib, size, &h) != TAVLIN_LAYOUT_OK)
        return image;
    image.width = h.width;
    image.height = (int)h.height;
    int bytes = h.bit_count / 8;
    for (int y = 0; y < image.height; y++) {
        const BYTE *row = dib + bits_offset + (size_t)(h.top_down ? y : image.height - 1 - y) * h.stride;
        for (int x = 0; x < image.width; x++) {
            const BYTE *p = row + (size_t)x * bytes;
            image.pixels.push_back({p[2], p[1], p[0], (uint8_t)(bytes == 4 ? p[3] : 255)});
        }
    }
    return image;
}

bool same_pixels(const TestImage &a, const TestImage &b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (size_t i = 0; i < a.pixels.size(); i++) {
        const Rgba &p = a.pixels[i], &q = b.pixels[i];
        if (p.a != q.a || (p.a != 0 && (p.r != q.r || p.g != q.g || p.b != q.b)))
            return false; // the colour of a pixel no one sees is free
    }
    return true;
}

class PixelsTest : public ViewerTest {
protected:
    // Every client pixel: the image blended over the squares inside its
    // place (each channel within `tolerance`), the background around it.
    void expect_checkered(const TestImage &image, int width, int height, int tolerance = 0)
    {
        end_note(window);
        ClientPixels p = render(window, width, height);
        DisplayLayout place = view_layout(window);
        int wrong = 0, wrong_margin = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                bool inside = x >= place.x && x < place.x + place.width && y >= place.y && y < place.y + place.height;
                if (!inside) {
                    wrong_margin += p.at(x, y) != rgb_of_colorref(DEFAULT_BACKGROUND);
                    continue;
                }
                int sx = (x - place.x) * image.width / place.width, sy = (y - place.y) * image.height / place.height;
                wrong += !near_rgb(p.at(x, y), blended(image.at(sx, sy), x, y), tolerance);
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(wrong_margin, 0);
    }

    TestImage open_case(const struct CheckerCase &c);

    void show_transparency()
    {
        viewer.decode.show_transparency = 1;
    }

    // An sRGB profile published for the display, as desktops publish one
    // for most monitors: a Display P3 file's colours are converted for it.
    void publish_srgb_display()
    {
        ASSERT_EQ(viewer.decode.colour_management, 1);
        std::vector<uint8_t> srgb = profile_bytes(cmsCreate_sRGBProfile());
        test_publish_display_profile(srgb.data(), (DWORD)srgb.size());
        PostMessageA(window, WM_DISPLAYCHANGE, 32, 0);
        pump();
    }

    void TearDown() override
    {
        test_publish_display_profile(NULL, 0);
        ViewerTest::TearDown();
    }

    // The command, and the note of where the user is once its folder is counted.
    std::string command_note(WORD id)
    {
        command(id);
        wait_for_where_note();
        return note_text();
    }
};

struct CheckerCase {
    const char *name;
    std::vector<uint8_t> (*make)(TestImage *image);
    bool p3; // a Display P3 profile: converted for the (sRGB) display, within a level
};

const CheckerCase checker_cases[] = {
    {"rgba.png", [](TestImage *i) { *i = patterned(21, 13); return rgba_png(*i); }, false},
    {"palette.png", [](TestImage *i) { return palette_png(i, 21, 13); }, false},
    {"gray16.png", [](TestImage *i) { return gray16_png(i, 21, 13); }, false},
    {"alpha.bmp", [](TestImage *i) { *i = patterned(21, 13); return alpha_bmp(*i); }, false},
    {"p3 rgba.png", [](TestImage *i) { *i = patterned(21, 13); return rgba_png(*i, display_p3_bytes()); }, true},
    {"p3 palette.png", [](TestImage *i) { return palette_png(i, 21, 13, display_p3_bytes()); }, true},
    {"p3 alpha.bmp", [](TestImage *i) { *i = patterned(21, 13); return alpha_bmp(*i, display_p3_bytes()); }, true},
};

} // namespace

// The case's file written and opened; its pixels as written.
TestImage PixelsTest::open_case(const CheckerCase &c)
{
    TestImage image;
    std::string path = dir.file(c.name);
    write_file(path, c.make(&image));
    open(path);
    return image;
}

// Each kind over the squares at its own size and zoomed 1.5 and 2 times:
// the squares stay where they are on the screen as the image moves under
// them, and the margins keep the background. A Display P3 file's colours
// are Little CMS's for the display, blended over the squares.
TEST_F(PixelsTest, TransparencyOverSquaresFixedOnTheScreen)
{
    show_transparency();
    publish_srgb_display();
    for (const CheckerCase &c : checker_cases) {
        SCOPED_TRACE(c.name);
        TestImage image = open_case(c);
        ASSERT_TRUE(shows_checkerboard());
        if (c.p3) {
            image = p3_on_srgb(image);
        }
        int tolerance = c.p3 ? 1 : 0;
        render(window, 100, 70);
        key('1', TEST_KEY_CONTROL);
        expect_checkered(image, 100, 70, tolerance);
        key(VK_OEM_PLUS, TEST_KEY_CONTROL);
        key(VK_OEM_PLUS, TEST_KEY_CONTROL);
        EXPECT_EQ(view_layout(window).width, 2 * image.width);
        expect_checkered(image, 100, 70, tolerance);
        // 12 times in a larger window: blended in bands on several threads.
        render(window, 400, 300);
        for (int i = 0; i < 5; i++)
            key(VK_OEM_PLUS, TEST_KEY_CONTROL);
        EXPECT_EQ(view_layout(window).height, 12 * image.height);
        expect_checkered(image, 400, 300, tolerance);
        // Turned, still over the squares.
        key('R', TEST_KEY_CONTROL);
        EXPECT_TRUE(shows_checkerboard());
        EXPECT_EQ(boxes().size(), 0u);
    }
}

// Off, a PNG is composited as before and a BMP's alpha is not looked at.
TEST_F(PixelsTest, OffTheImageIsDrawnAsBefore)
{
    TestImage image = patterned(6, 4);
    write_file(dir.file("a.bmp"), alpha_bmp(image));
    write_file(dir.file("a.png"), rgba_png(image));
    for (const char *name : {"a.bmp", "a.png"}) {
        SCOPED_TRACE(name);
        open(dir.file(name));
        EXPECT_FALSE(shows_checkerboard());
        EXPECT_NE(viewer.dib, nullptr);
    }
    EXPECT_EQ(image_of_block(viewer.dib, viewer.dib_size, viewer.bits_offset).pixels.size(), 24u);
    tavlin_dib_layout h;
    ASSERT_EQ(tavlin_read_dib_layout(viewer.dib, viewer.dib_size, &h), TAVLIN_LAYOUT_OK);
    EXPECT_EQ(h.bit_count, 24u); // composited
    command(CMD_SHOW_TRANSPARENCY);
    EXPECT_TRUE(shows_checkerboard());
    EXPECT_STREQ(note_text(), ""); // a toggle leaves no note
    command(CMD_SHOW_TRANSPARENCY);
    EXPECT_FALSE(shows_checkerboard());
}

// Save As PNG, Save As BMP and Copy write the pixels with their alpha:
// an RGBA PNG, a 32-bit BMP with an alpha mask, a CF_DIB of the same; a
// Display P3 file's own pixels, not the display's, with its profile.
TEST_F(PixelsTest, SaveAndCopyKeepTheAlpha)
{
    show_transparency();
    publish_srgb_display();
    for (const CheckerCase &c : checker_cases) {
        SCOPED_TRACE(c.name);
        TestImage image = open_case(c);
        std::string png = dir.file("saved.png"), bmp = dir.file("saved.bmp");
        ASSERT_TRUE(write_png_file(window, png.c_str()));
        PngImage saved = read_png(png);
        ASSERT_TRUE(saved.ok);
        EXPECT_EQ(saved.color_type, PNG_COLOR_TYPE_RGB_ALPHA);
        TestImage from_png{(int)saved.width, (int)saved.height, {}};
        for (size_t i = 0; i + 3 < saved.pixels.size(); i += 4)
            from_png.pixels.push_back({saved.pixels[i], saved.pixels[i + 1], saved.pixels[i + 2], saved.pixels[i + 3]});
        EXPECT_TRUE(same_pixels(from_png, image));
        EXPECT_EQ(read_png_colour_chunks(png).iccp, c.p3);

        ASSERT_TRUE(write_bmp_file(window, bmp.c_str()));
        std::vector<uint8_t> file = read_file(bmp);
        ASSERT_GT(file.size(), 14u);
        EXPECT_TRUE(dib_has_alpha(file.data() + 14, (DWORD)file.size() - 14));
        EXPECT_TRUE(same_pixels(image_of_block(file.data() + 14, (DWORD)file.size() - 14, get_le32(file, 10) - 14), image));
        if (c.p3) {
            EXPECT_EQ(get_le32(file, 14 + TAVLIN_DIB_CS_TYPE_OFFSET), TAVLIN_PROFILE_EMBEDDED);
        }

        copy_image(window);
        std::vector<uint8_t> copied = clipboard_dib();
        ASSERT_FALSE(copied.empty());
        EXPECT_TRUE(dib_has_alpha(copied.data(), (DWORD)copied.size()));
        tavlin_dib_layout h;
        ASSERT_EQ(tavlin_read_dib_layout(copied.data(), copied.size(), &h), TAVLIN_LAYOUT_OK);
        EXPECT_TRUE(same_pixels(image_of_block(copied.data(), (DWORD)copied.size(), (DWORD)h.bits_offset), image));
        EXPECT_EQ(boxes().size(), 0u);
    }
}

// A palette PNG decoded with its alpha still tells its colours.
TEST_F(PixelsTest, PaletteImageKeepsItsColourCount)
{
    show_transparency();
    TestImage image;
    write_file(dir.file("p.png"), palette_png(&image, 5, 3));
    open(dir.file("p.png"));
    EXPECT_EQ(viewer.properties.palette_size, 8);
    char text[DIALOG_TEXT_SIZE];
    build_info_text(text, sizeof text);
    EXPECT_NE(std::string(text).find("Colors in palette:\t8\r\n"), std::string::npos) << text;
}

namespace {

// A TIFF structure whose first directory holds Orientation, in either
// byte order, with another entry before it.
std::vector<uint8_t> exif_of(int orientation, bool big_endian)
{
    std::vector<uint8_t> t;
    auto put16 = [&](unsigned v) {
        if (big_endian)
            t.insert(t.end(), {(uint8_t)(v >> 8), (uint8_t)v});
        else
            t.insert(t.end(), {(uint8_t)v, (uint8_t)(v >> 8)});
    };
    auto put32 = [&](uint32_t v) {
        put16(big_endian ? v >> 16 : v & 0xFFFF);
        put16(big_endian ? v & 0xFFFF : v >> 16);
    };
    t.insert(t.end(), big_endian ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
    put16(42);
    put32(8);
    put16(2);
    put16(0x010F); // Make, ASCII, 4 bytes in place
    put16(2);
    put32(4);
    t.insert(t.end(), {'c', 'a', 'm', 0});
    put16(0x0112);
    put16(3);
    put32(1);
    put16((unsigned)orientation);
    put16(0);
    put32(0);
    return t;
}

// A 3 x 2 RGB picture, every pixel its own colour.
std::vector<uint8_t> oriented_png(int orientation, bool big_endian)
{
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < 2; y++) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 3; x++)
            row.insert(row.end(), {(uint8_t)(x * 80), (uint8_t)(y * 120), 7});
        rows.push_back(row);
    }
    return png_bytes(3, 2, PNG_COLOR_TYPE_RGB, 8, rows, {}, {}, nullptr, exif_of(orientation, big_endian));
}

// Where stored pixel (x, y) of a w x h picture is seen under each
// orientation, by the words of the EXIF standard: the 0th row and column
// of the stored picture are the visual ...
//   1 top, left   2 top, right   3 bottom, right   4 bottom, left
//   5 left, top   6 right, top   7 right, bottom   8 left, bottom
POINT seen_at(int orientation, int x, int y, int w, int h)
{
    switch (orientation) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {h - 1 - y, x};
    case 7: return {h - 1 - y, w - 1 - x};
    case 8: return {y, w - 1 - x};
    default: return {x, y};
    }
}

} // namespace

// Orientations 1 to 8 in both byte orders: the picture shown upright as the
// standard says, Image Information still the file's, and with the item off
// the picture as stored.
TEST_F(PixelsTest, ExifOrientationTurnsThePicture)
{
    for (int orientation = 1; orientation <= 8; orientation++)
        for (bool big_endian : {false, true}) {
            SCOPED_TRACE(testing::Message() << orientation << (big_endian ? " MM" : " II"));
            std::string path = dir.file("o.png");
            write_file(path, oriented_png(orientation, big_endian));
            EXPECT_EQ(read_png_orientation(path.c_str()), orientation);
            viewer.decode.exif_orientation = 1;
            open(path);
            TestImage shown = image_of_block(viewer.dib, viewer.dib_size, viewer.bits_offset);
            bool quarter = orientation >= 5;
            ASSERT_EQ(shown.width, quarter ? 2 : 3);
            for (int y = 0; y < 2; y++)
                for (int x = 0; x < 3; x++) {
                    POINT at = seen_at(orientation, x, y, 3, 2);
                    Rgba p = shown.at(at.x, at.y);
                    EXPECT_EQ(p.r, x * 80);
                    EXPECT_EQ(p.g, y * 120);
                }
            char text[DIALOG_TEXT_SIZE];
            build_info_text(text, sizeof text);
            EXPECT_NE(std::string(text).find("Dimensions:\t3 x 2 pixels"), std::string::npos) << text;
            // The turns that follow start from the picture shown.
            EXPECT_EQ(viewer.turned, 0);
            command(CMD_EXIF_ORIENTATION);
            EXPECT_EQ(viewer.decode.exif_orientation, 0);
            EXPECT_EQ(image_of_block(viewer.dib, viewer.dib_size, viewer.bits_offset).width, 3);
            EXPECT_EQ(viewer.quarter_turned, 0);
        }
}

// What a hostile eXIf gives: no orientation, nothing read outside it.
TEST_F(PixelsTest, UnsoundExifGivesNoOrientation)
{
    std::vector<uint8_t> sound = exif_of(6, false);
    ASSERT_EQ(tiff_orientation(sound.data(), sound.size()), 6);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> far = sound, many = sound, bad_type = sound, nine = exif_of(9, true);
    far[4] = 0xF0; // the directory past the end
    many[8] = 0xFF; // more entries than the bytes hold, none of them Orientation
    many[8 + 2 + 12] = 0x13;
    bad_type[8 + 2 + 12 + 2] = 4; // Orientation as a LONG
    const Case cases[] = {
        {"empty", {}},
        {"header only", std::vector<uint8_t>(sound.begin(), sound.begin() + 8)},
        {"cut in its entry", std::vector<uint8_t>(sound.begin(), sound.begin() + 30)},
        {"not TIFF", {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0}},
        {"directory past the end", far},
        {"too many entries", many},
        {"wrong type", bad_type},
        {"value 9", nine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Copied to a block of its own size, so that a read past it is seen.
        std::vector<uint8_t> copy(c.bytes);
        EXPECT_EQ(tiff_orientation(copy.data(), copy.size()), 0);
    }
    // A chunk whose CRC is wrong is not taken.
    std::vector<uint8_t> file = oriented_png(6, false);
    size_t at = 0;
    for (size_t i = 8; i + 8 < file.size(); i++)
        if (memcmp(&file[i], "eXIf", 4) == 0)
            at = i + 4;
    ASSERT_NE(at, 0u);
    file[at] ^= 1;
    write_file(dir.file("bad.png"), file);
    EXPECT_EQ(read_png_orientation(dir.file("bad.png").c_str()), 0);
}

// After a step, a zoom change and a turn: where the user is, over the
// image's top-left corner, erased when its time is up; an open and a
// toggle leave none.
TEST_F(PixelsTest, WhereNoteAfterStepsZoomsAndTurns)
{
    for (const char *name : {"a.bmp", "b.bmp", "c.bmp"})
        write_bmp(name, sample_spec(INFO_HEADER, 40, 20));
    write_text_file(dir.file("d.txt"), "no image");
    open(dir.file("a.bmp"));
    EXPECT_STREQ(note_text(), "");
    render(window, 200, 100);
    EXPECT_EQ(command_note(CMD_NEXT_IMAGE), "2 / 3  \u00B7  100 %  \u00B7  40 \u00D7 20");
    EXPECT_EQ(command_note(CMD_ZOOM_IN), "2 / 3  \u00B7  150 %  \u00B7  40 \u00D7 20");
    EXPECT_EQ(command_note(CMD_LAST_IMAGE), "3 / 3  \u00B7  100 %  \u00B7  40 \u00D7 20");
    EXPECT_EQ(command_note(CMD_ROTATE_RIGHT), "3 / 3  \u00B7  100 %  \u00B7  20 \u00D7 40");
    // A file that comes counts again: the folder changed.
    write_bmp("b2.bmp", sample_spec(INFO_HEADER, 40, 20));
    EXPECT_EQ(command_note(CMD_ZOOM_IN), "4 / 4  \u00B7  150 %  \u00B7  20 \u00D7 40");
    command(CMD_ROTATE_LEFT);
    // Drawn light on a dark box at the image's corner, gone with its timer.
    DisplayLayout image = view_layout(window);
    auto dark = [&](const ClientPixels &p) { return p.width * 10 - count_other(p, 0, image.y + 8, p.width, image.y + 18, 0x202020); };
    EXPECT_GT(dark(render(window, 200, 100)), 100);
    int left = image.x + 8;
    EXPECT_EQ(count_other(render(window, 200, 100), 0, 0, left, 100, 0x202020), left * 100); // none left of it
    test_fire_timers(window);
    pump();
    EXPECT_STREQ(note_text(), "");
    EXPECT_EQ(dark(render(window, 200, 100)), 0);
    EXPECT_EQ(command_note(CMD_FIT_TO_WINDOW), ""); // already fitted: no change of zoom
    command(CMD_ZOOM_IN);
    EXPECT_EQ(command_note(CMD_FIT_TO_WINDOW).rfind("4 / 4  \u00B7  100 %", 0), 0u) << note_text();
    open(dir.file("a.bmp"));
    EXPECT_STREQ(note_text(), "");
    command(CMD_SHOW_TRANSPARENCY);
    EXPECT_STREQ(note_text(), "");
    EXPECT_EQ(boxes().size(), 0u);
}

// Both items grayed without an image; with one, Use EXIF Orientation
// checked at first and Show Transparency not.
TEST_F(PixelsTest, ItemsGrayedWithoutAnImageAndCheckedWhileOn)
{
    auto states = [&]() {
        TestMenuItem items[64];
        test_open_menu(window, 0);
        pump();
        int count = std::min(test_menu_items(window, items, 64), 64);
        std::string seen;
        for (int i = 0; i < count; i++)
            if (items[i].id == CMD_SHOW_TRANSPARENCY || items[i].id == CMD_EXIF_ORIENTATION)
                seen += std::string(items[i].enabled ? "on" : "grayed") + (items[i].checked ? "+checked " : " ");
        return seen;
    };
    EXPECT_EQ(states(), "grayed grayed+checked ");
    open(write_png("a.png"));
    EXPECT_EQ(states(), "on on+checked ");
    command(CMD_SHOW_TRANSPARENCY);
    command(CMD_EXIF_ORIENTATION);
    EXPECT_EQ(states(), "on+checked on ");
}
