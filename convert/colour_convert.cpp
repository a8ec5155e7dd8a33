// tavlin_decode_for_display: a decode, then Little CMS's transform of the
// block in place, from the image's colour space to the display's
// (tavlin_display.h). The colour arithmetic is all Little CMS's.
//
// Transforms are kept between calls, keyed by what makes them: a hash of
// the source colour space, a hash of the display profile's bytes, the
// intent and the pixel formats. This is the one state tavlin keeps beyond a
// call, a deliberate exception: building a transform costs more than
// converting a small image, and a viewer converts every image it shows
// between the same few profiles. The table is guarded by a lock; a
// transform itself is safe to use from many threads at once, and lives
// until the process ends.
#include <atomic>

#include <windows.h>

#include <pthread.h>

#include "colour_profile.h"
#include "matrix_shaper.h"
#include "tavlin_display.h"
#include "tavlin_internal.h"
#include "tavlin_layout.h"

#include <cstring>

namespace {

/* ---- Keeping transforms ----------------------------------------------- */

const int KEPT_TRANSFORMS = 8;

struct TransformKey {
    uint64_t source;
    uint64_t display;
    int intent;
    cmsUInt32Number in_format;
    cmsUInt32Number out_format;
};

struct KeptTransform {
    TransformKey key;
    cmsHTRANSFORM transform; /* null: it can't be built, and isn't tried again */
    MatrixShaper *shaper;    /* the quick road beside it, or null */
};

struct TransformTable {
    pthread_mutex_t lock;
    KeptTransform kept[KEPT_TRANSFORMS];
    int count;
};

TransformTable transforms = {PTHREAD_MUTEX_INITIALIZER, {}, 0};

const uint64_t FNV_OFFSET = 14695981039346656037ull;
const uint64_t FNV_PRIME = 1099511628211ull;

uint64_t hash_bytes(uint64_t hash, const void *data, size_t size)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * FNV_PRIME;
    return hash;
}

/* What the source's profile is made from, and nothing else. */
uint64_t hash_source(const tavlin_colour_source *source)
{
    int32_t kind = source->kind == TAVLIN_COLOUR_ASSUMED_SRGB ? TAVLIN_COLOUR_SRGB : source->kind;
    uint64_t hash = hash_bytes(FNV_OFFSET, &kind, sizeof kind);
    switch (kind) {
    case TAVLIN_COLOUR_ICC: return hash_bytes(hash, source->profile, source->profile_size);
    case TAVLIN_COLOUR_CALIBRATED:
        hash = hash_bytes(hash, &source->white_x, sizeof source->white_x);
        hash = hash_bytes(hash, &source->white_y, sizeof source->white_y);
        hash = hash_bytes(hash, source->primaries_xy, sizeof source->primaries_xy);
        return hash_bytes(hash, source->gamma, sizeof source->gamma);
    case TAVLIN_COLOUR_CICP: return hash_bytes(hash, source->cicp, sizeof source->cicp);
    default: return hash;
    }
}

/* The display's profile: its bytes, or sRGB's hash when there are none. */
uint64_t hash_display(const tavlin_display *display, uint64_t srgb_hash)
{
    if (display == NULL || display->profile == NULL || display->profile_size == 0)
        return srgb_hash;
    return hash_bytes(FNV_OFFSET ^ 1, display->profile, display->profile_size);
}

bool same_key(const TransformKey *a, const TransformKey *b)
{
    return a->source == b->source && a->display == b->display && a->intent == b->intent &&
           a->in_format == b->in_format && a->out_format == b->out_format;
}

/* Little CMS's full pipeline, unoptimised. Its optimised 8-bit path
   (precalculated tables) strays from the floating-point transform by up to
   4 levels near black on a display of a pure gamma curve, and the 16-bit
   output of the same tables no less; unoptimised it agrees with the
   floating-point transform to the level on all 2^24 colours, at about 18
   times the cost (some 120 ns a pixel on one thread), which the row bands
   share between threads. */
