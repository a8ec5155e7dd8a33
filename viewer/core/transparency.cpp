/* Transparency shown as transparency: an image whose pixels carry alpha
   (a PNG decoded with its alpha kept, a 32-bit BMP whose bit fields give
   an alpha mask) drawn over a checkerboard of 8 x 8 device-pixel squares,
   light and mid gray, that stands still on the screen however the image
   is zoomed or moved. Only the part of the image inside the client area
   is blended, in bands of rows across threads, each pixel the source
   pixel that StretchDIBits would show there (rows and columns dropped or
   repeated), and drawn one to one. The margins stay the caller's. Plain code on GDI. */
#include "turn.h"
#include "viewer_core.h"

#include "tavlin_alpha.h"

#include <stdint.h>
#include <string.h>

namespace {

constexpr int CHECKER_SHIFT = 3; /* squares of 8 device pixels */
constexpr BYTE CHECKER_LEVELS[2] = {CHECKER_LIGHT, CHECKER_MID};

/* blend[k][a][v]: sample v of alpha a over checker level k, rounded. */
struct BlendTable {
    BYTE blend[2][256][256];
};

BlendTable blend_table;
bool blend_ready = false;

const BlendTable *blend_of(void)
{
    if (!blend_ready) {
        for (int k = 0; k < 2; k++)
            for (int a = 0; a < 256; a++)
                for (int v = 0; v < 256; v++)
                    blend_table.blend[k][a][v] = (BYTE)((v * a + CHECKER_LEVELS[k] * (255 - a) + 127) / 255);
        blend_ready = true;
    }
    return &blend_table;
}

/* Which source pixel each visible destination pixel shows: the first of
   those that fall to it, as StretchDIBits picks it. */
int64_t source_of(int64_t offset, int64_t dest_size, int64_t source_size)
{
    return offset * source_size / dest_size;
}

/* The part of the image's place inside the client area. */
struct Visible {
    int x0, y0, x1, y1;
};

Visible visible_part(const DisplayLayout *place, int client_width, int client_height)
{
    Visible v;
    v.x0 = place->x > 0 ? place->x : 0;
    v.y0 = place->y > 0 ? place->y : 0;
    int64_t right = (int64_t)place->x + place->width, bottom = (int64_t)place->y + place->height;
    v.x1 = right < client_width ? (int)right : client_width;
    v.y1 = bottom < client_height ? (int)bottom : client_height;
    return v;
}

/* The image's rows: the top one and the step down. */
struct SourceRows {
    const BYTE *top;
    ptrdiff_t down;
    int width;
    int height;
};

/* Which of the two levels the square under a client point is. */
int square_at(int x, int y)
{
    return ((x >> CHECKER_SHIFT) + (y >> CHECKER_SHIFT)) & 1;
}

/* A pixel of blue, green, red and straight alpha over level k, as painted:
   blue, green, red in a DWORD. */
inline DWORD blended_pixel(const BlendTable *t, const BYTE *p, int k)
{
    BYTE a = p[3];
    if (a == 255)
        return p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16;
    const BYTE(*b)[256] = t->blend[k];
    return b[a][p[0]] | (DWORD)b[a][p[1]] << 8 | (DWORD)b[a][p[2]] << 16;
}

void blend_row(const SourceRows *source, const int *columns, int sy, int x0, int y, int count, DWORD *out)
{
    const BlendTable *t = blend_of();
    const BYTE *row = source->top + (ptrdiff_t)sy * source->down;
    for (int i = 0; i < count; i++)
        out[i] = blended_pixel(t, row + 4 * (size_t)columns[i], square_at(x0 + i, y));
}

/* Where the visible part is blended: kept from paint to paint while an
   image with alpha is shown, since a new block at each paint would cost
   its pages' faults every time; freed with the image (free_checker_room). */
struct BlendRoom {
    BYTE *block;
    size_t size;
};

BlendRoom room = {NULL, 0};

BYTE *blend_room(size_t size)
{
    if (size <= room.size)
        return room.block;
    free_checker_room();
    room.block = (BYTE *)GlobalAlloc(GMEM_FIXED, size);
    room.size = room.block ? size : 0;
    return room.block;
}

/* The visible part, top-down, BGRX, drawn one to one at (x, y). */
int draw_pixels(HDC dc, int x, int y, int width, int rows, const DWORD *pixels)
{
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -rows;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return StretchDIBits(dc, x, y, width, rows, 0, 0, width, rows, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
}

/* What every band blends from, and where into. */
struct BlendJob {
    const DisplayLayout *place;
    Visible visible;
    const SourceRows *source;
    const int *columns;
    DWORD *pixels; /* the visible part, top row first */
};

struct BlendBand {
    const BlendJob *job;
    int first; /* client rows */
    int end;
};

void blend_band(const BlendBand *band)
{
    const BlendJob *job = band->job;
    const Visible *v = &job->visible;
    int width = v->x1 - v->x0, last_sy = -1;
    for (int y = band->first; y < band->end; y++) {
        DWORD *out = job->pixels + (size_t)(y - v->y0) * width;
        int sy = (int)source_of(y - job->place->y, job->place->height, job->source->height);
        /* a repeated source row on the same row of squares is the row above again */
        if (sy == last_sy && (y >> CHECKER_SHIFT) == ((y - 1) >> CHECKER_SHIFT))
            memcpy(out, out - width, (size_t)width * sizeof *out);
        else
            blend_row(job->source, job->columns, sy, v->x0, y, width, out);
        last_sy = sy;
    }
}

DWORD WINAPI blend_thread(LPVOID parameter)
{
    blend_band(static_cast<const BlendBand *>(parameter));
    return 0;
}

/* Bands of rows on up to this many threads, each of at least MIN_BAND_ROWS
   rows: a small image is blended on the calling thread alone. The pixels
   are the same for any number of bands. */
constexpr int MAX_BLEND_BANDS = 8;
constexpr int MIN_BAND_ROWS = 64;

void blend_in_bands(const BlendJob *job)
{
    int rows = job->visible.y1 - job->visible.y0;
    int count = processor_count();
    count = count < MAX_BLEND_BANDS ? count : MAX_BLEND_BANDS;
    count = count < rows / MIN_BAND_ROWS ? count : rows / MIN_BAND_ROWS;
    count = count > 1 ? count : 1;
    BlendBand bands[MAX_BLEND_BANDS];
    HANDLE workers[MAX_BLEND_BANDS] = {};
    blend_of(); /* the table made before any worker reads it */
    for (int i = 0; i < count; i++)
        bands[i] = BlendBand{job, job->visible.y0 + rows * i / count, job->visible.y0 + rows * (i + 1) / count};
    for (int i = 1; i < count; i++)
        workers[i] = CreateThread(NULL, 0, blend_thread, &bands[i], 0, NULL);
    blend_band(&bands[0]);
    for (int i = 1; i < count; i++) {
        if (!workers[i]) {
            blend_band(&bands[i]); /* no thread: done here */
            continue;
        }
        WaitForSingleObject(workers[i], INFINITE);
        CloseHandle(workers[i]);
    }
}

/* The rows of the image on display, when they all lie inside its block. */
int source_rows(SourceRows *rows)
{
    tavlin_dib_layout h;
    if (!read_dib_header(viewer.dib, viewer.dib_size, &h) || h.rows_bytes == UINT64_MAX ||
        viewer.bits_offset > viewer.dib_size || h.rows_bytes > viewer.dib_size - viewer.bits_offset)
        return 0;
    rows->width = h.width;
    rows->height = (int)h.height;
    rows->down = h.top_down ? (ptrdiff_t)h.stride : -(ptrdiff_t)h.stride;
    rows->top = h.top_down ? viewer.bits : viewer.bits + (size_t)(h.height - 1) * h.stride;
    return 1;
}

} // namespace

/* The alpha mask: the fourth of TAVLIN_ALPHABITFIELDS, or with
   BI_BITFIELDS the field of a header of version 3 or later (the layout
   reads three masks for it). */
int dib_has_alpha(const BYTE *dib, DWORD size)
{
    tavlin_dib_layout h;
    if (!read_dib_header(dib, size, &h) || h.bit_count != 32 || h.mask_count < 3)
        return 0;
    DWORD alpha = h.masks[3];
    if (h.mask_count == 3 && h.header_size >= TAVLIN_V3_HEADER_SIZE)
        alpha = read_le32(dib + h.alpha_offset);
    return h.masks[0] == 0x00FF0000 && h.masks[1] == 0x0000FF00 && h.masks[2] == 0x000000FF &&
           alpha == TAVLIN_ALPHA_MASK;
}

int shows_checkerboard(void)
{
    return viewer.dib && viewer.decode.show_transparency && dib_has_alpha(viewer.dib, viewer.dib_size);
}

COLORREF checker_color_at(int x, int y)
{
    BYTE level = CHECKER_LEVELS[square_at(x, y)];
    return RGB(level, level, level);
}

int checkered_color_at(int image_x, int image_y, int client_x, int client_y, COLORREF *color)
{
    SourceRows source;
    if (!shows_checkerboard() || !source_rows(&source) || image_x < 0 || image_y < 0 || image_x >= source.width ||
        image_y >= source.height)
        return 0;
    const BYTE *p = source.top + (ptrdiff_t)image_y * source.down + 4 * (size_t)image_x;
    DWORD painted = blended_pixel(blend_of(), p, square_at(client_x, client_y));
    *color = RGB(painted >> 16 & 0xFF, painted >> 8 & 0xFF, painted & 0xFF);
    return 1;
}

int draw_checkered_image(HDC dc, const DisplayLayout *place, int client_width, int client_height)
{
    SourceRows source;
    if (place->width <= 0 || place->height <= 0 || !source_rows(&source) || source.width <= 0 ||
        source.height <= 0)
        return 0;
    Visible v = visible_part(place, client_width, client_height);
    if (v.x1 <= v.x0 || v.y1 <= v.y0)
        return source.height; /* nothing of it visible, as GDI counts it */
    size_t width = (size_t)(v.x1 - v.x0), rows = (size_t)(v.y1 - v.y0);
    BYTE *room = blend_room(width * rows * sizeof(DWORD) + width * sizeof(int));
    if (!room)
        return 0;
    DWORD *pixels = (DWORD *)room;
    int *columns = (int *)(room + width * rows * sizeof(DWORD));
    for (size_t i = 0; i < width; i++)
        columns[i] = (int)source_of(v.x0 + (int)i - place->x, place->width, source.width);
    BlendJob job = {place, v, &source, columns, pixels};
    blend_in_bands(&job);
    return draw_pixels(dc, v.x0, v.y0, (int)width, (int)rows, pixels) > 0 ? source.height : 0;
}

void free_checker_room(void)
{
    if (room.block)
        GlobalFree(room.block);
    room = BlendRoom{NULL, 0};
}
