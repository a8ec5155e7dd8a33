// decode_png_file and tavlin_decode_source: one PNG stream, from the file
// the request names or from the caller's read function, through libpng into
// one packed DIB block. Both read through the one source callback
// (source.cpp): a named file is a source too, one that stops once the
// tuning's cancel flag is set.
//
// libpng reads and transforms the image (background, gamma, 16 to 8 bits,
// BGR order) and writes its rows straight into the block, bottom-up. Gray
// images get a generated gray ramp; 2-bit images are widened in place to
// 4 bits, since GDI draws no 2-bit bitmaps.
//
// Large non-interlaced 8-bit images whose every sample libpng would map on
// its own (composited RGBA and gray+alpha, gamma-corrected RGB) take a
// second road: libpng only reads, inflates and unfilters their rows, and
// worker threads map and place them in bands (decode_pipeline.h). The
// mapping is libpng's own: the same transformations are set up on a small
// generated image holding every sample at every alpha, and what libpng makes
// of it becomes the tables the workers look up.
//
// A decode for a display (colour_convert.cpp) hands in its colour stage:
// the workers then convert each 24-bit row as they place it, and 16-bit
// images keep their 16-bit samples through libpng, for the stage to
// convert and reduce on the workers.
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <bit>

#include "decode_pipeline.h"
#include "tavlin_alpha.h"
#include "tavlin_colour.h"
#include "tavlin_internal.h"
#include "tavlin_layout.h"
#include "tavlin_save_colour.h"

/* The processors this process may run on: the decoder's workers are never
   more than these. */
int decode_processor_count(void)
{
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return 1;
    return std::popcount((uint64_t)process);
}

