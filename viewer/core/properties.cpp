/* The properties of an opened image: from the header of a bitmap read from
   a BMP file, or from what the library reports of a decoded PNG file, each
   into a record of its own; and the decode request under given settings.
   The viewer keeps the record of the image on display in its state
   (state.cpp). Plain code, no window system. */
#include "viewer_core.h"

#include "tavlin.h"
#include "tavlin_alpha.h"

#include <png.h>
#include <string.h>

namespace {

DWORD decode_flags(const DecodeSettings *settings)
{
    DWORD flags = 0;
    if (settings->use_image_bg)
        flags |= DECODE_USE_IMAGE_BG;
    if (settings->use_custom_bg)
        flags |= DECODE_USE_CUSTOM_BG;
    if (settings->gamma_correct)
        flags |= DECODE_GAMMA_CORRECT;
    if (settings->show_transparency)
        flags |= TAVLIN_DECODE_KEEP_ALPHA;
    return flags;
}

int compression_of(DWORD bmp_compression)
{
    return bmp_compression == BI_RLE8 ? COMPRESSION_RLE8 : bmp_compression == BI_RLE4 ? COMPRESSION_RLE4
                                                                                       : COMPRESSION_NONE;
}

} // namespace

/* The display settings at first start. */
DecodeSettings first_start_decode_settings(void)
{
    DecodeSettings settings = {1, 1, 1, DEFAULT_BACKGROUND, 1, 0, 0, 1};
    return settings;
}

/* What the Image Information text shows before any image was opened. */
ImageProperties no_image_properties(void)
{
    ImageProperties properties;
    memset(&properties, 0, sizeof properties);
    properties.file_format = FORMAT_NONE;
    properties.color_type = COLOR_TYPE_UNKNOWN;
    properties.bits_per_pixel = -1;
    properties.interlaced = -1;
    properties.palette_size = -1;
    properties.compression = COMPRESSION_NONE;
    properties.resolution_unit = RESOLUTION_NONE;
    properties.has_image_bg = 0;
    properties.image_bg = DEFAULT_BACKGROUND;
    properties.orientation = 1;
    return properties;
}

/* A BMP file's bitmap is never interlaced and has no background colour;
   its resolution counts only when both directions are given (a core
   header gives none). */
void bmp_image_properties(const tavlin_dib_layout *header, ImageProperties *properties)
{
    properties->interlaced = 0;
    properties->has_image_bg = 0;
    properties->orientation = 1;
    properties->resolution_unit = RESOLUTION_NONE;
    if (header->x_pels_per_meter > 0 && header->y_pels_per_meter > 0) {
        properties->resolution_unit = RESOLUTION_METER;
        properties->resolution_x = header->x_pels_per_meter;
        properties->resolution_y = header->y_pels_per_meter;
    }
    properties->compression = header->core ? COMPRESSION_NONE : compression_of(header->compression);
    properties->bits_per_pixel = header->bit_count;
    properties->color_type = header->bit_count <= 8 ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
    /* The entries that exist: at most 256, whatever the count says. */
    properties->palette_size = header->bit_count <= 8 ? (int)header->table_entries : 0;
    properties->file_format = header->core ? FORMAT_BMP_CORE : FORMAT_BMP;
}

void png_image_properties(const DecodeRequest *request, ImageProperties *properties)
{
    properties->color_type = request->color_type;
    properties->bits_per_pixel = request->bits_per_pixel;
    properties->palette_size = request->palette_entries;
    properties->interlaced = request->interlace_method;
    properties->compression = COMPRESSION_DEFLATE;
    properties->has_image_bg = 0;
    properties->orientation = 1;
    if (request->flags & DECODE_GOT_BG) {
        properties->has_image_bg = 1;
        properties->image_bg = RGB(request->bg_red, request->bg_green, request->bg_blue);
    }
    properties->resolution_unit = RESOLUTION_NONE;
    if (request->flags & DECODE_GOT_RESOLUTION) {
        properties->resolution_x = (int)request->phys_x;
        properties->resolution_y = (int)request->phys_y;
        properties->resolution_unit = request->phys_unit == PNG_RESOLUTION_METER ? RESOLUTION_METER : RESOLUTION_OTHER;
    }
    properties->file_format = FORMAT_PNG;
}

/* Whether two sets of settings ask for the same decode: the flags (Show
   Transparency's among them), the orientation applied or not, and
   colour management on or off alike (with it on, for the same display
   profile), the same custom background's red, green and blue. */
int same_decode_settings(const DecodeSettings *a, const DecodeSettings *b)
{
    int managed = a->colour_management != 0;
    if (managed != (b->colour_management != 0) || (managed && a->display_generation != b->display_generation))
        return 0;
    if ((a->exif_orientation != 0) != (b->exif_orientation != 0))
        return 0;
    return decode_flags(a) == decode_flags(b) && GetRValue(a->custom_bg) == GetRValue(b->custom_bg) &&
           GetGValue(a->custom_bg) == GetGValue(b->custom_bg) && GetBValue(a->custom_bg) == GetBValue(b->custom_bg);
}

/* The full form, every field zero but these: the flags from the three
   settings, the custom background's bytes, the caller's empty message
   buffer of ERROR_TEXT_SIZE characters. */
void fill_png_request(DecodeRequest *request, const char *path, char *error_text, const DecodeSettings *settings)
{
    memset(request, 0, sizeof *request);
    request->struct_size = DECODE_FULL_SIZE;
    request->flags = decode_flags(settings);
    request->file_name = path;
    request->bg_red = GetRValue(settings->custom_bg);
    request->bg_green = GetGValue(settings->custom_bg);
    request->bg_blue = GetBValue(settings->custom_bg);
    request->error_text = error_text;
}
