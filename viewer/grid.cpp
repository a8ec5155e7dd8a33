/* The thumbnail grid: View > Thumbnails (T) shows the images of the folder
   of the image on display, in the steps' order, as tiles of their pictures
   reduced to GRID_TILE_PX (GRID_LARGE_TILE_PX from a scale of 2) with
   their names under them, in place of the image. The user-interface thread
   never decodes: the folder is listed on a worker (grid_list.cpp), and the
   tiles are made by the grid's workers (grid_pool.cpp), those on screen
   first in the order they appear, then those around them as far as
   GRID_KEPT_PIXELS keeps; a tile not made yet is a plain placeholder, a
   file that can't be read the broken-file mark, and a job whose tile went
   off screen is cancelled when tiles on screen wait for a worker. The
   folder is looked at every GRID_FOLLOW_PERIOD_MS: files that came, went
   or were written again show so, the selection staying on its file. */
#include "viewer.h"

#include "grid_layout.h"
#include "resource.h"
#include "turn.h"

#include <stdlib.h>
#include <string.h>

namespace {

/* How often the folder is listed again while the grid is shown. */
constexpr UINT GRID_FOLLOW_PERIOD_MS = 500;

/* The pixels of the tiles kept made: those far from the view are let go
   beyond it (a tile made again comes from the thumbnail cache). */
constexpr long long GRID_KEPT_PIXELS = 16LL * 1024 * 1024;

/* The name line's height beyond the font's. */
constexpr int LABEL_PADDING = 4;

constexpr COLORREF SELECTION_COLOR = RGB(0, 120, 215);
constexpr COLORREF SELECTION_TEXT_COLOR = RGB(255, 255, 255);
constexpr COLORREF PLACEHOLDER_COLOR = RGB(214, 214, 214);

struct GridTile {
    GridEntry entry;
    int state; /* GRID_TILE_... */
    GridTileImage image; /* with GRID_TILE_MADE */
    GridJob *job; /* being made (queued or on a worker) */
    char label[MAX_PATH + 16]; /* the name as it fits label_fit pixels */
    int label_fit; /* -1: not fitted yet */
    int label_width;
};

struct Grid {
    int shown;
    char folder[MAX_PATH]; /* up to and with its last '/' */
    GridTile *tiles;
    size_t count;
    int selected;
    int scroll;
    int tile_px; /* the tiles made are for it */
    unsigned next_number;
    GridListing *listing; /* the listing under way, until it is posted back */
    int relist; /* another listing wanted once that one is back */
    int listed; /* a listing came since the grid was shown */
    GridTileImage broken;
    int label_height;
    char ellipsis[8];
    int wheel_rest;
    int opening; /* an open of the grid's own */
    char turned_name[MAX_PATH]; /* the tile showing the turn of the image on display */
    LONG last_click_time;
    POINT last_click;
    int last_click_valid;
};

Grid grid;

int grid_dpi(HWND window)
{
    UINT dpi = GetDpiForWindow(window);
    return dpi ? (int)dpi : USER_DEFAULT_SCREEN_DPI;
}

GridLayout layout_now(HWND window)
{
    RECT client = {0, 0, 0, 0};
    GetClientRect(window, &client);
    return compute_grid_layout(client.right, client.bottom, (UINT)grid_dpi(window), grid.label_height,
                               (int)grid.count);
}

int measure_text(void *context, const char *text, int length)
{
    SIZE size = {0, 0};
    GetTextExtentPoint32A((HDC)context, text, length, &size);
    return size.cx;
}

/* The font's line, measured once as the grid opens. */
int label_height(void)
{
    HDC dc = CreateCompatibleDC(NULL);
    SIZE size = {0, 16};
    if (dc) {
        GetTextExtentPoint32A(dc, "Ag", 2, &size);
        DeleteDC(dc);
    }
    return size.cy + LABEL_PADDING;
}

/* "…" in the ANSI code page (UTF-8 here, one byte in Windows' Western
   ones), else three dots. */
void choose_ellipsis(void)
{
    static const char *const candidates[] = {"\xE2\x80\xA6", "\x85"};
    for (const char *candidate : candidates) {
        WCHAR wide[4];
        int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, candidate, (int)strlen(candidate), wide, 4);
        if (units == 1 && wide[0] == 0x2026) {
            copy_text(grid.ellipsis, sizeof grid.ellipsis, candidate);
            return;
        }
    }
    copy_text(grid.ellipsis, sizeof grid.ellipsis, "...");
}

