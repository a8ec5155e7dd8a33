/* make_png_images FOLDER: the launch benchmark's PNG files that tavlin
   can't write, made by plain libpng (its default filters and compression)
   from the 24-bit photograph FOLDER/photo24.bmp of make_images.py:

     photo_rgba.png  4000 x 3000 RGBA with sRGB: the photograph cut out by
                     an alpha of broad clear and opaque areas with soft
                     edges between them, so that most pixels composite
     small.png       640 x 480 RGB with sRGB, the photograph's top left

   Exit status 0 when both were written. */
#include <png.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

struct Photo {
    int width = 0, height = 0;
    std::vector<uint8_t> bits; /* bottom-up rows, blue first, 4-byte aligned */
    size_t stride = 0;
};

uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool read_photo(const std::string &path, Photo *photo)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(file);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || (le32(&bytes[28]) & 0xFFFF) != 24)
        return false;
    photo->width = (int)le32(&bytes[18]);
    photo->height = (int)le32(&bytes[22]);
    photo->stride = ((size_t)photo->width * 3 + 3) & ~(size_t)3;
    size_t offset = le32(&bytes[10]);
    if (photo->width <= 0 || photo->height <= 0 || offset + photo->stride * photo->height > bytes.size())
        return false;
    photo->bits.assign(bytes.begin() + (long)offset, bytes.begin() + (long)(offset + photo->stride * photo->height));
    return true;
}

int cut_out_alpha(int x, int y)
{
    double a = 128 + 420 * sin(x / 290.0 + 0.3) * cos(y / 250.0 + 0.9);
    return a < 0 ? 0 : a > 255 ? 255 : (int)a;
}

/* Row y from the top of the photograph, red first, with alpha or not. */
void photo_row(const Photo &photo, int y, int width, bool alpha, png_bytep row)
{
    const uint8_t *source = photo.bits.data() + (size_t)(photo.height - 1 - y) * photo.stride;
    int channels = alpha ? 4 : 3;
    for (int x = 0; x < width; x++) {
        row[channels * x] = source[3 * x + 2];
        row[channels * x + 1] = source[3 * x + 1];
        row[channels * x + 2] = source[3 * x];
        if (alpha)
            row[4 * x + 3] = (png_byte)cut_out_alpha(x, y);
    }
}

bool write_png(const std::string &path, const Photo &photo, int width, int height, bool alpha)
{
    FILE *volatile file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_bytep volatile row = (png_bytep)malloc((size_t)width * 4);
    volatile bool ok = false;
    if (row != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        png_write_info(png, info);
        for (int y = 0; y < height; y++) {
            photo_row(photo, y, width, alpha, row);
            png_write_row(png, row);
        }
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    ok = fclose(file) == 0 && ok;
    free(row);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_png_images FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    Photo photo;
    if (!read_photo(folder + "/photo24.bmp", &photo)) {
        fprintf(stderr, "make_png_images: can't read %s/photo24.bmp\n", argv[1]);
        return 1;
    }
    bool ok = write_png(folder + "/photo_rgba.png", photo, photo.width, photo.height, true) &&
              write_png(folder + "/small.png", photo, photo.width < 640 ? photo.width : 640,
                        photo.height < 480 ? photo.height : 480, false);
    if (!ok)
        fprintf(stderr, "make_png_images: can't write the PNG files in %s\n", argv[1]);
    return ok ? 0 : 1;
}