namespace {

/* Display gamma of every correction. */
const double SCREEN_GAMMA = 2.2;
/* Gamma of sRGB files and of files that don't give one: this decimal
   exactly, not 1/2.2. */
const double DEFAULT_FILE_GAMMA = 0.45455;
/* Within this of 1, the product of the two gammas changes nothing. */
const double GAMMA_THRESHOLD = 0.05;
const double SCREEN_GAMMA_FLOOR = 0.000001;
const double ONE_OVER_255 = 0.00392156862745098;
/* Screen and file gamma that leave libpng's samples as stored. */
const double NEUTRAL_GAMMA = 1.0;
/* Background gamma passed with every png_set_background. */
const double BACKGROUND_GAMMA = 1.0;

const DWORD DIB_HEADER_SIZE = 40;
const int NO_TABLE_INDEX = -1;

/* Images of fewer pixels stay on libpng's row loop: threads and the
   generated image would cost more than they save. */
const uint64_t DEFAULT_MIN_PIPELINE_PIXELS = 1u << 20;
/* Threads at most when the tuning leaves the choice to us: the reader is
   the slower side, and a few workers keep up with it. */
const int DEFAULT_MAX_THREADS = 4;
/* Input bytes handed to a worker at a time when the tuning doesn't say. */
const size_t DEFAULT_BAND_BYTES = 256 * 1024;
/* The generated image: every sample value across, every alpha down. */
const png_uint_32 PROBE_WIDTH = 256;
const png_uint_32 PROBE_ALPHA_ROWS = 256;

/* What the clean-up after a libpng jump releases. Volatile, because the
   values stored after setjmp must survive the longjmp; each starts null. */
struct HeldResources {
    png_structp volatile png;
    png_infop volatile info;
    FILE *volatile file;
    void *volatile rows;
    void *volatile block;
    PixelMap *volatile map;
    BandPipeline *volatile pipeline;
};

struct Rgb {
    BYTE red;
    BYTE green;
    BYTE blue;
};

/* The header's facts and the decisions taken from them, once per call. */
struct DecodePlan {
    bool full_form;
    uint32_t flags;
    png_uint_32 width;
    png_uint_32 height;
    int bit_depth;
    int color_type;
    int interlace_method;
    bool gray;
    bool alpha;
    bool trns;
    bool image_bg;
    bool custom_bg;
    Rgb bg;
    bool composing;
    bool keep_alpha; /* TAVLIN_DECODE_KEEP_ALPHA for an image with transparency */
    int replaced_index;
    bool table_gamma;
    double file_gamma;
    bool linear_blend;
    bool keep_sixteen; /* 16-bit rows for a colour conversion, reduced by it */
    int sixteen_channels; /* of those rows: 3 blue, green, red; 1 gray */
    bool phys;
    png_uint_32 phys_x;
    png_uint_32 phys_y;
    int phys_unit;
};

/* The bitmap that the transformed rows fill. */
struct DibLayout {
    uint32_t header_size;
    int color_type;
    int bits_per_pixel;
    int entries;
    uint32_t stride;
    uint32_t image_bytes;
    uint32_t dib_size;
};

int file_bits_per_pixel(int color_type, int bit_depth)
{
    switch (color_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return bit_depth * 2;
    case PNG_COLOR_TYPE_RGB: return bit_depth * 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return bit_depth * 4;
    default: return bit_depth;
    }
}

BYTE gamma_adjust_sample(BYTE value, double exponent)
{
    return (BYTE)(255.0 * std::pow(value * ONE_OVER_255, exponent) + 0.5);
}

/* ---- Set-up ---------------------------------------------------------- */

void read_header(png_structp png, png_infop info, DecodeRequest *request, DecodePlan *plan)
{
    png_read_info(png, info);
    png_get_IHDR(png, info, &plan->width, &plan->height, &plan->bit_depth, &plan->color_type,
                 &plan->interlace_method, NULL, NULL);
    plan->gray = (plan->color_type & PNG_COLOR_MASK_COLOR) == 0;
    plan->alpha = (plan->color_type & PNG_COLOR_MASK_ALPHA) != 0;
    plan->trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    plan->keep_alpha = (plan->flags & TAVLIN_DECODE_KEEP_ALPHA) != 0 && (plan->alpha || plan->trns);
    if (!plan->full_form)
        return;
    request->color_type = plan->color_type;
    request->bit_depth = plan->bit_depth;
    request->bits_per_pixel = file_bits_per_pixel(plan->color_type, plan->bit_depth);
    request->interlace_method = plan->interlace_method;
}

/* ---- The image background ------------------------------------------- */

/* The bKGD colour reduced to 8 bits: low gray depths scaled up, 16-bit
   samples by their high byte, everything else (8-bit samples, a palette
   entry's colour) by the low byte. */
Rgb reduce_background(const png_color_16 *bkgd, const DecodePlan *plan)
{
    if (plan->gray && plan->bit_depth < 8) {
        BYTE level = (BYTE)(bkgd->gray * 255u / ((1u << plan->bit_depth) - 1u));
        return Rgb{level, level, level};
    }
    if (plan->bit_depth == 16)
        return Rgb{(BYTE)(bkgd->red >> 8), (BYTE)(bkgd->green >> 8), (BYTE)(bkgd->blue >> 8)};
    return Rgb{(BYTE)bkgd->red, (BYTE)bkgd->green, (BYTE)bkgd->blue};
}

void find_image_background(png_structp png, png_infop info, DecodePlan *plan)
{
    png_color_16p bkgd = NULL;
    if ((plan->flags & DECODE_USE_IMAGE_BG) == 0 || png_get_bKGD(png, info, &bkgd) == 0)
        return;
    plan->image_bg = true;
    plan->bg = reduce_background(bkgd, plan);
}

/* ---- Background composition ------------------------------------------ */

/* libpng composites onto the file's own bKGD colour, given in the file's
   gamma and at the file's sample depth. */
void compose_on_image_background(png_structp png, png_infop info, DecodePlan *plan)
{
    png_color_16p bkgd = NULL;
    png_get_bKGD(png, info, &bkgd);
    png_set_background(png, bkgd, PNG_BACKGROUND_GAMMA_FILE, 1, BACKGROUND_GAMMA);
    plan->composing = true;
}

/* A gray image of up to 8 bits keeps its pixels; the colour-table entry of
   its transparent level becomes the background colour instead. */
void mark_transparent_level(png_structp png, png_infop info, DecodePlan *plan)
{
    png_bytep alphas = NULL;
    int count = 0;
    png_color_16p transparent = NULL;
    png_get_tRNS(png, info, &alphas, &count, &transparent);
    if (count >= 1 && transparent != NULL)
        plan->replaced_index = transparent->gray;
}

/* libpng composites onto the caller's colour, a display colour.
   The colour goes in as 8-bit values even for 16-bit samples: when 16-bit
   samples are being stripped and need-expand is 0, libpng scales the
   background to 16 bits itself (v x 257), so scaling it here too would
   composite onto a wrong colour. */
void compose_on_custom_background(png_structp png, DecodePlan *plan)
{
    png_color_16 color;
    const png_uint_16 scale = plan->keep_sixteen ? 257 : 1; /* the samples' depth when kept */
    color.index = 0;
    color.red = (png_uint_16)(plan->bg.red * scale);
    color.green = (png_uint_16)(plan->bg.green * scale);
    color.blue = (png_uint_16)(plan->bg.blue * scale);
    color.gray = color.red;
    bool gray_color = plan->bg.red == plan->bg.green && plan->bg.red == plan->bg.blue;
    if (plan->gray && !gray_color) {
        png_set_gray_to_rgb(png);
        if (plan->trns)
            png_set_expand(png); /* the transparent level becomes alpha, composited in colour */
    }
    png_set_background(png, &color, PNG_BACKGROUND_GAMMA_SCREEN, 0, BACKGROUND_GAMMA);
    plan->composing = true;
}

/* Transparency kept: every kind becomes 8-bit RGBA, tRNS turned into
   alpha, nothing composited. */
void keep_transparency(png_structp png, const DecodePlan *plan)
{
    png_set_expand(png);
    if (plan->gray)
        png_set_gray_to_rgb(png);
    if (plan->bit_depth == 16)
        png_set_strip_16(png);
}

void set_up_background(png_structp png, png_infop info, DecodePlan *plan)
{
    if (plan->keep_alpha) {
        keep_transparency(png, plan);
        return;
    }
    if (plan->alpha || plan->trns) {
        if (plan->image_bg && (plan->bit_depth == 16 || !plan->gray || plan->alpha))
            compose_on_image_background(png, info, plan);
        else if (plan->gray && plan->trns && plan->bit_depth <= 8 && (plan->image_bg || plan->custom_bg))
            mark_transparent_level(png, info, plan);
        else if (!plan->image_bg && plan->custom_bg)
            compose_on_custom_background(png, plan);
    }
    if (plan->alpha && !plan->image_bg && !plan->custom_bg)
        png_set_strip_alpha(png);
    if (plan->bit_depth == 16 && !plan->keep_sixteen)
        png_set_strip_16(png);
}

/* ---- Gamma ------------------------------------------------------------ */

void find_file_gamma(png_structp png, png_infop info, DecodeRequest *request, DecodePlan *plan)
{
    int intent = 0;
    double gamma = 0.0;
    bool known = true;
    if (png_get_sRGB(png, info, &intent) != 0)
        plan->file_gamma = DEFAULT_FILE_GAMMA;
    else if (png_get_gAMA(png, info, &gamma) != 0)
        plan->file_gamma = gamma;
    else {
        plan->file_gamma = DEFAULT_FILE_GAMMA;
        known = false;
    }
    if (plan->full_form && known) {
        request->file_gamma = plan->file_gamma;
        request->flags |= DECODE_GOT_GAMMA;
    }
}

/* libpng composites onto a palette only when some entry is not opaque. */
bool palette_composited(png_structp png, png_infop info, const DecodePlan *plan)
{
    png_bytep alphas = NULL;
    int count = 0;
    if (!plan->composing || !plan->trns || png_get_tRNS(png, info, &alphas, &count, NULL) == 0 || alphas == NULL)
        return false;
    for (int i = 0; i < count; i++)
        if (alphas[i] != 255)
            return true;
    return false;
}

/* Gray images of up to 8 bits without alpha are corrected through their
   ramp, at most 256 colours instead of every pixel. So are palettes that
   libpng doesn't composite onto: libpng 1.6 gamma-corrects a palette that
   stays a palette only while compositing onto it, and leaves it as stored
   otherwise. */
bool corrected_through_table(png_structp png, png_infop info, const DecodePlan *plan)
{
    if (plan->keep_alpha)
        return false; /* expanded to RGBA: libpng corrects the colours, never the alpha */
    if (plan->color_type == PNG_COLOR_TYPE_PALETTE)
        return !palette_composited(png, info, plan);
    return plan->gray && plan->bit_depth <= 8 && !plan->alpha;
}

/* Once png_set_gamma has been called, libpng composites in linear light
   whenever it composites at all: it builds its gamma tables for composition
   even when the product of the two gammas is within the threshold of 1 (and
   its own gamma flag stays off), maps opaque samples through the
   file-to-display table (the identity within the threshold), blends partial
   ones between the linearised sample and the linearised background, and
   gives fully transparent ones the background itself; a palette's entries
   get the same treatment. So no flag needs forcing here.
   Without gamma correction, libpng would still blend in linear light when
   the file carries a gamma of its own; neutral gammas keep that blend on the
   stored sample values, as everything else stays stored. */
void set_up_gamma(png_structp png, png_infop info, DecodePlan *plan)
{
    if ((plan->flags & DECODE_GAMMA_CORRECT) == 0) {
        if (plan->composing && plan->linear_blend)
            png_set_gamma(png, 1.0 / plan->file_gamma, plan->file_gamma);
        else if (plan->composing)
            png_set_gamma(png, NEUTRAL_GAMMA, NEUTRAL_GAMMA);
        return;
    }
    if (corrected_through_table(png, info, plan))
        plan->table_gamma = true;
    else
        png_set_gamma(png, SCREEN_GAMMA, plan->file_gamma);
    if (plan->image_bg)
        gamma_adjust_color(SCREEN_GAMMA, plan->file_gamma, &plan->bg.red, &plan->bg.green, &plan->bg.blue);
}

/* ---- Layout ----------------------------------------------------------- */

/* Sizes in 64 bits; a block that a 32-bit dib_size can't describe is
   refused before anything is allocated. */
bool size_block(png_uint_32 width, png_uint_32 height, DibLayout *layout)
{
    uint64_t stride = ((uint64_t)layout->bits_per_pixel * width + 31) / 32 * 4;
    if (stride > UINT32_MAX)
        return false;
    uint64_t image_bytes = stride * height;
    uint64_t dib_size = layout->header_size + 4 * (uint64_t)layout->entries + image_bytes;
    if (dib_size > UINT32_MAX)
        return false;
    layout->stride = (uint32_t)stride;
    layout->image_bytes = (uint32_t)image_bytes;
    layout->dib_size = (uint32_t)dib_size;
    return true;
}

/* The bitmap format that libpng's transformed rows call for. */
int32_t read_output_format(png_structp png, png_infop info, const DecodePlan *plan, DibLayout *layout)
{
    png_set_interlace_handling(png); /* libpng runs the seven passes in png_read_image */
    png_read_update_info(png, info);
    layout->color_type = png_get_color_type(png, info);
    layout->header_size = DIB_HEADER_SIZE;
    int depth = plan->bit_depth == 16 ? 8 : plan->bit_depth;
    png_colorp palette = NULL;
    switch (layout->color_type) {
    case PNG_COLOR_TYPE_RGB_ALPHA:
        if (!plan->keep_alpha)
            return CONV_ERR_INVALID_PNG;
        png_set_bgr(png);
        layout->header_size = TAVLIN_ALPHA_HEADER_SIZE;
        depth = 32;
        layout->entries = 0;
        /* the file's palette stays countable, as a table no pixel indexes */
        if (plan->color_type == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &palette, &layout->entries) == 0)
            return CONV_ERR_INVALID_PNG;
        break;
    case PNG_COLOR_TYPE_GRAY:
        layout->entries = 1 << depth;
        break;
    case PNG_COLOR_TYPE_RGB:
        png_set_bgr(png); /* GDI stores blue, green, red; the row size stays */
        depth = 24;
        layout->entries = 0;
        break;
    case PNG_COLOR_TYPE_PALETTE:
        if (png_get_PLTE(png, info, &palette, &layout->entries) == 0)
            return CONV_ERR_INVALID_PNG;
        break;
    default:
        return CONV_ERR_INVALID_PNG;
    }
    layout->bits_per_pixel = depth == 2 ? 4 : depth;
    return CONV_OK;
}