void tile_path(const GridTile *tile, char *path, size_t size)
{
    copy_text(path, size, grid.folder);
    append_text(path, size, tile->entry.name);
}

int is_shown_file(const GridTile *tile)
{
    char path[MAX_PATH];
    tile_path(tile, path, sizeof path);
    return viewer.dib && strcmp(path, viewer.file_path) == 0;
}

void invalidate_tile(HWND window, int index)
{
    if (index < 0 || (size_t)index >= grid.count)
        return;
    GridLayout layout = layout_now(window);
    RECT cell = grid_cell_rect(&layout, index, grid.scroll);
    InvalidateRect(window, &cell, FALSE);
}

/* Back to a placeholder: its picture let go, its job (if any) cancelled
   and left to come back unclaimed. */
void reset_tile(GridTile *tile)
{
    free_grid_tile_image(&tile->image);
    if (tile->job)
        grid_cancel_job(tile->job);
    tile->job = NULL;
    tile->state = GRID_TILE_WAITING;
}

void free_tiles(void)
{
    for (size_t i = 0; i < grid.count; i++)
        reset_tile(&grid.tiles[i]);
    free(grid.tiles);
    grid.tiles = NULL;
    grid.count = 0;
}

/* Takes back the jobs no worker has started; their tiles wait again. */
void take_back_queue(void)
{
    for (GridJob *job = grid_pool_take_queued(); job;) {
        GridJob *next = job->next;
        for (size_t i = 0; i < grid.count; i++)
            if (grid.tiles[i].job == job)
                grid.tiles[i].job = NULL;
        free_grid_job(job);
        job = next;
    }
}

void queue_tile(HWND window, GridTile *tile, int tile_px)
{
    if (tile->state != GRID_TILE_WAITING || tile->job)
        return;
    char path[MAX_PATH];
    tile_path(tile, path, sizeof path);
    GridJob *job = new_grid_job(window, path, tile_px, ++grid.next_number);
    if (!job)
        return;
    tile->job = job;
    grid_pool_queue(job);
}

/* The tiles kept made: a run about the view as long as the pixels allow,
   never shorter than the view. */
void kept_range(const GridLayout *layout, int first, int last, int *start, int *end)
{
    long long per_tile = (long long)layout->tile_px * layout->tile_px;
    int keep = (int)(GRID_KEPT_PIXELS / per_tile);
    keep = keep > last - first ? keep : last - first;
    int s = first - (keep - (last - first)) / 2;
    s = s > 0 ? s : 0;
    int e = s + keep < layout->count ? s + keep : layout->count;
    s = e - keep > 0 ? e - keep : 0;
    *start = s;
    *end = e;
}

/* A new scale: every tile is made again at its new size. */
void follow_tile_size(int tile_px)
{
    if (tile_px == grid.tile_px)
        return;
    for (size_t i = 0; i < grid.count; i++)
        reset_tile(&grid.tiles[i]);
    free_grid_tile_image(&grid.broken);
    make_broken_mark(tile_px, &grid.broken);
    grid.tile_px = tile_px;
}

/* The workers' queue made again: the tiles on screen in their order, then
   those after them, then those before, nearest first; a tile let go far
   from the view, and a job off screen cancelled while tiles on screen wait. */