const cmsUInt32Number TRANSFORM_FLAGS = cmsFLAGS_NOOPTIMIZE;

/* A transform for one call: kept in the table, or (once the table is full)
   the call's own, deleted when it is done. Pixels go through the shaper
   when there is one (matrix_shaper.h), else through the transform. */
struct CallTransform {
    cmsHTRANSFORM transform;
    MatrixShaper *shaper;
    bool owned;
};

bool is_sixteen(cmsUInt32Number format)
{
    return T_BYTES(format) == 2;
}

/* The quick road for pixels of blue, green and red. */
MatrixShaper *find_shaper(const TransformKey *key, cmsHPROFILE from, cmsHPROFILE to)
{
    bool bgr = key->in_format == TYPE_BGR_8 || key->in_format == TYPE_BGR_16;
    if (!bgr || key->out_format != TYPE_BGR_8)
        return NULL;
    return make_matrix_shaper(from, to, key->intent, is_sixteen(key->in_format));
}

/* Kept transforms are never deleted, so that a call may go on using one
   after the lock is let go. */
CallTransform find_transform(const TransformKey *key, cmsHPROFILE from, cmsHPROFILE to)
{
    pthread_mutex_lock(&transforms.lock);
    int found = -1;
    for (int i = 0; i < transforms.count && found < 0; ++i)
        if (same_key(&transforms.kept[i].key, key))
            found = i;
    CallTransform result = {NULL, NULL, false};
    if (found >= 0) {
        result.transform = transforms.kept[found].transform;
        result.shaper = transforms.kept[found].shaper;
    } else {
        result.transform = cmsCreateTransform(from, key->in_format, to, key->out_format,
                                              (cmsUInt32Number)key->intent, TRANSFORM_FLAGS);
        result.shaper = result.transform != NULL ? find_shaper(key, from, to) : NULL;
        if (transforms.count < KEPT_TRANSFORMS)
            transforms.kept[transforms.count++] = KeptTransform{*key, result.transform, result.shaper};
        else
            result.owned = result.transform != NULL;
    }
    pthread_mutex_unlock(&transforms.lock);
    return result;
}

void release_transform(CallTransform *held)
{
    if (held->owned) {
        cmsDeleteTransform(held->transform);
        free_matrix_shaper(held->shaper);
    }
    *held = CallTransform{NULL, NULL, false};
}

/* `count` pixels through the call's transform, by its shaper when it has
   one; `in` and `out` may be the same for 8-bit input. */
void transform_pixels(const CallTransform *held, const void *in, void *out, cmsUInt32Number count, bool sixteen)
{
    const unsigned char *from = static_cast<const unsigned char *>(in);
    unsigned char *to = static_cast<unsigned char *>(out);
    if (held->shaper != NULL && sixteen)
        shape_bgr16(held->shaper, from, to, count);
    else if (held->shaper != NULL)
        shape_bgr8(held->shaper, from, to, count);
    else
        cmsDoTransform(held->transform, in, out, count);
}

/* ---- The decision ----------------------------------------------------- */

/* sRGB's chromaticities (white D65, then red, green, blue) and the gamma
   the PNG standard gives it for gAMA (1 / 0.45455, a decoding exponent). */