int32_t choose_layout(png_structp png, png_infop info, const DecodePlan *plan, DibLayout *layout)
{
    int32_t code = read_output_format(png, info, plan, layout);
    if (code != CONV_OK)
        return code;
    if (!size_block(plan->width, plan->height, layout))
        return CONV_ERR_OUT_OF_MEMORY;
    /* libpng writes rowbytes per row: it must fit in the row it is given */
    if (png_get_rowbytes(png, info) > layout->stride)
        return CONV_ERR_INVALID_PNG;
    return CONV_OK;
}

/* ---- Resolution ------------------------------------------------------- */

void read_resolution(png_structp png, png_infop info, DecodeRequest *request, DecodePlan *plan)
{
    if (png_get_valid(png, info, PNG_INFO_pHYs) == 0)
        return;
    png_get_pHYs(png, info, &plan->phys_x, &plan->phys_y, &plan->phys_unit);
    plan->phys = true;
    if (!plan->full_form || plan->phys_x == 0 || plan->phys_y == 0)
        return;
    request->phys_x = plan->phys_x;
    request->phys_y = plan->phys_y;
    request->phys_unit = plan->phys_unit;
    request->flags |= DECODE_GOT_RESOLUTION;
}

/* ---- Block and outputs ------------------------------------------------ */

int32_t allocate_block(DecodeRequest *request, const DibLayout *layout, HeldResources *held)
{
    request->dib_size = layout->dib_size;
    held->block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, layout->dib_size);
    if (held->block == NULL)
        return CONV_ERR_OUT_OF_MEMORY;
    request->dib = held->block;
    BYTE *block = static_cast<BYTE *>(held->block);
    request->header_size = layout->header_size;
    request->palette = reinterpret_cast<RGBQUAD *>(block + layout->header_size);
    request->bits_offset = layout->header_size + 4 * (uint32_t)layout->entries;
    request->palette_entries = layout->entries;
    request->bits = block + request->bits_offset;
    return CONV_OK;
}

/* ---- Colour table ----------------------------------------------------- */

void set_entry(RGBQUAD *entry, BYTE red, BYTE green, BYTE blue)
{
    entry->rgbBlue = blue;
    entry->rgbGreen = green;
    entry->rgbRed = red;
}

