// The whole of PngSuite through decode_png_file under several flag sets,
// against a reference decode made here with plain libpng: every valid file
// in the layout, table size, header and dib_size that its colour type, depth
// and chunks call for, with the pixels a plain decode and the background and
// gamma rules predict; every x*.png refused by libpng.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <filesystem>
#include <map>

#include "decode_support.h"
#include "png_fixtures.h"
#include "pngsuite.h"

namespace {

/* What plain libpng says about a file: its chunks, and its pixels as RGBA
   at the file's own precision (8 or 16 bits), nothing composited and no
   gamma applied. */
struct Reference {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int color_type = 0;
    int interlace = 0;
    bool has_bkgd = false;
    png_color_16 bkgd = {};
    bool trns = false;
    // Stays 0 when the file has no PLTE chunk, since libpng then leaves the argument alone.
    int palette_size = 0;
    bool has_phys = false;
    png_uint_32 phys_x = 0;
    png_uint_32 phys_y = 0;
    int phys_unit = 0;
    bool srgb = false;
    bool has_gama = false;
    double gama = 0.0;
    // Full scale of the samples in raw: depths below 8 are expanded to 8 bits, so they count to
    // 255 as well.
    unsigned max = 255;
    // One block of height rows with four samples a pixel, which rows points into; resizing it
    // after read_reference, or copying the struct, would leave rows aimed at the wrong memory.
    std::vector<unsigned char> raw;
    std::vector<png_bytep> rows;
};

// Must run between png_read_info and png_read_update_info: the update rewrites the info struct to
// describe the transformed RGBA rows, and the file's own depth and colour type would be lost.
void read_reference_chunks(png_structp png, png_infop info, Reference *ref)
{
    png_get_IHDR(png, info, &ref->width, &ref->height, &ref->bit_depth, &ref->color_type, &ref->interlace,
                 nullptr, nullptr);
    png_color_16p bkgd = nullptr;
    ref->has_bkgd = png_get_bKGD(png, info, &bkgd) != 0;
    // The pointer leads into libpng's info struct, which read_reference destroys, so the colour is
    // copied out.
    if (ref->has_bkgd)
        ref->bkgd = *bkgd;
    ref->trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_colorp palette = nullptr;
    png_get_PLTE(png, info, &palette, &ref->palette_size);
    ref->has_phys = png_get_pHYs(png, info, &ref->phys_x, &ref->phys_y, &ref->phys_unit) != 0;
    int intent = 0;
    ref->srgb = png_get_sRGB(png, info, &intent) != 0;
    ref->has_gama = png_get_gAMA(png, info, &ref->gama) != 0;
    ref->max = ref->bit_depth == 16 ? 65535 : 255;
}

// Brings each colour type to four channels, the layout reference_sample counts on: palette and
// gray become RGB, depths below 8 become 8, and alpha comes from the file, from tRNS or from the
// filler. 16-bit samples stay 16-bit.
void set_reference_transforms(png_structp png)
{
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_tRNS_to_alpha(png);
    png_set_gray_to_rgb(png);
    // Only rows still without alpha get the filler, so opaque files read as alpha 255 or 65535
    // while transparency from the file is kept.
    png_set_add_alpha(png, 0xffff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
}

/* libpng's work in a frame that holds nothing with a destructor. */
bool read_reference(FILE *file, Reference *ref)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in the libpng calls below jumps back here, so cleanup for a refused file has this
    // one place. The open file is left to the caller.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    read_reference_chunks(png, info, ref);
    set_reference_transforms(png);
    png_read_update_info(png, info);
    // Asked after png_read_update_info, so it counts the transformed row: 32 pixels give 128 bytes
    // at 8 bits a sample and 256 at 16.
    size_t row_bytes = png_get_rowbytes(png, info);
    // The vectors belong to the caller's Reference, so a jump out of png_read_image skips no
    // destructor.
    ref->raw.assign(row_bytes * ref->height, 0);
    ref->rows.resize(ref->height);
    for (png_uint_32 y = 0; y < ref->height; y++)
        ref->rows[y] = ref->raw.data() + y * row_bytes;
    png_read_image(png, ref->rows.data());
    // Reads on to IEND, so damage after the image data also makes the file count as refused.
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool reference_decode(const std::string &path, Reference *ref)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bool ok = read_reference(file, ref);
    std::fclose(file);
    return ok;
}

// Channel 3 is alpha. PNG keeps 16-bit samples high byte first: for x = 2 and channel 1 the sample
// number is 9, so bytes 18 and 19 of the row are joined.
unsigned reference_sample(const Reference &ref, png_uint_32 x, png_uint_32 y, int channel)
{
    const unsigned char *row = ref.rows[y];
    if (ref.bit_depth == 16)
        return (unsigned)row[(x * 4 + channel) * 2] << 8 | row[(x * 4 + channel) * 2 + 1];
    return row[x * 4 + channel];
}

// ---- What the decoder should make of a file ----------------------------------

struct Combo {
    const char *name;
    uint32_t flags;
    Color custom;
};

// With both background flags on, files that have a bKGD chunk test that it wins and the others
// test the fall back to the custom colour. A gray and a coloured custom background are both
// needed, because gray files turn into 24-bit bitmaps only for the coloured one.
const Combo COMBOS[] = {
    {"no flags", 0, {0, 0, 0}},
    {"image bg", DECODE_USE_IMAGE_BG, {0, 0, 0}},
    {"custom colour", DECODE_USE_CUSTOM_BG, {200, 10, 10}},
    {"custom gray", DECODE_USE_CUSTOM_BG, {90, 90, 90}},
    {"image and custom", DECODE_USE_IMAGE_BG | DECODE_USE_CUSTOM_BG, {20, 200, 120}},
    {"gamma", DECODE_GAMMA_CORRECT, {0, 0, 0}},
    {"custom colour with gamma", DECODE_USE_CUSTOM_BG | DECODE_GAMMA_CORRECT, {200, 10, 10}},
    {"all three", DECODE_USE_IMAGE_BG | DECODE_USE_CUSTOM_BG | DECODE_GAMMA_CORRECT, {20, 200, 120}},
};

// How transparency is settled: not at all, by blending over bKGD, by replacing the colour table
// entry of the transparent gray level, or by blending over the caller's colour.
enum class Rule { NONE, IMAGE_COMPOSE, TABLE_ENTRY, CUSTOM_COMPOSE };

struct Expectation {
    bool gray;
    bool alpha;
    bool image_bg;
    bool custom;
    bool gamma;
    double file_gamma;
    Rule rule;
    Color working; /* the reported background colour */
    bool rgb_output;
    int bits_per_pixel;
    int entries;
};

// Products within 0.05 of 1 mean no correction: 2.2 x 0.45455 is about 1.00001, so 128 stays 128.
// At file gamma 1.0 the exponent is 1 / 2.2 and 64 becomes 136.
int gamma_sample(int v, double file_gamma)
{
    double product = 2.2 * file_gamma;
    if (std::fabs(product - 1.0) <= 0.05)
        return v;
    return (int)std::floor(255.0 * std::pow(v / 255.0, 1.0 / product) + 0.5);
}

Color gamma_color(Color c, double file_gamma)
{
    return Color{gamma_sample(c.red, file_gamma), gamma_sample(c.green, file_gamma), gamma_sample(c.blue, file_gamma)};
}

// Low-depth gray levels are scaled to 8 bits, so level 7 of 15 becomes 7 * 255 / 15 = 119, and
// 16-bit ones keep the high byte. The later branches can read red, green and blue for gray and
// palette files too, because libpng fills them in from the gray level or the palette entry.
Color reduced_bkgd(const Reference &ref, bool gray)
{
    const png_color_16 &b = ref.bkgd;
    if (gray && ref.bit_depth < 8) {
        int level = b.gray * 255 / (int)((1u << ref.bit_depth) - 1);
        return Color{level, level, level};
    }
    if (ref.bit_depth == 16)
        return Color{b.red >> 8, b.green >> 8, b.blue >> 8};
    return Color{b.red & 0xff, b.green & 0xff, b.blue & 0xff};
}

// The order decides. Gray of up to 8 bits with tRNS is kept out of the image branch and gets the
// table rule for either background; what is left for the custom branch is colour, palette, alpha
// and 16-bit gray files without a usable bKGD.
Rule choose_rule(const Reference &ref, const Expectation &e)
{
    if (!e.alpha && !ref.trns)
        return Rule::NONE;
    if (e.image_bg && (ref.bit_depth == 16 || !e.gray || e.alpha))
        return Rule::IMAGE_COMPOSE;
    if (e.gray && ref.trns && ref.bit_depth <= 8 && (e.image_bg || e.custom))
        return Rule::TABLE_ENTRY;
    if (!e.image_bg && e.custom)
        return Rule::CUSTOM_COMPOSE;
    return Rule::NONE;
}

// Reads e->rule, so it runs after choose_rule: a gray file blended over a coloured background no
// longer fits a gray table and goes to 24 bits.
void choose_format(const Reference &ref, const Combo &combo, Expectation *e)
{
    bool gray_custom = combo.custom.red == combo.custom.green && combo.custom.red == combo.custom.blue;
    e->rgb_output = !e->gray && ref.color_type != PNG_COLOR_TYPE_PALETTE;
    if (e->gray && e->rule == Rule::CUSTOM_COMPOSE && !gray_custom)
        e->rgb_output = true;
    int depth = ref.bit_depth == 16 ? 8 : ref.bit_depth;
    if (e->rgb_output) {
        e->bits_per_pixel = 24;
        e->entries = 0;
    } else {
        // Two-bit pixels are widened to four bits, yet the table keeps the file's count: 2-bit
        // gray gives 4 entries, not 16.
        e->bits_per_pixel = depth == 2 ? 4 : depth;
        e->entries = ref.color_type == PNG_COLOR_TYPE_PALETTE ? ref.palette_size : 1 << depth;
    }
}

Expectation expect_for(const Reference &ref, const Combo &combo)
{
    Expectation e = {};
    e.gray = (ref.color_type & PNG_COLOR_MASK_COLOR) == 0;
    e.alpha = (ref.color_type & PNG_COLOR_MASK_ALPHA) != 0;
    e.image_bg = (combo.flags & DECODE_USE_IMAGE_BG) != 0 && ref.has_bkgd;
    e.custom = (combo.flags & DECODE_USE_CUSTOM_BG) != 0;
    e.gamma = (combo.flags & DECODE_GAMMA_CORRECT) != 0;
    e.file_gamma = ref.srgb ? 0.45455 : ref.has_gama ? ref.gama : 0.45455;
    e.working = combo.custom;
    if (e.image_bg) {
        // Only bKGD is in the file's gamma and needs correcting; the custom colour is already a
        // display colour.
        e.working = reduced_bkgd(ref, e.gray);
        if (e.gamma)
            e.working = gamma_color(e.working, e.file_gamma);
    }
    e.rule = choose_rule(ref, e);
    choose_format(ref, combo, &e);
    return e;
}

void expect_header(const Decoded &d, const Reference &ref, const Combo &combo, const Expectation &e)
{
    const BITMAPINFOHEADER &h = dib_header(d);
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives
    // 16 bytes.
    uint32_t stride = ((uint32_t)e.bits_per_pixel * ref.width + 31) / 32 * 4;
    EXPECT_EQ(d.request.dib_size, 40 + 4 * (uint32_t)e.entries + stride * ref.height);
    EXPECT_EQ(d.request.palette_entries, e.entries);
    EXPECT_EQ(h.biBitCount, e.bits_per_pixel);
    EXPECT_EQ(h.biClrUsed, (DWORD)e.entries);
    EXPECT_EQ((png_uint_32)h.biWidth, ref.width);
    EXPECT_EQ((png_uint_32)h.biHeight, ref.height);
    EXPECT_EQ(h.biSizeImage, stride * ref.height);
    // Two separate rules: the header takes the resolution only in metres, while the flag below
    // asks for two nonzero values in whatever unit.
    bool metre = ref.has_phys && ref.phys_unit == PNG_RESOLUTION_METER;
    EXPECT_EQ(h.biXPelsPerMeter, metre ? (LONG)ref.phys_x : 0);
    EXPECT_EQ(h.biYPelsPerMeter, metre ? (LONG)ref.phys_y : 0);
    EXPECT_EQ(d.request.color_type, ref.color_type);
    EXPECT_EQ(d.request.bit_depth, ref.bit_depth);
    EXPECT_EQ(d.request.interlace_method, ref.interlace);
    uint32_t got = combo.flags;
    if (e.image_bg || e.custom)
        got |= DECODE_GOT_BG;
    if (ref.has_phys && ref.phys_x != 0 && ref.phys_y != 0)
        got |= DECODE_GOT_RESOLUTION;
    if (ref.srgb || ref.has_gama)
        got |= DECODE_GOT_GAMMA;
    EXPECT_EQ(d.request.flags, got);
    if (e.image_bg || e.custom) {
        EXPECT_EQ((Color{d.request.bg_red, d.request.bg_green, d.request.bg_blue}), e.working);
    }
    if (ref.srgb || ref.has_gama) {
        EXPECT_EQ(d.request.file_gamma, e.file_gamma);
    }
}

// ---- Expected pixels ---------------------------------------------------------

/* What a pixel may come out as: per channel, a range of values. */
struct PixelRange {
    double low[3];
    double high[3];
};

PixelRange around(Color c, double tolerance)
{
    return PixelRange{{c.red - tolerance, c.green - tolerance, c.blue - tolerance},
                      {c.red + tolerance, c.green + tolerance, c.blue + tolerance}};
}

int to_8(unsigned v, const Reference &ref)
{
    return ref.bit_depth == 16 ? (int)(v >> 8) : (int)v;
}

/* The colour libpng composites onto, at the file's precision. */
unsigned compose_background(const Reference &ref, const Expectation &e, const Combo &combo, int channel)
{
    if (e.rule == Rule::IMAGE_COMPOSE) {
        unsigned v = channel == 0 ? ref.bkgd.red : channel == 1 ? ref.bkgd.green : ref.bkgd.blue;
        return ref.bit_depth == 16 ? v : (v & 0xff);
    }
    int v = channel == 0 ? combo.custom.red : channel == 1 ? combo.custom.green : combo.custom.blue;
    // Multiplying by 257 spreads 0..255 over 0..65535 exactly: 200 becomes 51400.
    return ref.bit_depth == 16 ? (unsigned)v * 257 : (unsigned)v;
}

// A foreground of 40 at alpha 128 over 255, with max 255, gives 37505 / 255 = 147.08 and so 147.
int stored_composite(unsigned fg, unsigned alpha, unsigned bg, unsigned max)
{
    double v = ((double)fg * alpha + (double)bg * (max - alpha)) / max;
    return (int)std::floor(v + 0.5);
}

/* libpng's 16-bit gamma tables index by the top 11 bits of a sample when it
   strips to 8 bits: a value may land anywhere within one such step. */
const double TABLE_STEP_16 = 1.0 / 2048;
/* libpng's 8-bit tables take the exponent in fixed point, to 5 digits. */
const double ROUNDING_8 = 1.5;

double display_exponent(double file_gamma)
{
    double product = 2.2 * file_gamma;
    return std::fabs(product - 1.0) <= 0.05 ? 1.0 : 1.0 / product;
}

// The clamp matters to gamma_range and blend_range, which may step below 0: a negative base with a
// fractional exponent would give NaN.
double encode(double value, double exponent)
{
    return 255.0 * std::pow(std::clamp(value, 0.0, 1.0), exponent);
}

/* Samples at the file's precision through the file-to-display tables. */
PixelRange gamma_range(const Reference &ref, const Expectation &e, const unsigned *samples)
{
    if (ref.bit_depth != 16)
        return around(gamma_color(Color{(int)samples[0], (int)samples[1], (int)samples[2]}, e.file_gamma),
                      ROUNDING_8);
    PixelRange r;
    // The curve is steep near black, so the range widens there: at file gamma 1.0 a 0 sample may
    // reach 255 / 32, about 8, plus the rounding.
    double exponent = display_exponent(e.file_gamma);
    for (int c = 0; c < 3; c++) {
        double x = samples[c] / 65535.0;
        r.low[c] = encode(x - TABLE_STEP_16, exponent) - ROUNDING_8;
        r.high[c] = encode(x + TABLE_STEP_16, exponent) + ROUNDING_8;
    }
    return r;
}

/* A partially transparent sample blended in linear light: the sample
   linearised with 1 / file gamma, the background (a display colour, or the
   bKGD colour in the file's gamma), mixed by alpha, re-encoded with 1 / 2.2.
   8-bit files go through libpng's 8-bit tables, each step rounded. */
double blend_8(unsigned fg, unsigned alpha, double bg_linear, double file_gamma, double *spread)
{
    // Sample 40, alpha 128, white background, file gamma 0.45455: 40 linearises to 4, the mix is
    // 32897 / 255, rounded to 129, and re-encoding gives 187.
    double fg_linear = std::floor(encode(fg / 255.0, 1.0 / file_gamma) + 0.5);
    double bg_level = std::floor(bg_linear * 255.0 + 0.5);
    double mixed = std::floor((fg_linear * alpha + bg_level * (255 - alpha)) / 255.0 + 0.5);
    *spread = 3.0;
    return std::floor(encode(mixed / 255.0, 1.0 / 2.2) + 0.5);
}

void blend_range(const Reference &ref, const Expectation &e, const Combo &combo, const unsigned *s, int c,
                 PixelRange *r)
{
    double bg = compose_background(ref, e, combo, c) / (double)ref.max;
    double bg_linear = e.rule == Rule::IMAGE_COMPOSE ? std::pow(bg, 1.0 / e.file_gamma) : std::pow(bg, 2.2);
    if (ref.bit_depth != 16) {
        double spread = 0;
        double v = blend_8(s[c], s[3], bg_linear, e.file_gamma, &spread);
        r->low[c] = v - spread;
        r->high[c] = v + spread;
        return;
    }
    double alpha = s[3] / 65535.0;
    double linear = alpha * std::pow(s[c] / 65535.0, 1.0 / e.file_gamma) + (1.0 - alpha) * bg_linear;
    r->low[c] = encode(linear - 2 * TABLE_STEP_16, 1.0 / 2.2) - ROUNDING_8;
    r->high[c] = encode(linear + 2 * TABLE_STEP_16, 1.0 / 2.2) + ROUNDING_8;
}

PixelRange gamma_pixel(const Reference &ref, const Expectation &e, const Combo &combo, const unsigned *s)
{
    bool composing = e.rule == Rule::IMAGE_COMPOSE || e.rule == Rule::CUSTOM_COMPOSE;
    if (!composing || s[3] == ref.max)
        return gamma_range(ref, e, s);
    // Fully transparent over the custom colour must be that colour exactly, with no gamma. The
    // bKGD colour below goes through the tables like a sample.
    if (s[3] == 0 && e.rule == Rule::CUSTOM_COMPOSE)
        return around(e.working, 0);
    if (s[3] == 0) {
        unsigned bg[3] = {compose_background(ref, e, combo, 0), compose_background(ref, e, combo, 1),
                          compose_background(ref, e, combo, 2)};
        return gamma_range(ref, e, bg);
    }
    PixelRange r;
    for (int c = 0; c < 3; c++)
        blend_range(ref, e, combo, s, c, &r);
    return r;
}

PixelRange expected_pixel(const Reference &ref, const Expectation &e, const Combo &combo, png_uint_32 x,
                          png_uint_32 y)
{
    unsigned s[4];
    for (int c = 0; c < 4; c++)
        s[c] = reference_sample(ref, x, y, c);
    Color plain = {to_8(s[0], ref), to_8(s[1], ref), to_8(s[2], ref)};
    // Tested before gamma, since the replaced entry holds e.working, which is already a display
    // value.
    if (e.rule == Rule::TABLE_ENTRY && s[3] == 0)
        return around(e.working, 0);
    // Where the correction lives in the colour table, it is computed as gamma_sample does and must
    // match exactly; elsewhere libpng's own tables correct the pixels and a tolerance applies.
    bool table_gamma = ref.color_type == PNG_COLOR_TYPE_PALETTE ? e.rule == Rule::NONE
                                                                 : e.gray && ref.bit_depth <= 8 && !e.alpha;
    if (e.gamma && table_gamma) /* the colour table, by gamma_adjust_color's rule */
        return around(gamma_color(plain, e.file_gamma), 0);
    if (e.gamma)
        return gamma_pixel(ref, e, combo, s);
    if (e.rule != Rule::IMAGE_COMPOSE && e.rule != Rule::CUSTOM_COMPOSE)
        return around(plain, 0);
    Color mixed;
    int *out[3] = {&mixed.red, &mixed.green, &mixed.blue};
    // Blended at the file's precision and only then cut to 8 bits, so a 16-bit blend keeps its low
    // byte until the end.
    for (int c = 0; c < 3; c++)
        *out[c] = to_8((unsigned)stored_composite(s[c], s[3], compose_background(ref, e, combo, c), ref.max), ref);
    return around(mixed, 1);
}

struct PixelTally {
    int checked = 0;
    double worst = 0; /* the widest allowance a pixel needed */
};

void expect_pixels(const Decoded &d, const Reference &ref, const Combo &combo, const Expectation &e,
                   PixelTally *tally)
{
    // Caps the printed mismatches at three for each file and flag set, so one wrong rule doesn't
    // flood the log.
    int failures = 0;
    for (png_uint_32 y = 0; y < ref.height; y++)
        for (png_uint_32 x = 0; x < ref.width; x++) {
            PixelRange range = expected_pixel(ref, e, combo, x, y);
            Color got = pixel_color(d, (int)x, (int)y);
            int values[3] = {got.red, got.green, got.blue};
            bool inside = true;
            for (int c = 0; c < 3; c++) {
                inside = inside && values[c] >= range.low[c] - 1e-9 && values[c] <= range.high[c] + 1e-9;
                tally->worst = std::max(tally->worst, (range.high[c] - range.low[c]) / 2);
            }
            tally->checked++;
            if (!inside && failures++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << got << ", expected from (" << range.low[0]
                              << ", " << range.low[1] << ", " << range.low[2] << ") to (" << range.high[0] << ", "
                              << range.high[1] << ", " << range.high[2] << ")";
        }
}

std::vector<std::string> suite_files()
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(PNGSUITE_DIR))
        if (entry.path().extension() == ".png")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool corrupt_on_purpose(const std::string &name)
{
    return name[0] == 'x';
}

TEST(DecodePngSuite, EveryValidFileUnderEveryFlagSet)
{
    std::vector<std::string> names = suite_files();
    // Guards against a wrong or half-empty directory, where the loop would pass without checking
    // much.
    ASSERT_GT(names.size(), 150u);
    std::map<std::string, PixelTally> tallies;
    int files = 0;
    for (const std::string &name : names) {
        if (corrupt_on_purpose(name))
            continue;
        SCOPED_TRACE(name);
        std::string path = pngsuite(name);
        Reference ref;
        ASSERT_TRUE(reference_decode(path, &ref)) << "plain libpng refuses it";
        files++;
        for (const Combo &combo : COMBOS) {
            SCOPED_TRACE(combo.name);
            Decoded d = decode_file(path, {combo.flags, combo.custom});
            // Stops here on failure, because the checks below read the copied block, which is then
            // empty.
            ASSERT_EQ(d.code, CONV_OK) << d.text;
            EXPECT_EQ(d.text, "");
            Expectation e = expect_for(ref, combo);
            expect_header(d, ref, combo, e);
            expect_pixels(d, ref, combo, e, &tallies[combo.name]);
        }
    }
    EXPECT_GT(files, 150);
    for (const auto &[combo, tally] : tallies)
        std::printf("[ pngsuite ] %-26s %7d pixels checked, widest allowance +-%.1f\n", combo.c_str(),
                    tally.checked, tally.worst);
}

TEST(DecodePngSuite, InterlacedFilesDecodeLikeTheirTwins)
{
    int pairs = 0;
    for (const std::string &name : suite_files()) {
        if (name.size() < 4 || name[3] != 'i')
            continue;
        // Such a name pairs with the one that has 'n' there: basi0g01.png with basn0g01.png.
        std::string twin = name;
        twin[3] = 'n';
        std::string twin_path = pngsuite(twin);
        if (!std::filesystem::exists(twin_path))
            continue;
        SCOPED_TRACE(name);
        pairs++;
        for (const Combo &combo : COMBOS) {
            Decoded a = decode_file(pngsuite(name), {combo.flags, combo.custom});
            Decoded b = decode_file(twin_path, {combo.flags, combo.custom});
            ASSERT_EQ(a.code, CONV_OK);
            ASSERT_EQ(b.code, CONV_OK);
            // Compares header, table, pixels and padding byte for byte.
            EXPECT_TRUE(a.block == b.block) << combo.name;
            EXPECT_EQ(a.request.interlace_method, 1);
            EXPECT_EQ(b.request.interlace_method, 0);
        }
    }
    EXPECT_GT(pairs, 30);
}

TEST(DecodePngSuite, EveryCorruptFileFailsInLibpng)
{
    int corrupt = 0;
    for (const std::string &name : suite_files()) {
        if (!corrupt_on_purpose(name))
            continue;
        SCOPED_TRACE(name);
        corrupt++;
        for (const Combo &combo : COMBOS) {
            Decoded d = decode_file(pngsuite(name), {combo.flags, combo.custom});
            EXPECT_EQ(d.code, CONV_ERR_LIBPNG);
            // A match at position 0 means the text starts with the prefix.
            EXPECT_EQ(d.text.rfind("[libpng] ", 0), 0u) << d.text;
            EXPECT_LT(d.text.size(), (size_t)ERROR_TEXT_SIZE);
        }
    }
    EXPECT_EQ(corrupt, 14);
}

}  // namespace