const double SRGB_CHROMATICITIES[4][2] = {{0.3127, 0.3290}, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
const double SRGB_NOMINAL_GAMMA = 1 / 0.45455;
/* Within these they are sRGB's: beyond cHRM's rounding to 1/100000, and
   far below a difference anyone sees. */
const double CHROMATICITY_TOLERANCE = 0.0005;
const double GAMMA_TOLERANCE = 0.005;

bool near_value(double value, double wanted, double tolerance)
{
    return value > wanted - tolerance && value < wanted + tolerance;
}

/* cHRM and gAMA of sRGB's own values, as encoders write them beside an
   sRGB chunk or in its place (the PNG standard's fallback for readers that
   don't know sRGB; ImageMagick writes them for every sRGB photograph): the
   image is sRGB, as its writer meant, and takes the plain road. */
bool calibrated_as_srgb(const tavlin_colour_source *source)
{
    if (source->kind != TAVLIN_COLOUR_CALIBRATED)
        return false;
    bool same = near_value(source->white_x, SRGB_CHROMATICITIES[0][0], CHROMATICITY_TOLERANCE) &&
                near_value(source->white_y, SRGB_CHROMATICITIES[0][1], CHROMATICITY_TOLERANCE);
    for (int i = 0; i < 3 && same; ++i)
        same = near_value(source->primaries_xy[i][0], SRGB_CHROMATICITIES[i + 1][0], CHROMATICITY_TOLERANCE) &&
               near_value(source->primaries_xy[i][1], SRGB_CHROMATICITIES[i + 1][1], CHROMATICITY_TOLERANCE) &&
               near_value(source->gamma[i], SRGB_NOMINAL_GAMMA, GAMMA_TOLERANCE * SRGB_NOMINAL_GAMMA);
    return same;
}

bool source_is_srgb(const tavlin_colour_source *source)
{
    return source == NULL || source->kind == TAVLIN_COLOUR_SRGB || source->kind == TAVLIN_COLOUR_ASSUMED_SRGB ||
           calibrated_as_srgb(source);
}

bool no_display_profile(const tavlin_display *display)
{
    return display == NULL || display->profile == NULL || display->profile_size == 0;
}

/* Whether a transform leaves 8-bit colours as they are, within a level
   (the sRGB profile that Windows gives a monitor by default is a level off
   Little CMS's own sRGB on a few colours): every level of each channel
   alone and of gray, and a grid of 16 levels a channel. */
bool near_identity(const BYTE in[3], const BYTE out[3])
{
    for (int c = 0; c < 3; ++c)
        if (in[c] - out[c] > 1 || out[c] - in[c] > 1)
            return false;
    return true;
}

bool transform_is_identity(cmsHTRANSFORM transform)
{
    BYTE in[3], out[3];
    for (int level = 0; level < 256; ++level)
        for (int kind = 0; kind < 4; ++kind) {
            for (int c = 0; c < 3; ++c)
                in[c] = (BYTE)(kind == 3 || kind == c ? level : 0);
            cmsDoTransform(transform, in, out, 1);
            if (!near_identity(in, out))
                return false;
        }
    for (int i = 0; i < 16 * 16 * 16; ++i) {
        in[0] = (BYTE)(i % 16 * 17), in[1] = (BYTE)(i / 16 % 16 * 17), in[2] = (BYTE)(i / 256 * 17);
        cmsDoTransform(transform, in, out, 1);
        if (!near_identity(in, out))
            return false;
    }
    return true;
}

/* The answers for the display profiles seen, kept as the transforms are. */
const int KEPT_DISPLAYS = 8;

struct DisplayAnswer {
    uint64_t hash;
    bool srgb;
};

struct DisplayTable {
    pthread_mutex_t lock;
    DisplayAnswer kept[KEPT_DISPLAYS];
    int count;
};

DisplayTable displays = {PTHREAD_MUTEX_INITIALIZER, {}, 0};

bool judge_display(const tavlin_display *display)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE to = cmsOpenProfileFromMem(display->profile, display->profile_size);
    cmsHTRANSFORM transform = NULL;
    if (srgb != NULL && to != NULL && cmsGetColorSpace(to) == cmsSigRgbData)
        transform = cmsCreateTransform(srgb, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, TRANSFORM_FLAGS);
    bool same = transform != NULL && transform_is_identity(transform);
    if (transform != NULL)
        cmsDeleteTransform(transform);
    if (to != NULL)
        cmsCloseProfile(to);
    if (srgb != NULL)
        cmsCloseProfile(srgb);
    return same;
}

/* No profile, or one that converts from sRGB to itself within a level (as
   the sRGB profile a desktop often gives its monitors does): such a display and an
   sRGB image need no conversion, and get none. */