void fill_gray_ramp(RGBQUAD *table, int entries, const DecodePlan *plan)
{
    for (int i = 0; i < entries; i++) {
        BYTE level = (BYTE)(i * 255 / (entries - 1));
        Rgb color = {level, level, level};
        if (plan->table_gamma)
            gamma_adjust_color(SCREEN_GAMMA, plan->file_gamma, &color.red, &color.green, &color.blue);
        set_entry(&table[i], color.red, color.green, color.blue);
    }
    /* A level outside the table (which the format forbids) changes nothing. */
    if (plan->replaced_index >= 0 && plan->replaced_index < entries)
        set_entry(&table[plan->replaced_index], plan->bg.red, plan->bg.green, plan->bg.blue);
}

/* The palette after png_read_update_info, composition already in it. */
void fill_palette_table(png_structp png, png_infop info, const DecodePlan *plan, RGBQUAD *table, int entries)
{
    png_colorp palette = NULL;
    int count = 0;
    png_get_PLTE(png, info, &palette, &count);
    for (int i = 0; i < entries && i < count; i++) {
        Rgb color = {palette[i].red, palette[i].green, palette[i].blue};
        if (plan->table_gamma)
            gamma_adjust_color(SCREEN_GAMMA, plan->file_gamma, &color.red, &color.green, &color.blue);
        set_entry(&table[i], color.red, color.green, color.blue);
    }
}

void fill_color_table(png_structp png, png_infop info, const DecodePlan *plan, const DibLayout *layout,
                      RGBQUAD *table)
{
    if (layout->color_type == PNG_COLOR_TYPE_GRAY)
        fill_gray_ramp(table, layout->entries, plan);
    else if (layout->color_type == PNG_COLOR_TYPE_PALETTE || layout->entries > 0)
        fill_palette_table(png, info, plan, table, layout->entries);
}

/* ---- Pixels ----------------------------------------------------------- */

/* Four 2-bit pixels of one byte, as the two bytes of their 4-bit pixels. */
struct WideningTable {
    BYTE bytes[256][2];
};

constexpr WideningTable make_widening_table()
{
    WideningTable table = {};
    for (int b = 0; b < 256; b++) {
        table.bytes[b][0] = (BYTE)((((b >> 6) & 3) << 4) | ((b >> 4) & 3));
        table.bytes[b][1] = (BYTE)((((b >> 2) & 3) << 4) | (b & 3));
    }
    return table;
}

constexpr WideningTable WIDENING = make_widening_table();

/* Each 2-bit pixel moves to a nibble of its own and keeps its value; the
   pixels of whole bytes through the table, the last few one by one so that
   the row's padding stays zero. */
void widen_row(BYTE *row, const BYTE *scratch, png_uint_32 width)
{
    png_uint_32 whole = width / 4;
    for (png_uint_32 j = 0; j < whole; j++) {
        row[2 * j] = WIDENING.bytes[scratch[j]][0];
        row[2 * j + 1] = WIDENING.bytes[scratch[j]][1];
    }
    std::memset(row + 2 * whole, 0, (width + 1) / 2 - 2 * whole);
    for (png_uint_32 i = 4 * whole; i < width; i++) {
        BYTE value = (BYTE)((scratch[i / 4] >> (6 - 2 * (i % 4))) & 3);
        row[i / 2] |= (i % 2 == 0) ? (BYTE)(value << 4) : value;
    }
}

int32_t widen_2bit_rows(BYTE *bits, const DibLayout *layout, png_uint_32 width, png_uint_32 height)
{
    SIZE_T packed_bytes = ((SIZE_T)width + 3) / 4;
    BYTE *scratch = static_cast<BYTE *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, packed_bytes));
    if (scratch == NULL)
        return CONV_ERR_OUT_OF_MEMORY;
    for (png_uint_32 r = 0; r < height; r++) {
        BYTE *row = bits + (SIZE_T)r * layout->stride;
        std::memcpy(scratch, row, packed_bytes);
        widen_row(row, scratch, width);
    }
    GlobalFree(scratch);
    return CONV_OK;
}

/* Image row r (0 = top) lands at bits + (height - 1 - r) x stride. */
int32_t read_pixels(png_structp png, const DecodePlan *plan, const DibLayout *layout, BYTE *bits,
                    HeldResources *held)
{
    held->rows = GlobalAlloc(GMEM_FIXED, (SIZE_T)plan->height * sizeof(png_bytep));
    if (held->rows == NULL)
        return CONV_ERR_OUT_OF_MEMORY;
    png_bytep *rows = static_cast<png_bytep *>(held->rows);
    for (png_uint_32 r = 0; r < plan->height; r++)
        rows[r] = bits + (SIZE_T)(plan->height - 1 - r) * layout->stride;
    png_read_image(png, rows);
    GlobalFree(held->rows);
    held->rows = NULL;
    if (plan->bit_depth == 2 && layout->bits_per_pixel == 4)
        return widen_2bit_rows(bits, layout, plan->width, plan->height);
    return CONV_OK;
}

/* ---- Pixels in bands beside the reader ------------------------------- */

int worker_count(const DecodeTuning *tuning)
{
    int threads = tuning->threads;
    if (threads <= 0) {
        int processors = decode_processor_count();
        threads = processors > DEFAULT_MAX_THREADS ? DEFAULT_MAX_THREADS : processors;
    }
    return threads - 1; /* the calling thread reads */
}

/* Composited or gamma-corrected 8-bit images whose output sample depends
   only on that sample and its pixel's alpha: RGBA and gray+alpha with any
   of the flags that touch their pixels, RGB with gamma correction. A colour
   key (tRNS) ties the channels together and stays with libpng, as do
   16-bit samples and interlaced images. */
bool takes_band_road(const DecodePlan *plan, const DecodeTuning *tuning)
{
    if (plan->keep_sixteen)
        return true;
    if (tuning->libpng_only || plan->keep_alpha || plan->bit_depth != 8 || plan->interlace_method != PNG_INTERLACE_NONE ||
        plan->trns)
        return false;
    if ((uint64_t)plan->width * plan->height < tuning->min_pixels)
        return false;
    /* On one core libpng's own loop is the quicker: nothing to overlap. */
    if (tuning->threads == 0 && worker_count(tuning) == 0)
        return false;
    bool gamma = (plan->flags & DECODE_GAMMA_CORRECT) != 0;
    bool converting = tuning->colour != NULL && colour_stage_converts_rows(tuning->colour);
    switch (plan->color_type) {
    case PNG_COLOR_TYPE_RGB_ALPHA:
    case PNG_COLOR_TYPE_GRAY_ALPHA: return plan->image_bg || plan->custom_bg || gamma || converting;
    case PNG_COLOR_TYPE_RGB: return gamma || converting;
    default: return false;
    }
}

