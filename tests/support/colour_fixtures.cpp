#include "colour_fixtures.h"

#include <png.h>

#include <cstdio>

const cmsCIExyY D65_WHITE = {0.3127, 0.3290, 1.0};
const cmsCIExyYTRIPLE DISPLAY_P3_PRIMARIES = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
const cmsFloat64Number SRGB_TRANSFER[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};

std::vector<uint8_t> profile_bytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    std::vector<uint8_t> bytes;
    if (cmsSaveProfileToMem(profile, NULL, &size)) {
        bytes.resize(size);
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    cmsCloseProfile(profile);
    return bytes;
}

std::vector<uint8_t> rgb_profile_bytes(const cmsCIExyYTRIPLE &primaries, cmsToneCurve *curve)
{
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&D65_WHITE, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile_bytes(profile);
}

std::vector<uint8_t> display_p3_bytes()
{
    return rgb_profile_bytes(DISPLAY_P3_PRIMARIES, cmsBuildParametricToneCurve(NULL, 4, SRGB_TRANSFER));
}

PngColourChunks read_png_colour_chunks(const std::string &path)
{
    PngColourChunks chunks;
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return chunks;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    png_charp name = NULL;
    int method = 0;
    png_bytep profile = NULL;
    png_uint_32 length = 0;
    chunks.iccp = png_get_iCCP(png, info, &name, &method, &profile, &length) != 0;
    if (chunks.iccp) {
        chunks.name = name;
        chunks.profile.assign(profile, profile + length);
    }
    chunks.srgb = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
    chunks.gama = png_get_valid(png, info, PNG_INFO_gAMA) != 0;
    chunks.chrm = png_get_valid(png, info, PNG_INFO_cHRM) != 0;
    png_destroy_read_struct(&png, &info, NULL);
    fclose(file);
    return chunks;
}