bool display_is_srgb(const tavlin_display *display)
{
    if (no_display_profile(display))
        return true;
    uint64_t hash = hash_bytes(FNV_OFFSET ^ 1, display->profile, display->profile_size);
    pthread_mutex_lock(&displays.lock);
    int found = -1;
    for (int i = 0; i < displays.count && found < 0; ++i)
        if (displays.kept[i].hash == hash)
            found = i;
    bool srgb = found >= 0 ? displays.kept[found].srgb : judge_display(display);
    if (found < 0 && displays.count < KEPT_DISPLAYS)
        displays.kept[displays.count++] = DisplayAnswer{hash, srgb};
    pthread_mutex_unlock(&displays.lock);
    return srgb;
}

int resolved_intent(const tavlin_colour_source *source)
{
    if (source == NULL || source->intent < TAVLIN_INTENT_PERCEPTUAL || source->intent > TAVLIN_INTENT_ABSOLUTE)
        return TAVLIN_INTENT_PERCEPTUAL;
    return source->intent;
}

const tavlin_colour_source SRGB_SOURCE = {TAVLIN_COLOUR_SRGB, TAVLIN_INTENT_NONE, NULL, 0, 0, 0, 0, {}, {}, {}};

} // namespace

/* The transforms of one conversion, each null when it can't be built:
   `pixels` takes the block's BGR pixels or colour-table entries (an RGB
   source) or gray samples (a gray source) to BGR; `sixteen` takes 16-bit
   BGR rows to 8-bit BGR, once the decoder asks for it; `background_in`
   takes the custom colour from sRGB to an RGB source. The profiles stay
   open for the call, for the 16-bit transform. */
struct ColourStage {
    CallTransform pixels;
    CallTransform sixteen;
    CallTransform background_in;
    bool gray;
    bool rows_done; /* the decoder converted every row as it placed it */
    TransformKey key;
    cmsHPROFILE from;
    cmsHPROFILE to;
};