/* 16-bit images that a display's conversion takes before their reduction
   to 8 bits, so that their precision is not lost first, non-interlaced
   (libpng's passes would need a whole 16-bit image) and without a colour
   key: RGB and RGBA, and gray ones with or without alpha, widened to RGB
   for an RGB colour space; for a gray profile, opaque gray ones (its
   transform takes gray samples alone). Their block is 24-bit. Taken at
   any size; a small one's bands are converted on the calling thread. Not
   those whose alpha is kept: their block is 32-bit, of 8-bit samples. */
bool keeps_sixteen(DecodePlan *plan, const DecodeTuning *tuning)
{
    if (tuning->colour == NULL || plan->bit_depth != 16 || plan->interlace_method != PNG_INTERLACE_NONE || plan->trns ||
        plan->keep_alpha)
        return false;
    bool gray_rows = colour_stage_gray_source(tuning->colour);
    if (gray_rows && plan->color_type != PNG_COLOR_TYPE_GRAY)
        return false;
    plan->sixteen_channels = gray_rows ? 1 : 3;
    return colour_stage_take_sixteen(tuning->colour, gray_rows);
}

/* The generated image in memory: written by libpng, read back by libpng. */
struct ProbeStream {
    BYTE *data;
    size_t capacity;
    size_t size;
    size_t read_at;
};

void write_probe_bytes(png_structp png, png_bytep bytes, png_size_t length)
{
    ProbeStream *stream = static_cast<ProbeStream *>(png_get_io_ptr(png));
    if (length > stream->capacity - stream->size)
        png_error(png, "Out of memory");
    std::memcpy(stream->data + stream->size, bytes, length);
    stream->size += length;
}

void flush_probe(png_structp) {}

void read_probe_bytes(png_structp png, png_bytep bytes, png_size_t length)
{
    ProbeStream *stream = static_cast<ProbeStream *>(png_get_io_ptr(png));
    if (length > stream->size - stream->read_at)
        png_error(png, "Read Error");
    std::memcpy(bytes, stream->data + stream->read_at, length);
    stream->read_at += length;
}

/* What the probe holds across a libpng jump. */
struct ProbeHeld {
    png_structp volatile writer;
    png_infop volatile writer_info;
    png_structp volatile reader;
    png_infop volatile reader_info;
    BYTE *volatile stream;
    BYTE *volatile row;
};

void release_probe(ProbeHeld *held)
{
    png_structp writer = held->writer;
    png_infop writer_info = held->writer_info;
    if (writer != NULL)
        png_destroy_write_struct(&writer, &writer_info);
    png_structp reader = held->reader;
    png_infop reader_info = held->reader_info;
    if (reader != NULL)
        png_destroy_read_struct(&reader, &reader_info, NULL);
    if (held->stream != NULL)
        GlobalFree(held->stream);
    if (held->row != NULL)
        GlobalFree(held->row);
}

png_uint_32 probe_height(const DecodePlan *plan)
{
    return plan->alpha ? PROBE_ALPHA_ROWS : 1;
}

/* Row a holds every sample value v from left to right, in every colour
   channel, with alpha a. Stored uncompressed and unfiltered: the image is
   only a carrier. */
int32_t write_probe(const DecodePlan *plan, ErrorContext *context, ProbeHeld *held, ProbeStream *stream)
{
    int channels = file_bits_per_pixel(plan->color_type, 8) / 8;
    size_t row_bytes = (size_t)PROBE_WIDTH * channels;
    stream->capacity = (row_bytes + 1) * probe_height(plan) * 2 + 4096;
    held->stream = static_cast<BYTE *>(GlobalAlloc(GMEM_FIXED, stream->capacity));
    /* the row also takes libpng's output, up to 3 bytes a pixel */
    held->row = static_cast<BYTE *>(GlobalAlloc(GMEM_FIXED, (size_t)PROBE_WIDTH * 4));
    if (held->stream == NULL || held->row == NULL)
        return CONV_ERR_OUT_OF_MEMORY;
    stream->data = held->stream;
    held->writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, context, libpng_error_hook, libpng_warning_hook);
    if (held->writer == NULL)
        return CONV_ERR_OUT_OF_MEMORY;
    held->writer_info = png_create_info_struct(held->writer);
    if (held->writer_info == NULL)
        return CONV_ERR_OUT_OF_MEMORY;
    png_structp png = held->writer;
    png_set_write_fn(png, stream, write_probe_bytes, flush_probe);
    png_set_compression_level(png, 0);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, held->writer_info, PROBE_WIDTH, probe_height(plan), 8, plan->color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, held->writer_info);
    BYTE *row = held->row;
    for (png_uint_32 a = 0; a < probe_height(plan); a++) {
        for (png_uint_32 v = 0; v < PROBE_WIDTH; v++) {
            std::memset(row + v * channels, (int)v, channels);
            if (plan->alpha)
                row[v * channels + channels - 1] = (BYTE)a;
        }
        png_write_row(png, row);
    }
    png_write_end(png, NULL);
    return CONV_OK;
}

/* Output byte c of a pixel: from the gray sample, or from the colour
   channel that libpng's BGR order puts there. */
void set_map_sources(const DecodePlan *plan, int out_channels, PixelMap *map)
{
    map->in_channels = file_bits_per_pixel(plan->color_type, 8) / 8;
    map->out_channels = out_channels;
    for (int c = 0; c < 3; c++)
        map->source[c] = plan->gray ? 0 : 2 - c;
}

/* The generated image through the same set-up as the file's own: the
   background of the file (bKGD given to the reader as the file gave it),
   the file's gamma, the same flags. */
