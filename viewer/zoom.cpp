/* Zoom and panning: the image shown at a chosen number of device pixels
   per image pixel across (its pixel-aspect correction kept), from 1/16 to
   32, drawn nearest-neighbour like the fitted display, and moved by
   dragging or with the arrow keys while it is larger than the window. A
   side where the image can still cover the window never shows a gap; a
   side where it can't is centred as the fitted display centres it. Scale
   0 is the fitted display itself (fit, Stretch, centring and margins). */
#include "viewer.h"

#include <math.h>
#include <stdint.h>

namespace {

/* The zoom steps, in device pixels per image pixel. */
const double ZOOM_STEPS[] = {1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1.0,
                             1.5,      2.0,      3.0,     4.0,     6.0,     8.0,     12.0,    16.0,    24.0, 32.0};
const int ZOOM_STEP_COUNT = (int)(sizeof ZOOM_STEPS / sizeof ZOOM_STEPS[0]);
/* Steps closer than this count as the same scale. */
constexpr double SCALE_EPSILON = 1e-9;
/* The largest side a zoomed image may have, in device pixels. */
constexpr double ZOOMED_SIDE_MAX = (double)(1 << 28);

struct ViewZoom {
    double scale; /* 0: the fitted display */
    int x, y;     /* where the zoomed image's top-left corner is in the client area */
    int dragging;
    int drag_x, drag_y;     /* the pointer where the drag began */
    int origin_x, origin_y; /* the image's corner then */
};

ViewZoom view;

/* The image's own display size: corrected for non-square pixels, not
   fitted to any window. */
DisplayLayout natural_size(void)
{
    return shown_image_layout(0, INT32_MAX, INT32_MAX);
}

DisplayLayout fitted_layout(int client_width, int client_height)
{
    return shown_image_layout(viewer.stretchmode, client_width, client_height);
}

/* Centred when the image is no larger than the window; else held so that
   it covers the window on both sides. */
int clamp_axis(int offset, int drawn, int client)
{
    if (drawn <= client)
        return (client - drawn) / 2;
    if (offset > 0)
        return 0;
    return offset < client - drawn ? client - drawn : offset;
}

int zoomed_side(int natural, double scale)
{
    int side = (int)(natural * scale);
    return side > 0 ? side : 1;
}

/* The zoomed image's place, its corner held inside the limits. */
DisplayLayout zoomed_layout(int client_width, int client_height)
{
    DisplayLayout natural = natural_size();
    DisplayLayout layout;
    layout.width = zoomed_side(natural.width, view.scale);
    layout.height = zoomed_side(natural.height, view.scale);
    layout.x = view.x = clamp_axis(view.x, layout.width, client_width);
    layout.y = view.y = clamp_axis(view.y, layout.height, client_height);
    return layout;
}

RECT client_of(HWND window)
{
    RECT client = {0, 0, 0, 0};
    GetClientRect(window, &client);
    return client;
}

/* Where the image is now, zoomed or fitted. */
DisplayLayout current_layout(HWND window)
{
    RECT client = client_of(window);
    return view.scale > 0 ? zoomed_layout(client.right, client.bottom) : fitted_layout(client.right, client.bottom);
}

double current_scale(const DisplayLayout *layout)
{
    DisplayLayout natural = natural_size();
    return natural.width > 0 ? (double)layout->width / natural.width : 1.0;
}

/* The step after (in) or before the scale, or 0 past the limits. */
double next_step(double scale, int in)
{
    if (in) {
        for (int i = 0; i < ZOOM_STEP_COUNT; i++)
            if (ZOOM_STEPS[i] > scale * (1 + SCALE_EPSILON))
                return ZOOM_STEPS[i];
        return 0;
    }
    for (int i = ZOOM_STEP_COUNT - 1; i >= 0; i--)
        if (ZOOM_STEPS[i] < scale * (1 - SCALE_EPSILON))
            return ZOOM_STEPS[i];
    return 0;
}

/* Whether the image drawn at the scale is larger (in) or smaller than in
   the layout, across or down. */
int changes_size(const DisplayLayout *layout, double scale, int in)
{
    DisplayLayout natural = natural_size();
    int width = zoomed_side(natural.width, scale);
    int height = zoomed_side(natural.height, scale);
    if (in)
        return width > layout->width || height > layout->height;
    return width < layout->width || height < layout->height;
}

/* The step a press of Zoom In (in) or Zoom Out goes to, or 0 past the
   limits. Zoomed, the press moves from the step the zoom is at: the scale
   measured off the drawn size would be rounded down (a third of 4000
   pixels is drawn 1333 wide, 0.33325) and the press would land on the same
   step again. Fitted, it goes to the first step that draws the image
   larger (smaller) than the fit does, so that every press changes what is
   shown. */
double press_step(HWND window, int in)
{
    if (view.scale > 0)
        return next_step(view.scale, in);
    DisplayLayout layout = current_layout(window);
    double fitted = current_scale(&layout);
    for (double step = next_step(fitted, in); step > 0; step = next_step(step, in))
        if (changes_size(&layout, step, in))
            return step;
    return next_step(fitted, in);
}

int scale_fits(double scale)
{
    DisplayLayout natural = natural_size();
    return natural.width * scale <= ZOOMED_SIDE_MAX && natural.height * scale <= ZOOMED_SIDE_MAX;
}

/* Zooms to the scale, keeping the image point under (x, y) where it is. */
void zoom_about(HWND window, double scale, int x, int y)
{
    if (!viewer.dib || !scale_fits(scale))
        return;
    DisplayLayout before = current_layout(window);
    DisplayLayout natural = natural_size();
    double u = before.width > 0 ? (double)(x - before.x) / before.width : 0.5;
    double v = before.height > 0 ? (double)(y - before.y) / before.height : 0.5;
    view.scale = scale;
    view.x = x - (int)lround(u * zoomed_side(natural.width, scale));
    view.y = y - (int)lround(v * zoomed_side(natural.height, scale));
    InvalidateRect(window, NULL, TRUE);
    show_where_note(window);
}

} // namespace

