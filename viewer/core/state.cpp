/* The viewer's one state record, and what works on it: the image on
   display freed, its properties recorded as the loaders read them, its
   size, its Image Information text. The command-line converter links none
   of it: the plain parts it uses (text.cpp, properties.cpp, info_text.cpp,
   the BMP file module) know no state. */
#include "viewer_core.h"

ViewerState viewer;

/* Frees the image on display, if any. */
void free_image(void)
{
    if (viewer.dib)
        GlobalFree(viewer.dib);
    viewer.dib = NULL;
    viewer.bits = NULL;
    free_checker_room();
    viewer.quarter_turned = 0;
    viewer.turned = 0;
    viewer.turn_flipped = 0;
    viewer.turn_quarters = 0;
}

void record_bmp_properties(const BYTE *dib, DWORD size)
{
    tavlin_dib_layout header;
    if (!read_dib_header(dib, size, &header))
        return; /* the loaders install only checked blocks */
    bmp_image_properties(&header, &viewer.properties);
}

void record_png_properties(const DecodeRequest *request)
{
    png_image_properties(request, &viewer.properties);
}

int image_width(void)
{
    return dib_dimensions(viewer.dib, viewer.dib_size).width;
}

int image_height(void)
{
    return dib_dimensions(viewer.dib, viewer.dib_size).height;
}

/* The image on display, described as its file holds it however it is
   turned. */
void build_info_text(char *text, size_t size)
{
    DibDimensions dimensions = {image_width(), image_height()};
    if (viewer.quarter_turned)
        dimensions = {dimensions.height, dimensions.width};
    build_image_info_text(text, size, viewer.file_path, &viewer.properties, dimensions);
}