int32_t read_probe(png_infop file_info, png_structp file_png, DecodePlan *plan, DibLayout *layout,
                   ErrorContext *context, ProbeHeld *held, ProbeStream *stream, PixelMap *map)
{
    held->reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, context, libpng_error_hook, libpng_warning_hook);
    if (held->reader == NULL)
        return CONV_ERR_OUT_OF_MEMORY;
    held->reader_info = png_create_info_struct(held->reader);
    if (held->reader_info == NULL)
        return CONV_ERR_OUT_OF_MEMORY;
    png_structp png = held->reader;
    png_infop info = held->reader_info;
    png_set_read_fn(png, stream, read_probe_bytes);
    png_read_info(png, info);
    png_color_16p bkgd = NULL;
    if (png_get_bKGD(file_png, file_info, &bkgd) != 0)
        png_set_bKGD(png, info, bkgd);
    set_up_background(png, info, plan);
    set_up_gamma(png, info, plan);
    int32_t code = read_output_format(png, info, plan, layout);
    if (code != CONV_OK)
        return code;
    int out_channels = png_get_channels(png, info);
    if (png_get_bit_depth(png, info) != 8 || (out_channels != 1 && out_channels != 3) ||
        png_get_rowbytes(png, info) != PROBE_WIDTH * (size_t)out_channels)
        return CONV_ERR_INVALID_PNG;
    set_map_sources(plan, out_channels, map);
    BYTE *row = held->row;
    for (png_uint_32 a = 0; a < probe_height(plan); a++) {
        png_read_row(png, row, NULL);
        for (png_uint_32 v = 0; v < PROBE_WIDTH; v++)
            for (int c = 0; c < out_channels; c++)
                map->table[c][a][v] = row[v * out_channels + c];
    }
    return CONV_OK;
}

int32_t probe_steps(png_structp file_png, png_infop file_info, DecodePlan *plan, DibLayout *layout,
                    ErrorContext *context, ProbeHeld *held, PixelMap *map)
{
    ProbeStream stream = {NULL, 0, 0, 0};
    int32_t code = write_probe(plan, context, held, &stream);
    if (code != CONV_OK)
        return code;
    return read_probe(file_info, file_png, plan, layout, context, held, &stream, map);
}

/* The plan's background and gamma decisions and the output format, taken
   on the generated image, and libpng's mapping of every sample; a libpng
   error ends the call as one in the file would. */
int32_t plan_through_probe(png_structp file_png, png_infop file_info, DecodePlan *plan, DibLayout *layout,
                           char *error_text, PixelMap *map)
{
    ProbeHeld held = {NULL, NULL, NULL, NULL, NULL, NULL};
    jmp_buf jump_target;
    ErrorContext context = {&jump_target, error_text};
    int32_t code;
    if (setjmp(jump_target) == 0)
        code = probe_steps(file_png, file_info, plan, layout, &context, &held, map);
    else
        code = CONV_ERR_LIBPNG;
    release_probe(&held);
    return code;
}

/* libpng composites and keeps the 16-bit samples, in blue, green, red
   order and native byte order, for the conversion to reduce. */
int32_t plan_sixteen_road(png_structp png, png_infop info, DecodePlan *plan, DibLayout *layout)
{
    set_up_background(png, info, plan);
    set_up_gamma(png, info, plan);
    if (plan->gray && plan->sixteen_channels == 3)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_swap(png);
    png_read_update_info(png, info);
    int wanted = plan->sixteen_channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    if (png_get_color_type(png, info) != wanted || png_get_bit_depth(png, info) != 16)
        return CONV_ERR_INVALID_PNG;
    layout->header_size = DIB_HEADER_SIZE;
    layout->color_type = PNG_COLOR_TYPE_RGB;
    layout->bits_per_pixel = 24;
    layout->entries = 0;
    if (!size_block(plan->width, plan->height, layout))
        return CONV_ERR_OUT_OF_MEMORY;
    return CONV_OK;
}

int32_t plan_band_road(png_structp png, png_infop info, DecodePlan *plan, DibLayout *layout, char *error_text,
                       HeldResources *held)
{
    if (plan->keep_sixteen)
        return plan_sixteen_road(png, info, plan, layout);
    held->map = static_cast<PixelMap *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(PixelMap)));
    if (held->map == NULL)
        return CONV_ERR_OUT_OF_MEMORY;
    int32_t code = plan_through_probe(png, info, plan, layout, error_text, held->map);
    if (code != CONV_OK)
        return code;
    if (!size_block(plan->width, plan->height, layout))
        return CONV_ERR_OUT_OF_MEMORY;
    return CONV_OK;
}

void convert_8bit_row(void *stage, const BYTE *in, BYTE *out, uint32_t width)
{
    colour_stage_row(static_cast<const ColourStage *>(stage), in, out, width, false);
}

void convert_16bit_row(void *stage, const BYTE *in, BYTE *out, uint32_t width)
{
    colour_stage_row(static_cast<const ColourStage *>(stage), in, out, width, true);
}

/* What the workers do with each row: map it, map and convert it (24-bit
   rows of a decode for a display), or convert its 16-bit samples. */
BandTarget band_target(const DecodePlan *plan, const DibLayout *layout, BYTE *bits, size_t row_bytes,
                       const DecodeTuning *tuning, const HeldResources *held)
{
    BandTarget target = {held->map, NULL, NULL, bits, layout->stride, plan->width, plan->height, row_bytes};
    if (plan->keep_sixteen) {
        target.map = NULL;
        target.convert = convert_16bit_row;
    } else if (tuning->colour != NULL && colour_stage_converts_rows(tuning->colour) && held->map->out_channels == 3) {
        target.convert = convert_8bit_row;
    }
    target.convert_context = tuning->colour;
    return target;
}

/* The rows the band road expects from libpng: 16-bit blue, green, red, or
   the untransformed 8-bit samples that the map takes. */
size_t band_row_bytes(const DecodePlan *plan, const HeldResources *held)
{
    size_t bytes = plan->keep_sixteen ? 2 * (size_t)plan->sixteen_channels : (size_t)held->map->in_channels;
    return (size_t)plan->width * bytes;
}

/* Small 16-bit images are converted on the calling thread. */
int band_workers(const DecodePlan *plan, const DecodeTuning *tuning)
{
    if ((uint64_t)plan->width * plan->height < tuning->min_pixels && tuning->threads == 0)
        return 0;
    return worker_count(tuning);
}

/* libpng reads the untransformed rows band after band into the ring; the
   workers map and place them behind it. */
