/* Device-independent bitmaps inside GDI: the one reading of a bitmap header
   (either form, any version, with its masks and colour table, alone or as a
   packed DIB), and reading and writing single pixels of every layout GDI
   draws from or onto. */
#include <windows.h>

#include "gdi_internal.h"
#include "memory_internal.h"

#include <string.h>

namespace {

constexpr DWORD CORE_HEADER_SIZE = 12;
constexpr DWORD INFO_HEADER_SIZE = 40;
/* From the version-2 info header on, the red, green and blue masks are
   fields of the header; from version 3 on, the alpha mask too. */
constexpr DWORD V2_HEADER_SIZE = 52;
constexpr DWORD V3_HEADER_SIZE = 56;
constexpr DWORD MAX_TABLE_ENTRIES = 256;
constexpr DWORD MASK_BYTES = 4;

struct HeaderFields {
    DWORD size;
    LONG width;
    LONG height;
    int bit_count;
    DWORD compression;
    DWORD size_image;
    DWORD colors_used;
};

/* Reads the fields of either header form, or fails when the header is not
   readable in full (`readable` is SIZE_MAX when not known). */
bool read_fields(const BYTE *at, SIZE_T readable, HeaderFields *f)
{
    if (readable < 4)
        return false;
    memcpy(&f->size, at, 4);
    if (f->size == CORE_HEADER_SIZE && readable >= CORE_HEADER_SIZE) {
        BITMAPCOREHEADER core;
        memcpy(&core, at, sizeof core);
        *f = HeaderFields{CORE_HEADER_SIZE, core.bcWidth, core.bcHeight, core.bcBitCount, BI_RGB, 0, 0};
        return true;
    }
    if (f->size < INFO_HEADER_SIZE || readable < f->size)
        return false;
    BITMAPINFOHEADER info;
    memcpy(&info, at, sizeof info);
    *f = HeaderFields{f->size,           info.biWidth,     info.biHeight, info.biBitCount,
                      info.biCompression, info.biSizeImage, info.biClrUsed};
    return true;
}

/* Bytes of masks that stand after the header: three masks for bit fields,
   four with alpha, less those that the header holds itself. */
DWORD masks_after_header(const HeaderFields *f)
{
    DWORD wanted = f->compression == BI_BITFIELDS ? 3 : f->compression == GDI_ALPHABITFIELDS ? 4 : 0;
    DWORD inside = f->size >= V3_HEADER_SIZE ? 4 : f->size >= V2_HEADER_SIZE ? 3 : 0;
    return wanted > inside ? (wanted - inside) * MASK_BYTES : 0;
}

/* The colour-table entries of a packed DIB, as Windows counts them: a
   non-zero biClrUsed gives the count (at most 256) at every depth, because
   above 8 bits an info header may carry a table for palette devices;
   without it, and always after a core header, a full table up to 8 bits
   and none above. */
DWORD table_entries(const HeaderFields *f, bool core)
{
    bool indexed = f->bit_count >= 1 && f->bit_count <= 8;
    if (!core && f->colors_used != 0)
        return f->colors_used < MAX_TABLE_ENTRIES ? f->colors_used : MAX_TABLE_ENTRIES;
    return indexed ? 1u << f->bit_count : 0;
}

bool dimensions_ok(const HeaderFields *f)
{
    return f->width >= 1 && f->width <= GDI_MAX_DIMENSION && f->height != 0 && f->height >= -GDI_MAX_DIMENSION &&
           f->height <= GDI_MAX_DIMENSION;
}

bool accepted_depth(DWORD compression, int bits, bool top_down)
{
    switch (compression) {
    case BI_RGB: return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    /* GDI draws compressed bitmaps bottom-up only. */
    case BI_RLE8: return bits == 8 && !top_down;
    case BI_RLE4: return bits == 4 && !top_down;
    case BI_BITFIELDS: return bits == 16 || bits == 32;
    /* Alpha bit fields (compression 6) are laid out, not drawn: desktop GDI
       refuses them. */
    default: return false;
    }
}

bool contiguous(DWORD mask)
{
    if (mask == 0)
        return true;
    DWORD shifted = mask >> __builtin_ctz(mask);
    return (shifted & (shifted + 1)) == 0;
}

bool masks_fit(const DWORD *masks, int bit_count)
{
    DWORD limit = bit_count == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    for (int i = 0; i < 3; i++)
        if (!contiguous(masks[i]) || (masks[i] & ~limit) != 0)
            return false;
    return true;
}

void default_masks(PixelFormat *format)
{
    static const DWORD RGB555[3] = {0x7C00, 0x03E0, 0x001F};
    static const DWORD RGB888[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    memcpy(format->masks, format->bit_count == 16 ? RGB555 : RGB888, sizeof format->masks);
}

void load_table(const BYTE *table, int count, DWORD entry, PixelFormat *format)
{
    for (int i = 0; i < count; i++) {
        const BYTE *c = table + (SIZE_T)i * entry;
        format->colors[i] = c[0] | (DWORD)c[1] << 8 | (DWORD)c[2] << 16;
    }
    format->color_count = count;
}

/* Where the parts are: masks, colour table, rows. */
void locate_parts(const HeaderFields *f, DibHeader *h)
{
    h->mask_bytes = masks_after_header(f);
    h->masks_offset = f->size >= V2_HEADER_SIZE ? INFO_HEADER_SIZE : f->size;
    h->entry_size = h->core ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD);
    h->table_offset = (uint64_t)f->size + h->mask_bytes;
    h->table_entries = table_entries(f, h->core);
    h->bits_offset = (uint64_t)h->table_offset + (uint64_t)h->table_entries * h->entry_size;
}

/* Width, height and the bytes of the rows, when the dimensions are sane. */
void measure_rows(const HeaderFields *f, DibHeader *h)
{
    if (!dimensions_ok(f))
        return;
    h->width = f->width;
    h->height = f->height < 0 ? -f->height : f->height;
    uint64_t row_bits = (uint64_t)f->width * (uint64_t)f->bit_count;
    h->stride = (SIZE_T)((row_bits + 31) / 32 * 4);
    bool compressed = f->compression == BI_RLE8 || f->compression == BI_RLE4;
    h->bits_needed = compressed ? f->size_image : (uint64_t)(h->height - 1) * h->stride + (row_bits + 7) / 8;
}

/* Takes the colour entries a pixel can index, or the masks; fails when
   they are not readable. */
bool read_colors(const BYTE *dib, SIZE_T readable, const HeaderFields *f, DibHeader *h)
{
    PixelFormat *format = &h->format;
    if (readable < h->table_offset)
        return false;
    if (f->bit_count >= 1 && f->bit_count <= 8) {
        /* A count above what the depth can index is cut to it, as GDI does. */
        DWORD count = h->table_entries < (1u << f->bit_count) ? h->table_entries : 1u << f->bit_count;
        if (readable - h->table_offset < (SIZE_T)count * h->entry_size)
            return false;
        load_table(dib + h->table_offset, (int)count, h->entry_size, format);
    } else if (f->compression == BI_BITFIELDS || f->compression == GDI_ALPHABITFIELDS) {
        memcpy(format->masks, dib + h->masks_offset, sizeof format->masks);
    } else {
        default_masks(format);
    }
    return true;
}

/* Bits of a channel widened or narrowed to `to` bits; widening repeats the
   top bits into the new low ones, so full intensity stays full. */
DWORD scale_bits(DWORD value, int from, int to)
{
    if (from == 0)
        return 0;
    if (to <= from)
        return value >> (from - to);
    DWORD out = 0;
    for (int pos = to - from;; pos -= from) {
        out |= pos >= 0 ? value << pos : value >> -pos;
        if (pos <= 0)
            break;
    }
    return out;
}

DWORD channel_from_8(DWORD value, DWORD mask)
{
    if (mask == 0)
        return 0;
    int shift = __builtin_ctz(mask);
    int bits = __builtin_popcount(mask);
    return (scale_bits(value, 8, bits) << shift) & mask;
}

} // namespace

