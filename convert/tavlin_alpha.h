/* tavlin: transparency kept instead of composited, for a caller that
   blends the image itself (the viewer over a checkerboard) and writes it
   out again with its alpha. Flags beside those of tavlin.h, which stays as
   it is.

   TAVLIN_DECODE_KEEP_ALPHA, in DecodeRequest.flags (decode_png_file,
   tavlin_decode_source): an image with an alpha channel or a tRNS chunk is
   not composited and its transparency is not dropped. It comes as a 32-bit
   bitmap with a 124-byte version-5 header (BI_BITFIELDS, masks red
   0x00FF0000, green 0x0000FF00, blue 0x000000FF, alpha 0xFF000000, colour
   space sRGB), rows bottom-up, each pixel blue, green, red and its alpha,
   not premultiplied; 16-bit samples reduced to 8 bits. Gamma correction is
   applied to the colours as DECODE_GAMMA_CORRECT says, never to the alpha.
   A palette image keeps its PLTE as the bitmap's colour table (biClrUsed
   entries, for palette devices; no pixel indexes it), so that
   palette_entries still counts its colours. header_size is 124 and
   bits_offset 124 + 4 x palette_entries. Every other output, the
   background reported with DECODE_GOT_BG included, is the one without the
   flag. An image without transparency decodes exactly as without it.

   TAVLIN_ENCODE_ALPHA, in EncodeRequest.flags (encode_png_file): a 32-bit
   BI_BITFIELDS bitmap of those four masks (the alpha mask from a header of
   version 3 or later) is written as an RGBA PNG with its alpha, instead of
   an RGB one. Any other bitmap is written as without the flag. */
#ifndef TAVLIN_ALPHA_H
#define TAVLIN_ALPHA_H

#include "tavlin.h"

#define TAVLIN_DECODE_KEEP_ALPHA 0x100
#define TAVLIN_ENCODE_ALPHA 0x100

/* The header of a block decoded with TAVLIN_DECODE_KEEP_ALPHA. */
#define TAVLIN_ALPHA_HEADER_SIZE 124
#define TAVLIN_ALPHA_MASK 0xFF000000u

#endif
