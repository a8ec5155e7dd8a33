/* Inside GDI: the records behind its handles and the pixel helpers that the
   GDI source files share. Colours inside GDI are BGRX words: blue in the
   lowest byte, then green, then red (the byte order of an RGBQUAD and of a
   32-bit pixel), unlike a COLORREF, which has red lowest. */
#ifndef GLIMMERBOX_GDI_INTERNAL_H
#define GLIMMERBOX_GDI_INTERNAL_H

#include <windows.h>

#include "gdi_dib.h"
#include "gdi_surface.h"

#include <stddef.h>

enum GdiKind { GDI_KIND_BRUSH = 1, GDI_KIND_BITMAP, GDI_KIND_FONT, GDI_KIND_DC };

/* A DIB section. */
struct GdiBitmap {
    LONG width;
    LONG height;
    bool top_down;
    SIZE_T stride;
    BYTE *bits;
    HGLOBAL block;      /* owns bits; null for the stock bitmap */
    PixelFormat format;
};

struct GdiObject {
    int kind;
    bool stock;          /* never deleted */
    int selections;      /* device contexts holding it */
    bool delete_pending; /* DeleteObject came while it was selected */
    COLORREF brush_color;
    bool hollow;
    GdiBitmap bitmap;
};

struct GdiDc {
    GdiSurface *surface; /* paint DC; null for a memory DC */
    RECT clip;
    GdiObject *bitmap;   /* memory DC only */
    GdiObject *brush;
    GdiObject *font;
    int stretch_mode;
    GdiTextState text;
};

/* Where drawing lands: rows from the top, clipped to `clip`. */
struct PixelTarget {
    BYTE *top_row;
    ptrdiff_t stride;   /* negative for bottom-up bitmaps */
    int width;
    int height;
    RECT clip;          /* inside 0, 0, width, height */
    const PixelFormat *format;
    DWORD filler;       /* ORed into 32-bit BGRX pixels: the unused byte */
};

/* Which source pixel each visible destination pixel shows: destination
   columns x0 ... x0 + width - 1 show source columns columns[i], destination
   rows y0 ... y0 + height - 1 show source rows rows[j], counted in memory
   order (the first row in memory is 0). */
struct StretchPlan {
    int x0;
    int width;
    int *columns;
    int y0;
    int height;
    int *rows;
};

/* gdi_objects.cpp */
GdiDc *gdi_dc_from_handle(HDC dc);
GdiObject *gdi_object_from_handle(HGDIOBJ object, int kind);
BOOL gdi_dc_target(HDC dc, PixelTarget *target);

/* gdi_dib.cpp: pixels (the headers: gdi_dib.h) */
BOOL gdi_uncompressed_format(const DibHeader *header);
DWORD gdi_bgrx_from_colorref(COLORREF color);
COLORREF gdi_colorref_from_bgrx(DWORD bgrx);
bool gdi_is_bgrx(const PixelFormat *format);
/* One bit-field channel of a raw pixel widened (top bits repeated) or cut to 8 bits. */
DWORD gdi_channel_to_8(DWORD raw, DWORD mask);
DWORD gdi_bgrx_to_raw(const PixelFormat *format, DWORD bgrx);
BYTE gdi_nearest_index(const PixelFormat *format, DWORD bgrx);
BYTE *gdi_target_row(const PixelTarget *target, int y);
void gdi_store_raw(const PixelTarget *target, BYTE *row, int x, DWORD raw);
void gdi_store_row(const PixelTarget *target, int y, int x0, const DWORD *raw, const BYTE *cover, int count);

/* gdi_rle.cpp: draws an RLE8 or RLE4 stream of `length` bytes; `lut` gives
   the destination's raw pixel for each colour index. FALSE: out of memory. */
BOOL gdi_draw_rle(const PixelTarget *target, const DibHeader *header, const BYTE *data, SIZE_T length,
                  const StretchPlan *plan, const DWORD *lut);

#endif
