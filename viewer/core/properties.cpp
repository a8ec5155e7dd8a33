/* The properties of an opened image as the viewer records them in its
   state: from the header of a bitmap read from a BMP file, or from what the
   library reports of a decoded PNG file; and the decode request the viewer
   asks for under its current settings. Plain code on the state record, no
   window system. */
#include "viewer.h"

#include "tavlin.h"

#include <string.h>

namespace {

/* The properties of a bitmap with an info header (40 bytes or more). */
void take_info_header_properties(const BYTE *header)
{
    LONG x_per_meter = (LONG)read_le32(header + 24);
    LONG y_per_meter = (LONG)read_le32(header + 28);
    if (x_per_meter > 0 && y_per_meter > 0) {
        viewer.resolution_unit = RESOLUTION_METER;
        viewer.resolution_x = x_per_meter;
        viewer.resolution_y = y_per_meter;
    }
    DWORD compression = read_le32(header + 16);
    viewer.compression = compression == BI_RLE8   ? COMPRESSION_RLE8
                         : compression == BI_RLE4 ? COMPRESSION_RLE4
                                                  : COMPRESSION_NONE;
    int bit_count = read_le16(header + 14);
    DWORD colors_used = read_le32(header + 32);
    viewer.bits_per_pixel = bit_count;
    viewer.color_type = bit_count <= 8 ? 3 : 2;
    viewer.palette_size = bit_count > 8 ? 0 : colors_used != 0 ? (int)colors_used : 1 << bit_count;
    viewer.file_format = FORMAT_BMP;
}

/* The properties of a bitmap with a core header (12 bytes). */
void take_core_header_properties(const BYTE *header)
{
    int bit_count = read_le16(header + 10);
    viewer.compression = COMPRESSION_NONE;
    viewer.bits_per_pixel = bit_count;
    viewer.color_type = bit_count <= 8 ? 3 : 2;
    viewer.palette_size = bit_count <= 8 ? 1 << bit_count : 0;
    viewer.file_format = FORMAT_BMP_CORE;
}

DWORD decode_flags(void)
{
    DWORD flags = 0;
    if (viewer.use_image_bg)
        flags |= DECODE_USE_IMAGE_BG;
    if (viewer.use_custom_bg)
        flags |= DECODE_USE_CUSTOM_BG;
    if (viewer.gamma_correct)
        flags |= DECODE_GAMMA_CORRECT;
    return flags;
}

} // namespace

/* A BMP file's bitmap is never interlaced and has no background colour;
   its resolution counts only when both directions are given. */
void record_bmp_properties(const BYTE *dib)
{
    viewer.interlaced = 0;
    viewer.resolution_unit = RESOLUTION_NONE;
    viewer.has_image_bg = 0;
    if (read_le32(dib) >= sizeof(BITMAPINFOHEADER))
        take_info_header_properties(dib);
    else
        take_core_header_properties(dib);
}

/* The full form, every field zero but these: the flags from the three
   settings, the custom background's bytes, the caller's empty message
   buffer of ERROR_TEXT_SIZE characters. */
void fill_decode_request(DecodeRequest *request, const char *path, char *error_text)
{
    memset(request, 0, sizeof *request);
    request->struct_size = DECODE_FULL_SIZE;
    request->flags = decode_flags();
    request->file_name = path;
    request->bg_red = GetRValue(viewer.custom_bg);
    request->bg_green = GetGValue(viewer.custom_bg);
    request->bg_blue = GetBValue(viewer.custom_bg);
    request->error_text = error_text;
}

void record_png_properties(const DecodeRequest *request)
{
    viewer.color_type = request->color_type;
    viewer.bits_per_pixel = request->bits_per_pixel;
    viewer.palette_size = request->palette_entries;
    viewer.interlaced = request->interlace_method;
    viewer.compression = COMPRESSION_DEFLATE;
    viewer.has_image_bg = 0;
    if (request->flags & DECODE_GOT_BG) {
        viewer.has_image_bg = 1;
        viewer.image_bg = RGB(request->bg_red, request->bg_green, request->bg_blue);
    }
    viewer.resolution_unit = RESOLUTION_NONE;
    if (request->flags & DECODE_GOT_RESOLUTION) {
        viewer.resolution_x = (int)request->phys_x;
        viewer.resolution_y = (int)request->phys_y;
        viewer.resolution_unit = request->phys_unit == 1 ? RESOLUTION_METER : RESOLUTION_OTHER;
    }
    viewer.file_format = FORMAT_PNG;
}

int image_width(void)
{
    return dib_dimensions(viewer.dib).width;
}

int image_height(void)
{
    return dib_dimensions(viewer.dib).height;
}
