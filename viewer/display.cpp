/* Painting the main window: the background brush, the image and its
   margins (drawing.cpp), or "GDI ERROR" when the system refuses to draw.
   Every pixel of the client area is painted exactly once. */
#include "viewer.h"

#include "browse.h"

namespace {

const char GDI_ERROR_TEXT[] = "GDI ERROR";

/* The brush of the margins: the image's own background colour, else the
   custom colour when it is in use, else the system window colour. */
HBRUSH choose_background_brush(int *created)
{
    *created = 1;
    if (viewer.has_image_bg)
        return CreateSolidBrush(viewer.image_bg);
    if (viewer.use_custom_bg)
        return CreateSolidBrush(viewer.custom_bg);
    *created = 0;
    return GetSysColorBrush(COLOR_WINDOW);
}

} // namespace

/* The WM_PAINT handler. Gives 1 when an image was drawn, 0 when there was
   none or the system refused to draw it. */
int paint_main_window(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    int created = 0;
    HBRUSH brush = choose_background_brush(&created);
    HGDIOBJ previous = SelectObject(dc, brush);
    int drawn = 0;
    if (!viewer.dib) {
        FillRect(dc, &client, brush);
    } else if (draw_view(dc, client.right, client.bottom, brush) > 0) {
        drawn = 1;
    } else {
        FillRect(dc, &client, brush);
        TextOutA(dc, 0, 0, GDI_ERROR_TEXT, (int)(sizeof GDI_ERROR_TEXT - 1));
    }
    SelectObject(dc, previous);
    if (created)
        DeleteObject(brush);
    EndPaint(window, &paint);
    return drawn;
}
