/* The file's own samples under the inspector's pointer (samples.h): a PNG
   file read through libpng without any transformation but the undoing of
   its interlacing, a BMP file through the viewer's own BMP reader. */
#include "samples.h"

#include "bmp_file.h"
#include "viewer.h"

#include <png.h>

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

/* What the clean-up after a libpng jump releases; each starts null. */
struct HeldPng {
    png_structp volatile png;
    png_infop volatile info;
    FILE *volatile file;
    BYTE *volatile rows;
};

struct ReadError {
    char *text;
    size_t size;
};

void png_failed(png_structp png, png_const_charp message)
{
    ReadError *error = (ReadError *)png_get_error_ptr(png);
    snprintf(error->text, error->size, "%s", message);
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp)
{
}

void release_png(HeldPng *held)
{
    png_structp png = held->png;
    png_infop info = held->info;
    if (png != NULL)
        png_destroy_read_struct(&png, info != NULL ? &info : NULL, NULL);
    if (held->file != NULL)
        fclose(held->file);
    free(held->rows);
    held->png = NULL;
    held->info = NULL;
    held->file = NULL;
    held->rows = NULL;
}

void take_png_header(png_structp png, png_infop info, FileSamples *s)
{
    s->width = (int)png_get_image_width(png, info);
    s->height = (int)png_get_image_height(png, info);
    s->color_type = png_get_color_type(png, info);
    s->bit_depth = png_get_bit_depth(png, info);
    png_colorp palette = NULL;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) && count > 0) {
        s->palette_size = count > 256 ? 256 : count;
        for (int i = 0; i < s->palette_size; i++) {
            s->palette[i][0] = palette[i].red;
            s->palette[i][1] = palette[i].green;
            s->palette[i][2] = palette[i].blue;
        }
    }
    png_bytep alpha = NULL;
    png_color_16p colour = NULL;
    int alphas = 0;
    if (png_get_tRNS(png, info, &alpha, &alphas, &colour)) {
        s->has_trns = 1;
        if (alpha != NULL && alphas > 0) {
            s->trns_count = alphas > 256 ? 256 : alphas;
            memcpy(s->trns_alpha, alpha, (size_t)s->trns_count);
        }
        if (colour != NULL) {
            s->trns_gray = colour->gray;
            s->trns_red = colour->red;
            s->trns_green = colour->green;
            s->trns_blue = colour->blue;
        }
    }
}

/* Every row of every pass, checking the cancel flag between rows. No
   object with a destructor lives in this frame: libpng leaves it by
   longjmp. */
int read_png_samples(const char *path, FileSamples *s, const std::atomic<bool> *cancel, ReadError *error)
{
    HeldPng held = {NULL, NULL, NULL, NULL};
    held.file = fopen(path, "rb");
    if (held.file == NULL) {
        snprintf(error->text, error->size, "the file can't be opened");
        return 0;
    }
    held.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, png_failed, png_warned);
    held.info = held.png != NULL ? png_create_info_struct(held.png) : NULL;
    if (held.info == NULL) {
        snprintf(error->text, error->size, "out of memory");
        release_png(&held);
        return 0;
    }
    if (setjmp(png_jmpbuf(held.png))) {
        release_png(&held);
        return 0;
    }
    png_init_io(held.png, held.file);
    png_read_info(held.png, held.info);
    take_png_header(held.png, held.info, s);
    int passes = png_set_interlace_handling(held.png);
    png_read_update_info(held.png, held.info);
    size_t stride = png_get_rowbytes(held.png, held.info);
    if (stride != 0 && (uint64_t)stride * (uint64_t)s->height <= SAMPLES_ROWS_MAX)
        held.rows = (BYTE *)calloc((size_t)s->height, stride);
    if (held.rows == NULL) {
        snprintf(error->text, error->size, "the image is too large");
        release_png(&held);
        return 0;
    }
    for (int pass = 0; pass < passes; pass++)
        for (int y = 0; y < s->height; y++) {
            if (cancel != NULL && cancel->load()) {
                snprintf(error->text, error->size, "cancelled");
                release_png(&held);
                return 0;
            }
            png_read_row(held.png, held.rows + (size_t)y * stride, NULL);
        }
    s->rows = held.rows;
    s->stride = stride;
    held.rows = NULL;
    release_png(&held);
    s->kind = FILE_KIND_PNG;
    return 1;
}

