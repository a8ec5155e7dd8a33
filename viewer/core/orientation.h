/* A PNG's eXIf orientation (orientation.cpp): read from the file, and the
   turns that show the picture upright, in the terms of the viewer's state
   (the file's image flipped left to right when `flipped`, then turned a
   quarter clockwise `quarters` times). */
#ifndef GLIMMERBOX_ORIENTATION_H
#define GLIMMERBOX_ORIENTATION_H

#include <windows.h>

#include "turn.h"

#include <stddef.h>

struct OrientationTurn {
    int flipped;
    int quarters;
};

/* The Orientation (1 to 8) of the first image directory of a TIFF
   structure of `size` bytes (an eXIf chunk's data), or 0 when it has none
   or is not sound. Nothing outside the bytes is read. */
int tiff_orientation(const BYTE *data, size_t size);

/* The orientation of the PNG file's eXIf chunk before its image data (its
   CRC right), or 0 without one or when the file can't be read. */
int read_png_orientation(const char *path);

/* The turns for an orientation; none for 1 or a value outside 1 to 8. */
OrientationTurn orientation_turn(int orientation);

/* The bitmap turned so, into a new block (turn_dib's rules and results;
   TURN_ERR_BAD_TURN for no turn at all). */
int turn_dib_as(const BYTE *dib, DWORD dib_size, DWORD bits_offset, OrientationTurn turn, TurnedDib *turned);

#endif
