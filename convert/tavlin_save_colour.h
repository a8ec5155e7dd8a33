/* tavlin: an image's colour space kept when it is saved.

   An image whose colour space (tavlin_colour.h) is not sRGB is saved with
   its profile, so that the file it is saved to shows the same colours in
   any colour-managed program: a PNG gets an iCCP chunk in place of the
   sRGB and gAMA chunks, a packed bitmap a version-5 header with the profile
   embedded after its pixels. The profile saved is the image's own, or, for
   a colour space given by values (cHRM and gAMA, a bitmap's calibrated end
   points, a cICP chunk), the profile Little CMS builds from them. A profile
   is saved only when it passes the readers' own checks (Little CMS opens
   it, RGB, at most TAVLIN_MAX_PROFILE_BYTES) and, for a PNG, libpng takes
   it too; otherwise, and for every sRGB or untagged image, the output is
   what it is without a profile, byte for byte.

   The pixels saved with a profile must be in its colour space:
   tavlin_decode_in_source_space decodes a PNG so, where decode_png_file
   would gamma-correct them for the display. */
#ifndef TAVLIN_SAVE_COLOUR_H
#define TAVLIN_SAVE_COLOUR_H

#include <stdint.h>

#include "tavlin.h"
#include "tavlin_colour.h"
#include "tavlin_source.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The longest profile name an iCCP chunk holds, and its buffer. */
#define TAVLIN_PROFILE_NAME_LENGTH 79
#define TAVLIN_PROFILE_NAME_SIZE (TAVLIN_PROFILE_NAME_LENGTH + 1)

/* A bitmap header's intents (bV5Intent). */
#define TAVLIN_LCS_GM_BUSINESS 1u         /* saturation */
#define TAVLIN_LCS_GM_GRAPHICS 2u         /* relative colorimetric */
#define TAVLIN_LCS_GM_IMAGES 4u           /* perceptual */
#define TAVLIN_LCS_GM_ABS_COLORIMETRIC 8u /* absolute colorimetric */

/* A profile to save. */
typedef struct tavlin_saved_profile {
    void *bytes; /* a fixed global block of `size` bytes; null: none */
    uint32_t size;
    /* The source's intent, else the profile's own (its header's), else
       perceptual: TAVLIN_INTENT_PERCEPTUAL to TAVLIN_INTENT_ABSOLUTE. */
    int32_t intent;
    /* Its name for an iCCP chunk: the profile's description as a PNG
       keyword (printable Latin-1, single spaces inside, 1 to 79 bytes),
       else "ICC profile". */
    char name[TAVLIN_PROFILE_NAME_SIZE];
} tavlin_saved_profile;

/* Whether an image of this colour space is saved as an sRGB one: the
   sRGB kinds, and a cICP chunk of the BT.709 primaries with the sRGB
   transfer (sRGB's own code points); null too. */
int tavlin_colour_is_srgb(const tavlin_colour_source *source);

/* The profile to save an image of this colour space with. Gives 1 with
   *saved filled, or 0 with it empty for an sRGB or untagged source (null
   too), a profile that doesn't pass the checks above or isn't RGB, or when
   memory runs out. */
int tavlin_make_saved_profile(const tavlin_colour_source *source, tavlin_saved_profile *saved);

/* Frees the profile's bytes and leaves *saved empty. */
void tavlin_release_saved_profile(tavlin_saved_profile *saved);

/* The version-5 bitmap header's bV5Intent for a TAVLIN_INTENT_* value. */
uint32_t tavlin_bitmap_intent(int32_t intent);

/* encode_png_file, with the source's profile (tavlin_make_saved_profile)
   written as an iCCP chunk in place of the sRGB and gAMA chunks, whatever
   the flags say of those. Without a profile to save, or one that libpng
   doesn't take, exactly encode_png_file: the same file, result and message. */
int tavlin_encode_png_for_source(const EncodeRequest *request, const tavlin_colour_source *source);

/* A new packed bitmap: the one at `dib` (`dib_size` bytes, its pixels from
   `bits_offset` to the block's end) with a version-5 header of the same
   fields and bit-field masks, bV5CSType TAVLIN_PROFILE_EMBEDDED, bV5Intent
   from the profile's intent, then its colour table and its pixels, then the
   profile (bV5ProfileData counted from the header's first byte). A fixed
   global block, the caller's (GlobalFree), of *size bytes, its pixels at
   *new_bits_offset. Null for a core header, a layout that can't be read in
   full, a block of 4 GB or more, or when memory runs out. */
void *tavlin_dib_with_profile(const void *dib, uint32_t dib_size, uint32_t bits_offset,
                              const tavlin_saved_profile *profile, uint32_t *size, uint32_t *new_bits_offset);

/* tavlin_decode_source, its pixels left in the source's colour space for
   saving with its profile: for a source with a profile to save, decoded
   without gamma correction, and an image with transparency composited as
   tavlin_decode_for_display composites it (in linear light by the file's
   gamma, over the custom colour converted from sRGB into the source's
   space); the block tavlin_decode_for_display converts, unconverted. For
   any other source (null: sRGB) exactly tavlin_decode_source. The
   results, flags and messages are tavlin_decode_source's. */
int32_t tavlin_decode_in_source_space(DecodeRequest *request, tavlin_read_fn read, void *user,
                                      const tavlin_colour_source *source);

/* The same from the file at the request's file_name, as decode_png_file
   reads one. */
int32_t tavlin_decode_file_in_source_space(DecodeRequest *request, const tavlin_colour_source *source);

#ifdef __cplusplus
}
#endif

#endif