void schedule_tiles(HWND window)
{
    if (!grid.shown)
        return;
    GridLayout layout = layout_now(window);
    follow_tile_size(layout.tile_px);
    take_back_queue();
    int first, last, start, end;
    grid_visible_range(&layout, grid.scroll, &first, &last);
    kept_range(&layout, first, last, &start, &end);
    int waiting_on_screen = 0;
    for (int i = first; i < last; i++)
        waiting_on_screen |= grid.tiles[i].state == GRID_TILE_WAITING && !grid.tiles[i].job;
    for (int i = 0; i < (int)grid.count; i++) {
        GridTile *tile = &grid.tiles[i];
        int on_screen = i >= first && i < last;
        if (i < start || i >= end)
            reset_tile(tile);
        else if (!on_screen && tile->job && waiting_on_screen)
            reset_tile(tile);
    }
    for (int i = first; i < last; i++)
        queue_tile(window, &grid.tiles[i], layout.tile_px);
    for (int i = last; i < end; i++)
        queue_tile(window, &grid.tiles[i], layout.tile_px);
    for (int i = first - 1; i >= start; i--)
        queue_tile(window, &grid.tiles[i], layout.tile_px);
}

void set_scroll(HWND window, int scroll)
{
    GridLayout layout = layout_now(window);
    scroll = grid_clamp_scroll(&layout, scroll);
    if (scroll == grid.scroll)
        return;
    grid.scroll = scroll;
    InvalidateRect(window, NULL, FALSE);
    schedule_tiles(window);
}

void select_tile(HWND window, int index)
{
    if (index == grid.selected)
        return;
    invalidate_tile(window, grid.selected);
    grid.selected = index;
    invalidate_tile(window, grid.selected);
    GridLayout layout = layout_now(window);
    set_scroll(window, grid_scroll_to_show(&layout, index, grid.scroll));
}

/* The turns of the image on display, on its tile too. */
void turn_tile_image(GridTileImage *image, int turn)
{
    TurnedDib turned;
    DWORD size = (DWORD)(sizeof(BITMAPINFOHEADER) + (SIZE_T)image->width * image->height * 4);
    if (turn_dib(image->dib, size, sizeof(BITMAPINFOHEADER), turn, &turned) != TURN_OK)
        return;
    int quarter = turn == TURN_RIGHT || turn == TURN_LEFT;
    int width = quarter ? image->height : image->width, height = quarter ? image->width : image->height;
    free_grid_tile_image(image);
    image->dib = turned.dib;
    image->width = width;
    image->height = height;
}

void apply_shown_turn(GridTile *tile)
{
    if (!viewer.turned || !is_shown_file(tile))
        return;
    if (viewer.turn_flipped)
        turn_tile_image(&tile->image, TURN_FLIP_HORIZONTAL);
    for (int q = 0; q < viewer.turn_quarters; q++)
        turn_tile_image(&tile->image, TURN_RIGHT);
    copy_text(grid.turned_name, sizeof grid.turned_name, tile->entry.name);
}

int find_job_tile(const GridJob *job)
{
    for (size_t i = 0; i < grid.count; i++)
        if (grid.tiles[i].job == job)
            return (int)i;
    return -1;
}

/* WM_APP_GRID_TILE: a worker's tile, installed when its tile still waits
   for it; freed in every case. */
void tile_arrived(HWND window, GridJob *job)
{
    int index = grid.shown ? find_job_tile(job) : -1;
    if (index >= 0) {
        GridTile *tile = &grid.tiles[index];
        tile->job = NULL;
        if (job->outcome == THUMBNAIL_MADE && job->tile_px == grid.tile_px) {
            if (make_grid_tile_image(job->tile.pixels, job->tile.width, job->tile.height, GetSysColor(COLOR_WINDOW),
                                     &tile->image)) {
                tile->state = GRID_TILE_MADE;
                apply_shown_turn(tile);
            }
        } else if (job->outcome == THUMBNAIL_FAILED) {
            tile->state = GRID_TILE_BROKEN;
        } else {
            schedule_tiles(window); /* cancelled: it may be wanted again */
        }
        invalidate_tile(window, index);
    }
    free_grid_job(job);
}

int compare_tile_names(const void *a, const void *b)
{
    return strcmp((*(GridTile *const *)a)->entry.name, (*(GridTile *const *)b)->entry.name);
}