int32_t read_pixels_in_bands(png_structp png, png_infop info, const DecodePlan *plan, const DibLayout *layout,
                             BYTE *bits, const DecodeTuning *tuning, HeldResources *held)
{
    if (!plan->keep_sixteen)
        png_read_update_info(png, info);
    size_t row_bytes = png_get_rowbytes(png, info);
    if (row_bytes != band_row_bytes(plan, held))
        return CONV_ERR_INVALID_PNG;
    BandTarget target = band_target(plan, layout, bits, row_bytes, tuning, held);
    uint32_t band_rows = tuning->band_rows;
    if (band_rows == 0)
        band_rows = (uint32_t)(DEFAULT_BAND_BYTES / row_bytes) + 1;
    held->pipeline = start_band_pipeline(&target, band_rows, band_workers(plan, tuning));
    if (held->pipeline == NULL)
        return CONV_ERR_OUT_OF_MEMORY;
    for (png_uint_32 done = 0; done < plan->height;) {
        uint32_t first = 0, rows = 0;
        BYTE *band = next_band_buffer(held->pipeline, &first, &rows);
        for (uint32_t r = 0; r < rows; r++)
            png_read_row(png, band + (size_t)r * row_bytes, NULL);
        band_read(held->pipeline);
        done = first + rows;
    }
    finish_band_pipeline(held->pipeline);
    held->pipeline = NULL;
    if (target.convert != NULL)
        colour_stage_rows_done(tuning->colour);
    return CONV_OK;
}

/* ---- Finish ----------------------------------------------------------- */

void release_png(HeldResources *held)
{
    png_structp png = held->png;
    png_infop info = held->info;
    if (png != NULL)
        png_destroy_read_struct(&png, &info, NULL);
    held->png = NULL;
    held->info = NULL;
}

void close_file(HeldResources *held)
{
    if (held->file != NULL)
        std::fclose(held->file);
    held->file = NULL;
}

/* Whatever is still held: first the workers, which write into the block,
   then in the order libpng, file, row pointers, block, and the tables. */
void release_held(HeldResources *held)
{
    if (held->pipeline != NULL)
        cancel_band_pipeline(held->pipeline);
    held->pipeline = NULL;
    release_png(held);
    close_file(held);
    if (held->rows != NULL)
        GlobalFree(held->rows);
    held->rows = NULL;
    if (held->block != NULL)
        GlobalFree(held->block);
    held->block = NULL;
    if (held->map != NULL)
        GlobalFree(held->map);
    held->map = NULL;
}

void put_dword(BYTE *at, DWORD value)
{
    std::memcpy(at, &value, sizeof value);
}

/* A version-5 header's fields past the first 40 bytes: the four masks
   (right after them), the colour space (sRGB) and the rendering intent
   (pictures). */
void fill_alpha_header(BYTE *header)
{
    static const DWORD masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, TAVLIN_ALPHA_MASK};
    for (int i = 0; i < 4; i++)
        put_dword(header + TAVLIN_INFO_HEADER_SIZE + 4 * i, masks[i]);
    put_dword(header + TAVLIN_DIB_CS_TYPE_OFFSET, TAVLIN_LCS_SRGB);
    put_dword(header + TAVLIN_DIB_INTENT_OFFSET, TAVLIN_LCS_GM_IMAGES);
}

void fill_header(BITMAPINFOHEADER *header, const DecodePlan *plan, const DibLayout *layout)
{
    header->biSize = layout->header_size;
    header->biWidth = (LONG)plan->width;
    header->biHeight = (LONG)plan->height;
    header->biPlanes = 1;
    header->biBitCount = (WORD)layout->bits_per_pixel;
    header->biCompression = layout->header_size == TAVLIN_ALPHA_HEADER_SIZE ? BI_BITFIELDS : BI_RGB;
    header->biSizeImage = layout->image_bytes;
    if (plan->phys && plan->phys_unit == PNG_RESOLUTION_METER) {
        header->biXPelsPerMeter = (LONG)plan->phys_x;
        header->biYPelsPerMeter = (LONG)plan->phys_y;
    }
    header->biClrUsed = (DWORD)layout->entries;
    header->biClrImportant = 0;
    if (layout->header_size == TAVLIN_ALPHA_HEADER_SIZE)
        fill_alpha_header(reinterpret_cast<BYTE *>(header));
}

int32_t finish_decode(DecodeRequest *request, const DecodePlan *plan, const DibLayout *layout,
                      HeldResources *held)
{
    png_read_end(held->png, held->info);
    release_png(held);
    close_file(held);
    fill_header(static_cast<BITMAPINFOHEADER *>(held->block), plan, layout);
    if (plan->image_bg || plan->custom_bg) {
        request->bg_red = plan->bg.red;
        request->bg_green = plan->bg.green;
        request->bg_blue = plan->bg.blue;
        request->flags |= DECODE_GOT_BG;
    }
    held->block = NULL; /* the caller's from here on */
    return CONV_OK;
}

void start_plan(const DecodeRequest *request, DecodePlan *plan)
{
    std::memset(plan, 0, sizeof *plan);
    plan->full_form = request->struct_size == DECODE_FULL_SIZE;
    plan->flags = request->flags;
    plan->custom_bg = (request->flags & DECODE_USE_CUSTOM_BG) != 0;
    if (plan->custom_bg)
        plan->bg = Rgb{request->bg_red, request->bg_green, request->bg_blue};
    plan->replaced_index = NO_TABLE_INDEX;
}

/* Ancillary chunks of variable length that the decoder never looks at are
   skipped unread: libpng would otherwise allocate (and zero) whatever length
   a hostile chunk declares, gigabytes for a file of a few bytes, before
   finding the file short. */