int read_bmp_samples(const char *path, FileSamples *s, ReadError *error)
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE) {
        snprintf(error->text, error->size, "the file can't be opened");
        return 0;
    }
    BmpBlock bmp;
    int result = read_bmp_file_data(file, &bmp);
    CloseHandle(file);
    if (result != BMP_READ_OK) {
        snprintf(error->text, error->size, "%s", bmp_read_message(result));
        return 0;
    }
    if (!read_dib_header(bmp.block, bmp.dib_size, &s->layout)) {
        GlobalFree(bmp.block);
        snprintf(error->text, error->size, "the bitmap header can't be read");
        return 0;
    }
    s->bmp = bmp.block;
    s->bmp_size = bmp.dib_size;
    s->bmp_bits_offset = bmp.bits_offset;
    s->width = s->layout.width;
    s->height = (int)s->layout.height;
    if (s->layout.compression == BI_RLE8 || s->layout.compression == BI_RLE4)
        s->expanded = (BYTE *)tavlin_expand_rle_bitmap((const BITMAPINFOHEADER *)bmp.block,
                                                       (DWORD)s->layout.bits_offset, bmp.block + bmp.bits_offset,
                                                       bmp.dib_size - bmp.bits_offset);
    s->kind = FILE_KIND_BMP;
    return 1;
}

/* The sample of channel c at column x of a row of `channels` samples of
   `depth` bits each. */
unsigned sample_at(const BYTE *row, int depth, int channels, int x, int c)
{
    size_t index = (size_t)x * channels + c;
    if (depth == 16)
        return (unsigned)row[2 * index] << 8 | row[2 * index + 1];
    if (depth == 8)
        return row[index];
    size_t bit = index * depth;
    return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
}

void describe_palette_sample(const FileSamples *s, unsigned index, char *text, size_t size)
{
    if ((int)index >= s->palette_size) {
        append_line(text, size, "Index %u: past the palette's %d entries\r\n", index, s->palette_size);
        return;
    }
    const BYTE *e = s->palette[index];
    append_line(text, size, "Index %u: red %u, green %u, blue %u\r\n", index, e[0], e[1], e[2]);
    if (!s->has_trns)
        append_line(text, size, "tRNS: none\r\n");
    else if ((int)index < s->trns_count)
        append_line(text, size, "tRNS: alpha %u\r\n", s->trns_alpha[index]);
    else
        append_line(text, size, "tRNS: opaque (%d alpha entries)\r\n", s->trns_count);
}

void describe_png_sample(const FileSamples *s, int x, int y, char *text, size_t size)
{
    static const int channels_of[7] = {1, 0, 3, 1, 2, 0, 4};
    int type = s->color_type;
    int channels = type >= 0 && type <= 6 ? channels_of[type] : 0;
    if (channels == 0)
        return;
    const BYTE *row = s->rows + (size_t)y * s->stride;
    unsigned v[4];
    for (int c = 0; c < channels; c++)
        v[c] = sample_at(row, s->bit_depth, channels, x, c);
    unsigned top = (1u << s->bit_depth) - 1;
    switch (type) {
    case 0:
        append_line(text, size, "Gray %u (of %u)\r\n", v[0], top);
        if (!s->has_trns)
            append_line(text, size, "tRNS: none\r\n");
        else
            append_line(text, size, "tRNS: %s (the transparent level is %u)\r\n",
                        v[0] == s->trns_gray ? "transparent" : "opaque", s->trns_gray);
        break;
    case 2:
        append_line(text, size, "Red %u, green %u, blue %u (of %u)\r\n", v[0], v[1], v[2], top);
        if (!s->has_trns)
            append_line(text, size, "tRNS: none\r\n");
        else
            append_line(text, size, "tRNS: %s (the transparent colour is %u, %u, %u)\r\n",
                        v[0] == s->trns_red && v[1] == s->trns_green && v[2] == s->trns_blue ? "transparent" : "opaque",
                        s->trns_red, s->trns_green, s->trns_blue);
        break;
    case 3: describe_palette_sample(s, v[0], text, size); break;
    case 4: append_line(text, size, "Gray %u, alpha %u (of %u)\r\n", v[0], v[1], top); break;
    case 6:
        append_line(text, size, "Red %u, green %u, blue %u, alpha %u (of %u)\r\n", v[0], v[1], v[2], v[3], top);
        break;
    }
}

