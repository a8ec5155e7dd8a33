/* The box filter of the thumbnails and the buffered reading of their files. */
#include "thumbnail_parts.h"

#include <string.h>

#include <atomic>

void thumbnail_size(uint32_t width, uint32_t height, int max_side, int *tile_width, int *tile_height)
{
    uint32_t longer = width >= height ? width : height;
    uint32_t shorter = width >= height ? height : width;
    uint32_t side = max_side > 0 && (uint32_t)max_side < longer ? (uint32_t)max_side : longer;
    uint64_t other = longer > 0 ? ((uint64_t)shorter * side * 2 + longer) / (2 * (uint64_t)longer) : 0;
    if (side < 1)
        side = 1;
    if (other < 1)
        other = 1;
    *tile_width = (int)(width >= height ? side : other);
    *tile_height = (int)(width >= height ? other : side);
}

int start_tile_reducer(TileReducer *reducer, uint32_t source_width, uint32_t source_height, int max_side)
{
    memset(reducer, 0, sizeof *reducer);
    if (source_width == 0 || source_height == 0)
        return 0;
    reducer->source_width = source_width;
    reducer->source_height = source_height;
    thumbnail_size(source_width, source_height, max_side, &reducer->width, &reducer->height);
    size_t cells = (size_t)reducer->width * (size_t)reducer->height;
    reducer->columns = (uint32_t *)GlobalAlloc(GMEM_FIXED, source_width * sizeof(uint32_t));
    reducer->counts_x = (uint32_t *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, reducer->width * sizeof(uint32_t));
    reducer->counts_y = (uint32_t *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, reducer->height * sizeof(uint32_t));
    reducer->sums = (uint64_t *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, cells * 4 * sizeof(uint64_t));
    if (!reducer->columns || !reducer->counts_x || !reducer->counts_y || !reducer->sums) {
        release_tile_reducer(reducer);
        return 0;
    }
    for (uint32_t x = 0; x < source_width; x++) {
        uint32_t column = (uint32_t)((uint64_t)x * (uint32_t)reducer->width / source_width);
        reducer->columns[x] = column;
        reducer->counts_x[column]++;
    }
    for (uint32_t y = 0; y < source_height; y++)
        reducer->counts_y[(uint64_t)y * (uint32_t)reducer->height / source_height]++;
    return 1;
}

namespace {

/* Pixels of 4 or 3 bytes: each colour weighted by its alpha. */
template <int CHANNELS> inline void add_pixel(uint64_t *sum, const BYTE *pixel)
{
    uint32_t alpha = CHANNELS == 4 ? pixel[3] : 0xFF;
    sum[0] += pixel[0] * alpha;
    sum[1] += pixel[1] * alpha;
    sum[2] += pixel[2] * alpha;
    sum[3] += alpha;
}

/* A whole row: the run of pixels of each tile column summed in registers
   first; an opaque run's alpha is its length. */
template <int CHANNELS> void reduce_row(TileReducer *reducer, uint64_t *row, const BYTE *pixels)
{
    for (int column = 0; column < reducer->width; column++) {
        uint32_t run = reducer->counts_x[column];
        uint64_t sums[4] = {0, 0, 0, 0};
        if (CHANNELS == 4) {
            for (uint32_t i = 0; i < run; i++, pixels += 4)
                add_pixel<4>(sums, pixels);
        } else {
            for (uint32_t i = 0; i < run; i++, pixels += 3) {
                sums[0] += pixels[0];
                sums[1] += pixels[1];
                sums[2] += pixels[2];
            }
            for (int c = 0; c < 3; c++)
                sums[c] *= 0xFF;
            sums[3] = (uint64_t)run * 0xFF;
        }
        uint64_t *sum = row + (size_t)column * 4;
        for (int c = 0; c < 4; c++)
            sum[c] += sums[c];
    }
}

/* Pixels spread over the row (an interlaced pass's). */
template <int CHANNELS>
void reduce_spread(TileReducer *reducer, uint64_t *row, uint32_t first, uint32_t step, const BYTE *pixels,
                   uint32_t count)
{
    uint32_t x = first;
    for (uint32_t i = 0; i < count && x < reducer->source_width; i++, x += step, pixels += CHANNELS)
        add_pixel<CHANNELS>(row + (size_t)reducer->columns[x] * 4, pixels);
}

} // namespace