void skip_unused_chunks(png_structp png)
{
    static const png_byte UNUSED_CHUNKS[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL\0hIST\0";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, UNUSED_CHUNKS, (int)(sizeof UNUSED_CHUNKS / 5));
}

/* What a call reads: the file the request names, read through
   read_cancellable_file with the tuning's cancel flag, or the caller's own
   source. */
struct DecodeInput {
    bool named_file;
    const std::atomic<bool> *cancel;
    DecodeSource source;
};

/* The readers libpng's read callback goes through; in decode_steps' frame,
   which outlives every read. */
struct InputReaders {
    CancellableFile file;
    DecodeSource source;
};

/* The libpng structures, then the input: a named file is opened here (the
   caller's source is already open). Every read goes through the source. */
int32_t open_for_reading(const DecodeRequest *request, const DecodeInput *input, InputReaders *readers,
                         ErrorContext *context, HeldResources *held)
{
    held->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, context, libpng_error_hook, libpng_warning_hook);
    if (held->png == NULL)
        return CONV_ERR_OUT_OF_MEMORY;
    held->info = png_create_info_struct(held->png);
    if (held->info == NULL)
        return CONV_ERR_OUT_OF_MEMORY;
    if (input->named_file) {
        held->file = request->file_name != NULL ? std::fopen(request->file_name, "rb") : NULL;
        if (held->file == NULL)
            return CONV_ERR_READ_FILE;
        readers->file = CancellableFile{held->file, input->cancel};
        readers->source = DecodeSource{read_cancellable_file, &readers->file};
    } else {
        if (input->source.read == NULL)
            return CONV_ERR_READ_FILE;
        readers->source = input->source;
    }
    png_set_user_limits(held->png, MAX_IMAGE_DIMENSION, MAX_IMAGE_DIMENSION);
    skip_unused_chunks(held->png);
    png_set_read_fn(held->png, &readers->source, read_source_bytes);
    return CONV_OK;
}

/* The background and gamma set-up and the layout, on libpng's row loop or
   for the band road. */
int32_t plan_pixels(png_structp png, png_infop info, DecodePlan *plan, DibLayout *layout, bool banded,
                    ErrorContext *context, HeldResources *held)
{
    if (banded)
        return plan_band_road(png, info, plan, layout, context->error_text, held);
    set_up_background(png, info, plan);
    set_up_gamma(png, info, plan);
    return choose_layout(png, info, plan, layout);
}

/* Every step from creating the libpng structures to handing over the
   block; a libpng error leaves from anywhere in here by longjmp, so no
   frame below the jump target holds anything with a destructor. */
int32_t decode_steps(DecodeRequest *request, const DecodeInput *input, const DecodeTuning *tuning,
                     ErrorContext *context, HeldResources *held)
{
    DecodePlan plan;
    start_plan(request, &plan);
    plan.linear_blend = tuning->linear_blend;
    InputReaders readers;
    int32_t code = open_for_reading(request, input, &readers, context, held);
    if (code != CONV_OK)
        return code;
    png_structp png = held->png;
    png_infop info = held->info;
    read_header(png, info, request, &plan);
    find_image_background(png, info, &plan);
    find_file_gamma(png, info, request, &plan);
    plan.keep_sixteen = keeps_sixteen(&plan, tuning);
    bool banded = takes_band_road(&plan, tuning);
    DibLayout layout = {};
    code = plan_pixels(png, info, &plan, &layout, banded, context, held);
    if (code != CONV_OK)
        return code;
    read_resolution(png, info, request, &plan);
    code = allocate_block(request, &layout, held);
    if (code != CONV_OK)
        return code;
    fill_color_table(png, info, &plan, &layout, request->palette);
    if (banded)
        code = read_pixels_in_bands(png, info, &plan, &layout, request->bits, tuning, held);
    else
        code = read_pixels(png, &plan, &layout, request->bits, held);
    if (code != CONV_OK)
        return code;
    return finish_decode(request, &plan, &layout, held);
}

/* The frame that holds the jump target: it outlives every libpng call. */
int32_t decode_with_jump_target(DecodeRequest *request, const DecodeInput *input, const DecodeTuning *tuning,
                                char *error_text)
{
    HeldResources held = {NULL, NULL, NULL, NULL, NULL, NULL, NULL};
    jmp_buf jump_target;
    ErrorContext context = {&jump_target, error_text};
    int32_t code;
    if (setjmp(jump_target) == 0)
        code = decode_steps(request, input, tuning, &context, &held);
    else
        code = CONV_ERR_LIBPNG;
    release_held(&held);
    return code;
}

/* Both entries: the size check first, then the call's message buffer,
   then the decode. */
int32_t decode_input(DecodeRequest *request, const DecodeInput *input, const DecodeTuning *tuning)
{
    DecodeTuning defaults = {0, 0, 0, false, NULL, false, NULL};
    if (tuning != NULL)
        defaults = *tuning;
    if (defaults.min_pixels == 0)
        defaults.min_pixels = DEFAULT_MIN_PIPELINE_PIXELS;
    if (request == NULL)
        return CONV_ERR_LIBRARY_VERSION;
    if (request->struct_size != DECODE_FULL_SIZE && request->struct_size != DECODE_SHORT_SIZE)
        return CONV_ERR_LIBRARY_VERSION;
    char private_text[ERROR_TEXT_SIZE];
    char *error_text = request->error_text != NULL ? request->error_text : private_text;
    error_text[0] = '\0';
    int32_t code = decode_with_jump_target(request, input, &defaults, error_text);
    if (code != CONV_OK)
        finish_error_text(code, error_text);
    return code;
}

}  // namespace

void gamma_adjust_color(double screen_gamma, double file_gamma, BYTE *red, BYTE *green, BYTE *blue)
{
    double product = screen_gamma * file_gamma;
    if (!(std::fabs(product - 1.0) > GAMMA_THRESHOLD))
        return;
    double exponent = screen_gamma > SCREEN_GAMMA_FLOOR ? 1.0 / product : 1.0;
    *red = gamma_adjust_sample(*red, exponent);
    *green = gamma_adjust_sample(*green, exponent);
    *blue = gamma_adjust_sample(*blue, exponent);
}

extern "C" int32_t decode_png_file(DecodeRequest *request)
{
    return decode_png_file_tuned(request, NULL);
}

extern "C" int32_t tavlin_decode_source(DecodeRequest *request, tavlin_read_fn read, void *user)
{
    return decode_source_tuned(request, read, user, NULL);
}

int32_t decode_png_file_tuned(DecodeRequest *request, const DecodeTuning *tuning)
{
    DecodeInput input = {true, NULL, {NULL, NULL}};
    if (tuning != NULL)
        input.cancel = tuning->cancel;
    return decode_input(request, &input, tuning);
}

int32_t decode_source_tuned(DecodeRequest *request, tavlin_read_fn read, void *user, const DecodeTuning *tuning)
{
    DecodeInput input = {false, NULL, {read, user}};
    return decode_input(request, &input, tuning);
}
