/* The thumbnail grid's plain parts: where each tile of the folder's images
   stands in the client area for its size and the screen's scale, what the
   keys do to the selection and where they stop, a name cut to its tile's
   width with an ellipsis, and the pixels a tile is drawn from (a thumbnail
   laid over the grid's background, the broken-file mark). No window
   system. */
#ifndef GLIMMERBOX_GRID_LAYOUT_H
#define GLIMMERBOX_GRID_LAYOUT_H

#include <windows.h>

#include <stddef.h>

/* The picture's square box, in device pixels: GRID_LARGE_TILE_PX from a
   scale of 2 (GRID_LARGE_DPI) on. */
#define GRID_TILE_PX 128
#define GRID_LARGE_TILE_PX 256
#define GRID_LARGE_DPI 192

/* Where the tiles stand. A cell holds the picture's box, the name's line
   under it, and half the gap on each side; the rows are centred across the
   client area, and their top is half a gap below the content's top, which
   lies `scroll` pixels above the client area's. */
struct GridLayout {
    int tile_px;
    int gap;
    int label_height;
    int cell_width;
    int cell_height;
    int columns;
    int left; /* the first column's cell */
    int count;
    int rows;
    int content_height;
    int client_width;
    int client_height;
};

int grid_tile_px(UINT dpi);
/* For count tiles in a client area of the given size on a screen of `dpi`
   dots per inch, with names label_height pixels high. At least one
   column, however narrow the window. */
GridLayout compute_grid_layout(int client_width, int client_height, UINT dpi, int label_height, int count);
/* The cell of tile `index`, its picture's box and its name's line, in
   client coordinates. */
RECT grid_cell_rect(const GridLayout *layout, int index, int scroll);
RECT grid_picture_rect(const GridLayout *layout, int index, int scroll);
RECT grid_label_rect(const GridLayout *layout, int index, int scroll);
/* The tile under a client point, or -1. */
int grid_index_at(const GridLayout *layout, int x, int y, int scroll);
/* The scroll kept between the content's top and its bottom at the client
   area's bottom. */
int grid_clamp_scroll(const GridLayout *layout, int scroll);
/* The least change of scroll that shows the whole cell of `index`. */
int grid_scroll_to_show(const GridLayout *layout, int index, int scroll);
/* The tiles of rows that any part of shows, first to last (exclusive);
   first == last when none. */
void grid_visible_range(const GridLayout *layout, int scroll, int *first, int *last);
/* Whole rows that the client area shows, at least 1. */
int grid_page_rows(const GridLayout *layout);

/* The keys' moves. */
#define GRID_KEY_LEFT 0
#define GRID_KEY_RIGHT 1
#define GRID_KEY_UP 2
#define GRID_KEY_DOWN 3
#define GRID_KEY_PAGE_UP 4
#define GRID_KEY_PAGE_DOWN 5
#define GRID_KEY_HOME 6
#define GRID_KEY_END 7

/* The tile selected after the key, from `selected` (-1: none, which any
   key but End makes the first). Left and Right go through the rows in
   reading order and stop at the first and the last tile; Up and Down keep
   the column and stop in the first and last row, but Down onto a shorter
   last row ends on its last tile; Page Up and Page Down go a page of rows
   and stop as Up and Down do; Home and End the first and the last. -1 for
   no tiles. */
int grid_move_selection(const GridLayout *layout, int selected, int key);

/* The width of the first `length` bytes of text, as it will be drawn. */
typedef int (*GridMeasure)(void *context, const char *text, int length);
/* The name as it fits `width` pixels into out (size bytes): whole, or its
   longest beginning (cut between UTF-8 characters) with the ellipsis after
   it; the ellipsis alone when not even one character fits beside it. */
void fit_grid_name(const char *name, int width, GridMeasure measure, void *context, const char *ellipsis,
                   char *out, size_t size);

/* A 32-bit top-down packed bitmap: a BITMAPINFOHEADER with a negative
   height (top row first), then width x height B G R X pixels. */
struct GridTileImage {
    BYTE *dib; /* a fixed global block, GlobalFree */
    int width;
    int height;
};

/* The thumbnail's straight-alpha B G R A pixels laid over `background`
   into a new tile image; 0 when memory runs out. */
int make_grid_tile_image(const unsigned char *bgra, int width, int height, COLORREF background,
                         GridTileImage *image);
/* The broken-file mark, `size` pixels square: a pale box with a border
   and a red cross. */
int make_broken_mark(int size, GridTileImage *image);
void free_grid_tile_image(GridTileImage *image);
/* The pixel rows of a tile image. */
const BYTE *grid_tile_pixels(const GridTileImage *image);

#endif
