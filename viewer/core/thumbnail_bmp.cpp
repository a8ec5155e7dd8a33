/* The reduced decode of a BMP file: its header checked by the viewer's own
   rules (bmp_check.h) from the first bytes of the file, then its rows read
   in order, a buffer at a time, turned into blue, green and red as GDI
   draws them (opaque), and handed to the box filter; RLE8 and RLE4
   runs are expanded a row at a time. The whole bitmap is never in memory. */
#include "thumbnail_parts.h"

#include "bmp_check.h"
#include "bmp_file.h"
#include "viewer_core.h"

#include <string.h>

namespace {

/* The file header, the longest header we take, masks and a full table. */
constexpr DWORD BMP_PREFIX_SIZE = 2048;

/* RLE escapes: a zero count and one of these codes. */
constexpr BYTE RLE_END_OF_LINE = 0;
constexpr BYTE RLE_END_OF_BITMAP = 1;
constexpr BYTE RLE_DELTA = 2;

struct ChannelMask {
    uint32_t mask;
    int shift;
    uint32_t top; /* the largest value of the field */
};

/* How the rows' pixels become colours. */
struct BmpPixels {
    tavlin_dib_layout layout;
    DWORD table[TAVLIN_MAX_TABLE_ENTRIES]; /* B G R X; 0 past the entries */
    ChannelMask masks[3];                  /* red, green, blue, above 8 bits */
};

ChannelMask channel_mask(uint32_t mask)
{
    ChannelMask channel = {mask, 0, 0};
    if (mask == 0)
        return channel;
    while (((mask >> channel.shift) & 1) == 0)
        channel.shift++;
    channel.top = mask >> channel.shift;
    return channel;
}

BYTE channel_value(const ChannelMask *channel, uint32_t raw)
{
    if (channel->top == 0)
        return 0;
    uint64_t value = (raw & channel->mask) >> channel->shift;
    return (BYTE)((value * 255 + channel->top / 2) / channel->top);
}

void read_table(const BYTE *dib, BmpPixels *pixels)
{
    const tavlin_dib_layout *layout = &pixels->layout;
    memset(pixels->table, 0, sizeof pixels->table);
    for (uint32_t i = 0; i < layout->indexed_entries; i++) {
        const BYTE *entry = dib + layout->table_offset + (uint64_t)i * layout->entry_size;
        pixels->table[i] = (DWORD)entry[0] | (DWORD)entry[1] << 8 | (DWORD)entry[2] << 16;
    }
}

/* 16 bits without masks are 5-5-5; 32 bits without masks B G R X. */
void choose_masks(BmpPixels *pixels)
{
    const tavlin_dib_layout *layout = &pixels->layout;
    uint32_t red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF;
    if (layout->mask_count >= 3) {
        red = layout->masks[0];
        green = layout->masks[1];
        blue = layout->masks[2];
    } else if (layout->bit_count == 16) {
        red = 0x7C00;
        green = 0x03E0;
        blue = 0x001F;
    }
    pixels->masks[0] = channel_mask(red);
    pixels->masks[1] = channel_mask(green);
    pixels->masks[2] = channel_mask(blue);
}

void put_colour(BYTE *bgr, DWORD bgrx)
{
    bgr[0] = (BYTE)bgrx;
    bgr[1] = (BYTE)(bgrx >> 8);
    bgr[2] = (BYTE)(bgrx >> 16);
}

void convert_indexes(const BmpPixels *pixels, const BYTE *row, BYTE *bgr, uint32_t width)
{
    unsigned bits = pixels->layout.bit_count;
    unsigned per_byte = 8 / bits, mask = (1u << bits) - 1;
    for (uint32_t x = 0; x < width; x++, bgr += 3) {
        unsigned shift = 8 - bits * (x % per_byte + 1);
        put_colour(bgr, pixels->table[(row[x / per_byte] >> shift) & mask]);
    }
}

void convert_fields(const BmpPixels *pixels, const BYTE *row, BYTE *bgr, uint32_t width)
{
    int two_bytes = pixels->layout.bit_count == 16;
    for (uint32_t x = 0; x < width; x++, bgr += 3) {
        uint32_t raw = two_bytes ? read_le16(row + 2 * x) : read_le32(row + 4 * x);
        bgr[0] = channel_value(&pixels->masks[2], raw);
        bgr[1] = channel_value(&pixels->masks[1], raw);
        bgr[2] = channel_value(&pixels->masks[0], raw);
    }
}

/* One stored row into width pixels of blue, green, red; a 24-bit row is
   that already and is given as it stands. */
const BYTE *convert_row(const BmpPixels *pixels, const BYTE *row, BYTE *bgr)
{
    uint32_t width = (uint32_t)pixels->layout.width;
    unsigned bits = pixels->layout.bit_count;
    if (bits == 24)
        return row;
    if (bits <= 8)
        convert_indexes(pixels, row, bgr, width);
    else
        convert_fields(pixels, row, bgr, width);
    return bgr;
}

/* The image row a stored row is. */
uint32_t image_row(const tavlin_dib_layout *layout, uint32_t stored)
{
    return layout->top_down ? stored : (uint32_t)layout->height - 1 - stored;
}

/* What the reading of the rows holds. */
struct RowWork {
    ThumbnailReader *reader;
    TileReducer reducer;
    BYTE *stored; /* one stored row (RLE: one index a pixel) */
    BYTE *line;   /* the row in B G R */
};

ThumbnailOutcome reduce_plain_rows(const BmpPixels *pixels, RowWork *work, const volatile LONG *cancel)
{
    const tavlin_dib_layout *layout = &pixels->layout;
    for (uint32_t stored = 0; stored < (uint32_t)layout->height; stored++) {
        if (thumbnail_cancelled(cancel))
            return THUMBNAIL_CANCELLED;
        if (!read_thumbnail_bytes(work->reader, work->stored, layout->stride))
            return THUMBNAIL_FAILED;
        const BYTE *line = convert_row(pixels, work->stored, work->line);
        reduce_tile_pixels(&work->reducer, image_row(layout, stored), 0, 1, line, (uint32_t)layout->width, 3);
    }
    return THUMBNAIL_MADE;
}

/* An RLE row of indexes (one a byte) as colours, then cleared. */
void emit_index_row(const BmpPixels *pixels, RowWork *work, uint32_t stored)
{
    uint32_t width = (uint32_t)pixels->layout.width;
    for (uint32_t x = 0; x < width; x++)
        put_colour(work->line + 3 * (size_t)x, pixels->table[work->stored[x]]);
    reduce_tile_pixels(&work->reducer, image_row(&pixels->layout, stored), 0, 1, work->line, width, 3);
    memset(work->stored, 0, width);
}

void put_index(RowWork *work, uint32_t width, uint32_t *x, BYTE index)
{
    if (*x < width)
        work->stored[*x] = index;
    (*x)++;
}

/* count pixels of a run (both nibbles by turns for RLE4). */
void put_run(RowWork *work, uint32_t width, uint32_t *x, BYTE count, BYTE value, int four_bits)
{
    for (unsigned i = 0; i < count; i++)
        put_index(work, width, x, four_bits ? (i % 2 ? value & 15 : value >> 4) : value);
}

/* count pixels as they stand in the file, padded to a whole word; 0 when
   the file ends first. */
int put_absolute(RowWork *work, uint32_t width, uint32_t *x, BYTE count, int four_bits)
{
    unsigned bytes = four_bits ? (count + 1u) / 2 : count;
    BYTE data[256];
    if (!read_thumbnail_bytes(work->reader, data, (bytes + 1) / 2 * 2))
        return 0;
    for (unsigned i = 0; i < count; i++)
        put_index(work, width, x, four_bits ? (i % 2 ? data[i / 2] & 15 : data[i / 2] >> 4) : data[i]);
    return 1;
}

/* The runs, row by row from the first stored row; rows the runs don't
   reach keep index 0, and a stream that ends early leaves the rest so. */
ThumbnailOutcome reduce_rle_rows(const BmpPixels *pixels, RowWork *work, const volatile LONG *cancel)
{
    const tavlin_dib_layout *layout = &pixels->layout;
    uint32_t width = (uint32_t)layout->width, height = (uint32_t)layout->height;
    int four_bits = layout->compression == BI_RLE4;
    uint32_t stored = 0, x = 0;
    BYTE code[2];
    while (stored < height && read_thumbnail_bytes(work->reader, code, 2)) {
        if (thumbnail_cancelled(cancel))
            return THUMBNAIL_CANCELLED;
        if (code[0] != 0) {
            put_run(work, width, &x, code[0], code[1], four_bits);
        } else if (code[1] == RLE_END_OF_LINE) {
            emit_index_row(pixels, work, stored++);
            x = 0;
        } else if (code[1] == RLE_END_OF_BITMAP) {
            break;
        } else if (code[1] == RLE_DELTA) {
            BYTE delta[2];
            if (!read_thumbnail_bytes(work->reader, delta, 2))
                break;
            for (unsigned i = 0; i < delta[1] && stored < height; i++)
                emit_index_row(pixels, work, stored++);
            x += delta[0];
        } else if (!put_absolute(work, width, &x, code[1], four_bits)) {
            break;
        }
    }
    while (stored < height) {
        if (thumbnail_cancelled(cancel))
            return THUMBNAIL_CANCELLED;
        emit_index_row(pixels, work, stored++);
    }
    return THUMBNAIL_MADE;
}

/* The file's first bytes: the file header and the bitmap's header, masks
   and table, checked as the viewer's reader checks a whole file. */
int read_bmp_header(ThumbnailReader *reader, uint64_t file_size, BmpPixels *pixels, DWORD *off_bits)
{
    BYTE prefix[BMP_PREFIX_SIZE] = {0};
    DWORD got = 0;
    DWORD wanted = file_size < BMP_PREFIX_SIZE ? (DWORD)file_size : BMP_PREFIX_SIZE;
    if (file_size > UINT32_MAX || wanted <= BMP_FILE_HEADER_SIZE ||
        !ReadFile(reader->file, prefix, wanted, &got, NULL) || got != wanted)
        return 0;
    if (prefix[0] != 'B' || prefix[1] != 'M')
        return 0;
    const BYTE *dib = prefix + BMP_FILE_HEADER_SIZE;
    *off_bits = read_le32(prefix + 10);
    if (tavlin_read_dib_layout(dib, got - BMP_FILE_HEADER_SIZE, &pixels->layout) != TAVLIN_LAYOUT_OK ||
        !bmp_block_is_valid(dib, (uint32_t)file_size - BMP_FILE_HEADER_SIZE, *off_bits))
        return 0;
    const tavlin_dib_layout *layout = &pixels->layout;
    DWORD compression = layout->compression;
    unsigned bits = layout->bit_count;
    int plain = compression == BI_RGB && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
    int fields = (compression == BI_BITFIELDS || compression == TAVLIN_ALPHABITFIELDS) && (bits == 16 || bits == 32);
    int rle = (compression == BI_RLE8 && bits == 8) || (compression == BI_RLE4 && bits == 4);
    if (!plain && !fields && !rle)
        return 0;
    read_table(dib, pixels);
    choose_masks(pixels);
    return 1;
}

ThumbnailOutcome reduce_rows(ThumbnailReader *reader, const BmpPixels *pixels, DWORD off_bits, int max_side,
                             const volatile LONG *cancel, ThumbnailTile *out)
{
    const tavlin_dib_layout *layout = &pixels->layout;
    if (SetFilePointer(reader->file, (LONG)off_bits, NULL, FILE_BEGIN) != off_bits)
        return THUMBNAIL_FAILED;
    RowWork work = {reader, {}, NULL, NULL};
    if (!start_tile_reducer(&work.reducer, (uint32_t)layout->width, (uint32_t)layout->height, max_side))
        return THUMBNAIL_FAILED;
    int rle = layout->compression == BI_RLE8 || layout->compression == BI_RLE4;
    size_t stored_size = rle ? (size_t)layout->width : (size_t)layout->stride;
    work.stored = (BYTE *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, stored_size);
    work.line = (BYTE *)GlobalAlloc(GMEM_FIXED, (size_t)layout->width * 3);
    ThumbnailOutcome outcome = THUMBNAIL_FAILED;
    if (work.stored != NULL && work.line != NULL)
        outcome = rle ? reduce_rle_rows(pixels, &work, cancel) : reduce_plain_rows(pixels, &work, cancel);
    if (outcome == THUMBNAIL_MADE && !finish_tile_reducer(&work.reducer, TILE_FROM_BGR, out))
        outcome = THUMBNAIL_FAILED;
    GlobalFree(work.stored);
    GlobalFree(work.line);
    release_tile_reducer(&work.reducer);
    return outcome;
}

} // namespace

ThumbnailOutcome reduce_bmp_file(const char *path, int max_side, const volatile LONG *cancel, ThumbnailTile *out)
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE)
        return THUMBNAIL_FAILED;
    ThumbnailOutcome outcome = THUMBNAIL_FAILED;
    ThumbnailReader *reader = (ThumbnailReader *)GlobalAlloc(GMEM_FIXED, sizeof(ThumbnailReader));
    BmpPixels *pixels = (BmpPixels *)GlobalAlloc(GMEM_FIXED, sizeof(BmpPixels));
    DWORD high = 0, low = GetFileSize(file, &high);
    if (reader != NULL && pixels != NULL && !(low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)) {
        start_thumbnail_reader(reader, file);
        DWORD off_bits = 0;
        if (read_bmp_header(reader, (uint64_t)high << 32 | low, pixels, &off_bits))
            outcome = reduce_rows(reader, pixels, off_bits, max_side, cancel, out);
    }
    GlobalFree(reader);
    GlobalFree(pixels);
    CloseHandle(file);
    return outcome;
}
