/* Whether the packed bitmap read from a BMP file is whole: a header of a
   known layout, a colour table or bit-field masks, and (for uncompressed
   bitmaps) every pixel row, all inside the data, with the bits after the
   header. Plain code on a byte block, shared by the viewer's BMP reader and
   the command-line converter. */
#ifndef GLIMMERBOX_BMP_CHECK_H
#define GLIMMERBOX_BMP_CHECK_H

#include <stdint.h>

/* The BMP file header in front of the packed bitmap. */
#define BMP_FILE_HEADER_SIZE 14

/* block: the file's bytes after its 14-byte file header, block_size of them;
   bf_off_bits: the file header's offset of the bits from the start of the
   file. Gives 1 when the bitmap may be used as it is, 0 when it must be
   refused. Reads nothing outside the block. */
int bmp_block_is_valid(const unsigned char *block, uint32_t block_size, uint32_t bf_off_bits);

/* Whether a valid block (as above) looks written to its end: 0 when the
   file is shorter than the size its header declares (bf_size), or when an
   RLE8 or RLE4 stream runs to the end of the block without its
   end-of-bitmap code, as a file still being written does. */
int bmp_block_is_finished(const unsigned char *block, uint32_t block_size, uint32_t bf_size, uint32_t bf_off_bits);

#endif