/* A mask's field of a pixel value, and the field's width in bits. */
unsigned mask_field(DWORD value, DWORD mask, int *bits)
{
    *bits = 0;
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask >> shift & 1))
        shift++;
    DWORD field = mask >> shift;
    while (*bits < 32 - shift && (field >> *bits & 1))
        (*bits)++;
    return (unsigned)((value & mask) >> shift);
}

/* The masks a 16- or 32-bit bitmap's pixels are read with: its own, or
   5-5-5 and 8-8-8 without bit fields. */
void pixel_masks(const tavlin_dib_layout *h, DWORD masks[4])
{
    if (h->mask_count >= 3) {
        memcpy(masks, h->masks, 4 * sizeof masks[0]);
        return;
    }
    masks[3] = 0;
    if (h->bit_count == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    else
        masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
}

/* The row of the bitmap that holds image row y (from the top), or null
   when it lies outside the block. */
const BYTE *bitmap_row(const BYTE *dib, DWORD dib_size, DWORD bits_offset, const BYTE *expanded,
                       const tavlin_dib_layout *h, int y)
{
    int64_t stored = h->top_down ? y : h->height - 1 - y;
    uint64_t at = (uint64_t)stored * h->stride;
    if (h->compression == BI_RLE8 || h->compression == BI_RLE4)
        return expanded != NULL && !h->top_down ? expanded + at : NULL;
    if (bits_offset > dib_size || at + h->stride > dib_size - bits_offset)
        return NULL;
    return dib + bits_offset + at;
}

DWORD pixel_value(const BYTE *row, unsigned bits, int x)
{
    if (bits == 32)
        return read_le32(row + 4 * (size_t)x);
    if (bits == 24)
        return (DWORD)row[3 * (size_t)x] | (DWORD)row[3 * (size_t)x + 1] << 8 | (DWORD)row[3 * (size_t)x + 2] << 16;
    if (bits == 16)
        return read_le16(row + 2 * (size_t)x);
    return sample_at(row, (int)bits, 1, x, 0);
}

const BYTE *table_entry(const BYTE *dib, const tavlin_dib_layout *h, DWORD index)
{
    return index < h->table_entries ? dib + h->table_offset + (size_t)index * h->entry_size : NULL;
}

void describe_bmp_sample(const FileSamples *s, int x, int y, char *text, size_t size)
{
    const tavlin_dib_layout *h = &s->layout;
    const BYTE *row = bitmap_row(s->bmp, s->bmp_size, s->bmp_bits_offset, s->expanded, h, y);
    if (row == NULL || h->bit_count == 0) {
        append_line(text, size, "Stored: not readable\r\n");
        return;
    }
    DWORD value = pixel_value(row, h->bit_count, x);
    if (h->bit_count <= 8) {
        const BYTE *e = table_entry(s->bmp, h, value);
        if (e == NULL)
            append_line(text, size, "Stored: index %lu, past the colour table\r\n", (unsigned long)value);
        else
            append_line(text, size, "Stored: index %lu: red %u, green %u, blue %u\r\n", (unsigned long)value, e[2],
                        e[1], e[0]);
    } else if (h->bit_count == 24 || (h->bit_count == 32 && h->mask_count == 0)) {
        append_line(text, size, "Stored: blue %lu, green %lu, red %lu%s\r\n", (unsigned long)(value & 0xFF),
                    (unsigned long)(value >> 8 & 0xFF), (unsigned long)(value >> 16 & 0xFF),
                    h->bit_count == 32 ? "," : "");
        if (h->bit_count == 32)
            append_line(text, size, "\tfourth byte %lu\r\n", (unsigned long)(value >> 24));
    } else {
        DWORD masks[4];
        pixel_masks(h, masks);
        int rb, gb, bb, ab;
        unsigned r = mask_field(value, masks[0], &rb), g = mask_field(value, masks[1], &gb);
        unsigned b = mask_field(value, masks[2], &bb), a = mask_field(value, masks[3], &ab);
        append_line(text, size, "Stored: 0x%0*lX\r\n", (int)h->bit_count / 4, (unsigned long)value);
        append_line(text, size, "\tred %u, green %u, blue %u (%d, %d, %d bits)\r\n", r, g, b, rb, gb, bb);
        if (ab > 0)
            append_line(text, size, "\talpha %u (%d bits)\r\n", a, ab);
    }
}

} // namespace