namespace {

void find_conversion(const tavlin_colour_source *source, const tavlin_display *display, ColourStage *stage)
{
    *stage = ColourStage{};
    const tavlin_colour_source *from = source == NULL || calibrated_as_srgb(source) ? &SRGB_SOURCE : source;
    stage->from = tavlin_build_source_profile(from);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    stage->to = no_display_profile(display) ? cmsCreate_sRGBProfile()
                                            : cmsOpenProfileFromMem(display->profile, display->profile_size);
    if (stage->from != NULL && srgb != NULL && stage->to != NULL && cmsGetColorSpace(stage->to) == cmsSigRgbData) {
        uint64_t srgb_hash = hash_source(&SRGB_SOURCE);
        int intent = resolved_intent(from);
        stage->key = TransformKey{hash_source(from), hash_display(display, srgb_hash), intent, TYPE_BGR_8, TYPE_BGR_8};
        if (cmsGetColorSpace(stage->from) == cmsSigRgbData) {
            stage->pixels = find_transform(&stage->key, stage->from, stage->to);
            TransformKey in_key = {srgb_hash, stage->key.source ^ 1, intent, TYPE_RGB_8, TYPE_RGB_8};
            stage->background_in = find_transform(&in_key, srgb, stage->from);
        } else if (cmsGetColorSpace(stage->from) == cmsSigGrayData) {
            TransformKey gray_key = stage->key;
            gray_key.in_format = TYPE_GRAY_8;
            stage->pixels = find_transform(&gray_key, stage->from, stage->to);
            stage->gray = true;
        }
    }
    if (srgb != NULL)
        cmsCloseProfile(srgb);
}

void release_conversion(ColourStage *stage)
{
    release_transform(&stage->pixels);
    release_transform(&stage->sixteen);
    release_transform(&stage->background_in);
    if (stage->to != NULL)
        cmsCloseProfile(stage->to);
    if (stage->from != NULL)
        cmsCloseProfile(stage->from);
    stage->to = stage->from = NULL;
}

/* ---- The block -------------------------------------------------------- */

/* Rows handed to a worker at a time. */
const uint32_t CONVERT_BAND_ROWS = 64;

/* One image's rows, converted band by band by whichever thread takes the
   next; each row depends on itself only, so the result is the same for any
   number of threads. */
struct RowJob {
    const ColourStage *stage;
    BYTE *bits;
    size_t stride;
    uint32_t width;
    uint32_t height;
    int pixel_bytes; /* 3 blue, green, red; or 4 with a fourth byte kept */
    std::atomic<uint32_t> next_row;
};

/* Pixels of four bytes at a time through a run of three-byte ones, their
   fourth byte (a bitmap's, or a kept alpha) left as it is. A gray source
   takes each pixel's green byte: its blue, green and red are one gray
   level (a gray image widened to RGB with its alpha kept). */
const uint32_t RUN_PIXELS = 256;

void convert_four_byte_row(const ColourStage *stage, BYTE *row, uint32_t width)
{
    BYTE run[RUN_PIXELS * 3];
    BYTE levels[RUN_PIXELS];
    for (uint32_t first = 0; first < width; first += RUN_PIXELS) {
        uint32_t count = width - first < RUN_PIXELS ? width - first : RUN_PIXELS;
        BYTE *pixels = row + (size_t)first * 4;
        if (stage->gray) {
            for (uint32_t i = 0; i < count; ++i)
                levels[i] = pixels[i * 4 + 1];
            cmsDoTransform(stage->pixels.transform, levels, run, count);
        } else {
            for (uint32_t i = 0; i < count; ++i)
                std::memcpy(run + i * 3, pixels + i * 4, 3);
            colour_stage_row(stage, run, run, count, false);
        }
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(pixels + i * 4, run + i * 3, 3);
    }
}

DWORD WINAPI convert_rows(LPVOID parameter)
{
    RowJob *job = static_cast<RowJob *>(parameter);
    for (;;) {
        uint32_t first = job->next_row.fetch_add(CONVERT_BAND_ROWS);
        if (first >= job->height)
            return 0;
        uint32_t rows = job->height - first < CONVERT_BAND_ROWS ? job->height - first : CONVERT_BAND_ROWS;
        for (uint32_t r = first; r < first + rows; ++r) {
            BYTE *row = job->bits + (size_t)r * job->stride;
            if (job->pixel_bytes == 4)
                convert_four_byte_row(job->stage, row, job->width);
            else
                colour_stage_row(job->stage, row, row, job->width, false);
        }
    }
}

const int MAX_CONVERT_THREADS = 8;

/* Every row of a 24-bit block, in place, on up to `threads` threads (the
   calling thread among them): the road of the images the decoder's bands
   don't convert (interlaced, colour-keyed or small ones). */
void convert_pixels(const ColourStage *stage, BYTE *bits, size_t stride, uint32_t width, uint32_t height,
                    int pixel_bytes, int threads)
{
    RowJob job;
    job.stage = stage;
    job.bits = bits;
    job.stride = stride;
    job.width = width;
    job.height = height;
    job.pixel_bytes = pixel_bytes;
    job.next_row.store(0);
    uint32_t bands = (height + CONVERT_BAND_ROWS - 1) / CONVERT_BAND_ROWS;
    if (threads > MAX_CONVERT_THREADS)
        threads = MAX_CONVERT_THREADS;
    if ((uint32_t)threads > bands)
        threads = (int)bands;
    HANDLE workers[MAX_CONVERT_THREADS];
    int started = 0;
    while (started < threads - 1 && (workers[started] = CreateThread(NULL, 0, convert_rows, &job, 0, NULL)) != NULL)
        ++started;
    convert_rows(&job);
    for (int i = 0; i < started; ++i) {
        WaitForSingleObject(workers[i], INFINITE);
        CloseHandle(workers[i]);
    }
}

/* One colour of blue, green, red in place: an RGB source's, or a gray
   source's green byte. */
void convert_colour(const ColourStage *stage, BYTE bgr[3])
{
    BYTE out[3];
    if (stage->gray)
        cmsDoTransform(stage->pixels.transform, &bgr[1], out, 1);
    else
        transform_pixels(&stage->pixels, bgr, out, 1, false);
    bgr[0] = out[0];
    bgr[1] = out[1];
    bgr[2] = out[2];
}

/* A colour table's entries, in place (their fourth bytes stay 0). */
void convert_table(const ColourStage *stage, RGBQUAD *table, int entries)
{
    for (int i = 0; i < entries; ++i) {
        BYTE bgr[3] = {table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed};
        convert_colour(stage, bgr);
        table[i].rgbBlue = bgr[0];
        table[i].rgbGreen = bgr[1];
        table[i].rgbRed = bgr[2];
    }
}

/* Whether the block's pixels are what the transform takes: a gray
   source converts a colour table, and the gray levels of a block with its
   alpha kept, but no 24-bit pixels (a gray image composited onto a
   colour). */
bool block_fits(const ColourStage *stage, int bits_per_pixel)
{
    if (stage->pixels.transform == NULL)
        return false;
    return bits_per_pixel <= 8 || bits_per_pixel == 32 || (bits_per_pixel == 24 && !stage->gray);
}

void convert_block(const ColourStage *stage, DecodeRequest *request, int threads)
{
    const BITMAPINFOHEADER *header = static_cast<const BITMAPINFOHEADER *>(request->dib);
    uint32_t width = (uint32_t)header->biWidth;
    uint32_t height = (uint32_t)(header->biHeight < 0 ? -header->biHeight : header->biHeight);
    if (header->biBitCount <= 8) {
        convert_table(stage, request->palette, request->palette_entries);
        return;
    }
    if (stage->rows_done)
        return;
    /* With its alpha kept (tavlin_alpha.h): blue, green, red and the alpha
       as it is; the file's palette, a table no pixel indexes, as the
       pixels' colours are. */
    int pixel_bytes = header->biBitCount == 32 ? 4 : 3;
    if (pixel_bytes == 4)
        convert_table(stage, request->palette, request->palette_entries);
    uint32_t stride = (uint32_t)tavlin_dib_row_bytes(width, (unsigned)pixel_bytes * 8);
    convert_pixels(stage, static_cast<BYTE *>(request->bits), stride, width, height, pixel_bytes, threads);
}

/* The background reported: the display's colour of what was composited. */
void convert_reported_background(const ColourStage *stage, DecodeRequest *request)
{
    if ((request->flags & DECODE_GOT_BG) == 0)
        return;
    BYTE bgr[3] = {request->bg_blue, request->bg_green, request->bg_red};
    convert_colour(stage, bgr);
    request->bg_blue = bgr[0];
    request->bg_green = bgr[1];
    request->bg_red = bgr[2];
}

/* The custom colour, an sRGB colour, in the source's own encoding. */
void custom_background_into_source(const ColourStage *stage, DecodeRequest *request)
{
    if ((request->flags & DECODE_USE_CUSTOM_BG) == 0 || stage->background_in.transform == NULL)
        return;
    BYTE rgb[3] = {request->bg_red, request->bg_green, request->bg_blue};
    BYTE out[3];
    cmsDoTransform(stage->background_in.transform, rgb, out, 1);
    request->bg_red = out[0];
    request->bg_green = out[1];
    request->bg_blue = out[2];
}

} // namespace

