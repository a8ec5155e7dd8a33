/* Drawing RLE8 and RLE4 bitmaps. The stream is decoded one row at a time,
   in memory order (bottom row first). Only the rows that some destination
   row shows are expanded, into a row of colour indices, which is then
   sampled for every destination row that shows it; every other row is only
   parsed (an encoded run skipped by its count, an absolute run by its
   length), and decoding stops after the last row shown. A call needs memory
   for one row only.

   Codes, two bytes each: a count n > 0 and a value give an encoded run of n
   pixels (RLE4: the value's high and low nibbles in turn); 0, 0 ends the
   line; 0, 1 ends the bitmap; 0, 2 and two bytes dx, dy move the position
   right and up; 0, n >= 3 give an absolute run of n pixels stored in the
   next bytes (RLE4: two per byte, high nibble first), padded to an even
   number of bytes.

   Pixels that the data does not reach (skipped by a delta, an end of line or
   the end of the bitmap, or left when the data stops early) keep what the
   destination had, as GDI leaves them: a fresh DIB section keeps zeros there.

   Hostile data stops cleanly: nothing is read past `length`, a run that
   would cross the end of its row draws the pixels inside the row and ends
   the decoding, and a delta past the last row ends it as well. */
#include <windows.h>

#include "gdi_internal.h"

#include <stdlib.h>
#include <string.h>

