// TAVLIN_DECODE_KEEP_ALPHA over PngSuite: an image without transparency
// decodes byte for byte as without the flag; one with it comes as a 32-bit
// bitmap with its alpha, which composited over a colour gives what the
// decoder's own composition gives (within a level where alpha is partial);
// TAVLIN_ENCODE_ALPHA writes it back as RGBA.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>

#include "decode_support.h"
#include "encode_check.h"
#include "pngsuite.h"
#include "tavlin_alpha.h"
#include "tavlin_layout.h"

namespace {

struct Facts {
    int color_type = 0;
    bool trns = false;
    int palette = 0;
};

Facts read_facts(const std::string &path)
{
    Facts facts;
    FILE *file = fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        facts.color_type = png_get_color_type(png, info);
        facts.trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        png_colorp palette = NULL;
        if (facts.color_type != PNG_COLOR_TYPE_PALETTE || png_get_PLTE(png, info, &palette, &facts.palette) == 0)
            facts.palette = 0; /* a suggested palette of a colour image is no table */
    }
    png_destroy_read_struct(&png, &info, NULL);
    fclose(file);
    return facts;
}

struct Pixel {
    int blue, green, red, alpha;
};

Pixel alpha_pixel(const Decoded &d, int x, int y)
{
    const BITMAPINFOHEADER &h = dib_header(d);
    size_t stride = (size_t)h.biWidth * 4;
    size_t bits = TAVLIN_ALPHA_HEADER_SIZE + 4 * (size_t)h.biClrUsed;
    const unsigned char *p = d.block.data() + bits + (size_t)(h.biHeight - 1 - y) * stride + 4 * (size_t)x;
    return Pixel{p[0], p[1], p[2], p[3]};
}

const Color BACKGROUND = {0x40, 0x80, 0xC0};

int over(int v, int a, int bg)
{
    return (v * a + bg * (255 - a) + 127) / 255;
}

/* Pixels whose alpha composited over the background is not the decoder's
   own composition (within a level where alpha is partial; with gamma,
   partial pixels are not compared). */
int mismatches(const Decoded &alpha, const Decoded &composited, bool gamma)
{
    const BITMAPINFOHEADER &h = dib_header(alpha);
    int wrong = 0;
    for (int y = 0; y < h.biHeight; y++)
        for (int x = 0; x < h.biWidth; x++) {
            Pixel p = alpha_pixel(alpha, x, y);
            Color c = pixel_color(composited, x, y);
            bool partial = p.alpha != 0 && p.alpha != 255;
            if (partial && gamma)
                continue;
            int slack = partial ? 1 : 0;
            wrong += std::abs(over(p.red, p.alpha, BACKGROUND.red) - c.red) > slack ||
                     std::abs(over(p.green, p.alpha, BACKGROUND.green) - c.green) > slack ||
                     std::abs(over(p.blue, p.alpha, BACKGROUND.blue) - c.blue) > slack;
        }
    return wrong;
}

} // namespace

TEST(KeepAlphaTest, PngSuiteKeptOrUnchanged)
{
    int kept = 0;
    for (const std::string &path : pngsuite_files(false)) {
        SCOPED_TRACE(path);
        Facts facts = read_facts(path);
        bool transparent = (facts.color_type & PNG_COLOR_MASK_ALPHA) != 0 || facts.trns;
        DecodeOptions plain;
        plain.flags = DECODE_USE_CUSTOM_BG;
        plain.custom = BACKGROUND;
        DecodeOptions keep = plain;
        keep.flags |= TAVLIN_DECODE_KEEP_ALPHA;
        Decoded composited = decode_file(path, plain), alpha = decode_file(path, keep);
        ASSERT_EQ(composited.code, CONV_OK);
        ASSERT_EQ(alpha.code, CONV_OK);
        if (!transparent) {
            EXPECT_EQ(alpha.block, composited.block);
            continue;
        }
        kept++;
        const BITMAPINFOHEADER &h = dib_header(alpha);
        ASSERT_EQ(h.biSize, (DWORD)TAVLIN_ALPHA_HEADER_SIZE);
        EXPECT_EQ(h.biBitCount, 32);
        EXPECT_EQ(h.biCompression, (DWORD)BI_BITFIELDS);
        EXPECT_EQ(alpha.request.palette_entries, facts.palette);
        EXPECT_EQ(alpha.request.bits_offset, TAVLIN_ALPHA_HEADER_SIZE + 4u * facts.palette);
        EXPECT_TRUE(alpha.request.flags & DECODE_GOT_BG);
        tavlin_dib_layout layout;
        ASSERT_EQ(tavlin_read_dib_layout(alpha.block.data(), alpha.block.size(), &layout), TAVLIN_LAYOUT_OK);
        EXPECT_EQ(layout.masks[0], 0x00FF0000u);
        uint32_t alpha_mask;
        memcpy(&alpha_mask, alpha.block.data() + layout.alpha_offset, 4);
        EXPECT_EQ(alpha_mask, TAVLIN_ALPHA_MASK);
        EXPECT_EQ(mismatches(alpha, composited, false), 0);
        // Gamma-corrected, the colours as the composition corrects them (an
        // opaque pixel's exactly; a partial one is blended in linear light).
        plain.flags |= DECODE_GAMMA_CORRECT;
        keep.flags |= DECODE_GAMMA_CORRECT;
        EXPECT_EQ(mismatches(decode_file(path, keep), decode_file(path, plain), true), 0);

        // Written back with its alpha, read back the same.
        EncodeOutcome written = encode_dib(alpha.block, TAVLIN_ENCODE_ALPHA, "keep_alpha");
        ASSERT_EQ(written.result, CONV_OK) << written.text;
        const PngImage &back = written.image;
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.color_type, PNG_COLOR_TYPE_RGB_ALPHA);
        int differ = 0;
        for (int y = 0; y < h.biHeight; y++)
            for (int x = 0; x < h.biWidth; x++) {
                Pixel p = alpha_pixel(alpha, x, y);
                const uint8_t *q = &back.pixels[(size_t)y * back.stride + 4 * (size_t)x];
                differ += q[0] != p.red || q[1] != p.green || q[2] != p.blue || q[3] != p.alpha;
            }
        EXPECT_EQ(differ, 0);
        // Without the flag the alpha is dropped, as before.
        EXPECT_EQ(encode_dib(alpha.block, 0, "no_alpha").image.color_type, PNG_COLOR_TYPE_RGB);
    }
    EXPECT_GT(kept, 20);
}