int same_entry_stamp(const GridEntry *a, const GridEntry *b)
{
    return a->size_high == b->size_high && a->size_low == b->size_low && a->kind == b->kind &&
           a->written.dwLowDateTime == b->written.dwLowDateTime &&
           a->written.dwHighDateTime == b->written.dwHighDateTime;
}

/* The old tile of that name, from the old tiles sorted by name. */
GridTile *find_old_tile(GridTile **sorted, size_t count, const char *name)
{
    if (count == 0)
        return NULL; /* no array to give bsearch */
    GridTile key;
    copy_text(key.entry.name, sizeof key.entry.name, name);
    GridTile *pointer = &key;
    GridTile **found = (GridTile **)bsearch(&pointer, sorted, count, sizeof *sorted, compare_tile_names);
    return found ? *found : NULL;
}

/* The tile that the grid opens on: the image on display's, else the first. */
int initial_selection(void)
{
    for (size_t i = 0; i < grid.count; i++)
        if (is_shown_file(&grid.tiles[i]))
            return (int)i;
    return grid.count ? 0 : -1;
}

/* A new listing in place of the tiles: a file unchanged keeps its tile,
   the selection stays on its file (or, when that went, at its place). */
void merge_listing(HWND window, const GridListing *listing)
{
    size_t old_count = grid.count;
    GridTile *old = grid.tiles;
    GridTile **sorted = old_count ? (GridTile **)malloc(old_count * sizeof *sorted) : NULL;
    GridTile *tiles = listing->count ? (GridTile *)calloc(listing->count, sizeof *tiles) : NULL;
    if ((old_count && !sorted) || (listing->count && !tiles)) {
        free(sorted);
        free(tiles);
        return; /* out of memory: the grid stays as it was */
    }
    for (size_t i = 0; i < old_count; i++)
        sorted[i] = &old[i];
    if (old_count)
        qsort(sorted, old_count, sizeof *sorted, compare_tile_names);
    char selected_name[MAX_PATH] = "";
    if (grid.selected >= 0 && (size_t)grid.selected < old_count)
        copy_text(selected_name, sizeof selected_name, old[grid.selected].entry.name);
    int selected = -1;
    for (size_t i = 0; i < listing->count; i++) {
        GridTile *tile = &tiles[i];
        GridTile *before = find_old_tile(sorted, old_count, listing->images[i].name);
        if (before && same_entry_stamp(&before->entry, &listing->images[i])) {
            *tile = *before;
            *before = GridTile(); /* moved */
        }
        tile->entry = listing->images[i];
        tile->label_fit = -1;
        if (selected < 0 && selected_name[0] != '\0' && strcmp(tile->entry.name, selected_name) == 0)
            selected = (int)i;
    }
    free(sorted);
    free_tiles();
    grid.tiles = tiles;
    grid.count = listing->count;
    if (!grid.listed) {
        selected = initial_selection();
    } else if (selected < 0 && grid.count) {
        selected = grid.selected < (int)grid.count ? grid.selected : (int)grid.count - 1;
        selected = selected >= 0 ? selected : 0;
    }
    grid.selected = selected;
    GridLayout layout = layout_now(window);
    grid.scroll = grid.listed ? grid_clamp_scroll(&layout, grid.scroll)
                              : grid_scroll_to_show(&layout, grid.selected, 0);
    grid.listed = 1;
    InvalidateRect(window, NULL, FALSE);
    schedule_tiles(window);
}

/* One listing at a time: one asked for meanwhile starts when it is back. */
void start_listing(HWND window)
{
    if (!grid.shown)
        return;
    if (grid.listing) {
        grid.relist = 1;
        return;
    }
    grid.relist = 0;
    GridEntry *known = grid.count ? (GridEntry *)malloc(grid.count * sizeof *known) : NULL;
    if (known)
        for (size_t i = 0; i < grid.count; i++)
            known[i] = grid.tiles[i].entry;
    grid.listing = start_grid_listing(window, grid.folder, &viewer.folder_order, known, known ? grid.count : 0);
    free(known);
}

