/* make_colour_images FOLDER: bench/viewer/colour.sh's files, made by plain
   libpng and Little CMS from the photograph FOLDER/photo.png (RGB with an
   sRGB chunk, photo_images.sh), its pixels unchanged:

     photo_p3.png    with an iCCP chunk of a Display P3 profile
     photo_chrm.png  with gAMA 0.45455 and cHRM of the sRGB primaries and
                     D65, as ImageMagick writes a photograph
     srgb.icc        Little CMS's sRGB profile, for the display

   Exit status 0 when all were written. */
#include <lcms2.h>
#include <png.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

struct Photo {
    png_uint_32 width = 0, height = 0;
    std::vector<png_byte> rgb;
};

bool read_photo(const std::string &path, Photo *photo)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    photo->width = image.width;
    photo->height = image.height;
    photo->rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, NULL, photo->rgb.data(), 0, NULL) != 0;
}

std::vector<png_byte> profile_bytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    std::vector<png_byte> bytes;
    if (profile != NULL && cmsSaveProfileToMem(profile, NULL, &size)) {
        bytes.resize(size);
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    if (profile != NULL)
        cmsCloseProfile(profile);
    return bytes;
}

std::vector<png_byte> display_p3(void)
{
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    const cmsFloat64Number srgb_curve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve *curve = cmsBuildParametricToneCurve(NULL, 4, srgb_curve);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &p3, curves);
    cmsFreeToneCurve(curve);
    return profile_bytes(profile);
}

/* `colour` adds the colour chunks before the image data. */
bool write_photo(const std::string &path, const Photo &photo, void (*colour)(png_structp, png_infop))
{
    FILE *file = fopen(path.c_str(), "wb");
    if (file == NULL)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    bool ok = png != NULL && info != NULL;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, photo.width, photo.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        colour(png, info);
        png_write_info(png, info);
        for (png_uint_32 y = 0; y < photo.height; y++)
            png_write_row(png, photo.rgb.data() + (size_t)y * photo.width * 3);
        png_write_end(png, info);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0 && ok;
}

void add_p3(png_structp png, png_infop info)
{
    static const std::vector<png_byte> profile = display_p3();
    png_set_iCCP(png, info, "Display P3", PNG_COMPRESSION_TYPE_BASE, profile.data(), (png_uint_32)profile.size());
}

void add_chrm(png_structp png, png_infop info)
{
    png_set_gAMA_fixed(png, info, 45455);
    png_set_cHRM_fixed(png, info, 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_colour_images FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    Photo photo;
    if (!read_photo(folder + "/photo.png", &photo)) {
        fprintf(stderr, "make_colour_images: can't read %s/photo.png\n", argv[1]);
        return 1;
    }
    std::vector<png_byte> srgb = profile_bytes(cmsCreate_sRGBProfile());
    FILE *icc = fopen((folder + "/srgb.icc").c_str(), "wb");
    bool ok = icc != NULL && fwrite(srgb.data(), 1, srgb.size(), icc) == srgb.size();
    ok = icc != NULL && fclose(icc) == 0 && ok;
    ok = write_photo(folder + "/photo_p3.png", photo, add_p3) && ok;
    ok = write_photo(folder + "/photo_chrm.png", photo, add_chrm) && ok;
    return ok ? 0 : 1;
}
