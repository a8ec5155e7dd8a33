// Plain libpng: see plain_png.h.
#include "plain_png.h"

#include <png.h>
#include <windows.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace {

png_bytep allocate_pixels(PlainBuffer kind, size_t bytes)
{
    if (kind == PLAIN_GLOBAL)
        return (png_bytep)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes);
    return (png_bytep)std::calloc(1, bytes);
}

// kind must be the one the block was allocated with. Null is fine, as after a decode that failed
// before allocating.
void free_pixels(PlainBuffer kind, png_bytep pixels)
{
    if (kind == PLAIN_GLOBAL)
        GlobalFree(pixels);
    else
        std::free(pixels);
}

// Bottom-up row pointers into a fresh zeroed buffer of height x stride;
// false when memory runs out.
bool allocate_plain_rows(PlainBuffer kind, png_bytep **rows, png_bytep *pixels, png_uint_32 height,
                         size_t row_bytes)
{
    // Rounds up to a multiple of 4: 12003 bytes become 12004, while 12000 stay.
    size_t stride = (row_bytes + 3) & ~(size_t)3;
    *pixels = allocate_pixels(kind, (size_t)height * stride);
    *rows = (png_bytep *)std::malloc(height * sizeof(png_bytep));
    // Whichever block was obtained is still handed back; the caller frees both.
    if (*pixels == nullptr || *rows == nullptr)
        return false;
    for (png_uint_32 r = 0; r < height; r++)
        (*rows)[r] = *pixels + (size_t)(height - 1 - r) * stride;
    return true;
}

} // namespace

// Reads a PNG into a bottom-up buffer of 4-byte aligned rows, blue first.
bool plain_decode(const char *path, PlainBuffer kind)
{
    FILE *volatile file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Changed after setjmp and read after a possible longjmp, so these must be volatile to keep
    // their values.
    png_bytep *volatile rows = nullptr;
    png_bytep volatile pixels = nullptr;
    volatile bool ok = false;
    // A libpng error jumps back here with a nonzero value and falls through to the clean-up with
    // ok still false.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        // Palette rows hold indexes, so they have no channels to swap.
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB)
            png_set_bgr(png);
        // Has to follow the transform and precede png_get_rowbytes, which then reports the size of
        // the transformed rows.
        png_read_update_info(png, info);
        png_bytep *new_rows = nullptr;
        png_bytep new_pixels = nullptr;
        bool allocated = allocate_plain_rows(kind, &new_rows, &new_pixels, png_get_image_height(png, info),
                                             png_get_rowbytes(png, info));
        // Stored before png_read_image, which may jump out; otherwise the clean-up would miss both
        // blocks.
        rows = new_rows;
        pixels = new_pixels;
        if (allocated) {
            png_read_image(png, rows);
            png_read_end(png, info);
            ok = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    std::free(rows);
    free_pixels(kind, pixels);
    return ok;
}
