/* The thumbnail grid's layout, its keys, its names and its tiles' pixels
   (grid_layout.h). */
#include "grid_layout.h"

#include <string.h>

namespace {

int clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

/* The cell's top left in content coordinates. */
void cell_origin(const GridLayout *layout, int index, int *x, int *y)
{
    *x = layout->left + index % layout->columns * layout->cell_width;
    *y = layout->gap / 2 + index / layout->columns * layout->cell_height;
}

RECT make_rect(int left, int top, int width, int height)
{
    RECT r = {left, top, left + width, top + height};
    return r;
}

/* Up or down `rows` rows in the same column, stopping in the first row or
   on the last tile. */
int move_rows(const GridLayout *layout, int selected, int rows)
{
    int target = selected + rows * layout->columns;
    if (target < 0)
        return selected % layout->columns;
    if (target >= layout->count) {
        int last_row_start = (layout->rows - 1) * layout->columns;
        target = last_row_start + selected % layout->columns;
        if (selected >= last_row_start || target >= layout->count)
            return selected >= last_row_start ? selected : layout->count - 1;
    }
    return target;
}

/* length bytes of text into out (size bytes), cut to fit, ended. */
void copy_bytes(char *out, size_t size, const char *text, int length)
{
    if (size == 0)
        return;
    size_t n = (size_t)length < size - 1 ? (size_t)length : size - 1;
    memcpy(out, text, n);
    out[n] = '\0';
}

DWORD tile_row_bytes(int width)
{
    return (DWORD)width * 4;
}

int alloc_tile_image(int width, int height, GridTileImage *image)
{
    image->dib = (BYTE *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT,
                                     sizeof(BITMAPINFOHEADER) + tile_row_bytes(width) * (SIZE_T)height);
    if (!image->dib)
        return 0;
    BITMAPINFOHEADER *header = (BITMAPINFOHEADER *)image->dib;
    header->biSize = sizeof *header;
    header->biWidth = width;
    header->biHeight = -height; /* top row first, as the thumbnail's */
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biCompression = BI_RGB;
    image->width = width;
    image->height = height;
    return 1;
}

BYTE blend(unsigned over, unsigned under, unsigned alpha)
{
    return (BYTE)((over * alpha + under * (255 - alpha) + 127) / 255);
}

void put_pixel(GridTileImage *image, int x, int y, COLORREF color)
{
    BYTE *p = image->dib + sizeof(BITMAPINFOHEADER) + (SIZE_T)y * tile_row_bytes(image->width) + (SIZE_T)x * 4;
    p[0] = GetBValue(color);
    p[1] = GetGValue(color);
    p[2] = GetRValue(color);
}

} // namespace

int grid_tile_px(UINT dpi)
{
    return dpi >= GRID_LARGE_DPI ? GRID_LARGE_TILE_PX : GRID_TILE_PX;
}

GridLayout compute_grid_layout(int client_width, int client_height, UINT dpi, int label_height, int count)
{
    GridLayout layout;
    layout.tile_px = grid_tile_px(dpi);
    layout.gap = layout.tile_px / 8;
    layout.label_height = label_height > 0 ? label_height : 0;
    layout.cell_width = layout.tile_px + layout.gap;
    layout.cell_height = layout.tile_px + layout.label_height + layout.gap;
    layout.client_width = client_width > 0 ? client_width : 0;
    layout.client_height = client_height > 0 ? client_height : 0;
    layout.columns = layout.client_width / layout.cell_width;
    if (layout.columns < 1)
        layout.columns = 1;
    int spare = layout.client_width - layout.columns * layout.cell_width;
    layout.left = spare > 0 ? spare / 2 : 0;
    layout.count = count > 0 ? count : 0;
    layout.rows = (layout.count + layout.columns - 1) / layout.columns;
    layout.content_height = layout.rows * layout.cell_height + layout.gap;
    return layout;
}

RECT grid_cell_rect(const GridLayout *layout, int index, int scroll)
{
    int x, y;
    cell_origin(layout, index, &x, &y);
    return make_rect(x, y - scroll, layout->cell_width, layout->cell_height);
}

RECT grid_picture_rect(const GridLayout *layout, int index, int scroll)
{
    int x, y;
    cell_origin(layout, index, &x, &y);
    return make_rect(x + layout->gap / 2, y - scroll + layout->gap / 2, layout->tile_px, layout->tile_px);
}

RECT grid_label_rect(const GridLayout *layout, int index, int scroll)
{
    int x, y;
    cell_origin(layout, index, &x, &y);
    return make_rect(x + layout->gap / 4, y - scroll + layout->gap / 2 + layout->tile_px,
                     layout->cell_width - layout->gap / 2, layout->label_height);
}

int grid_index_at(const GridLayout *layout, int x, int y, int scroll)
{
    int cx = x - layout->left, cy = y + scroll - layout->gap / 2;
    if (cx < 0 || cy < 0 || cx >= layout->columns * layout->cell_width)
        return -1;
    int index = cy / layout->cell_height * layout->columns + cx / layout->cell_width;
    return index < layout->count ? index : -1;
}

int grid_clamp_scroll(const GridLayout *layout, int scroll)
{
    int most = layout->content_height - layout->client_height;
    return clamp(scroll, 0, most > 0 ? most : 0);
}

