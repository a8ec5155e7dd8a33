// Little CMS profiles of a source colour space.
#include "colour_profile.h"

namespace {

// D65, the white point of both cICP primaries taken.
const cmsCIExyY D65 = {0.3127, 0.3290, 1.0};
const cmsCIExyYTRIPLE BT709_PRIMARIES = {{0.640, 0.330, 1.0}, {0.300, 0.600, 1.0}, {0.150, 0.060, 1.0}};
const cmsCIExyYTRIPLE DISPLAY_P3_PRIMARIES = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
// The transfer curves as IEC 61966-2-1 and ITU-R BT.709 publish them, in
// the form of Little CMS's parametric curve 4:
// Y = (a X + b)^g for X >= d, Y = c X below.
const cmsFloat64Number SRGB_CURVE[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
const cmsFloat64Number BT709_CURVE[5] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};

// An RGB matrix-shaper profile; each curve is freed here.
cmsHPROFILE rgb_profile(const cmsCIExyY *white, const cmsCIExyYTRIPLE *primaries, cmsToneCurve *curves[3])
{
    cmsHPROFILE profile = NULL;
    if (curves[0] != NULL && curves[1] != NULL && curves[2] != NULL)
        profile = cmsCreateRGBProfile(white, primaries, curves);
    for (int i = 0; i < 3; ++i) {
        if (curves[i] != NULL)
            cmsFreeToneCurve(curves[i]);
    }
    return profile;
}

cmsHPROFILE calibrated_profile(const tavlin_colour_source *source)
{
    cmsCIExyY white = {source->white_x, source->white_y, 1.0};
    cmsCIExyYTRIPLE primaries;
    cmsCIExyY *each[3] = {&primaries.Red, &primaries.Green, &primaries.Blue};
    cmsToneCurve *curves[3];
    for (int i = 0; i < 3; ++i) {
        *each[i] = {source->primaries_xy[i][0], source->primaries_xy[i][1], 1.0};
        curves[i] = cmsBuildGamma(NULL, source->gamma[i]);
    }
    return rgb_profile(&white, &primaries, curves);
}

cmsHPROFILE cicp_profile(const tavlin_colour_source *source)
{
    const cmsCIExyYTRIPLE *primaries =
        source->cicp[0] == TAVLIN_CICP_PRIMARIES_DISPLAY_P3 ? &DISPLAY_P3_PRIMARIES : &BT709_PRIMARIES;
    const cmsFloat64Number *curve = source->cicp[1] == TAVLIN_CICP_TRANSFER_BT709 ? BT709_CURVE : SRGB_CURVE;
    cmsToneCurve *curves[3];
    for (int i = 0; i < 3; ++i)
        curves[i] = cmsBuildParametricToneCurve(NULL, 4, curve);
    return rgb_profile(&D65, primaries, curves);
}

} // namespace

extern "C" cmsHPROFILE tavlin_build_source_profile(const tavlin_colour_source *source)
{
    switch (source->kind) {
    case TAVLIN_COLOUR_ICC:
        return source->profile != NULL ? cmsOpenProfileFromMem(source->profile, source->profile_size) : NULL;
    case TAVLIN_COLOUR_CALIBRATED: return calibrated_profile(source);
    case TAVLIN_COLOUR_CICP: return cicp_profile(source);
    default: return cmsCreate_sRGBProfile();
    }
}
