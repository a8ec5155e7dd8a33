/* The file's own samples, for the Pixel Inspector: a PNG file's rows as
   the file stores them once inflated, unfiltered and de-interlaced (no
   expansion, no 16-to-8 reduction, no compositing: the most compact form
   that holds every sample exactly), or a BMP file's bitmap as read, an RLE
   one expanded to its indexes. Read once, on a worker thread (files,
   global memory and libpng alone), and looked up on the user-interface
   thread; and the colour a bitmap block shows at a pixel. Plain code, no
   window. */
#ifndef GLIMMERBOX_SAMPLES_H
#define GLIMMERBOX_SAMPLES_H

#include <windows.h>

#include "tavlin_layout.h"

#include <stddef.h>
#include <stdint.h>

#include <atomic>

/* The largest image whose rows are read, in bytes of them. */
#define SAMPLES_ROWS_MAX ((uint64_t)1 << 31)

struct FileSamples {
    int kind; /* FILE_KIND_PNG or FILE_KIND_BMP; 0 while nothing is held */
    int width, height;
    /* PNG: the rows, top first, `stride` bytes each (malloc'd). */
    int color_type, bit_depth;
    BYTE *rows;
    size_t stride;
    int palette_size;
    BYTE palette[256][3];
    int has_trns;
    int trns_count; /* alpha entries, palette images */
    BYTE trns_alpha[256];
    WORD trns_gray, trns_red, trns_green, trns_blue;
    /* BMP: the bitmap block as read (GlobalFree), its layout, and for RLE
       the indexes expanded, bottom row first (GlobalFree). */
    BYTE *bmp;
    DWORD bmp_size, bmp_bits_offset;
    tavlin_dib_layout layout;
    BYTE *expanded;
};

/* Reads the file at path; gives 1, or 0 with the reason in error (size
   characters) and nothing held. Stops early once *cancel is set (null: no
   cancel). */
int read_file_samples(const char *path, FileSamples *samples, const std::atomic<bool> *cancel, char *error,
                      size_t size);
void free_file_samples(FileSamples *samples);

/* The samples at (x, y) of the file's image, from its top-left, as lines
   ended by "\r\n" appended to text (size characters); nothing when the
   point is outside. */
void describe_file_samples(const FileSamples *samples, int x, int y, char *text, size_t size);

/* The colour (a COLORREF) that the packed bitmap shows at (x, y) from its
   top-left: its table entry, its masks' fields or its bytes. An RLE bitmap
   takes its indexes from `expanded` (bottom row first), or has none. 0
   when the point or the layout can't be read. */
int dib_colour_at(const BYTE *dib, DWORD dib_size, DWORD bits_offset, const BYTE *expanded, int x, int y,
                  COLORREF *colour);

#endif
