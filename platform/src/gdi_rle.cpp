/* Drawing RLE8 and RLE4 bitmaps. The stream is decoded one row at a time,
   in memory order (bottom row first); each finished row is drawn to every
   destination row that shows it, so a call needs memory for one row only.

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

struct RleDraw {
    const PixelTarget *target;
    const StretchPlan *plan;
    const DWORD *lut;
    int *order;       /* visible destination rows by increasing source row */
    int cursor;
    DWORD *values;    /* one destination row */
    BYTE *mask;
    int width;        /* the bitmap's */
    BYTE *indices;    /* the source row being decoded */
    BYTE *cover;      /* which of its pixels the data reached */
    bool dirty;
};

void flush_row(RleDraw *d, int y)
{
    if (!d->dirty)
        return;
    const StretchPlan *p = d->plan;
    while (d->cursor < p->height && p->rows[d->order[d->cursor]] < y)
        d->cursor++;
    bool built = false;
    for (; d->cursor < p->height && p->rows[d->order[d->cursor]] == y; d->cursor++) {
        if (!built) {
            for (int i = 0; i < p->width; i++) {
                int c = p->columns[i];
                d->values[i] = d->lut[d->indices[c]];
                d->mask[i] = d->cover[c];
            }
            built = true;
        }
        gdi_store_row(d->target, p->y0 + d->order[d->cursor], p->x0, d->values, d->mask, p->width);
    }
    memset(d->cover, 0, (SIZE_T)d->width);
    d->dirty = false;
}

/* Pixels left in the row from x on; none once x has been moved past it. */
int room(const RleDraw *d, int x)
{
    return x < d->width ? d->width - x : 0;
}

/* An encoded run; false when it crossed the end of the row. */
bool put_encoded(RleDraw *d, int *x, int count, BYTE value, bool four)
{
    int n = count < room(d, *x) ? count : room(d, *x);
    for (int k = 0; k < n; k++) {
        d->indices[*x + k] = four ? ((k & 1) ? value & 0xF : value >> 4) : value;
        d->cover[*x + k] = 1;
    }
    d->dirty = d->dirty || n > 0;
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
    s->pos += bytes;
    if ((bytes & 1) != 0 && s->pos < s->length)
        s->pos++; /* the run's data ends on a 16-bit boundary */
    int n = count < room(d, *x) ? count : room(d, *x);
    for (int k = 0; k < n; k++) {
        d->indices[*x + k] = four ? ((k & 1) ? src[k / 2] & 0xF : src[k / 2] >> 4) : src[k];
        d->cover[*x + k] = 1;
    }
    d->dirty = d->dirty || n > 0;
    *x += n;
    return n == count;
}

/* A delta; false when its two bytes are missing. */
bool move_delta(RleDraw *d, RleStream *s, int *x, int *y)
{
    if (s->length - s->pos < 2)
        return false;
    int dx = s->data[s->pos], dy = s->data[s->pos + 1];
    s->pos += 2;
    if (dy > 0)
        flush_row(d, *y);
    *y += dy;
    /* Anywhere past the row is as good as just past it. */
    *x = *x + dx > d->width ? d->width + 1 : *x + dx;
    return true;
}

void decode(RleDraw *d, RleStream *s, int height, bool four)
{
    int x = 0, y = 0;
    while (y < height && s->length - s->pos >= 2) {
        int count = s->data[s->pos];
        BYTE value = s->data[s->pos + 1];
        s->pos += 2;
        bool go_on = true;
        if (count > 0)
            go_on = put_encoded(d, &x, count, value, four);
        else if (value == 0) {
            flush_row(d, y);
            y++;
            x = 0;
        } else if (value == 1)
            go_on = false;
        else if (value == 2)
            go_on = move_delta(d, s, &x, &y);
        else
            go_on = put_absolute(d, s, &x, value, four);
        if (!go_on)
            break;
    }
    if (y < height)
        flush_row(d, y);
}

} // namespace

BOOL gdi_draw_rle(const PixelTarget *target, const DibHeader *header, const BYTE *data, SIZE_T length,
                  const StretchPlan *plan, const DWORD *lut)
{
    if (plan->width == 0 || plan->height == 0)
        return TRUE; /* nothing visible */
    RleDraw d = {target, plan, lut, nullptr, 0, nullptr, nullptr, (int)header->width, nullptr, nullptr, false};
    d.order = (int *)malloc((SIZE_T)plan->height * sizeof(int));
    d.values = (DWORD *)malloc((SIZE_T)plan->width * sizeof(DWORD));
    d.mask = (BYTE *)malloc((SIZE_T)plan->width);
    d.indices = (BYTE *)malloc((SIZE_T)d.width);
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