namespace {

struct RleStream {
    const BYTE *data;
    SIZE_T length;
    SIZE_T pos;       /* never past length */
};

/* The pixels of the current row that the data reached. Runs only move
   right, so while they follow one another these are the one span
   [first, end); once a gap opens, `cover` marks them pixel by pixel and
   [first, end) only bounds the marks. */
struct RowReach {
    int first;        /* -1: none yet */
    int end;
    bool scattered;
};

struct RleDraw {
    const PixelTarget *target;
    const StretchPlan *plan;
    const DWORD *lut;
    int *order;       /* visible destination rows by increasing source row */
    int cursor;       /* into order: the first not yet drawn */
    DWORD *values;    /* one destination row */
    BYTE *mask;
    int width;        /* the bitmap's */
    BYTE *indices;    /* the source row being decoded, where it was reached */
    BYTE *cover;      /* zero outside a scattered row's marks */
    bool shown;       /* a destination row shows the current row */
    RowReach reach;
};

/* Starts source row y; false once no destination row shows it or any
   row after it, when nothing is left to decode. */
bool begin_row(RleDraw *d, int y)
{
    const StretchPlan *p = d->plan;
    while (d->cursor < p->height && p->rows[d->order[d->cursor]] < y)
        d->cursor++;
    d->shown = d->cursor < p->height && p->rows[d->order[d->cursor]] == y;
    d->reach = RowReach{-1, 0, false};
    return d->cursor < p->height;
}

/* Records that pixels x ... x + n - 1 of the row were reached (n > 0). */
void mark_reached(RleDraw *d, int x, int n)
{
    RowReach *r = &d->reach;
    if (r->first < 0) {
        *r = RowReach{x, x + n, false};
        return;
    }
    if (!r->scattered && x == r->end) {
        r->end = x + n;
        return;
    }
    if (!r->scattered)
        memset(d->cover + r->first, 1, (SIZE_T)(r->end - r->first));
    r->scattered = true;
    memset(d->cover + x, 1, (SIZE_T)n);
    r->end = x + n;
}

/* The destination columns showing source pixels first ... end - 1: one run,
   as the columns only ever grow or only ever shrink. */
int shown_columns(const StretchPlan *p, int first, int end, int *from)
{
    int a = p->columns[0], b = p->columns[p->width - 1];
    if ((a < b ? a : b) >= first && (a < b ? b : a) < end) {
        *from = 0; /* the usual case: the row was reached in full */
        return p->width;
    }
    int i = 0;
    while (i < p->width && (p->columns[i] < first || p->columns[i] >= end))
        i++;
    *from = i;
    while (i < p->width && p->columns[i] >= first && p->columns[i] < end)
        i++;
    return i - *from;
}

/* Samples the row for the destination; gives the first column and the
   count to store, with `mask` filled when the row is scattered. */
int sample_row(RleDraw *d, int *from)
{
    const StretchPlan *p = d->plan;
    if (!d->reach.scattered) {
        int count = shown_columns(p, d->reach.first, d->reach.end, from);
        for (int i = 0; i < count; i++)
            d->values[i] = d->lut[d->indices[p->columns[*from + i]]];
        return count;
    }
    *from = 0;
    for (int i = 0; i < p->width; i++) {
        int c = p->columns[i];
        d->mask[i] = d->cover[c];
        d->values[i] = d->cover[c] ? d->lut[d->indices[c]] : 0;
    }
    return p->width;
}

/* Draws the row being decoded (source row y) to every destination row that
   shows it. */
void finish_row(RleDraw *d, int y)
{
    if (!d->shown || d->reach.first < 0)
        return;
    const StretchPlan *p = d->plan;
    int from = 0, count = sample_row(d, &from);
    const BYTE *mask = d->reach.scattered ? d->mask : nullptr;
    for (int k = d->cursor; k < p->height && p->rows[d->order[k]] == y; k++)
        gdi_store_row(d->target, p->y0 + d->order[k], p->x0 + from, d->values, mask, count);
    if (d->reach.scattered)
        memset(d->cover + d->reach.first, 0, (SIZE_T)(d->reach.end - d->reach.first));
}

/* Pixels left in the row from x on; none once x has been moved past it. */
int room(const RleDraw *d, int x)
{
    return x < d->width ? d->width - x : 0;
}

/* Runs of up to this many pixels are stored as a whole block of this many
   indices, which is quicker than a store of their exact length; the excess
   lands past the run, on pixels of the row that no run has reached yet, or
   in as much spare room after the row. */
constexpr int RUN_BLOCK = 32;

void expand_encoded(BYTE *out, int n, BYTE value, bool four)
{
    if (!four || (value >> 4) == (value & 0xF)) {
        BYTE index = four ? value & 0xF : value;
        if (n <= RUN_BLOCK)
            memset(out, index, RUN_BLOCK);
        else
            memset(out, index, (SIZE_T)n);
        return;
    }
    for (int k = 0; k + 1 < n; k += 2) {
        out[k] = value >> 4;
        out[k + 1] = value & 0xF;
    }
    if (n & 1)
        out[n - 1] = value >> 4;
}

/* `readable`: the bytes of the stream from src on. */
void expand_absolute(BYTE *out, int n, const BYTE *src, SIZE_T readable, bool four)
{
    if (!four) {
        if (n <= RUN_BLOCK && readable >= RUN_BLOCK)
            memcpy(out, src, RUN_BLOCK);
        else
            memcpy(out, src, (SIZE_T)n);
        return;
    }
    int pairs = n / 2;
    for (int k = 0; k < pairs; k++) {
        out[2 * k] = src[k] >> 4;
        out[2 * k + 1] = src[k] & 0xF;
    }
    if (n & 1)
        out[n - 1] = src[pairs] >> 4;
}

/* An encoded run; false when it crossed the end of the row. */
bool put_encoded(RleDraw *d, int *x, int count, BYTE value, bool four)
{
    int n = count < room(d, *x) ? count : room(d, *x);
    if (d->shown && n > 0) {
        expand_encoded(d->indices + *x, n, value, four);
        mark_reached(d, *x, n);
    }
    *x += n;
    return n == count;
}

/* An absolute run; false when its data is cut short or it crossed the end
   of the row. */
bool put_absolute(RleDraw *d, RleStream *s, int *x, int count, bool four)
{
    SIZE_T bytes = four ? ((SIZE_T)count + 1) / 2 : (SIZE_T)count;
    if (s->length - s->pos < bytes)
        return false;
    const BYTE *src = s->data + s->pos;
    SIZE_T readable = s->length - s->pos;
    s->pos += bytes;
    if ((bytes & 1) != 0 && s->pos < s->length)
        s->pos++; /* the run's data ends on a 16-bit boundary */
    int n = count < room(d, *x) ? count : room(d, *x);
    if (d->shown && n > 0) {
        expand_absolute(d->indices + *x, n, src, readable, four);
        mark_reached(d, *x, n);
    }
    *x += n;
    return n == count;
}

/* A delta; false when its two bytes are missing or no row it can move to
   is shown. */
bool move_delta(RleDraw *d, RleStream *s, int *x, int *y)
{
    if (s->length - s->pos < 2)
        return false;
    int dx = s->data[s->pos], dy = s->data[s->pos + 1];
    s->pos += 2;
    /* Anywhere past the row is as good as just past it. */
    *x = *x + dx > d->width ? d->width + 1 : *x + dx;
    if (dy == 0)
        return true;
    finish_row(d, *y);
    *y += dy;
    return begin_row(d, *y);
}

/* An encoded or absolute run as its code gives it. */
struct Run {
    int count;      /* 0: an absolute run */
    BYTE value;     /* encoded: the index (RLE4: two); absolute: the count */
    int pixels;
    SIZE_T bytes;   /* absolute: its data after the code, padding left out */
};

/* Reads the run whose code starts at `code`; false for an escape code. */
bool read_run(const BYTE *code, bool four, Run *run)
{
    int count = code[0], value = code[1];
    if (count == 0 && value < 3)
        return false;
    *run = Run{count, (BYTE)value, count != 0 ? count : value,
               count != 0 ? 0 : four ? ((SIZE_T)value + 1) / 2 : (SIZE_T)value};
    return true;
}

/* Whether a run from x lies inside the row and its data inside the stream
   (the code at pos included). */
bool run_fits(const RleDraw *d, SIZE_T length, SIZE_T pos, int x, const Run *run)
{
    return run->pixels <= room(d, x) && length - pos - 2 >= run->bytes;
}

/* The position after a run whose code is at pos: absolute data ends on a
   16-bit boundary. This may pass the end of the stream by one, where the
   padding of a run ending the data would lie. */
SIZE_T after_run(SIZE_T pos, const Run *run)
{
    return pos + 2 + run->bytes + (run->bytes & 1);
}

/* The runs of a row that no destination row shows: parsed, not expanded,
   up to the next escape code or the end of the data. False when a run ends
   the decoding (it crosses the end of the row or its data is cut short),
   which for such a row draws nothing either way. */
bool skip_runs(const RleDraw *d, RleStream *s, int *x, bool four)
{
    const BYTE *data = s->data;
    SIZE_T length = s->length, pos = s->pos;
    int at = *x;
    Run run;
    while (pos + 2 <= length) {
        if (!read_run(data + pos, four, &run))
            break;
        if (!run_fits(d, length, pos, at, &run))
            return false;
        pos = after_run(pos, &run);
        at += run.pixels;
    }
    s->pos = pos < length ? pos : length;
    *x = at;
    return true;
}

/* The runs of a shown row that fit in full, expanded, up to the next
   escape code, the end of the data or a run that ends the decoding (left
   to put_encoded and put_absolute). They follow one another from *x. */
void expand_runs(RleDraw *d, RleStream *s, int *x, bool four)
{
    const BYTE *data = s->data;
    SIZE_T length = s->length, pos = s->pos;
    BYTE *indices = d->indices;
    int at = *x;
    Run run;
    while (pos + 2 <= length) {
        if (!read_run(data + pos, four, &run) || !run_fits(d, length, pos, at, &run))
            break;
        if (run.count != 0)
            expand_encoded(indices + at, run.pixels, run.value, four);
        else
            expand_absolute(indices + at, run.pixels, data + pos + 2, length - pos - 2, four);
        pos = after_run(pos, &run);
        at += run.pixels;
    }
    if (at > *x)
        mark_reached(d, *x, at - *x);
    s->pos = pos < length ? pos : length;
    *x = at;
}

void decode(RleDraw *d, RleStream *s, int height, bool four)
{
    int x = 0, y = 0;
    bool go_on = begin_row(d, y);
    while (go_on && y < height && s->length - s->pos >= 2) {
        if (d->shown)
            expand_runs(d, s, &x, four);
        else if (!skip_runs(d, s, &x, four))
            break;
        if (s->length - s->pos < 2)
            break;
        int count = s->data[s->pos];
        BYTE value = s->data[s->pos + 1];
        s->pos += 2;
        if (count > 0)
            go_on = put_encoded(d, &x, count, value, four);
        else if (value == 0) {
            finish_row(d, y);
            y++;
            x = 0;
            go_on = begin_row(d, y);
        } else if (value == 1)
            go_on = false;
        else if (value == 2)
            go_on = move_delta(d, s, &x, &y);
        else
            go_on = put_absolute(d, s, &x, value, four);
    }
    if (y < height)
        finish_row(d, y);
}

} // namespace