bool colour_stage_converts_rows(const ColourStage *stage)
{
    return stage->pixels.transform != NULL && !stage->gray;
}

bool colour_stage_gray_source(const ColourStage *stage)
{
    return stage->gray;
}

bool colour_stage_take_sixteen(ColourStage *stage, bool gray)
{
    if (stage->pixels.transform == NULL || gray != stage->gray)
        return false;
    if (stage->sixteen.transform == NULL) {
        TransformKey key = stage->key;
        key.in_format = gray ? TYPE_GRAY_16 : TYPE_BGR_16;
        stage->sixteen = find_transform(&key, stage->from, stage->to);
    }
    return stage->sixteen.transform != NULL;
}

void colour_stage_row(const ColourStage *stage, const BYTE *in, BYTE *out, uint32_t width, bool sixteen)
{
    transform_pixels(sixteen ? &stage->sixteen : &stage->pixels, in, out, width, sixteen);
}

void colour_stage_alpha_row(const ColourStage *stage, BYTE *row, uint32_t width)
{
    convert_four_byte_row(stage, row, width);
}

void colour_stage_rows_done(ColourStage *stage)
{
    stage->rows_done = true;
}

namespace {

/* ---- Packed bitmaps ---------------------------------------------------- */

/* The bytes of each pixel that a bitmap's rows convert in place: 3, 4, or
   0 for none. */
int convertible_pixel_bytes(const tavlin_dib_layout *layout)
{
    if (layout->bit_count == 24 && layout->compression == BI_RGB)
        return 3;
    bool standard_masks = layout->compression == BI_BITFIELDS && layout->masks[0] == 0xFF0000u &&
                          layout->masks[1] == 0xFF00u && layout->masks[2] == 0xFFu;
    if (layout->bit_count == 32 && (layout->compression == BI_RGB || standard_masks))
        return 4;
    return 0;
}

/* The colour table's entries that the block holds, in place: blue, green,
   red first in both an RGBQUAD and an RGBTRIPLE. */
int convert_dib_table(const ColourStage *stage, BYTE *dib, uint64_t size, const tavlin_dib_layout *layout)
{
    int converted = 0;
    for (uint32_t i = 0; i < layout->table_entries; ++i) {
        uint64_t at = layout->table_offset + (uint64_t)i * layout->entry_size;
        if (at + 3 > size)
            break;
        convert_colour(stage, dib + at);
        converted = 1;
    }
    return converted;
}

int convert_dib_rows(const ColourStage *stage, BYTE *dib, uint64_t size, uint64_t bits_offset,
                     const tavlin_dib_layout *layout)
{
    int pixel_bytes = convertible_pixel_bytes(layout);
    if (pixel_bytes == 0 || layout->width < 1 || layout->stride == 0 || bits_offset >= size)
        return 0;
    uint64_t rows = (size - bits_offset) / layout->stride;
    if (rows > (uint64_t)layout->height)
        rows = (uint64_t)layout->height;
    if (rows == 0 || rows > UINT32_MAX)
        return 0;
    convert_pixels(stage, dib + bits_offset, (size_t)layout->stride, (uint32_t)layout->width, (uint32_t)rows,
                   pixel_bytes, decode_processor_count());
    return 1;
}

} // namespace

