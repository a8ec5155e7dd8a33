/* Turning a bitmap: a quarter turn either way, or a flip, of a packed
   bitmap as the viewer holds it (header, colour table or masks, and its
   pixel rows at bits_offset, which need not follow the table), into a new
   block of the same depth, colour table and masks. Plain code on global
   memory; the rows of the new block are shared out among worker threads in
   bands of destination rows, and the result is the same for any number of
   bands. */
#ifndef GLIMMERBOX_TURN_H
#define GLIMMERBOX_TURN_H

#include <windows.h>

/* The turns. */
#define TURN_RIGHT 0           /* a quarter turn clockwise */
#define TURN_LEFT 1            /* a quarter turn anticlockwise */
#define TURN_FLIP_HORIZONTAL 2 /* left and right exchanged */
#define TURN_FLIP_VERTICAL 3   /* top and bottom exchanged */

/* Results of turn_dib; turn_message gives the text of each. */
#define TURN_OK 0
#define TURN_ERR_UNSUPPORTED 1
#define TURN_ERR_INCOMPLETE 2
#define TURN_ERR_TOO_LARGE 3
#define TURN_ERR_NO_MEMORY 4
#define TURN_ERR_BAD_TURN 5

/* As many bands as the processors the process may run on, for a bitmap
   big enough. */
#define TURN_BANDS_AUTO 0

/* A turned bitmap: a fixed global block (GlobalFree), dib_size bytes, its
   pixels packed after the header and table at bits_offset. */
struct TurnedDib {
    BYTE *dib;
    DWORD dib_size;
    DWORD bits_offset;
};

/* Turns the bitmap of dib_size bytes at dib, whose rows start bits_offset
   bytes into it. The new block keeps the header's layout (a core header
   stays one), its depth, colour table and masks, and the order of its rows
   (a top-down bitmap stays top-down); an RLE8 or RLE4 bitmap becomes an
   uncompressed one of the same depth. A quarter turn exchanges the width
   and the height, and the horizontal and vertical resolutions. Nothing
   outside the dib_size bytes is read, and the source is left as it was.
   On TURN_OK the block is the caller's; otherwise turned is zeroed. */
int turn_dib(const BYTE *dib, DWORD dib_size, DWORD bits_offset, int turn, TurnedDib *turned);

/* The same, in the given number of bands (at least one), or
   TURN_BANDS_AUTO. */
int turn_dib_in_bands(const BYTE *dib, DWORD dib_size, DWORD bits_offset, int turn, int bands,
                      TurnedDib *turned);

const char *turn_message(int result);

/* The processors this process may run on, at least 1: the viewer's one
   count, for its bands and its workers. */
int processor_count(void);

#endif