/* WM_APP_GRID_LISTED: merged when it is the grid's folder's and anything
   changed; freed in every case. */
void listing_arrived(HWND window, GridListing *listing)
{
    if (listing == grid.listing)
        grid.listing = NULL;
    if (grid.shown && listing->listed && strcmp(listing->folder, grid.folder) == 0 &&
        (listing->changed || !grid.listed))
        merge_listing(window, listing);
    int again = grid.shown && (grid.relist || strcmp(listing->folder, grid.folder) != 0);
    free_grid_listing(listing);
    if (again)
        start_listing(window);
}

void show_grid(HWND window)
{
    const char *from = browse_position();
    size_t folder_length = (size_t)(display_name(from) - from);
    if (from[0] == '\0' || folder_length >= sizeof grid.folder)
        return;
    memcpy(grid.folder, from, folder_length);
    grid.folder[folder_length] = '\0';
    grid.shown = 1;
    grid.listed = 0;
    grid.selected = -1;
    grid.scroll = 0;
    grid.wheel_rest = 0;
    grid.relist = 0;
    grid.turned_name[0] = '\0';
    grid.label_height = label_height();
    choose_ellipsis();
    grid.tile_px = 0; /* the broken mark made for the first layout */
    end_drag(window);
    end_slideshow(window); /* its next image would leave the grid */
    grid_pool_start();
    SetTimer(window, TIMER_GRID_FOLLOW, GRID_FOLLOW_PERIOD_MS, NULL);
    start_listing(window);
    InvalidateRect(window, NULL, TRUE);
}

void hide_grid(HWND window)
{
    if (!grid.shown)
        return;
    grid.shown = 0;
    KillTimer(window, TIMER_GRID_FOLLOW);
    take_back_queue();
    free_tiles(); /* cancels the jobs under way */
    grid_pool_stop();
    if (grid.listing)
        grid.listing->cancel.store(true); /* freed when it comes back */
    free_grid_tile_image(&grid.broken);
    InvalidateRect(window, NULL, TRUE);
}

int selected_path(char *path, size_t size)
{
    if (grid.selected < 0 || (size_t)grid.selected >= grid.count)
        return 0;
    tile_path(&grid.tiles[grid.selected], path, size);
    return 1;
}

/* Return or a double-click: the selected image in the normal display. */
void open_selected(HWND window)
{
    char path[MAX_PATH];
    if (!selected_path(path, sizeof path))
        return;
    hide_grid(window);
    if (!viewer.dib || strcmp(path, viewer.file_path) != 0)
        open_image_file(window, path);
}

/* The grid's own open of the selected file, which keeps it shown. */
int show_selected(HWND window, const char *path)
{
    if (viewer.dib && strcmp(path, viewer.file_path) == 0)
        return 1;
    grid.opening = 1;
    open_image_file(window, path);
    grid.opening = 0;
    return viewer.dib && strcmp(path, viewer.file_path) == 0;
}

/* A turn from the Image menu, on the selected file: it becomes the image
   on display (as it would be opened), is turned there, and its tile shows
   the turn; a tile that showed the turn of another image is made again. */
void turn_selected(HWND window, WORD command, int turn)
{
    char path[MAX_PATH];
    if (!selected_path(path, sizeof path) || !show_selected(window, path))
        return;
    GridTile *tile = &grid.tiles[grid.selected];
    if (grid.turned_name[0] != '\0' && strcmp(grid.turned_name, tile->entry.name) != 0)
        for (size_t i = 0; i < grid.count; i++)
            if (strcmp(grid.tiles[i].entry.name, grid.turned_name) == 0 && grid.tiles[i].state == GRID_TILE_MADE) {
                reset_tile(&grid.tiles[i]);
                invalidate_tile(window, (int)i);
            }
    int turned_before = viewer.turned;
    on_image_command(window, command);
    if (viewer.turned == turned_before && !turned_before)
        return; /* the turn failed (told) */
    if (tile->state == GRID_TILE_MADE)
        turn_tile_image(&tile->image, turn);
    copy_text(grid.turned_name, sizeof grid.turned_name, tile->entry.name);
    schedule_tiles(window);
    invalidate_tile(window, grid.selected);
}

