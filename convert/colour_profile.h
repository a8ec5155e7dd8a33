/* Inside tavlin: Little CMS profiles for a tavlin_colour_source, for the
   readers' checks and for whoever converts an image's colours. */
#ifndef TAVLIN_COLOUR_PROFILE_H
#define TAVLIN_COLOUR_PROFILE_H

#include <lcms2.h>

#include "tavlin_colour.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A profile of the source's colour space: its own profile, one built from
   its calibrated values or cICP code points, or sRGB for the sRGB kinds.
   Null when none can be made. The caller closes it with cmsCloseProfile. */
cmsHPROFILE tavlin_build_source_profile(const tavlin_colour_source *source);

/* Whether a profile's bytes are one the readers take, in `space`: see
   tavlin_colour.h. */
int tavlin_profile_is_usable(const void *bytes, size_t size, cmsColorSpaceSignature space);

#ifdef __cplusplus
}
#endif

#endif
