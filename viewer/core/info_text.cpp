/* The text of the Image Information dialog: one "label:\tvalue" line for
   each property of the image on display, CR LF after each. Plain code on
   the state record, no window system, so that the command-line converter
   prints the same lines. */
#include "viewer.h"

namespace {

/* A name from one of the tables, or "" for a value outside it. */
const char *table_name(const char *const *names, int count, int value)
{
    return value >= 0 && value < count ? names[value] : "";
}

} // namespace

void build_info_text(char *text, size_t size)
{
    text[0] = '\0';
    append_line(text, size, "File:\t%s\r\n", viewer.file_path);
    append_line(text, size, "File format:\t%s\r\n", table_name(file_format_names, 4, viewer.file_format));
    append_line(text, size, "Color type:\t%s\r\n", table_name(color_type_names, 8, viewer.color_type));
    if (viewer.color_type == 3)
        append_line(text, size, "Colors in palette:\t%d\r\n", viewer.palette_size);
    append_line(text, size, "Bits/pixel:\t%d\r\n", viewer.bits_per_pixel);
    append_line(text, size, "Interlaced:\t%s\r\n", viewer.interlaced != 0 ? "Yes" : "No");
    append_line(text, size, "Compression:\t%s\r\n", table_name(compression_names, 6, viewer.compression));
    append_line(text, size, "Dimensions:\t%d x %d pixels\r\n", image_width(), image_height());
    if (viewer.resolution_unit != RESOLUTION_NONE)
        append_line(text, size, "Resolution:\t%d x %d pixels/%s\r\n", viewer.resolution_x, viewer.resolution_y,
                    viewer.resolution_unit == RESOLUTION_METER ? "meter" : "unit");
}
