/* tavlin: a PNG decoded for a display, its colours converted by Little CMS
   from the image's own colour space (tavlin_colour.h) to the display's
   profile, and a packed bitmap's colours converted in place the same way.
   The viewer's entries; decode_png_file and tavlin_decode_source stay as
   they are.

   The rule: when the image and the display are both sRGB (the image's
   kind TAVLIN_COLOUR_SRGB or TAVLIN_COLOUR_ASSUMED_SRGB, or calibrated
   values that are sRGB's own: cHRM and gAMA as encoders write them beside
   or instead of an sRGB chunk, within 0.0005 and 0.5 %; no display
   profile, or one whose transform from sRGB leaves 8-bit colours as they
   are within a level, as the sRGB profile that desktops give their
   monitors does),
   nothing is converted and the block is tavlin_decode_source's,
   byte for byte. Otherwise the image is decoded without gamma correction
   (the profile says how its samples are encoded) and the block is converted
   in place from the source profile to the display's, with the image's
   rendering intent (perceptual when it gives none): each band of rows on
   the decoder's workers as it is composited and placed, while libpng reads
   the next (decode_pipeline.h); interlaced, colour-keyed and small images
   once they are read, in bands across threads:
   - an opaque image: each pixel becomes Little CMS's transform of the
     file's pixel (a palette or a gray image: its colour table's entries);
   - an image with transparency is first composited over the background
     colour as the decoder does, in linear light by the file's gamma (gAMA,
     else 1/2.2) and left in the file's encoding, then converted. The custom
     background, an sRGB colour, is converted to the source space before it
     is composited; the background reported (bg_red, bg_green, bg_blue with
     DECODE_GOT_BG) is the display's colour of what was composited, so that
     the margins and the composited pixels agree;
   - an image decoded with its transparency kept (TAVLIN_DECODE_KEEP_ALPHA,
     tavlin_alpha.h) is not composited: each pixel's blue, green and red
     become Little CMS's transform of the file's colour (a gray image's
     level, through a gray profile), its alpha stays the file's, straight,
     for the caller to blend; its 16-bit samples are reduced to 8 bits
     before the conversion, as that flag says.
   16-bit images that aren't interlaced and have no colour key are
   converted from their 16-bit samples (composited at 16 bits), the
   conversion giving a 24-bit block (gray ones widened to RGB for an RGB
   colour space; through a gray profile, opaque ones); other 16-bit images
   (interlaced ones, whose seven passes would need a whole 16-bit image,
   colour-keyed ones, gray ones with alpha under a gray profile) are
   reduced to 8 bits before the conversion. A gray
   profile converts gray images only: a gray image composited onto a colour
   (held as RGB) is left unconverted, though decoded without gamma
   correction. When the source's profile or the display's can't be used,
   or a transform can't be built, nothing is converted and the block is
   tavlin_decode_source's.

   Between two matrix-shaper profiles the pixels go through
   matrix_shaper.h's tables, made of Little CMS's pieces and within a level
   of its floating-point transform; otherwise through Little CMS's
   unoptimised transform, which is exact but some 18 times slower.

   Transforms are kept between calls (see colour_convert.cpp): the one
   state tavlin keeps, safe from any thread. */
#ifndef TAVLIN_DISPLAY_H
#define TAVLIN_DISPLAY_H

#include <stdint.h>

#include "tavlin.h"
#include "tavlin_colour.h"
#include "tavlin_source.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The display a decode converts for: its ICC profile's bytes (the
   caller's, read only during the call), or none (null, 0) for sRGB. */
typedef struct tavlin_display {
    const void *profile;
    uint32_t profile_size;
} tavlin_display;

/* Whether the display is sRGB: no profile, or one whose transform from
   sRGB leaves 8-bit colours as they are within a level. */
int tavlin_display_is_srgb(const tavlin_display *display);

/* Whether a decode from this source for this display converts anything. */
int tavlin_display_converts(const tavlin_colour_source *source, const tavlin_display *display);

/* tavlin_decode_source, then the conversion above. `source` is the
   stream's colour source as tavlin_read_png_colour_source reads it (null:
   sRGB assumed); `display` null is sRGB. The results, flags and messages
   are tavlin_decode_source's. */
int32_t tavlin_decode_for_display(DecodeRequest *request, tavlin_read_fn read, void *user,
                                  const tavlin_colour_source *source, const tavlin_display *display);

/* An sRGB colour (red, green, blue in place) as the display shows it:
   Little CMS's transform to the display's profile, perceptual; left as it
   is on an sRGB display (as tavlin_display_converts judges one) or when
   no transform can be built. For the colours a viewer paints beside its
   images (margins, an empty window). */
void tavlin_display_srgb_colour(const tavlin_display *display, uint8_t rgb[3]);

/* Converts a packed bitmap's colours in place from `source` (as
   tavlin_read_dib_colour_source reads it from the same block) to the
   display's profile, as tavlin_decode_for_display converts a PNG's: a
   colour table's entries (1, 4 and 8 bits, run-length encoded ones
   included), 24-bit pixels, and 32-bit ones (BI_RGB, or bit fields of the
   masks 0xFF0000, 0xFF00, 0xFF), their fourth byte kept. 16-bit pixels
   and other bit fields are left as stored: their few levels a channel
   would take a second rounding. `size` bytes from `dib` are the block,
   the rows start `bits_offset` bytes in; rows that the block doesn't hold
   in full are left alone. Gives 1 when anything was converted, 0 when
   nothing was (an sRGB bitmap on an sRGB display among them). */
int tavlin_convert_dib_for_display(void *dib, uint64_t size, uint64_t bits_offset,
                                   const tavlin_colour_source *source, const tavlin_display *display);

#ifdef __cplusplus
}
#endif

#endif