int read_file_samples(const char *path, FileSamples *samples, const std::atomic<bool> *cancel, char *error,
                      size_t size)
{
    memset(samples, 0, sizeof *samples);
    error[0] = '\0';
    ReadError hook = {error, size};
    int kind = file_signature(path);
    int read = 0;
    if (kind == FILE_KIND_PNG)
        read = read_png_samples(path, samples, cancel, &hook);
    else if (kind == FILE_KIND_BMP)
        read = read_bmp_samples(path, samples, &hook);
    else
        snprintf(error, size, "the file is neither a PNG nor a BMP file");
    if (!read)
        free_file_samples(samples);
    return read;
}

void free_file_samples(FileSamples *samples)
{
    free(samples->rows);
    if (samples->bmp)
        GlobalFree(samples->bmp);
    if (samples->expanded)
        GlobalFree(samples->expanded);
    memset(samples, 0, sizeof *samples);
}

void describe_file_samples(const FileSamples *samples, int x, int y, char *text, size_t size)
{
    if (x < 0 || y < 0 || x >= samples->width || y >= samples->height)
        return;
    if (samples->kind == FILE_KIND_PNG)
        describe_png_sample(samples, x, y, text, size);
    else if (samples->kind == FILE_KIND_BMP)
        describe_bmp_sample(samples, x, y, text, size);
}

int dib_colour_at(const BYTE *dib, DWORD dib_size, DWORD bits_offset, const BYTE *expanded, int x, int y,
                  COLORREF *colour)
{
    tavlin_dib_layout h;
    if (!read_dib_header(dib, dib_size, &h) || x < 0 || y < 0 || x >= h.width || y >= h.height)
        return 0;
    const BYTE *row = bitmap_row(dib, dib_size, bits_offset, expanded, &h, y);
    if (row == NULL || h.bit_count == 0)
        return 0;
    DWORD value = pixel_value(row, h.bit_count, x);
    if (h.bit_count <= 8) {
        const BYTE *e = table_entry(dib, &h, value);
        if (e == NULL)
            return 0;
        *colour = RGB(e[2], e[1], e[0]);
        return 1;
    }
    DWORD masks[4];
    pixel_masks(&h, masks);
    if (h.bit_count == 24)
        masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    BYTE channel[3];
    for (int c = 0; c < 3; c++) {
        int bits;
        unsigned field = mask_field(value, masks[c], &bits);
        uint64_t top = ((uint64_t)1 << bits) - 1;
        channel[c] = bits == 0 ? 0 : (BYTE)(((uint64_t)field * 255 + top / 2) / top);
    }
    *colour = RGB(channel[0], channel[1], channel[2]);
    return 1;
}
