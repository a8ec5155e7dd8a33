/* Where the image goes in the client area, and drawing it there: the image
   corrected for non-square pixels, reduced to fit (or enlarged with
   Stretch), centred, and the margins around it in the background colour.
   Plain code on GDI, no window system. */
#include "viewer_core.h"

#include <stdint.h>
#include <string.h>

namespace {

/* The largest header and colour table an RLE bitmap has: a version-5
   header and 256 entries. */
constexpr size_t RLE_FRONT_MAX = 124 + 256 * 4;
constexpr size_t SIZE_IMAGE_OFFSET = 20;

/* The header and table that GDI is given for the bitmap on display: its
   own, or for an RLE bitmap a copy whose stream length (biSizeImage) ends
   at the bitmap's last byte. GDI takes a length of 0 as the rest of the
   block, and a block read from a file holds 14 zero bytes past the bitmap:
   a stream that stops mid-run would be finished from them. */
const BITMAPINFO *header_to_draw(BYTE *copy)
{
    tavlin_dib_layout h;
    if (!read_dib_header(viewer.dib, viewer.dib_size, &h) ||
        (h.compression != BI_RLE8 && h.compression != BI_RLE4) || viewer.bits_offset > viewer.dib_size)
        return (const BITMAPINFO *)viewer.dib;
    uint64_t front = h.bits_offset;
    if (front > RLE_FRONT_MAX || front > viewer.dib_size)
        return (const BITMAPINFO *)viewer.dib;
    memcpy(copy, viewer.dib, (size_t)front);
    DWORD stored;
    memcpy(&stored, copy + SIZE_IMAGE_OFFSET, sizeof stored);
    DWORD own = viewer.dib_size - viewer.bits_offset;
    DWORD length = stored != 0 && stored < own ? stored : own;
    memcpy(copy + SIZE_IMAGE_OFFSET, &length, sizeof length);
    return (const BITMAPINFO *)copy;
}

/* The pixel-aspect ratios outside which a resolution is taken as bogus. */
constexpr double ASPECT_MAX = 20.1;
constexpr double ASPECT_MIN = 0.049;

/* Truncates toward zero, held inside the int range (a huge corrected size
   stays huge instead of wrapping). */
int truncate_to_int(double value)
{
    if (value != value) /* an empty image scaled: 0 / 0 */
        return 0;
    if (value >= (double)INT32_MAX)
        return INT32_MAX;
    if (value <= (double)INT32_MIN)
        return INT32_MIN;
    return (int)value;
}

int centring_offset(int client, int drawn)
{
    return client > drawn ? (client - drawn) / 2 : 0;
}

} // namespace

DisplayLayout compute_display_layout(int image_width, int image_height, int resolution_unit,
                                     int resolution_x, int resolution_y, int stretchmode, int client_width,
                                     int client_height)
{
    double width = image_width;
    double height = image_height;
    DisplayLayout layout = {image_width, image_height, 0, 0};

    /* Non-square pixels: always enlarge, the width when the pixels are
       denser vertically, the height in the opposite case. */
    if (resolution_unit != RESOLUTION_NONE && resolution_x > 0 && resolution_y > 0) {
        double aspect = (double)resolution_y / (double)resolution_x;
        if (aspect > 1.0 && aspect < ASPECT_MAX) {
            width *= aspect;
            layout.width = truncate_to_int(width);
        } else if (aspect < 1.0 && aspect > ASPECT_MIN) {
            height /= aspect;
            layout.height = truncate_to_int(height);
        }
    }

    if (stretchmode != 0 || layout.width > client_width || layout.height > client_height) {
        double scale_x = client_width / width;
        double scale_y = client_height / height;
        if (scale_x > scale_y) {
            layout.height = client_height;
            layout.width = truncate_to_int(width * scale_y);
        } else {
            layout.width = client_width;
            layout.height = truncate_to_int(height * scale_x);
        }
    }

    layout.x = centring_offset(client_width, layout.width);
    layout.y = centring_offset(client_height, layout.height);
    return layout;
}

namespace {

void fill_rect(HDC dc, int left, int top, int right, int bottom, HBRUSH brush)
{
    RECT rect = {left, top, right, bottom};
    FillRect(dc, &rect, brush);
}

/* The four margins around the drawn image; none overlaps the image or
   another margin. The left and right ones run the full client height. */
void fill_margins(HDC dc, const DisplayLayout *layout, int client_width, int client_height, HBRUSH brush)
{
    int right = layout->x + layout->width;
    int bottom = layout->y + layout->height;
    if (layout->x > 0)
        fill_rect(dc, 0, 0, layout->x, client_height, brush);
    if (right < client_width)
        fill_rect(dc, right, 0, client_width, client_height, brush);
    if (layout->y > 0)
        fill_rect(dc, layout->x, 0, right, layout->y, brush);
    if (bottom < client_height)
        fill_rect(dc, layout->x, bottom, right, client_height, brush);
}

} // namespace

/* The block's own size with the file's resolutions, which a quarter turn
   exchanges as it exchanges the width and the height. */
DisplayLayout shown_image_layout(int stretchmode, int client_width, int client_height)
{
    DibDimensions size = dib_dimensions(viewer.dib, viewer.dib_size);
    const ImageProperties *p = &viewer.properties;
    int across = viewer.quarter_turned ? p->resolution_y : p->resolution_x;
    int down = viewer.quarter_turned ? p->resolution_x : p->resolution_y;
    return compute_display_layout(size.width, size.height, p->resolution_unit, across, down, stretchmode,
                                  client_width, client_height);
}

/* Draws the image where compute_display_layout puts it, straight from its
   block whatever its kind, and its margins; gives StretchDIBits' result. */
int draw_image(HDC dc, int client_width, int client_height, HBRUSH brush)
{
    DisplayLayout layout = shown_image_layout(viewer.stretchmode, client_width, client_height);
    return draw_image_in(dc, &layout, client_width, client_height, brush);
}

/* The same at a given place and size, which may run past the client area
   on any side (a zoomed image). */
int draw_image_in(HDC dc, const DisplayLayout *place, int client_width, int client_height, HBRUSH brush)
{
    DibDimensions size = dib_dimensions(viewer.dib, viewer.dib_size);
    DisplayLayout layout = *place;
    int previous_mode = SetStretchBltMode(dc, COLORONCOLOR);
    BYTE front[RLE_FRONT_MAX];
    int lines = shows_checkerboard()
                    ? draw_checkered_image(dc, &layout, client_width, client_height)
                    : StretchDIBits(dc, layout.x, layout.y, layout.width, layout.height, 0, 0, size.width,
                                    size.height, viewer.bits, header_to_draw(front), DIB_RGB_COLORS, SRCCOPY);
    if (previous_mode != 0)
        SetStretchBltMode(dc, previous_mode);
    fill_margins(dc, &layout, client_width, client_height, brush);
    return lines;
}