DWORD gdi_channel_to_8(DWORD raw, DWORD mask)
{
    if (mask == 0)
        return 0;
    int shift = __builtin_ctz(mask);
    int bits = __builtin_popcount(mask);
    return scale_bits((raw & mask) >> shift, bits, 8);
}

BOOL gdi_read_dib(const void *dib, SIZE_T readable, DibHeader *h)
{
    const BYTE *at = (const BYTE *)dib;
    HeaderFields f;
    if (at == nullptr || !read_fields(at, readable, &f))
        return FALSE;
    *h = DibHeader{};
    h->header_size = f.size;
    h->core = f.size == CORE_HEADER_SIZE;
    h->top_down = f.height < 0;
    h->compression = f.compression;
    h->size_image = f.size_image;
    h->format.bit_count = f.bit_count;
    locate_parts(&f, h);
    measure_rows(&f, h);
    if (!read_colors(at, readable, &f, h))
        return FALSE;
    /* The planes count plays no part, as in GDI's drawing calls. */
    h->drawable = h->width != 0 && accepted_depth(f.compression, f.bit_count, h->top_down) &&
                  (f.compression != BI_BITFIELDS || masks_fit(h->format.masks, f.bit_count));
    return TRUE;
}

BOOL gdi_read_packed_dib(const void *dib, SIZE_T size, DibHeader *h)
{
    if (!gdi_read_dib(dib, size, h) || h->bits_offset > size)
        return FALSE;
    if (gdi_uncompressed_format(h) && h->bits_needed > size - h->bits_offset)
        h->drawable = false;
    return TRUE;
}

BOOL gdi_read_dib_header(const BITMAPINFO *info, DibHeader *h)
{
    /* When the header sits in a global block, neither it nor its table may
       reach past the block. */
    SIZE_T readable = SIZE_MAX;
    if (!global_readable_extent(info, &readable))
        readable = SIZE_MAX;
    return gdi_read_dib(info, readable, h) && h->drawable ? TRUE : FALSE;
}