BOOL gdi_draw_rle(const PixelTarget *target, const DibHeader *header, const BYTE *data, SIZE_T length,
                  const StretchPlan *plan, const DWORD *lut)
{
    if (plan->width == 0 || plan->height == 0)
        return TRUE; /* nothing visible */
    RleDraw d = {};
    d.target = target;
    d.plan = plan;
    d.lut = lut;
    d.width = (int)header->width;
    d.order = (int *)malloc((SIZE_T)plan->height * sizeof(int));
    d.values = (DWORD *)malloc((SIZE_T)plan->width * sizeof(DWORD));
    d.mask = (BYTE *)malloc((SIZE_T)plan->width);
    d.indices = (BYTE *)malloc((SIZE_T)d.width + RUN_BLOCK);
    d.cover = (BYTE *)calloc((SIZE_T)d.width, 1);
    BOOL ok = d.order && d.values && d.mask && d.indices && d.cover;
    if (ok) {
        /* Source rows run one way down the destination, so the order is
           either as is or reversed. */
        bool ascending = plan->rows[0] <= plan->rows[plan->height - 1];
        for (int k = 0; k < plan->height; k++)
            d.order[k] = ascending ? k : plan->height - 1 - k;
        RleStream stream = {data, length, 0};
        decode(&d, &stream, (int)header->height, header->compression == BI_RLE4);
    }
    free(d.order);
    free(d.values);
    free(d.mask);
    free(d.indices);
    free(d.cover);
    return ok;
}