/* Delete: the selected file to the trash as the image on display goes,
   with the same question; the folder is listed again at once. */
void trash_selected(HWND window)
{
    char path[MAX_PATH];
    if (!selected_path(path, sizeof path))
        return;
    grid.opening = 1;
    move_file_to_trash(window, path);
    grid.opening = 0;
    start_listing(window);
}

void move_by_key(HWND window, int key)
{
    GridLayout layout = layout_now(window);
    select_tile(window, grid_move_selection(&layout, grid.selected, key));
}

void on_wheel(HWND window, WPARAM wparam)
{
    grid.wheel_rest += GET_WHEEL_DELTA_WPARAM(wparam);
    int notches = grid.wheel_rest / WHEEL_DELTA;
    grid.wheel_rest -= notches * WHEEL_DELTA;
    if (notches == 0)
        return;
    GridLayout layout = layout_now(window);
    set_scroll(window, grid.scroll - notches * layout.cell_height / 2);
}

/* The second press soon enough and near enough to the first. */
int is_double_click(POINT point)
{
    LONG now = GetMessageTime();
    int is_double = grid.last_click_valid && (UINT)(now - grid.last_click_time) <= GetDoubleClickTime() &&
                    abs(point.x - grid.last_click.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                    abs(point.y - grid.last_click.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    grid.last_click_valid = !is_double;
    grid.last_click_time = now;
    grid.last_click = point;
    return is_double;
}

void on_button_down(HWND window, LPARAM lparam, int double_click)
{
    POINT point = {(LONG)(short)LOWORD(lparam), (LONG)(short)HIWORD(lparam)};
    GridLayout layout = layout_now(window);
    int index = grid_index_at(&layout, point.x, point.y, grid.scroll);
    double_click = is_double_click(point) || double_click;
    if (index < 0)
        return;
    select_tile(window, index);
    if (double_click)
        open_selected(window);
}

void draw_tile_image(HDC dc, const GridTileImage *image, const RECT *box)
{
    int x = box->left + (box->right - box->left - image->width) / 2;
    int y = box->top + (box->bottom - box->top - image->height) / 2;
    StretchDIBits(dc, x, y, image->width, image->height, 0, 0, image->width, image->height, grid_tile_pixels(image),
                  (const BITMAPINFO *)image->dib, DIB_RGB_COLORS, SRCCOPY);
}

void draw_label(HDC dc, GridTile *tile, const RECT *line, int selected)
{
    int width = line->right - line->left;
    if (tile->label_fit != width) {
        fit_grid_name(tile->entry.name, width, measure_text, dc, grid.ellipsis, tile->label, sizeof tile->label);
        tile->label_width = measure_text(dc, tile->label, (int)strlen(tile->label));
        tile->label_fit = width;
    }
    SetTextColor(dc, selected ? SELECTION_TEXT_COLOR : GetSysColor(COLOR_WINDOWTEXT));
    int x = line->left + (width - tile->label_width) / 2;
    TextOutA(dc, x > line->left ? x : line->left, line->top + LABEL_PADDING / 2, tile->label, (int)strlen(tile->label));
}

void draw_tile(HDC dc, const GridLayout *layout, int index, HBRUSH selection, HBRUSH placeholder)
{
    GridTile *tile = &grid.tiles[index];
    int selected = index == grid.selected;
    if (selected) {
        RECT cell = grid_cell_rect(layout, index, grid.scroll);
        int inset = layout->gap / 4;
        cell.left += inset, cell.top += inset, cell.right -= inset, cell.bottom -= inset;
        FillRect(dc, &cell, selection);
    }
    RECT box = grid_picture_rect(layout, index, grid.scroll);
    if (tile->state == GRID_TILE_MADE)
        draw_tile_image(dc, &tile->image, &box);
    else if (tile->state == GRID_TILE_BROKEN && grid.broken.dib)
        draw_tile_image(dc, &grid.broken, &box);
    else
        FillRect(dc, &box, placeholder);
    RECT line = grid_label_rect(layout, index, grid.scroll);
    draw_label(dc, tile, &line, selected);
}

/* WM_PAINT while the grid is shown: the background, then each tile on
   screen. */
void paint_grid(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    GridLayout layout = layout_now(window);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    HBRUSH selection = CreateSolidBrush(SELECTION_COLOR);
    HBRUSH placeholder = CreateSolidBrush(PLACEHOLDER_COLOR);
    int mode = SetBkMode(dc, TRANSPARENT);
    COLORREF text = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    int first, last;
    grid_visible_range(&layout, grid.scroll, &first, &last);
    for (int i = first; i < last; i++)
        draw_tile(dc, &layout, i, selection, placeholder);
    SetTextColor(dc, text);
    SetBkMode(dc, mode);
    DeleteObject(placeholder);
    DeleteObject(selection);
    EndPaint(window, &paint);
}

void on_size(HWND window)
{
    GridLayout layout = layout_now(window);
    grid.scroll = grid_clamp_scroll(&layout, grid.scroll);
    for (size_t i = 0; i < grid.count; i++)
        grid.tiles[i].label_fit = -1;
    InvalidateRect(window, NULL, FALSE);
    schedule_tiles(window);
}

int grid_key_of(WORD command)
{
    switch (command) {
    case CMD_MOVE_LEFT: return GRID_KEY_LEFT;
    case CMD_MOVE_RIGHT: return GRID_KEY_RIGHT;
    case CMD_MOVE_UP: return GRID_KEY_UP;
    case CMD_MOVE_DOWN: return GRID_KEY_DOWN;
    case CMD_PREVIOUS_IMAGE: return GRID_KEY_PAGE_UP;
    case CMD_NEXT_IMAGE: return GRID_KEY_PAGE_DOWN;
    case CMD_FIRST_IMAGE: return GRID_KEY_HOME;
    case CMD_LAST_IMAGE: return GRID_KEY_END;
    }
    return -1;
}

} // namespace

void toggle_grid(HWND window)
{
    if (grid.shown)
        hide_grid(window);
    else
        show_grid(window);
}

int grid_shown(void)
{
    return grid.shown;
}

int on_grid_command(HWND window, WORD command)
{
    if (command == CMD_THUMBNAILS) {
        toggle_grid(window);
        return 1;
    }
    if (!grid.shown)
        return 0;
    int key = grid_key_of(command);
    if (key >= 0) {
        move_by_key(window, key);
        return 1;
    }
    switch (command) {
    case CMD_LEAVE_FULL_SCREEN: hide_grid(window); return 1;
    case CMD_SORT_BY_NAME:
    case CMD_SORT_BY_DATE:
    case CMD_SORT_BY_SIZE:
    case CMD_SORT_REVERSE:
        on_sort_command(window, command);
        start_listing(window); /* the tiles in the new order */
        return 1;
    case CMD_ROTATE_RIGHT: turn_selected(window, command, TURN_RIGHT); return 1;
    case CMD_ROTATE_LEFT: turn_selected(window, command, TURN_LEFT); return 1;
    case CMD_FLIP_HORIZONTAL: turn_selected(window, command, TURN_FLIP_HORIZONTAL); return 1;
    case CMD_FLIP_VERTICAL: turn_selected(window, command, TURN_FLIP_VERTICAL); return 1;
    case CMD_MOVE_TO_TRASH: trash_selected(window); return 1;
    case CMD_ZOOM_IN:
    case CMD_ZOOM_OUT:
    case CMD_ACTUAL_SIZE:
    case CMD_FIT_TO_WINDOW:
    case CMD_SLIDESHOW: return 1; /* for the image display alone */
    }
    return 0;
}

int on_grid_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_APP_GRID_TILE: tile_arrived(window, (GridJob *)lparam); return 1;
    case WM_APP_GRID_LISTED: listing_arrived(window, (GridListing *)lparam); return 1;
    }
    if (!grid.shown)
        return 0;
    switch (message) {
    case WM_PAINT: paint_grid(window); return 1;
    case WM_TIMER:
        if (wparam != TIMER_GRID_FOLLOW)
            return 0;
        start_listing(window);
        return 1;
    case WM_KEYDOWN:
        if (wparam != VK_RETURN)
            return 0;
        open_selected(window);
        return 1;
    case WM_MOUSEWHEEL: on_wheel(window, wparam); return 1;
    case WM_LBUTTONDOWN: on_button_down(window, lparam, 0); return 1;
    case WM_LBUTTONDBLCLK: on_button_down(window, lparam, 1); return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: return 1; /* no drag of the image under the grid */
    case WM_SIZE: on_size(window); return 0;
    }
    return 0;
}