BOOL gdi_uncompressed_format(const DibHeader *header)
{
    return header->compression == BI_RGB || header->compression == BI_BITFIELDS;
}

DWORD gdi_bgrx_from_colorref(COLORREF color)
{
    return GetBValue(color) | (DWORD)GetGValue(color) << 8 | (DWORD)GetRValue(color) << 16;
}

COLORREF gdi_colorref_from_bgrx(DWORD bgrx)
{
    return RGB((bgrx >> 16) & 0xFF, (bgrx >> 8) & 0xFF, bgrx & 0xFF);
}

bool gdi_is_bgrx(const PixelFormat *format)
{
    return format->bit_count == 32 && format->masks[0] == 0xFF0000 && format->masks[1] == 0xFF00 &&
           format->masks[2] == 0xFF;
}

DWORD gdi_load_raw(const PixelFormat *format, const BYTE *row, int x)
{
    switch (format->bit_count) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8: return row[x];
    case 16: return row[2 * x] | (DWORD)row[2 * x + 1] << 8;
    case 24: return row[3 * x] | (DWORD)row[3 * x + 1] << 8 | (DWORD)row[3 * x + 2] << 16;
    default: {
        DWORD v;
        memcpy(&v, row + 4 * (SIZE_T)x, 4);
        return v;
    }
    }
}

DWORD gdi_raw_to_bgrx(const PixelFormat *format, DWORD raw)
{
    if (format->bit_count <= 8)
        return format->colors[raw & 0xFF];
    if (format->bit_count == 24 || gdi_is_bgrx(format))
        return raw & 0xFFFFFF;
    return gdi_channel_to_8(raw, format->masks[0]) << 16 | gdi_channel_to_8(raw, format->masks[1]) << 8 |
           gdi_channel_to_8(raw, format->masks[2]);
}

BYTE gdi_nearest_index(const PixelFormat *format, DWORD bgrx)
{
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < format->color_count; i++) {
        DWORD c = format->colors[i];
        long db = (long)(c & 0xFF) - (long)(bgrx & 0xFF);
        long dg = (long)((c >> 8) & 0xFF) - (long)((bgrx >> 8) & 0xFF);
        long dr = (long)((c >> 16) & 0xFF) - (long)((bgrx >> 16) & 0xFF);
        long distance = db * db + dg * dg + dr * dr;
        if (best_distance < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return (BYTE)best;
}

DWORD gdi_bgrx_to_raw(const PixelFormat *format, DWORD bgrx)
{
    if (format->bit_count <= 8)
        return gdi_nearest_index(format, bgrx);
    if (format->bit_count == 24 || gdi_is_bgrx(format))
        return bgrx & 0xFFFFFF;
    return channel_from_8((bgrx >> 16) & 0xFF, format->masks[0]) |
           channel_from_8((bgrx >> 8) & 0xFF, format->masks[1]) | channel_from_8(bgrx & 0xFF, format->masks[2]);
}

BYTE *gdi_target_row(const PixelTarget *target, int y)
{
    return target->top_row + (ptrdiff_t)y * target->stride;
}

void gdi_store_raw(const PixelTarget *target, BYTE *row, int x, DWORD raw)
{
    switch (target->format->bit_count) {
    case 1: {
        BYTE bit = (BYTE)(0x80 >> (x & 7));
        row[x >> 3] = (BYTE)((row[x >> 3] & ~bit) | (raw & 1 ? bit : 0));
        break;
    }
    case 4: {
        int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = (BYTE)((row[x >> 1] & ~(0xF << shift)) | (raw & 0xF) << shift);
        break;
    }
    case 8: row[x] = (BYTE)raw; break;
    case 16:
        row[2 * x] = (BYTE)raw;
        row[2 * x + 1] = (BYTE)(raw >> 8);
        break;
    case 24:
        row[3 * x] = (BYTE)raw;
        row[3 * x + 1] = (BYTE)(raw >> 8);
        row[3 * x + 2] = (BYTE)(raw >> 16);
        break;
    default: {
        DWORD v = raw | target->filler;
        memcpy(row + 4 * (SIZE_T)x, &v, 4);
    }
    }
}

/* Stores count raw pixels from x0 on; with `cover`, only those it marks. */
void gdi_store_row(const PixelTarget *target, int y, int x0, const DWORD *raw, const BYTE *cover, int count)
{
    BYTE *row = gdi_target_row(target, y);
    if (target->format->bit_count == 32) {
        DWORD *out = (DWORD *)row + x0;
        DWORD filler = target->filler; /* read once: the stores could alias it */
        if (cover == nullptr) {
            for (int i = 0; i < count; i++)
                out[i] = raw[i] | filler;
        } else {
            for (int i = 0; i < count; i++)
                if (cover[i])
                    out[i] = raw[i] | filler;
        }
        return;
    }
    for (int i = 0; i < count; i++)
        if (cover == nullptr || cover[i])
            gdi_store_raw(target, row, x0 + i, raw[i]);
}
