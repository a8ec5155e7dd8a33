// encode_png_file: a packed device-independent bitmap in memory written out
// as a new PNG file through libpng.
#include <cinttypes>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "tavlin_alpha.h"
#include "tavlin_internal.h"
#include "tavlin_layout.h"
#include "tavlin_save_colour.h"

namespace {

// The PNG palette holds at most this many entries, and so does ours.
const uint32_t MAX_PALETTE_ENTRIES = 256;

// The file gamma written beside the sRGB chunk: this decimal value, stored
// as 45455, rather than 1/2.2.
const double SRGB_FILE_GAMMA = 0.45455;

// How the pixels reach libpng.
enum SourceLayout {
    LAYOUT_PLAIN = 0,           // 1, 4, 8, 24 bits, and RLE after expansion: rows as they are
    LAYOUT_RGB555 = 10,         // 16 bits BI_RGB: to 24 bits, 5-5-5
    LAYOUT_BITFIELDS_555 = 11,  // 16 bits, masks 0x7C00 0x03E0 0x001F: to 24 bits, 5-5-5
    LAYOUT_BITFIELDS_565 = 12,  // 16 bits, masks 0xF800 0x07E0 0x001F: to 24 bits, 5-6-5
    LAYOUT_RGB32 = 20,          // 32 bits BI_RGB: to 24 bits, fourth byte dropped
    LAYOUT_BITFIELDS_888 = 21,  // 32 bits, masks 0xFF0000 0xFF00 0xFF: the same
    LAYOUT_ALPHA_8888 = 22,     // the same with alpha 0xFF000000 and TAVLIN_ENCODE_ALPHA: RGBA, rows as they are
};

// The bitmap's layout as the library reads it, and what the encoder makes
// of it.
struct BitmapFacts {
    const BYTE *dib;
    tavlin_dib_layout header;
    bool rle;
    const BYTE *table;  // the colour table
    const BYTE *bits;
    uint64_t rle_readable;  // bytes readable at bits, or TAVLIN_READABLE_UNKNOWN
    SourceLayout layout;
};

// Everything the clean-up releases. Its fields are volatile so that they
// keep their values when libpng's error hook jumps back into write_png.
struct EncodeResources {
    png_structp volatile png;
    png_infop volatile info;
    FILE *volatile file;
    png_bytep *volatile rows;
    BYTE *volatile pixels;  // the 24-bit copy or the expanded RLE bitmap
};

// Turns one bitmap row of `width` pixels into blue, green, red bytes.
typedef void (*RowConverter)(const BYTE *source, BYTE *target, uint64_t width);

// True when the caller's size (0: not given) covers `bytes` at dib.
bool dib_holds(const EncodeRequest *request, uint64_t bytes)
{
    return request->dib_size == 0 || bytes <= request->dib_size;
}

bool dimension_ok(int64_t value)
{
    return value >= 1 && value <= MAX_IMAGE_DIMENSION;
}

// The header, of either form, read by the library's layout reader, and
// the dimensions against the encoder's limits. A header is never read past
// the caller's size; a table or masks past it are refused with the other
// sizes in locate_bits.
int read_header(const EncodeRequest *request, BitmapFacts *facts, char *text)
{
    facts->dib = static_cast<const BYTE *>(request->dib);
    uint64_t readable = request->dib_size != 0 ? request->dib_size : TAVLIN_READABLE_UNKNOWN;
    int read = tavlin_read_dib_layout(facts->dib, readable, &facts->header);
    if (read == TAVLIN_LAYOUT_HEADER_SIZE) {
        format_error_text(text, "Unexpected BMP header size (%d)", (int)facts->header.header_size);
        return CONV_ERR_INVALID_BMP;
    }
    if (read != TAVLIN_LAYOUT_OK && read != TAVLIN_LAYOUT_TABLE_CUT)
        return CONV_ERR_INVALID_BMP;
    int64_t width = facts->header.width;
    int64_t height = facts->header.height;
    if (!dimension_ok(width) || !dimension_ok(height)) {
        format_error_text(text, "Unreasonable image dimensions (%" PRId64 "x%" PRId64 ")", width, height);
        return CONV_ERR_INVALID_BMP;
    }
    return CONV_OK;
}

// The compression against the bit count.
int check_compression(const BitmapFacts *facts, char *text)
{
    DWORD bits = facts->header.bit_count;
    switch (facts->header.compression) {
    case BI_RGB:
        if (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)
            return CONV_OK;
        format_error_text(text, "Unsupported bit depth (%d)", (int)bits);
        return CONV_ERR_UNSUPPORTED_IMAGE;
    case BI_RLE8:
        return bits == 8 ? CONV_OK : CONV_ERR_UNSUPPORTED_IMAGE;
    case BI_RLE4:
        return bits == 4 ? CONV_OK : CONV_ERR_UNSUPPORTED_IMAGE;
    case BI_BITFIELDS:
        return bits == 16 || bits == 32 ? CONV_OK : CONV_ERR_UNSUPPORTED_IMAGE;
    default:
        format_error_text(text, "Unsupported compression scheme");
        return CONV_ERR_UNSUPPORTED_IMAGE;
    }
}

bool masks_are(const uint32_t *masks, DWORD red, DWORD green, DWORD blue)
{
    return masks[0] == red && masks[1] == green && masks[2] == blue;
}

// The header, colour table and (uncompressed) bits against the sizes the
// caller gave, all in 64 bits; then where the table and bits are.
int locate_bits(const EncodeRequest *request, BitmapFacts *facts)
{
    const BYTE *dib = facts->dib;
    facts->rle = facts->header.compression == BI_RLE8 || facts->header.compression == BI_RLE4;
    uint64_t table_end = facts->header.bits_offset;
    uint64_t image_bytes = facts->header.rows_bytes;
    // No header and table run past 4 GB, even when no size was given.
    if (table_end > UINT32_MAX || !dib_holds(request, table_end))
        return CONV_ERR_INVALID_BMP;
    facts->table = dib + facts->header.table_offset;
    if (request->bits) {
        if (request->bits_size != 0 && !facts->rle && image_bytes > request->bits_size)
            return CONV_ERR_INVALID_BMP;
        facts->bits = static_cast<const BYTE *>(request->bits);
        facts->rle_readable = request->bits_size != 0 ? request->bits_size : TAVLIN_READABLE_UNKNOWN;
        return CONV_OK;
    }
    if (!facts->rle && !dib_holds(request, table_end + image_bytes))
        return CONV_ERR_INVALID_BMP;
    facts->bits = dib + table_end;
    facts->rle_readable = request->dib_size != 0 ? request->dib_size - table_end : TAVLIN_READABLE_UNKNOWN;
    return CONV_OK;
}

// A bitmap that keeps its alpha in the PNG (tavlin_alpha.h).
// The alpha mask: the fourth of TAVLIN_ALPHABITFIELDS, or with BI_BITFIELDS
// the field of a header of version 3 or later (the layout reads three).
bool writes_alpha(const EncodeRequest *request, const BitmapFacts *facts)
{
    const tavlin_dib_layout *h = &facts->header;
    uint32_t alpha = h->masks[3];
    if (h->mask_count == 3 && h->header_size >= TAVLIN_V3_HEADER_SIZE)
        std::memcpy(&alpha, facts->dib + h->alpha_offset, sizeof alpha);
    return (request->flags & TAVLIN_ENCODE_ALPHA) != 0 && h->bit_count == 32 && h->mask_count >= 3 &&
           masks_are(h->masks, 0x00FF0000, 0x0000FF00, 0x000000FF) && alpha == TAVLIN_ALPHA_MASK;
}

int choose_layout(const EncodeRequest *request, BitmapFacts *facts)
{
    const tavlin_dib_layout *h = &facts->header;
    facts->layout = LAYOUT_PLAIN;
    if (h->compression == BI_BITFIELDS && h->bit_count == 16) {
        if (masks_are(h->masks, 0x7C00, 0x03E0, 0x001F))
            facts->layout = LAYOUT_BITFIELDS_555;
        else if (masks_are(h->masks, 0xF800, 0x07E0, 0x001F))
            facts->layout = LAYOUT_BITFIELDS_565;
        else
            return CONV_ERR_UNSUPPORTED_IMAGE;
    } else if (h->compression == BI_BITFIELDS) {
        if (!masks_are(h->masks, 0x00FF0000, 0x0000FF00, 0x000000FF))
            return CONV_ERR_UNSUPPORTED_IMAGE;
        facts->layout = writes_alpha(request, facts) ? LAYOUT_ALPHA_8888 : LAYOUT_BITFIELDS_888;
    } else if (h->bit_count == 16) {
        facts->layout = LAYOUT_RGB555;
    } else if (h->bit_count == 32) {
        facts->layout = LAYOUT_RGB32;
    }
    return CONV_OK;
}

// Every test on the request and its bitmap, in order: the first that fails
// decides the result.
int check_bitmap(const EncodeRequest *request, BitmapFacts *facts, char *text)
{
    int result = read_header(request, facts, text);
    if (result == CONV_OK)
        result = check_compression(facts, text);
    if (result == CONV_OK)
        result = locate_bits(request, facts);
    if (result == CONV_OK)
        result = choose_layout(request, facts);
    return result;
}

void *allocate_block(UINT flags, uint64_t bytes)
{
    if (bytes > SIZE_MAX)
        return NULL;
    return GlobalAlloc(flags, (SIZE_T)bytes);
}

void set_significant_bits(png_structp png, png_infop info, SourceLayout layout)
{
    png_color_8 significant = {};
    if (layout == LAYOUT_RGB555 || layout == LAYOUT_BITFIELDS_555) {
        significant.red = 5;
        significant.green = 5;
        significant.blue = 5;
    } else if (layout == LAYOUT_BITFIELDS_565) {
        significant.red = 5;
        significant.green = 6;
        significant.blue = 5;
    } else {
        return;
    }
    png_set_sBIT(png, info, &significant);
}

// The colour table, blue-green-red entries 3 or 4 bytes apart, as a PNG
// palette.
void set_palette(png_structp png, png_infop info, const BitmapFacts *facts)
{
    png_color palette[MAX_PALETTE_ENTRIES];
    // libpng 1.6 refuses a palette longer than the bit depth can index:
    // only the entries a pixel can name are taken.
    DWORD count = facts->header.indexed_entries;
    for (DWORD i = 0; i < count; i++) {
        const BYTE *entry = facts->table + i * facts->header.entry_size;
        palette[i].red = entry[2];
        palette[i].green = entry[1];
        palette[i].blue = entry[0];
    }
    png_set_PLTE(png, info, palette, (int)count);
#ifdef PNG_CHECK_FOR_INVALID_INDEX_SUPPORTED
    // libpng 1.6 fails png_write_end when a pixel names an entry past a
    // short palette; such a bitmap is written as it stands, as before.
    png_set_check_for_invalid_index(png, 0);
#endif
}

// The image's colour space: its profile, or sRGB with the file gamma
// written beside it unless the flags say otherwise.
void describe_colour(png_structp png, png_infop info, const EncodeRequest *request,
                     const tavlin_saved_profile *profile)
{
    if (profile != NULL) {
        png_set_iCCP(png, info, profile->name, PNG_COMPRESSION_TYPE_BASE, static_cast<png_const_bytep>(profile->bytes),
                     profile->size);
    } else if (!(request->flags & ENCODE_NO_SRGB)) {
        png_set_sRGB(png, info, PNG_sRGB_INTENT_RELATIVE);
        png_set_gAMA(png, info, SRGB_FILE_GAMMA);
    }
}

// IHDR and the chunks written before the image data.
void describe_image(png_structp png, png_infop info, const EncodeRequest *request, const BitmapFacts *facts,
                    const tavlin_saved_profile *profile)
{
    const tavlin_dib_layout *h = &facts->header;
    bool palette = h->bit_count <= 8;
    int interlace = (request->flags & ENCODE_INTERLACE) ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
    int color_type = palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
    if (facts->layout == LAYOUT_ALPHA_8888)
        color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, (png_uint_32)h->width, (png_uint_32)h->height, palette ? (int)h->bit_count : 8,
                 color_type, interlace, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    describe_colour(png, info, request, profile);
    set_significant_bits(png, info, facts->layout);
    DWORD x_pels = (DWORD)h->x_pels_per_meter;
    DWORD y_pels = (DWORD)h->y_pels_per_meter;
    if (!h->core && x_pels != 0 && y_pels != 0)
        png_set_pHYs(png, info, x_pels, y_pels, PNG_RESOLUTION_METER);
    if (h->indexed_entries > 0)
        set_palette(png, info, facts);
    if (!palette)
        png_set_bgr(png);
}

// 5-5-5: the low three bits of each byte stay 0 (full intensity is 248);
// bit 15 is ignored.
void convert_555_row(const BYTE *source, BYTE *target, uint64_t width)
{
    for (uint64_t i = 0; i < width; i++, source += 2, target += 3) {
        unsigned v = source[0] | (unsigned)source[1] << 8;
        target[0] = (BYTE)((v & 0x1F) << 3);
        target[1] = (BYTE)(((v >> 5) & 0x1F) << 3);
        target[2] = (BYTE)(((v >> 10) & 0x1F) << 3);
    }
}

void convert_565_row(const BYTE *source, BYTE *target, uint64_t width)
{
    for (uint64_t i = 0; i < width; i++, source += 2, target += 3) {
        unsigned v = source[0] | (unsigned)source[1] << 8;
        target[0] = (BYTE)((v & 0x1F) << 3);
        target[1] = (BYTE)(((v >> 5) & 0x3F) << 2);
        target[2] = (BYTE)(((v >> 11) & 0x1F) << 3);
    }
}

void convert_32_row(const BYTE *source, BYTE *target, uint64_t width)
{
    for (uint64_t i = 0; i < width; i++, source += 4, target += 3) {
        target[0] = source[0];
        target[1] = source[1];
        target[2] = source[2];
    }
}

RowConverter row_converter(SourceLayout layout)
{
    if (layout == LAYOUT_BITFIELDS_565)
        return convert_565_row;
    if (layout == LAYOUT_RGB555 || layout == LAYOUT_BITFIELDS_555)
        return convert_555_row;
    return convert_32_row;
}

// The whole 16- or 32-bit image as 24-bit rows back to back, in memory
// order; null when memory runs out.
BYTE *convert_to_24_bit(const BitmapFacts *facts)
{
    const tavlin_dib_layout *h = &facts->header;
    uint64_t target_stride = (uint64_t)h->width * 3;
    BYTE *copy = static_cast<BYTE *>(allocate_block(GMEM_FIXED, target_stride * (uint64_t)h->height));
    if (!copy)
        return NULL;
    RowConverter convert = row_converter(facts->layout);
    for (int64_t j = 0; j < h->height; j++)
        convert(facts->bits + j * h->stride, copy + j * target_stride, (uint64_t)h->width);
    return copy;
}

// Row k in memory is PNG row k when the bitmap is top-down, else row
// height - 1 - k: a bottom-up bitmap stores the bottom of the picture first.
void point_rows(png_bytep *rows, const BYTE *base, uint64_t stride, int64_t height, bool top_down)
{
    for (int64_t k = 0; k < height; k++)
        rows[top_down ? k : height - 1 - k] = const_cast<png_bytep>(base + k * stride);
}

// The row-pointer array over the rows libpng is to write: the caller's own
// bits for plain layouts, else a converted or expanded copy.
int prepare_rows(const BitmapFacts *facts, EncodeResources *held)
{
    const tavlin_dib_layout *h = &facts->header;
    held->rows = static_cast<png_bytep *>(allocate_block(GMEM_FIXED, (uint64_t)h->height * sizeof(png_bytep)));
    if (!held->rows)
        return CONV_ERR_OUT_OF_MEMORY;
    const BYTE *base = facts->bits;
    uint64_t stride = h->stride;
    if (facts->layout != LAYOUT_PLAIN && facts->layout != LAYOUT_ALPHA_8888) {
        held->pixels = convert_to_24_bit(facts);
        base = held->pixels;
        stride = (uint64_t)h->width * 3;
    } else if (facts->rle) {
        const BITMAPINFOHEADER *header = reinterpret_cast<const BITMAPINFOHEADER *>(facts->dib);
        DWORD header_and_table = (DWORD)h->bits_offset;
        void *expanded = tavlin_expand_rle_bitmap(header, header_and_table, facts->bits, facts->rle_readable);
        held->pixels = static_cast<BYTE *>(expanded);
        base = held->pixels;
    }
    if (!base)
        return CONV_ERR_OUT_OF_MEMORY;
    point_rows(held->rows, base, stride, h->height, h->top_down);
    return CONV_OK;
}

void set_software_text(png_structp png, png_infop info, const char *software)
{
    png_text text = {};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<png_charp>("Software");
    text.text = const_cast<png_charp>(software);
    text.text_length = std::strlen(software);
    png_set_text(png, info, &text, 1);
}

// Steps from the creation of the libpng structures to png_write_end; each
// resource is recorded in `held` as soon as it is taken.
int write_steps(const EncodeRequest *request, const BitmapFacts *facts, const tavlin_saved_profile *profile,
                ErrorContext *context, EncodeResources *held)
{
    held->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, context, libpng_error_hook, libpng_warning_hook);
    if (!held->png)
        return CONV_ERR_OUT_OF_MEMORY;
    held->info = png_create_info_struct(held->png);
    if (!held->info)
        return CONV_ERR_OUT_OF_MEMORY;
    if (request->file_name)
        held->file = std::fopen(request->file_name, "wb");
    if (!held->file)
        return CONV_ERR_WRITE_FILE;
    png_init_io(held->png, held->file);
    describe_image(held->png, held->info, request, facts, profile);
    png_write_info(held->png, held->info);
    int result = prepare_rows(facts, held);
    if (result != CONV_OK)
        return result;
    png_write_image(held->png, held->rows);
    GlobalFree(held->pixels);
    held->pixels = NULL;
    GlobalFree(held->rows);
    held->rows = NULL;
    // Attached only now, so that the tEXt chunk follows the image data.
    if (request->software)
        set_software_text(held->png, held->info, request->software);
    png_write_end(held->png, held->info);
    return CONV_OK;
}

