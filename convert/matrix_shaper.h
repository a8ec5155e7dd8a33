/* Inside tavlin: the quick road of a colour conversion between two
   matrix-shaper profiles (the kind almost every RGB profile is: Display
   P3, Adobe RGB, ProPhoto, a monitor's, one built from cHRM and gAMA).

   Little CMS supplies every piece: the source's tone curves evaluated at
   each sample value, the matrix from both profiles' colorants (with its
   own matrix inverse), the display's curves reversed by Little CMS and
   evaluated into a table indexed by the linear value's floating-point
   bits (1024 steps an octave over 24 octaves, so that the steep foot of a
   gamma curve is as finely sampled as its top). What is left here is the
   sum of three products per channel. Little CMS's own 8-bit optimisation
   does the same with a linear 14-bit index and strays up to 4 levels near
   black; its unoptimised pipeline is exact but costs about 18 times as
   much.

   A shaper is made only when Little CMS itself would take both profiles
   as matrix-shapers for the intent (no lookup tables for it; the absolute
   intent is left to Little CMS), and only when it agrees with Little CMS's
   floating-point transform within a level on a check grid of colours. */
#ifndef MATRIX_SHAPER_H
#define MATRIX_SHAPER_H

#include <lcms2.h>

#include <cstddef>
#include <cstdint>

struct MatrixShaper;

/* The shaper from `source` to `display` for `intent`, with tables for
   16-bit samples too when `sixteen`; null when there is none (see above)
   or memory runs out. Free with free_matrix_shaper. */
MatrixShaper *make_matrix_shaper(cmsHPROFILE source, cmsHPROFILE display, int intent, bool sixteen);
void free_matrix_shaper(MatrixShaper *shaper);

/* `count` pixels of 8-bit blue, green, red into 8-bit blue, green, red;
   `in` and `out` may be the same. */
void shape_bgr8(const MatrixShaper *shaper, const unsigned char *in, unsigned char *out, size_t count);

/* `count` pixels of 16-bit blue, green, red (native byte order) into
   8-bit blue, green, red; the shaper must have its 16-bit tables. */
void shape_bgr16(const MatrixShaper *shaper, const unsigned char *in, unsigned char *out, size_t count);

#endif