/* Thumbnails is checked while shown, and needs a folder; while it is shown
   the Image menu works on the selected tile, and the zoom and the
   slideshow wait for the image display. */
void update_grid_menu_state(HMENU menu)
{
    CheckMenuItem(menu, CMD_THUMBNAILS, MF_BYCOMMAND | (grid.shown ? MF_CHECKED : MF_UNCHECKED));
    EnableMenuItem(menu, CMD_THUMBNAILS,
                   MF_BYCOMMAND | (grid.shown || browse_position()[0] != '\0' ? MF_ENABLED : MF_GRAYED));
    if (!grid.shown)
        return;
    static const UINT tile_commands[] = {CMD_ROTATE_RIGHT, CMD_ROTATE_LEFT, CMD_FLIP_HORIZONTAL, CMD_FLIP_VERTICAL,
                                         CMD_MOVE_TO_TRASH};
    static const UINT display_commands[] = {CMD_ZOOM_IN, CMD_ZOOM_OUT, CMD_ACTUAL_SIZE, CMD_FIT_TO_WINDOW,
                                            CMD_SLIDESHOW};
    for (UINT command : tile_commands)
        EnableMenuItem(menu, command, MF_BYCOMMAND | (grid.selected >= 0 ? MF_ENABLED : MF_GRAYED));
    for (UINT command : display_commands)
        EnableMenuItem(menu, command, MF_BYCOMMAND | MF_GRAYED);
}

