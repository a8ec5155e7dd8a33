/* The text of the Image Information dialog: one "label:\tvalue" line for
   each property of an image, CR LF after each. Plain code on a properties
   record, no window system, so that the command-line converter prints the
   same lines. */
#include "viewer_core.h"

#include <png.h>

namespace {

/* A name from one of the tables, or "" for a value outside it. */
const char *table_name(const char *const *names, int count, int value)
{
    return value >= 0 && value < count ? names[value] : "";
}

} // namespace

void build_image_info_text(char *text, size_t size, const char *path, const ImageProperties *properties,
                           DibDimensions dimensions)
{
    const ImageProperties *p = properties;
    text[0] = '\0';
    append_line(text, size, "File:\t%s\r\n", path);
    append_line(text, size, "File format:\t%s\r\n",
                table_name(file_format_names, FILE_FORMAT_NAME_COUNT, p->file_format));
    append_line(text, size, "Color type:\t%s\r\n", table_name(color_type_names, COLOR_TYPE_NAME_COUNT, p->color_type));
    if (p->color_type == PNG_COLOR_TYPE_PALETTE)
        append_line(text, size, "Colors in palette:\t%d\r\n", p->palette_size);
    append_line(text, size, "Bits/pixel:\t%d\r\n", p->bits_per_pixel);
    append_line(text, size, "Interlaced:\t%s\r\n", p->interlaced != 0 ? "Yes" : "No");
    append_line(text, size, "Compression:\t%s\r\n",
                table_name(compression_names, COMPRESSION_NAME_COUNT, p->compression));
    append_line(text, size, "Dimensions:\t%d x %d pixels\r\n", dimensions.width, dimensions.height);
    if (p->resolution_unit != RESOLUTION_NONE)
        append_line(text, size, "Resolution:\t%d x %d pixels/%s\r\n", p->resolution_x, p->resolution_y,
                    p->resolution_unit == RESOLUTION_METER ? "meter" : "unit");
}
