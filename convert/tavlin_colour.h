/* tavlin: the colour space an image's own data is in, as its file tells it.

   A PNG is judged in the order the PNG standard gives its colour chunks:
   a cICP chunk that names one of the cases below, then an iCCP profile
   that is usable, then an sRGB chunk, then cHRM and gAMA together; with
   none of these the image is taken for sRGB. Each chunk counts only before
   PLTE and IDAT, only the first of a name counts, and a chunk whose CRC is
   wrong is passed over (as libpng passes over an ancillary chunk). The
   chunks are read as the file holds them, whatever their order: an sRGB
   chunk before an iCCP chunk doesn't hide the profile.

   A packed bitmap is judged by the colour-space type of its version-4 or
   version-5 header: TAVLIN_LCS_SRGB and TAVLIN_LCS_WINDOWS_COLOR_SPACE are
   sRGB; TAVLIN_LCS_CALIBRATED_RGB gives the primaries' end points (CIE XYZ,
   the white point their sum) and the gammas; TAVLIN_PROFILE_EMBEDDED
   (version 5 only) gives a profile inside the block at bV5ProfileData
   (counted from the header's first byte), bV5ProfileSize bytes long. A
   linked profile names a file, which is never opened: the bitmap is taken
   for sRGB, as is any other header. A version-5 header's intent goes with
   whichever of these is taken.

   A profile is taken only when Little CMS opens it, its size field is its
   byte count, it holds at most TAVLIN_MAX_PROFILE_BYTES, it is of a device
   class that can be a source (display, input or colour space), its colour
   space is RGB (gray for a gray PNG) and a transform from it to sRGB can be
   built. Calibrated values are taken only when a profile can be built from
   them. Whatever is not taken (damaged, the wrong space, too large, cut off
   by the file's end, a cICP of another kind) is passed over without a word
   and the next choice is judged; nothing outside the caller's bytes is
   read. */
#ifndef TAVLIN_COLOUR_H
#define TAVLIN_COLOUR_H

#include <stddef.h>
#include <stdint.h>

#include "tavlin_source.h"

#ifdef __cplusplus
extern "C" {
#endif

/* kind values. */
#define TAVLIN_COLOUR_ASSUMED_SRGB 0 /* the file says nothing usable */
#define TAVLIN_COLOUR_SRGB 1         /* an sRGB chunk, or an sRGB colour-space type */
#define TAVLIN_COLOUR_ICC 2          /* an embedded profile: profile, profile_size */
#define TAVLIN_COLOUR_CALIBRATED 3   /* cHRM and gAMA, or calibrated end points */
#define TAVLIN_COLOUR_CICP 4         /* a cICP chunk: cicp */

/* intent values: the ICC numbers, which a PNG sRGB chunk uses too. */
#define TAVLIN_INTENT_NONE (-1) /* the file gives none */
#define TAVLIN_INTENT_PERCEPTUAL 0
#define TAVLIN_INTENT_RELATIVE 1
#define TAVLIN_INTENT_SATURATION 2
#define TAVLIN_INTENT_ABSOLUTE 3

/* The largest profile taken. */
#define TAVLIN_MAX_PROFILE_BYTES (4u * 1024 * 1024)

/* A bitmap header's colour-space types (bV4CSType, bV5CSType). */
#define TAVLIN_LCS_CALIBRATED_RGB 0x00000000u
#define TAVLIN_LCS_SRGB 0x73524742u                /* 'sRGB' */
#define TAVLIN_LCS_WINDOWS_COLOR_SPACE 0x57696E20u /* 'Win ' */
#define TAVLIN_PROFILE_LINKED 0x4C494E4Bu          /* 'LINK' */
#define TAVLIN_PROFILE_EMBEDDED 0x4D424544u        /* 'MBED' */

/* Where a version-4 and version-5 header keep their colour fields. */
#define TAVLIN_DIB_CS_TYPE_OFFSET 56
#define TAVLIN_DIB_ENDPOINTS_OFFSET 60 /* three CIEXYZ, each three 2.30 fixed-point values */
#define TAVLIN_DIB_GAMMA_OFFSET 96     /* red, green, blue: 16.16 fixed point */
#define TAVLIN_DIB_INTENT_OFFSET 108
#define TAVLIN_DIB_PROFILE_DATA_OFFSET 112
#define TAVLIN_DIB_PROFILE_SIZE_OFFSET 116

/* The cICP code points taken: primaries BT.709 (also sRGB's) or Display
   P3's; transfer BT.709 or sRGB; matrix 0 (RGB); full range. */
#define TAVLIN_CICP_PRIMARIES_BT709 1
#define TAVLIN_CICP_PRIMARIES_DISPLAY_P3 12
#define TAVLIN_CICP_TRANSFER_BT709 1
#define TAVLIN_CICP_TRANSFER_SRGB 13

/* An image's source colour space. Only the fields of its kind are filled;
   the others are 0. */
typedef struct tavlin_colour_source {
    int32_t kind;
    int32_t intent; /* TAVLIN_INTENT_*: an sRGB chunk's, a version-5 header's */
    /* TAVLIN_COLOUR_ICC: a fixed global block of profile_size bytes, a copy
       of the profile; the caller frees it (tavlin_release_colour_source or
       GlobalFree). */
    void *profile;
    uint32_t profile_size;
    uint32_t profile_space; /* its colour space: 'RGB ' or 'GRAY' */
    /* TAVLIN_COLOUR_CALIBRATED: the white point's and the red, green and
       blue primaries' x and y chromaticities, and each channel's gamma as
       the exponent that decodes a sample (2.2 for a gAMA of 1/2.2). */
    double white_x, white_y;
    double primaries_xy[3][2];
    double gamma[3];
    /* TAVLIN_COLOUR_CICP: primaries, transfer, matrix, full-range flag. */
    uint8_t cicp[4];
} tavlin_colour_source;

/* Reads a PNG stream's colour chunks from `read` (tavlin_source.h's
   contract), up to its first IDAT (or PLTE) chunk and not further, and
   fills *source. Gives TAVLIN_READ_OK once the chunks have been judged (a
   stream that ends early, or isn't a PNG, gives sRGB assumed), or the read
   function's own failure (TAVLIN_READ_FAILED, TAVLIN_READ_CANCELLED) with
   sRGB assumed; also TAVLIN_READ_FAILED, sRGB assumed, when memory runs
   out. A null read function fails. */
int tavlin_read_png_colour_source(tavlin_read_fn read, void *user, tavlin_colour_source *source);

/* The same for a named PNG file; a file that can't be opened gives
   TAVLIN_READ_FAILED and sRGB assumed. */
int tavlin_read_png_colour_file(const char *file_name, tavlin_colour_source *source);

/* Judges the packed bitmap at `dib`, `size` bytes of which are readable,
   and fills *source; the header is read with tavlin_read_dib_layout. A
   header that can't be read gives sRGB assumed. Gives 1, or 0 with sRGB
   assumed when memory for a profile's copy runs out. */
int tavlin_read_dib_colour_source(const void *dib, uint64_t size, tavlin_colour_source *source);

/* Frees the profile's copy, if any, and leaves *source sRGB assumed. */
void tavlin_release_colour_source(tavlin_colour_source *source);

#ifdef __cplusplus
}
#endif

#endif