DisplayLayout view_layout(HWND window)
{
    return current_layout(window);
}

int view_is_zoomed(void)
{
    return view.scale > 0;
}

/* Back to the fitted display. */
void reset_view(void)
{
    view = ViewZoom();
}

void zoom_at_point(HWND window, int in, int x, int y)
{
    if (!viewer.dib)
        return;
    double scale = press_step(window, in);
    if (scale > 0)
        zoom_about(window, scale, x, y);
}

double view_scale(HWND window)
{
    if (!viewer.dib)
        return 0;
    if (view.scale > 0)
        return view.scale;
    DisplayLayout layout = current_layout(window);
    return current_scale(&layout);
}

/* Zooms about the middle of the window. */
void zoom_by_step(HWND window, int in)
{
    RECT client = client_of(window);
    zoom_at_point(window, in, client.right / 2, client.bottom / 2);
}

void zoom_to(HWND window, double scale)
{
    RECT client = client_of(window);
    if (scale > 0) {
        zoom_about(window, scale, client.right / 2, client.bottom / 2);
        return;
    }
    int was_zoomed = view.scale > 0;
    reset_view();
    InvalidateRect(window, NULL, TRUE);
    if (viewer.dib && was_zoomed)
        show_where_note(window);
}

/* Whether the zoomed image is larger than the window, so it can move. */
int view_can_move(HWND window)
{
    if (!viewer.dib || view.scale <= 0)
        return 0;
    RECT client = client_of(window);
    DisplayLayout layout = zoomed_layout(client.right, client.bottom);
    return layout.width > client.right || layout.height > client.bottom;
}

/* Moves the zoomed image by (dx, dy) device pixels, as far as it may go. */
int move_view(HWND window, int dx, int dy)
{
    if (!view_can_move(window))
        return 0;
    view.x += dx;
    view.y += dy;
    InvalidateRect(window, NULL, FALSE);
    return 1;
}

/* Draws the image zoomed, or as the fitted display draws it. */
int draw_view(HDC dc, int client_width, int client_height, HBRUSH brush)
{
    if (view.scale <= 0)
        return draw_image(dc, client_width, client_height, brush);
    DisplayLayout layout = zoomed_layout(client_width, client_height);
    return draw_image_in(dc, &layout, client_width, client_height, brush);
}

void begin_drag(HWND window, int x, int y)
{
    if (!view_can_move(window))
        return;
    view.dragging = 1;
    view.drag_x = x;
    view.drag_y = y;
    view.origin_x = view.x;
    view.origin_y = view.y;
    SetCapture(window);
}

void drag_to(HWND window, int x, int y)
{
    if (!view.dragging)
        return;
    view.x = view.origin_x + (x - view.drag_x);
    view.y = view.origin_y + (y - view.drag_y);
    InvalidateRect(window, NULL, FALSE);
}

void end_drag(HWND window)
{
    (void)window;
    if (!view.dragging)
        return;
    view.dragging = 0;
    ReleaseCapture();
}

int dragging(void)
{
    return view.dragging;
}