extern "C" void tavlin_display_srgb_colour(const tavlin_display *display, uint8_t rgb[3])
{
    if (display_is_srgb(display))
        return;
    ColourStage stage;
    find_conversion(&SRGB_SOURCE, display, &stage);
    if (stage.pixels.transform != NULL) {
        BYTE bgr[3] = {rgb[2], rgb[1], rgb[0]};
        convert_colour(&stage, bgr);
        rgb[0] = bgr[2];
        rgb[1] = bgr[1];
        rgb[2] = bgr[0];
    }
    release_conversion(&stage);
}

extern "C" int tavlin_convert_dib_for_display(void *dib, uint64_t size, uint64_t bits_offset,
                                              const tavlin_colour_source *source, const tavlin_display *display)
{
    tavlin_dib_layout layout;
    if (dib == NULL || !tavlin_display_converts(source, display) ||
        tavlin_read_dib_layout(dib, size, &layout) != TAVLIN_LAYOUT_OK)
        return 0;
    ColourStage stage;
    find_conversion(source, display, &stage);
    int converted = 0;
    if (stage.pixels.transform != NULL && !stage.gray) {
        BYTE *block = static_cast<BYTE *>(dib);
        if (layout.bit_count <= 8)
            converted = convert_dib_table(&stage, block, size, &layout);
        else
            converted = convert_dib_rows(&stage, block, size, bits_offset, &layout);
    }
    release_conversion(&stage);
    return converted;
}

