/* tavlin's one reading of a packed device-independent bitmap's layout:
   the header of either form and any version, where its bit-field masks,
   colour table and rows stand, and the stride and size of the rows. The
   encoder, the viewer and the command-line tool all take a bitmap's layout
   from tavlin_read_dib_layout and apply only their own limits on top of it.

   The colour table is counted as Windows counts it: a non-zero biClrUsed
   gives the entries at every depth (above 8 bits a table for palette
   devices), never more than 256; without it, and always after a core
   header, a full table up to 8 bits and none above. A pixel can index at
   most 2 to the bit count of them. A longer table in a BMP file is read
   past: its pixels are where the file puts them, and a packed bitmap's rows
   start after the entries that exist.

   The masks: three for BI_BITFIELDS, four for TAVLIN_ALPHABITFIELDS. From
   the version-2 header (52 bytes) on the red, green and blue masks are
   fields of the header, from version 3 (56 bytes) the alpha mask too; the
   masks a header doesn't hold stand right after it. */
#ifndef TAVLIN_LAYOUT_H
#define TAVLIN_LAYOUT_H

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAVLIN_CORE_HEADER_SIZE 12
#define TAVLIN_INFO_HEADER_SIZE 40
#define TAVLIN_V2_HEADER_SIZE 52
#define TAVLIN_V3_HEADER_SIZE 56
#define TAVLIN_V4_HEADER_SIZE 108
#define TAVLIN_V5_HEADER_SIZE 124

/* The compression value of bit fields with an alpha mask. */
#define TAVLIN_ALPHABITFIELDS 6

/* The most colour-table entries a bitmap has. */
#define TAVLIN_MAX_TABLE_ENTRIES 256

/* What tavlin_read_dib_layout and tavlin_expand_rle_bitmap are told when
   the caller doesn't know how many bytes are readable. */
#define TAVLIN_READABLE_UNKNOWN UINT64_MAX

/* tavlin_read_dib_layout results. */
#define TAVLIN_LAYOUT_OK 0
/* Null, or not even the header's size readable. */
#define TAVLIN_LAYOUT_NO_HEADER 1
/* The size is neither 12 nor at least 40; only header_size is filled. */
#define TAVLIN_LAYOUT_HEADER_SIZE 2
/* The header is not readable in full; only header_size is filled. */
#define TAVLIN_LAYOUT_HEADER_CUT 3
/* The masks after the header or the colour table are not readable in
   full. Every field is filled but the masks that are not readable (0). */
#define TAVLIN_LAYOUT_TABLE_CUT 4

/* header_kind values: the header's version, by its size. */
#define TAVLIN_HEADER_CORE 0 /* 12 bytes */
#define TAVLIN_HEADER_INFO 1 /* 40 to 51 */
#define TAVLIN_HEADER_V2 2   /* 52 to 55: red, green and blue masks inside */
#define TAVLIN_HEADER_V3 3   /* 56 to 107: the alpha mask inside too */
#define TAVLIN_HEADER_V4 4   /* 108 to 123 */
#define TAVLIN_HEADER_V5 5   /* 124 and more */

/* A bitmap's layout. Offsets count from the header's first byte. */
typedef struct tavlin_dib_layout {
    uint32_t header_size;
    int32_t header_kind;
    int32_t core;             /* a BITMAPCOREHEADER: 16-bit sizes, 3-byte entries */
    int32_t width;            /* as stored */
    int64_t height;           /* made positive */
    int32_t top_down;         /* the stored height was negative: top row first */
    uint32_t bit_count;
    uint32_t compression;     /* BI_RGB for a core header */
    uint32_t size_image;      /* 0 for a core header */
    uint32_t colors_used;     /* biClrUsed as stored; 0 for a core header */
    int32_t x_pels_per_meter; /* 0 for a core header */
    int32_t y_pels_per_meter;
    uint32_t mask_count;      /* 3 for BI_BITFIELDS, 4 for TAVLIN_ALPHABITFIELDS, else 0 */
    uint32_t masks[4];        /* red, green, blue, alpha; 0 where there is none */
    uint32_t masks_offset;    /* where the red, green and blue masks stand */
    uint32_t alpha_offset;    /* where the alpha mask stands (4 masks only) */
    uint32_t mask_bytes;      /* masks standing after the header: 0, 4, 12 or 16 */
    uint32_t table_entries;   /* colour-table entries that exist, at most 256 */
    uint32_t indexed_entries; /* of them, those a pixel can index: 0 above 8 bits */
    uint32_t entry_size;      /* 3 (RGBTRIPLE) or 4 (RGBQUAD) */
    uint64_t table_offset;    /* after the header and the masks after it */
    uint64_t bits_offset;     /* where a packed bitmap's rows start: after the table */
    uint64_t stride;          /* bytes per uncompressed row, whole 32-bit words; 0 for a width below 1 */
    uint64_t rows_bytes;      /* stride x height, UINT64_MAX when that passes 64 bits */
} tavlin_dib_layout;

/* Reads the layout of the bitmap at `dib`, of which `readable` bytes can be
   read (TAVLIN_READABLE_UNKNOWN: not known). Nothing past the header, the
   masks and the colour table is read; no dimension, depth or compression
   is judged (callers apply their own limits). */
int tavlin_read_dib_layout(const void *dib, uint64_t readable, tavlin_dib_layout *layout);

/* A bitmap row's stride: width x bit count rounded up to whole 32-bit words. */
static inline uint64_t tavlin_dib_row_bytes(uint64_t width, unsigned bit_count)
{
    return (width * bit_count + 31) / 32 * 4;
}

/* Expands an RLE8 or RLE4 bitmap through GDI: `header` is its
   BITMAPINFOHEADER (or a longer one) followed by its colour table,
   `header_and_table_bytes` their size together, `compressed_bits` the runs,
   of which at most `readable_bytes` are read (and never more than a non-zero
   biSizeImage). Gives a new zero-filled fixed global block of height x row
   bytes: the same bitmap uncompressed at the same depth, bottom-up, each
   pixel holding the colour-table index the runs give it and 0 where they
   don't reach. The caller frees it with GlobalFree.
   Null when memory runs out, or for a top-down header. */
void *tavlin_expand_rle_bitmap(const BITMAPINFOHEADER *header, DWORD header_and_table_bytes,
                               const void *compressed_bits, uint64_t readable_bytes);

#ifdef __cplusplus
}
#endif

#endif
