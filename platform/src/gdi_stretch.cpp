/* StretchDIBits: draws a DIB of any layout GDI reads onto a paint DC's
   surface or into a memory DC's DIB section, scaled by deleting or repeating
   rows and columns.

   Each call works out once which source column and row every visible
   destination pixel shows (a StretchPlan) and then runs over destination
   rows, reading the caller's bits where they lie; nothing is converted
   ahead. Palette sources go through a table of the destination's pixel for
   each index. When source and destination are palette bitmaps of the same
   depth and the same colour table, that table is the identity, so indices
   are copied exactly, duplicated table entries included. A 16-bit source
   drawn over many pixels goes through a table of the colour of each of its
   65536 raw values, made for the call.

   Every stretch mode draws by deleting or repeating scans: for colour
   bitmaps drawn one to one or enlarged the modes do not differ, and the
   callers of this platform ask for COLORONCOLOR whenever they shrink. */
#include <windows.h>

#include "gdi_internal.h"
#include "memory_internal.h"

#include <stdlib.h>
#include <string.h>

namespace {

struct StretchRects {
    int x_dest, y_dest, dest_width, dest_height;
    int x_src, y_src, src_width, src_height;
};

/* One axis of the mapping, sizes made positive; a negative size on either
   side mirrors the picture along that axis. */
struct Span {
    int64_t dest;
    int64_t dest_size;
    int64_t source;
    int64_t source_size;
    bool mirror;
};

Span make_span(int dest, int dest_size, int source, int source_size)
{
    Span s = {dest, dest_size, source, source_size, false};
    if (s.dest_size < 0) {
        s.dest += s.dest_size;
        s.dest_size = -s.dest_size;
        s.mirror = !s.mirror;
    }
    if (s.source_size < 0) {
        s.source += s.source_size;
        s.source_size = -s.source_size;
        s.mirror = !s.mirror;
    }
    return s;
}

/* The source pixel that destination pixel p shows: the first of the source
   pixels that fall to it. */
int64_t source_of(const Span *s, int64_t p)
{
    int64_t u = p - s->dest;
    if (s->mirror)
        u = s->dest_size - 1 - u;
    return s->source + u * s->source_size / s->dest_size;
}

/* Visible destination pixels of one axis: inside [clip0, clip1) and showing
   a source pixel inside [0, limit). The mapping is monotonic, so they form
   one run. Fills *first, *count and a new array of source pixels. */
bool map_axis(const Span *s, int64_t clip0, int64_t clip1, int64_t limit, int *first, int *count, int **source)
{
    int64_t lo = s->dest > clip0 ? s->dest : clip0;
    int64_t hi = s->dest + s->dest_size < clip1 ? s->dest + s->dest_size : clip1;
    if (hi < lo)
        hi = lo;
    while (lo < hi && (source_of(s, lo) < 0 || source_of(s, lo) >= limit))
        lo++;
    while (hi > lo && (source_of(s, hi - 1) < 0 || source_of(s, hi - 1) >= limit))
        hi--;
    *first = (int)lo;
    *count = (int)(hi - lo);
    *source = (int *)malloc(((SIZE_T)*count + 1) * sizeof(int));
    if (*source == nullptr)
        return false;
    for (int i = 0; i < *count; i++)
        (*source)[i] = (int)source_of(s, lo + i);
    return true;
}

/* The rows of a bottom-up DIB are counted from its bottom in the source
   rectangle, as GDI does: y_src is the distance from the last row. The
   span is turned into rows counted from the top of the picture. */
Span row_span(const DibHeader *h, const StretchRects *r)
{
    Span s = make_span(r->y_dest, r->dest_height, r->y_src, r->src_height);
    if (!h->top_down)
        s.source = h->height - s.source - s.source_size;
    return s;
}

bool build_plan(const PixelTarget *t, const DibHeader *h, const StretchRects *r, StretchPlan *plan)
{
    Span columns = make_span(r->x_dest, r->dest_width, r->x_src, r->src_width);
    Span rows = row_span(h, r);
    if (!map_axis(&columns, t->clip.left, t->clip.right, h->width, &plan->x0, &plan->width, &plan->columns) ||
        !map_axis(&rows, t->clip.top, t->clip.bottom, h->height, &plan->y0, &plan->height, &plan->rows))
        return false;
    if (!h->top_down)
        for (int j = 0; j < plan->height; j++)
            plan->rows[j] = h->height - 1 - plan->rows[j];
    return true;
}

/* Whether every row of the source rectangle can be read in full. Bits in a
   global block are bounded by the block; others are trusted to hold the
   whole bitmap. */
bool source_rows_readable(const DibHeader *h, const void *bits, const StretchRects *r)
{
    SIZE_T extent;
    if (!global_readable_extent(bits, &extent))
        return true;
    Span s = row_span(h, r);
    int64_t top = s.source > 0 ? s.source : 0;
    int64_t bottom = s.source + s.source_size < h->height ? s.source + s.source_size : h->height;
    if (top >= bottom)
        return true; /* the rectangle shows no row of the bitmap */
    int64_t last = h->top_down ? bottom - 1 : h->height - 1 - top;
    uint64_t used = ((uint64_t)h->width * (uint64_t)h->format.bit_count + 7) / 8;
    return (uint64_t)last * h->stride + used <= extent;
}

bool same_palette(const PixelFormat *a, const PixelFormat *b)
{
    return a->bit_count == b->bit_count && a->color_count == b->color_count &&
           memcmp(a->colors, b->colors, sizeof(DWORD) * (SIZE_T)a->color_count) == 0;
}

/* The destination's raw pixel for each index of a palette source. */
void build_lut(const PixelFormat *source, const PixelFormat *dest, DWORD *lut)
{
    bool identity = same_palette(source, dest);
    for (int i = 0; i < 256; i++)
        lut[i] = identity ? (DWORD)i : gdi_bgrx_to_raw(dest, source->colors[i]);
}

/* Widens one bit-field channel to 8 bits through a table made once per call. */
struct ChannelScale {
    int shift;
    DWORD max;
    int cut;      /* low bits dropped from channels wider than 8 bits */
    BYTE table[256];
};

void make_scale(DWORD mask, ChannelScale *c)
{
    *c = ChannelScale{};
    if (mask == 0)
        return;
    c->shift = __builtin_ctz(mask);
    int bits = __builtin_popcount(mask);
    c->max = mask >> c->shift;
    c->cut = bits > 8 ? bits - 8 : 0;
    for (DWORD v = 0; v <= (c->max >> c->cut); v++) /* by the shared rule, so GetPixel agrees */
        c->table[v] = (BYTE)gdi_channel_to_8((v << c->cut) << c->shift, mask);
}

DWORD scale_channel(const ChannelScale *c, DWORD raw)
{
    return c->table[((raw >> c->shift) & c->max) >> c->cut];
}

struct FieldScales {
    ChannelScale red, green, blue;
};

void make_field_scales(const PixelFormat *f, FieldScales *s)
{
    make_scale(f->masks[0], &s->red);
    make_scale(f->masks[1], &s->green);
    make_scale(f->masks[2], &s->blue);
}

DWORD field_bgrx(const FieldScales *s, DWORD raw)
{
    return (DWORD)scale_channel(&s->red, raw) << 16 | (DWORD)scale_channel(&s->green, raw) << 8 |
           scale_channel(&s->blue, raw);
}

/* Above this many destination pixels, a 16-bit source is read through a
   table of the colour of every raw value: its 64K entries cost less than
   unpacking the channels of every pixel. */
constexpr int64_t RAW16_TABLE_MIN_PIXELS = 65536;
constexpr SIZE_T RAW16_VALUES = 65536;

/* The BGRX colour of every 16-bit raw value, or null when the call draws
   too few pixels to repay it (or memory runs out: the pixels are then
   unpacked one by one, to the same colours). */
DWORD *make_raw16_table(const PixelFormat *f, const StretchPlan *p)
{
    if (f->bit_count != 16 || (int64_t)p->width * p->height <= RAW16_TABLE_MIN_PIXELS)
        return nullptr;
    DWORD *table = (DWORD *)malloc(RAW16_VALUES * sizeof(DWORD));
    if (table == nullptr)
        return nullptr;
    FieldScales scales;
    make_field_scales(f, &scales);
    for (SIZE_T v = 0; v < RAW16_VALUES; v++)
        table[v] = field_bgrx(&scales, (DWORD)v);
    return table;
}

void convert_raw16(const BYTE *src, const StretchPlan *p, const DWORD *table, DWORD *out)
{
    const int *col = p->columns;
    for (int i = 0; i < p->width; i++) {
        const BYTE *s = src + 2 * (SIZE_T)col[i];
        out[i] = table[s[0] | (DWORD)s[1] << 8];
    }
}

void convert_bitfields(const PixelFormat *f, const BYTE *src, const StretchPlan *p, DWORD *out)
{
    FieldScales scales;
    make_field_scales(f, &scales);
    bool wide = f->bit_count == 32;
    for (int i = 0; i < p->width; i++) {
        const BYTE *s = src + (SIZE_T)p->columns[i] * (wide ? 4 : 2);
        DWORD raw = s[0] | (DWORD)s[1] << 8 | (wide ? (DWORD)s[2] << 16 | (DWORD)s[3] << 24 : 0);
        out[i] = field_bgrx(&scales, raw);
    }
}

/* Source pixels as BGRX words; `raw16` is null or the colour of every
   16-bit value. */
void read_truecolor(const PixelFormat *f, const BYTE *src, const StretchPlan *p, const DWORD *raw16, DWORD *out)
{
    const int *col = p->columns;
    if (f->bit_count == 24) {
        for (int i = 0; i < p->width; i++) {
            const BYTE *s = src + 3 * (SIZE_T)col[i];
            out[i] = s[0] | (DWORD)s[1] << 8 | (DWORD)s[2] << 16;
        }
    } else if (gdi_is_bgrx(f)) {
        for (int i = 0; i < p->width; i++) {
            DWORD v;
            memcpy(&v, src + 4 * (SIZE_T)col[i], 4);
            out[i] = v & 0xFFFFFF;
        }
    } else if (raw16 != nullptr) {
        convert_raw16(src, p, raw16, out);
    } else {
        convert_bitfields(f, src, p, out);
    }
}

void convert_truecolor(const PixelFormat *f, const BYTE *src, const StretchPlan *p, const PixelFormat *dest,
                       const DWORD *raw16, DWORD *out)
{
    read_truecolor(f, src, p, raw16, out);
    if (dest->bit_count == 24 || gdi_is_bgrx(dest))
        return;
    DWORD last_bgrx = 0, last_raw = gdi_bgrx_to_raw(dest, 0);
    for (int i = 0; i < p->width; i++) {
        if (out[i] != last_bgrx) { /* one remembered colour spares most palette searches */
            last_bgrx = out[i];
            last_raw = gdi_bgrx_to_raw(dest, last_bgrx);
        }
        out[i] = last_raw;
    }
}

/* `lut`: for a palette source the destination's pixel for each index; for
   a 16-bit one null or the colour of every raw value. */
void convert_row(const PixelFormat *f, const BYTE *src, const StretchPlan *p, const PixelFormat *dest,
                 const DWORD *lut, DWORD *out)
{
    const int *col = p->columns;
    if (f->bit_count == 8) {
        for (int i = 0; i < p->width; i++)
            out[i] = lut[src[col[i]]];
    } else if (f->bit_count == 4) {
        for (int i = 0; i < p->width; i++)
            out[i] = lut[(src[col[i] >> 1] >> ((col[i] & 1) ? 0 : 4)) & 0xF];
    } else if (f->bit_count == 1) {
        for (int i = 0; i < p->width; i++)
            out[i] = lut[(src[col[i] >> 3] >> (7 - (col[i] & 7))) & 1];
    } else {
        convert_truecolor(f, src, p, dest, lut, out);
    }
}

bool draw_uncompressed(const PixelTarget *t, const DibHeader *h, const BYTE *bits, const StretchPlan *p)
{
    DWORD palette_lut[256];
    DWORD *raw16 = make_raw16_table(&h->format, p);
    const DWORD *lut = raw16;
    if (h->format.bit_count <= 8) {
        build_lut(&h->format, t->format, palette_lut);
        lut = palette_lut;
    }
    DWORD *row = (DWORD *)malloc(((SIZE_T)p->width + 1) * sizeof(DWORD));
    if (row == nullptr) {
        free(raw16);
        return false;
    }
    int converted = -1;
    for (int j = 0; j < p->height; j++) {
        /* A repeated source row is stored again without converting it again. */
        if (p->rows[j] != converted) {
            converted = p->rows[j];
            convert_row(&h->format, bits + (SIZE_T)converted * h->stride, p, t->format, lut, row);
        }
        gdi_store_row(t, p->y0 + j, p->x0, row, nullptr, p->width);
    }
    free(row);
    free(raw16);
    return true;
}

/* GDI takes the length of compressed data from biSizeImage; data inside a
   global block is further bounded by the block, and there a biSizeImage of
   0 means the rest of the block. Elsewhere a length of 0 is refused. */
bool compressed_length(const DibHeader *h, const void *bits, SIZE_T *length)
{
    SIZE_T extent;
    if (!global_readable_extent(bits, &extent)) {
        *length = h->size_image;
        return h->size_image != 0;
    }
    *length = h->size_image != 0 && h->size_image < extent ? h->size_image : extent;
    return true;
}

bool draw_compressed(const PixelTarget *t, const DibHeader *h, const BYTE *bits, const StretchPlan *p)
{
    SIZE_T length;
    if (!compressed_length(h, bits, &length))
        return false;
    DWORD lut[256];
    build_lut(&h->format, t->format, lut);
    if (!gdi_draw_rle(t, h, bits, length, p, lut)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

int draw_dib(const PixelTarget *t, const DibHeader *h, const BYTE *bits, const StretchRects *r)
{
    bool compressed = h->compression == BI_RLE8 || h->compression == BI_RLE4;
    if (!compressed && !source_rows_readable(h, bits, r)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    StretchPlan plan = {};
    bool drawn = false;
    if (build_plan(t, h, r, &plan))
        drawn = compressed ? draw_compressed(t, h, bits, &plan) : draw_uncompressed(t, h, bits, &plan);
    free(plan.columns);
    free(plan.rows);
    if (!drawn)
        return 0;
    /* GDI answers with the scan lines of the source rectangle, whether or
       not clipping left any of them visible. */
    return r->src_height < 0 ? -r->src_height : r->src_height;
}

} // namespace

int WINAPI StretchDIBits(HDC dc, int x_dest, int y_dest, int dest_width, int dest_height, int x_src, int y_src,
                         int src_width, int src_height, CONST VOID *bits, CONST BITMAPINFO *info, UINT usage,
                         DWORD rop)
{
    PixelTarget target;
    if (!gdi_dc_target(dc, &target)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    DibHeader header;
    /* Only plain colour tables and straight copies are drawn; anything else
       is refused rather than drawn wrongly. */
    if (usage != DIB_RGB_COLORS || rop != SRCCOPY || bits == nullptr || !gdi_read_dib_header(info, &header)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (dest_width == 0 || dest_height == 0 || src_width == 0 || src_height == 0 ||
        src_width == INT32_MIN || src_height == INT32_MIN)
        return 0;
    StretchRects rects = {x_dest, y_dest, dest_width, dest_height, x_src, y_src, src_width, src_height};
    return draw_dib(&target, &header, (const BYTE *)bits, &rects);
}
