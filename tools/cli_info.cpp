/* `tavlin info`: the lines of the viewer's Image Information dialog for a
   file, as the viewer would fill them after opening it with its default
   settings, each as "label: value". The properties follow the viewer's
   rules for each kind of file; the tests hold the two texts side by side. */
#include "cli.h"

#include <stdlib.h>
#include <string.h>

namespace {

/* The viewer's name tables, indexed by the ImageInfo fields. */
const char *const COLOR_TYPE_NAMES[8] = {"Grayscale", "", "RGB", "Palette", "Grayscale+Alpha", "", "RGBA", ""};
const char *const COMPRESSION_NAMES[6] = {"None", "RLE8", "RLE4", "", "", "Deflate"};
const char *const FILE_FORMAT_NAMES[4] = {"", "PNG", "BMP", "BMP (old-style)"};

const int FORMAT_PNG = 1;
const int FORMAT_BMP = 2;
const int FORMAT_BMP_CORE = 3;
const int COMPRESSION_NONE = 0;
const int COMPRESSION_RLE8 = 1;
const int COMPRESSION_RLE4 = 2;
const int COMPRESSION_DEFLATE = 5;
const int RESOLUTION_NONE = 0;
const int RESOLUTION_METER = 1;
const int RESOLUTION_OTHER = 2;
const uint32_t INFO_HEADER_SIZE = 40;

/* The viewer's settings at first start: both backgrounds and gamma
   correction on, the custom colour red 240, green 230, blue 240. */
const uint32_t DEFAULT_DECODE_FLAGS = DECODE_USE_IMAGE_BG | DECODE_USE_CUSTOM_BG | DECODE_GAMMA_CORRECT;
const uint8_t DEFAULT_BG_RED = 240, DEFAULT_BG_GREEN = 230, DEFAULT_BG_BLUE = 240;

uint32_t read_u32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

int read_u16(const unsigned char *p)
{
    return p[0] | p[1] << 8;
}

const char *table_name(const char *const *names, int count, int value)
{
    return value >= 0 && value < count ? names[value] : "";
}

/* Width and height from the bitmap's header, the height made positive. */
void take_dimensions(const unsigned char *dib, ImageInfo *info)
{
    if (read_u32(dib) < INFO_HEADER_SIZE) {
        info->width = read_u16(dib + 4);
        info->height = read_u16(dib + 6);
        return;
    }
    int32_t height = (int32_t)read_u32(dib + 8);
    info->width = (int32_t)read_u32(dib + 4);
    info->height = height == INT32_MIN ? INT32_MAX : height < 0 ? -height : height;
}

void take_info_header(const unsigned char *header, ImageInfo *info)
{
    int32_t x_per_meter = (int32_t)read_u32(header + 24);
    int32_t y_per_meter = (int32_t)read_u32(header + 28);
    if (x_per_meter > 0 && y_per_meter > 0) {
        info->resolution_unit = RESOLUTION_METER;
        info->resolution_x = x_per_meter;
        info->resolution_y = y_per_meter;
    }
    uint32_t compression = read_u32(header + 16);
    info->compression = compression == 1 ? COMPRESSION_RLE8 : compression == 2 ? COMPRESSION_RLE4 : COMPRESSION_NONE;
    int bit_count = read_u16(header + 14);
    uint32_t colors_used = read_u32(header + 32);
    info->bits_per_pixel = bit_count;
    info->color_type = bit_count <= 8 ? 3 : 2;
    info->palette_size = bit_count > 8 ? 0 : colors_used != 0 ? (int)colors_used : 1 << bit_count;
    info->file_format = FORMAT_BMP;
}

void take_core_header(const unsigned char *header, ImageInfo *info)
{
    int bit_count = read_u16(header + 10);
    info->compression = COMPRESSION_NONE;
    info->bits_per_pixel = bit_count;
    info->color_type = bit_count <= 8 ? 3 : 2;
    info->palette_size = bit_count <= 8 ? 1 << bit_count : 0;
    info->file_format = FORMAT_BMP_CORE;
}

int read_bmp_info(const char *path, ImageInfo *info, char *message)
{
    BmpFile bmp;
    if (!read_bmp_file(path, &bmp, message))
        return 0;
    if (read_u32(bmp.block) >= INFO_HEADER_SIZE)
        take_info_header(bmp.block, info);
    else
        take_core_header(bmp.block, info);
    take_dimensions(bmp.block, info);
    free(bmp.block);
    return 1;
}

void take_decode_results(const DecodeRequest *request, ImageInfo *info)
{
    info->file_format = FORMAT_PNG;
    info->color_type = request->color_type;
    info->bits_per_pixel = request->bits_per_pixel;
    info->palette_size = request->palette_entries;
    info->interlaced = request->interlace_method;
    info->compression = COMPRESSION_DEFLATE;
    if (request->flags & DECODE_GOT_RESOLUTION) {
        info->resolution_x = (int)request->phys_x;
        info->resolution_y = (int)request->phys_y;
        info->resolution_unit = request->phys_unit == 1 ? RESOLUTION_METER : RESOLUTION_OTHER;
    }
    take_dimensions((const unsigned char *)request->dib, info);
}

int read_png_info(const char *path, ImageInfo *info, char *message)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request;
    memset(&request, 0, sizeof request);
    request.struct_size = DECODE_FULL_SIZE;
    request.flags = DEFAULT_DECODE_FLAGS;
    request.file_name = path;
    request.bg_red = DEFAULT_BG_RED;
    request.bg_green = DEFAULT_BG_GREEN;
    request.bg_blue = DEFAULT_BG_BLUE;
    request.error_text = error_text;
    if (decode_png_file(&request) != CONV_OK) {
        format_message(message, "%s: Can't load PNG image: %s", path, error_text);
        return 0;
    }
    take_decode_results(&request, info);
    GlobalFree(request.dib);
    return 1;
}

} // namespace

/* Tells the file's kind by its first two bytes, as the viewer does. */
int read_image_info(const char *path, ImageInfo *info, char *message)
{
    memset(info, 0, sizeof *info);
    unsigned char signature[2];
    if (!read_signature(path, signature, message))
        return 0;
    if (signature[0] == 0x89 && signature[1] == 0x50)
        return read_png_info(path, info, message);
    if (signature[0] == 'B' && signature[1] == 'M')
        return read_bmp_info(path, info, message);
    format_message(message, "%s: File type not supported", path);
    return 0;
}

void print_image_info(FILE *stream, const char *path, const ImageInfo *info)
{
    fprintf(stream, "File: %s\n", path);
    fprintf(stream, "File format: %s\n", table_name(FILE_FORMAT_NAMES, 4, info->file_format));
    fprintf(stream, "Color type: %s\n", table_name(COLOR_TYPE_NAMES, 8, info->color_type));
    if (info->color_type == 3)
        fprintf(stream, "Colors in palette: %d\n", info->palette_size);
    fprintf(stream, "Bits/pixel: %d\n", info->bits_per_pixel);
    fprintf(stream, "Interlaced: %s\n", info->interlaced != 0 ? "Yes" : "No");
    fprintf(stream, "Compression: %s\n", table_name(COMPRESSION_NAMES, 6, info->compression));
    fprintf(stream, "Dimensions: %d x %d pixels\n", info->width, info->height);
    if (info->resolution_unit != RESOLUTION_NONE)
        fprintf(stream, "Resolution: %d x %d pixels/%s\n", info->resolution_x, info->resolution_y,
                info->resolution_unit == RESOLUTION_METER ? "meter" : "unit");
}