extern "C" int tavlin_display_is_srgb(const tavlin_display *display)
{
    return display_is_srgb(display);
}

extern "C" int tavlin_display_converts(const tavlin_colour_source *source, const tavlin_display *display)
{
    return !(source_is_srgb(source) && display_is_srgb(display));
}

extern "C" int32_t tavlin_decode_for_display(DecodeRequest *request, tavlin_read_fn read, void *user,
                                             const tavlin_colour_source *source, const tavlin_display *display)
{
    return decode_for_display_tuned(request, read, user, source, display, NULL);
}

namespace {

/* The decode of a conversion: composited in linear light by the file's
   gamma onto its background (the custom colour taken into the source's
   encoding), samples otherwise as stored; then, when `convert`, the block
   converted. The caller's colour comes back unless a background is
   reported. */
int32_t decode_in_source_encoding(ColourStage *stage, DecodeRequest *request, tavlin_read_fn read, void *user,
                                  const DecodeTuning *tuning, bool convert)
{
    DecodeTuning managed = {};
    if (tuning != NULL)
        managed = *tuning;
    managed.linear_blend = true;
    managed.colour = convert ? stage : NULL;
    uint32_t asked = request->flags;
    BYTE custom[3] = {request->bg_red, request->bg_green, request->bg_blue};
    if (!stage->gray)
        custom_background_into_source(stage, request);
    request->flags &= ~(uint32_t)DECODE_GAMMA_CORRECT;
    int32_t code = decode_source_tuned(request, read, user, &managed);
    request->flags |= asked & DECODE_GAMMA_CORRECT;
    if (code == CONV_OK) {
        const BITMAPINFOHEADER *header = static_cast<const BITMAPINFOHEADER *>(request->dib);
        if (stage->rows_done || block_fits(stage, header->biBitCount)) {
            int threads = managed.threads > 0 ? managed.threads : decode_processor_count();
            if (convert)
                convert_block(stage, request, threads);
            convert_reported_background(stage, request);
        }
    }
    if ((request->flags & DECODE_GOT_BG) == 0) { /* the caller's colour back as it was */
        request->bg_red = custom[0];
        request->bg_green = custom[1];
        request->bg_blue = custom[2];
    }
    return code;
}

} // namespace

int32_t decode_for_display_tuned(DecodeRequest *request, tavlin_read_fn read, void *user,
                                 const tavlin_colour_source *source, const tavlin_display *display,
                                 const DecodeTuning *tuning)
{
    if (request == NULL || !tavlin_display_converts(source, display))
        return decode_source_tuned(request, read, user, tuning);
    ColourStage stage;
    find_conversion(source, display, &stage);
    if (stage.pixels.transform == NULL) {
        release_conversion(&stage);
        return decode_source_tuned(request, read, user, tuning);
    }
    int32_t code = decode_in_source_encoding(&stage, request, read, user, tuning, true);
    release_conversion(&stage);
    return code;
}

ColourStage *open_row_conversion(const tavlin_colour_source *source, const tavlin_display *display)
{
    if (!tavlin_display_converts(source, display))
        return NULL;
    ColourStage *stage = static_cast<ColourStage *>(GlobalAlloc(GMEM_FIXED, sizeof(ColourStage)));
    if (stage == NULL)
        return NULL;
    find_conversion(source, display, stage);
    if (stage->pixels.transform == NULL || stage->gray) {
        close_row_conversion(stage);
        return NULL;
    }
    return stage;
}

void close_row_conversion(ColourStage *stage)
{
    if (stage == NULL)
        return;
    release_conversion(stage);
    GlobalFree(stage);
}

int32_t decode_before_conversion(ColourStage *stage, DecodeRequest *request, tavlin_read_fn read, void *user)
{
    return decode_in_source_encoding(stage, request, read, user, NULL, false);
}
