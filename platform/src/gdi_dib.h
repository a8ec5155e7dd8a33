/* Inside the platform: the one reading of a bitmap header. A BITMAPINFO, or
   a packed DIB (header, masks, colour table, rows back to back, as CF_DIB
   holds it), is checked and normalised here once; every GDI entry point,
   the clipboard's offers and the icons then work on the result. */
#ifndef GLIMMERBOX_GDI_DIB_H
#define GLIMMERBOX_GDI_DIB_H

#include <windows.h>

#include <stdint.h>

/* Widths and heights above this are refused as absurd. */
constexpr LONG GDI_MAX_DIMENSION = 1000000;

/* The compression value of a header whose masks include one for alpha. */
constexpr DWORD GDI_ALPHABITFIELDS = 6;

/* How the pixels of a bitmap are laid out. */
struct PixelFormat {
    int bit_count;      /* 1, 4, 8, 16, 24 or 32 */
    DWORD masks[3];     /* red, green, blue: 16 and 32 bits */
    int color_count;    /* colour-table entries a pixel can index: up to 8 bits */
    DWORD colors[256];  /* the table as BGRX words; entries past color_count are 0 */
};

/* What a bitmap header says, checked. Offsets count from the header's
   first byte. */
struct DibHeader {
    DWORD header_size;     /* 12 (core), 40, or a later version's size */
    bool core;             /* BITMAPCOREHEADER: 16-bit sizes, RGBTRIPLE table */
    LONG width;            /* 1 ... GDI_MAX_DIMENSION; both 0 when either is out of that range */
    LONG height;           /* made positive */
    bool top_down;
    DWORD compression;     /* as stored; BI_RGB for a core header */
    DWORD size_image;
    DWORD mask_bytes;      /* bit-field masks standing after the header: 0, 4, 12 or 16 */
    DWORD masks_offset;    /* where the red, green and blue masks are, for bit fields */
    DWORD table_entries;   /* colour-table entries after the header and masks */
    DWORD entry_size;      /* 3 (RGBTRIPLE) or 4 (RGBQUAD) */
    uint64_t table_offset; /* where the colour table starts */
    uint64_t bits_offset;  /* where a packed DIB's rows start: after the table */
    SIZE_T stride;         /* bytes per uncompressed row, whole 32-bit words */
    uint64_t bits_needed;  /* bytes the uncompressed rows take, the last one without its padding;
                              for RLE, biSizeImage (0: not told) */
    bool drawable;         /* a bitmap GDI draws and makes sections of */
    PixelFormat format;
};

/* Reads the header at `dib`, of which `readable` bytes can be read
   (SIZE_MAX: not known). FALSE when it is neither header form, or when the
   header, the masks or the colour entries a pixel can index lie past
   `readable`. TRUE otherwise, with `drawable` telling whether GDI draws it. */
BOOL gdi_read_dib(const void *dib, SIZE_T readable, DibHeader *header);

/* The same for a packed DIB of `size` bytes: FALSE also when its rows would
   start past its end; `drawable` only when its uncompressed rows all lie
   inside it. */
BOOL gdi_read_packed_dib(const void *dib, SIZE_T size, DibHeader *header);

/* For GDI's entry points: the header at `info`, bounded by its global block
   when it lies in one. TRUE only when GDI draws the bitmap. */
BOOL gdi_read_dib_header(const BITMAPINFO *info, DibHeader *header);

/* The raw value of pixel x of a row, and that value as a BGRX word (an
   index through the table, bit fields widened to 8 bits a channel). */
DWORD gdi_load_raw(const PixelFormat *format, const BYTE *row, int x);
DWORD gdi_raw_to_bgrx(const PixelFormat *format, DWORD raw);

#endif