void reduce_tile_pixels(TileReducer *reducer, uint32_t y, uint32_t first, uint32_t step, const BYTE *pixels,
                   uint32_t count, int channels)
{
    if (y >= reducer->source_height || first >= reducer->source_width)
        return;
    uint64_t tile_row = (uint64_t)y * (uint32_t)reducer->height / reducer->source_height;
    uint64_t *row = reducer->sums + tile_row * (uint32_t)reducer->width * 4;
    if (step == 1 && first == 0 && count >= reducer->source_width) {
        if (channels == 4)
            reduce_row<4>(reducer, row, pixels);
        else
            reduce_row<3>(reducer, row, pixels);
    } else if (channels == 4) {
        reduce_spread<4>(reducer, row, first, step, pixels, count);
    } else {
        reduce_spread<3>(reducer, row, first, step, pixels, count);
    }
}

int finish_tile_reducer(const TileReducer *reducer, int order, ThumbnailTile *out)
{
    int blue = order == TILE_FROM_RGB ? 2 : 0;
    size_t cells = (size_t)reducer->width * (size_t)reducer->height;
    BYTE *pixels = (BYTE *)GlobalAlloc(GMEM_FIXED, cells * 4);
    if (!pixels)
        return 0;
    for (int y = 0; y < reducer->height; y++) {
        for (int x = 0; x < reducer->width; x++) {
            size_t cell = (size_t)y * reducer->width + x;
            const uint64_t *sum = reducer->sums + cell * 4;
            BYTE *pixel = pixels + cell * 4;
            uint64_t alpha = sum[3];
            uint64_t count = (uint64_t)reducer->counts_x[x] * reducer->counts_y[y];
            for (int c = 0; c < 3; c++)
                pixel[c == 1 ? 1 : c == 0 ? blue : 2 - blue] = alpha ? (BYTE)((sum[c] + alpha / 2) / alpha) : 0;
            pixel[3] = count ? (BYTE)((alpha + count / 2) / count) : 0;
        }
    }
    out->width = reducer->width;
    out->height = reducer->height;
    out->pixels = pixels;
    return 1;
}

void release_tile_reducer(TileReducer *reducer)
{
    GlobalFree(reducer->columns);
    GlobalFree(reducer->counts_x);
    GlobalFree(reducer->counts_y);
    GlobalFree(reducer->sums);
    memset(reducer, 0, sizeof *reducer);
}

void release_thumbnail(ThumbnailTile *tile)
{
    if (tile == NULL)
        return;
    GlobalFree(tile->pixels);
    tile->pixels = NULL;
    tile->width = tile->height = 0;
}

/* The flag is set by another thread (the grid's, through an atomic
   store): read it atomically too. */
int thumbnail_cancelled(const volatile LONG *cancel)
{
    return cancel != NULL && std::atomic_ref<LONG>(*const_cast<LONG *>(cancel)).load(std::memory_order_relaxed) != 0;
}

void start_thumbnail_reader(ThumbnailReader *reader, HANDLE file)
{
    reader->file = file;
    reader->at = reader->filled = 0;
    reader->failed = 0;
}

int read_thumbnail_bytes(ThumbnailReader *reader, void *target, size_t size)
{
    BYTE *to = (BYTE *)target;
    while (size > 0) {
        if (reader->at == reader->filled) {
            DWORD got = 0;
            if (reader->failed || !ReadFile(reader->file, reader->buffer, sizeof reader->buffer, &got, NULL) ||
                got == 0) {
                reader->failed = 1;
                return 0;
            }
            reader->at = 0;
            reader->filled = got;
        }
        DWORD part = reader->filled - reader->at;
        if (part > size)
            part = (DWORD)size;
        memcpy(to, reader->buffer + reader->at, part);
        reader->at += part;
        to += part;
        size -= part;
    }
    return 1;
}