int grid_scroll_to_show(const GridLayout *layout, int index, int scroll)
{
    if (index < 0 || index >= layout->count)
        return grid_clamp_scroll(layout, scroll);
    int top = layout->gap / 2 + index / layout->columns * layout->cell_height;
    int bottom = top + layout->cell_height;
    if (bottom + layout->gap / 2 > scroll + layout->client_height)
        scroll = bottom + layout->gap / 2 - layout->client_height;
    if (top - layout->gap / 2 < scroll)
        scroll = top - layout->gap / 2;
    return grid_clamp_scroll(layout, scroll);
}

void grid_visible_range(const GridLayout *layout, int scroll, int *first, int *last)
{
    int top = scroll - layout->gap / 2, bottom = scroll + layout->client_height - layout->gap / 2;
    int first_row = top > 0 ? top / layout->cell_height : 0;
    int end_row = bottom > 0 ? (bottom + layout->cell_height - 1) / layout->cell_height : 0;
    end_row = end_row < layout->rows ? end_row : layout->rows;
    *first = first_row * layout->columns;
    *last = end_row * layout->columns < layout->count ? end_row * layout->columns : layout->count;
    if (*first > *last)
        *first = *last;
}

int grid_page_rows(const GridLayout *layout)
{
    int rows = layout->client_height / layout->cell_height;
    return rows > 1 ? rows : 1;
}

int grid_move_selection(const GridLayout *layout, int selected, int key)
{
    if (layout->count <= 0)
        return -1;
    if (selected < 0 || selected >= layout->count)
        return key == GRID_KEY_END ? layout->count - 1 : 0;
    switch (key) {
    case GRID_KEY_LEFT: return selected > 0 ? selected - 1 : 0;
    case GRID_KEY_RIGHT: return selected + 1 < layout->count ? selected + 1 : selected;
    case GRID_KEY_UP: return move_rows(layout, selected, -1);
    case GRID_KEY_DOWN: return move_rows(layout, selected, 1);
    case GRID_KEY_PAGE_UP: return move_rows(layout, selected, -grid_page_rows(layout));
    case GRID_KEY_PAGE_DOWN: return move_rows(layout, selected, grid_page_rows(layout));
    case GRID_KEY_HOME: return 0;
    case GRID_KEY_END: return layout->count - 1;
    }
    return selected;
}

void fit_grid_name(const char *name, int width, GridMeasure measure, void *context, const char *ellipsis,
                   char *out, size_t size)
{
    int length = (int)strnlen(name, MAX_PATH - 1);
    if (measure(context, name, length) <= width) {
        copy_bytes(out, size, name, length);
        return;
    }
    /* The longest beginning that fits beside the ellipsis, by halves over
       the characters' starts (the width grows with the beginning). */
    int starts[MAX_PATH];
    int count = 0;
    for (int at = 0; at < length; at++)
        if (((unsigned char)name[at] & 0xC0) != 0x80)
            starts[count++] = at;
    char trial[MAX_PATH + 16];
    int ellipsis_length = (int)strnlen(ellipsis, 15);
    int low = 0, high = count - 1; /* starts[low] fits (the empty beginning always does) */
    while (low < high) {
        int middle = (low + high + 1) / 2;
        int cut = starts[middle];
        memcpy(trial, name, (size_t)cut);
        memcpy(trial + cut, ellipsis, (size_t)ellipsis_length);
        if (measure(context, trial, cut + ellipsis_length) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    int cut = count > 0 ? starts[low] : 0;
    memcpy(trial, name, (size_t)cut);
    memcpy(trial + cut, ellipsis, (size_t)ellipsis_length);
    copy_bytes(out, size, trial, cut + ellipsis_length);
}

int make_grid_tile_image(const unsigned char *bgra, int width, int height, COLORREF background,
                         GridTileImage *image)
{
    if (width <= 0 || height <= 0 || !alloc_tile_image(width, height, image))
        return 0;
    BYTE *out = image->dib + sizeof(BITMAPINFOHEADER);
    const unsigned under[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
    for (SIZE_T i = 0, n = (SIZE_T)width * height; i < n; i++, bgra += 4, out += 4) {
        for (int c = 0; c < 3; c++)
            out[c] = blend(bgra[c], under[c], bgra[3]);
        out[3] = 0;
    }
    return 1;
}

int make_broken_mark(int size, GridTileImage *image)
{
    if (size <= 0 || !alloc_tile_image(size, size, image))
        return 0;
    const COLORREF box = RGB(236, 236, 236), border = RGB(160, 160, 160), cross = RGB(200, 40, 40);
    int edge = size / 64 > 1 ? size / 64 : 1;
    int arm = size / 16 > 1 ? size / 16 : 1; /* the cross's half thickness */
    int inset = size / 4;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            int on_edge = x < edge || y < edge || x >= size - edge || y >= size - edge;
            int inside = x >= inset && x < size - inset && y >= inset && y < size - inset;
            int d1 = x - y, d2 = x + y - (size - 1);
            int on_cross = inside && ((d1 >= -arm && d1 <= arm) || (d2 >= -arm && d2 <= arm));
            put_pixel(image, x, y, on_edge ? border : on_cross ? cross : box);
        }
    return 1;
}

void free_grid_tile_image(GridTileImage *image)
{
    if (image->dib)
        GlobalFree(image->dib);
    image->dib = NULL;
    image->width = image->height = 0;
}

const BYTE *grid_tile_pixels(const GridTileImage *image)
{
    return image->dib + sizeof(BITMAPINFOHEADER);
}