void grid_image_opened(HWND window, unsigned flags)
{
    if (grid.shown && !grid.opening && !(flags & OPEN_KEEP_VIEW))
        hide_grid(window);
}

void forget_grid(HWND window)
{
    hide_grid(window);
    if (grid.listing) {
        grid.listing->cancel.store(true);
        WaitForSingleObject(grid.listing->thread, INFINITE);
    }
    MSG message;
    while (PeekMessageA(&message, window, WM_APP_GRID_LISTED, WM_APP_GRID_LISTED, PM_REMOVE))
        listing_arrived(window, (GridListing *)message.lParam);
    if (grid.listing) { /* its message never came */
        free_grid_listing(grid.listing);
        grid.listing = NULL;
    }
    grid_pool_drain(window);
    grid.opening = 0;
    grid.last_click_valid = 0;
}

int grid_tile_count(void)
{
    return (int)grid.count;
}

int grid_selected(void)
{
    return grid.selected;
}

const char *grid_tile_name(int index)
{
    return index >= 0 && (size_t)index < grid.count ? grid.tiles[index].entry.name : "";
}

int grid_tile_state(int index)
{
    return index >= 0 && (size_t)index < grid.count ? grid.tiles[index].state : GRID_TILE_WAITING;
}

void grid_tiles_on_screen(HWND window, int *first, int *last)
{
    GridLayout layout = layout_now(window);
    grid_visible_range(&layout, grid.scroll, first, last);
}

int grid_busy(void)
{
    if (grid.listing)
        return 1;
    for (size_t i = 0; i < grid.count; i++)
        if (grid.tiles[i].job)
            return 1;
    return 0;
}
