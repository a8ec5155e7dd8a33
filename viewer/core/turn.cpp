/* Turning a bitmap. Every destination pixel is a copy of one source pixel
   (its index, or its raw bytes), so depth, table and masks carry over
   unchanged. Rows are read through a top row and a signed step down, so
   bottom-up and top-down bitmaps take the same road; an RLE bitmap is
   first expanded by GDI, as the library expands one for encoding. Each
   band of destination rows is written by one worker, and inside a band the
   work goes in tiles, so that a quarter turn reads the source's columns a
   cache line at a time. Every size is formed in 64 bits. */
#include "turn.h"

#include "viewer_core.h"

#include <stdint.h>
#include <string.h>

#include <bit>

namespace {

/* A version-5 header's embedded or linked profile: its place and size. */
constexpr size_t V5_PROFILE_DATA_OFFSET = 112;
constexpr size_t V5_PROFILE_FIELDS_BYTES = 8;

constexpr int MAX_BANDS = 64;
constexpr int MAX_AUTO_BANDS = 16;
/* Below this many destination pixels a band is not worth a thread. */
constexpr uint64_t PIXELS_PER_BAND = 1u << 18;
constexpr int TILE_ROWS = 32;
constexpr int TILE_COLUMNS = 128;

/* Pixel rows: the top row's address and the bytes from a row to the one
   below it (negative for a bottom-up bitmap). */
struct PixelRows {
    BYTE *top;
    ptrdiff_t down;
};

struct TurnJob {
    PixelRows source;
    PixelRows target;
    int source_width;
    int source_height;
    int width;  /* the target's */
    int height;
    int bit_count;
    int turn;
    size_t row_bytes; /* the target's stride */
};

struct Band {
    const TurnJob *job;
    int first;
    int end;
};

/* The source pixel that a destination row starts with, and the source
   step for each destination pixel to its right. */
struct Walk {
    int x;
    int y;
    int dx;
    int dy;
};

Walk walk_of(const TurnJob *job, int row)
{
    switch (job->turn) {
    case TURN_RIGHT:
        return Walk{row, job->source_height - 1, 0, -1};
    case TURN_LEFT:
        return Walk{job->source_width - 1 - row, 0, 0, 1};
    case TURN_FLIP_HORIZONTAL:
        return Walk{job->source_width - 1, row, -1, 0};
    default:
        return Walk{0, job->source_height - 1 - row, 1, 0};
    }
}

const BYTE *source_row(const TurnJob *job, int y)
{
    return job->source.top + (ptrdiff_t)y * job->source.down;
}

BYTE *target_row(const TurnJob *job, int y)
{
    return job->target.top + (ptrdiff_t)y * job->target.down;
}

template <int BYTES> void copy_pixels(BYTE *out, const BYTE *in, ptrdiff_t step, int count)
{
    for (int i = 0; i < count; i++, out += BYTES, in += step)
        memcpy(out, in, BYTES);
}

/* Pixels x0 ... x0 + count - 1 of a destination row, 8 bits or more. */
void copy_whole_bytes(const TurnJob *job, const Walk *w, int row, int x0, int count)
{
    int bytes = job->bit_count / 8;
    const BYTE *in = source_row(job, w->y + w->dy * x0) + (ptrdiff_t)(w->x + w->dx * x0) * bytes;
    ptrdiff_t step = w->dy * job->source.down + (ptrdiff_t)w->dx * bytes;
    BYTE *out = target_row(job, row) + (ptrdiff_t)x0 * bytes;
    switch (bytes) {
    case 1: copy_pixels<1>(out, in, step, count); break;
    case 2: copy_pixels<2>(out, in, step, count); break;
    case 3: copy_pixels<3>(out, in, step, count); break;
    default: copy_pixels<4>(out, in, step, count); break;
    }
}

/* Pixels of 1 or 4 bits, the leftmost in a byte's high bits. */
/* The bit a pixel starts at, in 64 bits: at 4 bits a row may be wider than
   2^30 pixels. */
uint64_t bit_of(int x, int bits)
{
    return (uint64_t)x * (uint64_t)bits;
}

unsigned read_index(const BYTE *row, int x, int bits)
{
    uint64_t bit = bit_of(x, bits);
    return (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
}

void add_index(BYTE *row, int x, int bits, unsigned index)
{
    uint64_t bit = bit_of(x, bits);
    row[bit >> 3] = (BYTE)(row[bit >> 3] | index << (8 - bits - (bit & 7)));
}

/* The same below 8 bits, into a row that was cleared. */
void copy_indices(const TurnJob *job, const Walk *w, int row, int x0, int count)
{
    BYTE *out = target_row(job, row);
    for (int x = x0; x < x0 + count; x++) {
        unsigned index = read_index(source_row(job, w->y + w->dy * x), w->x + w->dx * x, job->bit_count);
        add_index(out, x, job->bit_count, index);
    }
}

/* Clears what the copies don't write: the whole row below 8 bits, the
   padding after the pixels otherwise. */
void clear_rows(const Band *band)
{
    const TurnJob *job = band->job;
    size_t used = job->bit_count < 8 ? 0 : (size_t)job->width * (size_t)(job->bit_count / 8);
    for (int row = band->first; row < band->end; row++)
        memset(target_row(job, row) + used, 0, job->row_bytes - used);
}

void turn_band(const Band *band)
{
    const TurnJob *job = band->job;
    clear_rows(band);
    for (int top = band->first; top < band->end; top += TILE_ROWS) {
        int bottom = top + TILE_ROWS < band->end ? top + TILE_ROWS : band->end;
        for (int x0 = 0; x0 < job->width; x0 += TILE_COLUMNS) {
            int count = job->width - x0 < TILE_COLUMNS ? job->width - x0 : TILE_COLUMNS;
            for (int row = top; row < bottom; row++) {
                Walk w = walk_of(job, row);
                if (job->bit_count < 8)
                    copy_indices(job, &w, row, x0, count);
                else
                    copy_whole_bytes(job, &w, row, x0, count);
            }
        }
    }
}

DWORD WINAPI band_thread(LPVOID parameter)
{
    turn_band(static_cast<const Band *>(parameter));
    return 0;
}

int band_count(int requested, const TurnJob *job)
{
    int count = requested;
    if (requested == TURN_BANDS_AUTO) {
        uint64_t by_size = (uint64_t)job->width * (uint64_t)job->height / PIXELS_PER_BAND;
        uint64_t cores = (uint64_t)processor_count();
        count = (int)(by_size < cores ? by_size : cores);
        count = count < MAX_AUTO_BANDS ? count : MAX_AUTO_BANDS;
    }
    count = count < MAX_BANDS ? count : MAX_BANDS;
    count = count < job->height ? count : job->height;
    return count > 1 ? count : 1;
}

/* Band 0 on the calling thread, the others on workers; a band whose worker
   can't be made is done here too. Every worker has ended on return. */
void run_bands(const TurnJob *job, int count)
{
    Band bands[MAX_BANDS];
    HANDLE workers[MAX_BANDS] = {};
    for (int i = 0; i < count; i++)
        bands[i] = Band{job, (int)((int64_t)job->height * i / count), (int)((int64_t)job->height * (i + 1) / count)};
    for (int i = 1; i < count; i++)
        workers[i] = CreateThread(NULL, 0, band_thread, &bands[i], 0, NULL);
    turn_band(&bands[0]);
    for (int i = 1; i < count; i++) {
        if (!workers[i]) {
            turn_band(&bands[i]);
            continue;
        }
        WaitForSingleObject(workers[i], INFINITE);
        CloseHandle(workers[i]);
    }
}

bool is_rle(DWORD compression)
{
    return compression == BI_RLE8 || compression == BI_RLE4;
}

/* The layouts, depths and compressions the viewer draws. RLE bitmaps are
   bottom-up by definition. */
bool can_turn(const tavlin_dib_layout *h)
{
    if (h->width <= 0 || h->height <= 0 || h->height > INT32_MAX)
        return false;
    int bits = h->bit_count;
    switch (h->compression) {
    case BI_RGB:
        return bits == 1 || bits == 4 || bits == 8 || bits == 24 || (!h->core && (bits == 16 || bits == 32));
    case BI_BITFIELDS:
    case TAVLIN_ALPHABITFIELDS:
        return bits == 16 || bits == 32;
    case BI_RLE8:
        return bits == 8 && !h->top_down;
    case BI_RLE4:
        return bits == 4 && !h->top_down;
    default:
        return false;
    }
}

/* The source's rows: in the block itself, or for an RLE bitmap in a new
   block of its expanded rows (*expanded, the caller's). */
int locate_source(const BYTE *dib, DWORD dib_size, DWORD bits_offset, const tavlin_dib_layout *h, uint64_t front,
                  BYTE **expanded, PixelRows *rows)
{
    uint64_t stride = h->stride;
    const BYTE *bits = dib + bits_offset;
    bool top_down = h->top_down;
    if (is_rle(h->compression)) {
        if (bits_offset >= dib_size)
            return TURN_ERR_INCOMPLETE;
        *expanded = (BYTE *)tavlin_expand_rle_bitmap(reinterpret_cast<const BITMAPINFOHEADER *>(dib), (DWORD)front,
                                                     bits, dib_size - bits_offset);
        if (!*expanded)
            return TURN_ERR_NO_MEMORY;
        bits = *expanded;
    } else if ((uint64_t)h->height > (dib_size - bits_offset) / stride) {
        return TURN_ERR_INCOMPLETE;
    }
    ptrdiff_t down = (ptrdiff_t)stride;
    rows->top = const_cast<BYTE *>(top_down ? bits : bits + (ptrdiff_t)(h->height - 1) * down);
    rows->down = top_down ? down : -down;
    return TURN_OK;
}

/* The source's header, masks and table with the turned size: a core
   header's 16-bit fields, or an info header's, where an RLE bitmap becomes
   an uncompressed one and a profile outside the header is not carried. The
   colour count stays, with the table it counts (above 8 bits too). */
void write_header(BYTE *out, const BYTE *dib, uint64_t front, const tavlin_dib_layout *h, const TurnJob *job)
{
    memcpy(out, dib, (size_t)front);
    if (h->core) {
        BITMAPCOREHEADER core;
        memcpy(&core, out, sizeof core);
        core.bcWidth = (WORD)job->width;
        core.bcHeight = (WORD)job->height;
        memcpy(out, &core, sizeof core);
        return;
    }
    BITMAPINFOHEADER info;
    memcpy(&info, out, sizeof info);
    info.biWidth = job->width;
    info.biHeight = h->top_down ? -job->height : job->height;
    if (is_rle(h->compression))
        info.biCompression = BI_RGB;
    info.biSizeImage = (DWORD)(job->row_bytes * (uint64_t)job->height);
    if (job->turn == TURN_RIGHT || job->turn == TURN_LEFT) {
        info.biXPelsPerMeter = h->y_pels_per_meter;
        info.biYPelsPerMeter = h->x_pels_per_meter;
    }
    memcpy(out, &info, sizeof info);
    if (h->header_kind == TAVLIN_HEADER_V5)
        memset(out + V5_PROFILE_DATA_OFFSET, 0, V5_PROFILE_FIELDS_BYTES);
}

TurnJob plan_turn(const tavlin_dib_layout *h, int turn)
{
    TurnJob job = {};
    bool quarter = turn == TURN_RIGHT || turn == TURN_LEFT;
    job.source_width = h->width;
    job.source_height = (int)h->height;
    job.width = quarter ? job.source_height : job.source_width;
    job.height = quarter ? job.source_width : job.source_height;
    job.bit_count = h->bit_count;
    job.turn = turn;
    job.row_bytes = (size_t)tavlin_dib_row_bytes((uint64_t)job.width, h->bit_count);
    return job;
}

} // namespace

/* The processors this process may run on. */
int processor_count(void)
{
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return 1;
    return std::popcount((uint64_t)process);
}

int turn_dib_in_bands(const BYTE *dib, DWORD dib_size, DWORD bits_offset, int turn, int bands,
                      TurnedDib *turned)
{
    memset(turned, 0, sizeof *turned);
    if (turn < TURN_RIGHT || turn > TURN_FLIP_VERTICAL || bands < 0)
        return TURN_ERR_BAD_TURN;
    tavlin_dib_layout h;
    int read = tavlin_read_dib_layout(dib, dib_size, &h);
    if ((read != TAVLIN_LAYOUT_OK && read != TAVLIN_LAYOUT_TABLE_CUT) || !can_turn(&h))
        return TURN_ERR_UNSUPPORTED;
    /* The header, the masks after it and the colour table, as GDI reads
       them: the turned copy's rows follow them. */
    uint64_t front = h.bits_offset;
    if (read == TAVLIN_LAYOUT_TABLE_CUT || bits_offset > dib_size)
        return TURN_ERR_INCOMPLETE;
    TurnJob job = plan_turn(&h, turn);
    uint64_t total = front + (uint64_t)job.row_bytes * (uint64_t)job.height;
    if (total > 0xFFFFFFFFu || total > SIZE_MAX)
        return TURN_ERR_TOO_LARGE;

    BYTE *expanded = NULL;
    int result = locate_source(dib, dib_size, bits_offset, &h, front, &expanded, &job.source);
    BYTE *out = NULL;
    if (result == TURN_OK) {
        out = (BYTE *)GlobalAlloc(GMEM_FIXED, (SIZE_T)total);
        result = out ? TURN_OK : TURN_ERR_NO_MEMORY;
    }
    if (result == TURN_OK) {
        write_header(out, dib, front, &h, &job);
        ptrdiff_t down = (ptrdiff_t)job.row_bytes;
        BYTE *bits = out + front;
        job.target.top = h.top_down ? bits : bits + (ptrdiff_t)(job.height - 1) * down;
        job.target.down = h.top_down ? down : -down;
        run_bands(&job, band_count(bands, &job));
        *turned = TurnedDib{out, (DWORD)total, (DWORD)front};
    }
    GlobalFree(expanded);
    return result;
}

int turn_dib(const BYTE *dib, DWORD dib_size, DWORD bits_offset, int turn, TurnedDib *turned)
{
    return turn_dib_in_bands(dib, dib_size, bits_offset, turn, TURN_BANDS_AUTO, turned);
}

const char *turn_message(int result)
{
    static const char *const messages[] = {
        "",
        "This kind of bitmap can't be turned",
        "The bitmap's pixels are not all there",
        "The turned bitmap would be too large",
        "Not enough memory to turn the image",
        "There is no such turn",
    };
    if (result < 0 || result >= (int)(sizeof messages / sizeof messages[0]))
        return "";
    return messages[result];
}