// Releases what is held, in order: libpng's structures, the file, the
// blocks. A file that fails to close was not completely written.
int release_resources(EncodeResources *held, int result)
{
    png_structp png = held->png;
    png_infop info = held->info;
    if (png)
        png_destroy_write_struct(&png, info ? &info : NULL);
    if (held->file && std::fclose(held->file) != 0 && result == CONV_OK)
        result = CONV_ERR_WRITE_FILE;
    GlobalFree(held->rows);
    GlobalFree(held->pixels);
    return result;
}

// The writing half of the call, with its jump target: a libpng error at any
// point comes back here through libpng_error_hook, which has already written
// its message.
int write_png(const EncodeRequest *request, const BitmapFacts *facts, const tavlin_saved_profile *profile, char *text)
{
    jmp_buf jump_target;
    ErrorContext context = {&jump_target, text};
    EncodeResources held = {NULL, NULL, NULL, NULL, NULL};
    volatile int result = CONV_ERR_LIBPNG;
    if (setjmp(jump_target) == 0)
        result = write_steps(request, facts, profile, &context, &held);
    return release_resources(&held, result);
}

}  // namespace

int encode_png_with_profile(const EncodeRequest *request, const tavlin_saved_profile *profile)
{
    if (request == nullptr || request->struct_size != ENCODE_REQUEST_SIZE)
        return CONV_ERR_LIBRARY_VERSION; /* as the decoder answers a null request */
    char own_text[ERROR_TEXT_SIZE];
    char *text = request->error_text ? request->error_text : own_text;
    text[0] = '\0';
    BitmapFacts facts = {};
    int result = check_bitmap(request, &facts, text);
    if (result == CONV_OK)
        result = write_png(request, &facts, profile, text);
    finish_error_text(result, text);
    return result;
}

extern "C" int encode_png_file(const EncodeRequest *request)
{
    return encode_png_with_profile(request, NULL);
}
