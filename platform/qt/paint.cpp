/* Painting (user32): each top-level window keeps its client area's pixels
   in a backing image of device pixels (one GDI pixel per screen pixel on
   every screen); InvalidateRect collects the area to repaint, the message
   loop makes WM_PAINT of it when nothing else waits, BeginPaint hands GDI
   the backing pixels clipped to that area, and EndPaint has Qt show them.
   GDI draws straight into the backing image: no copy is made per paint. */
#include "qt_widgets.h"
#include "seam.h"
#include "user_internal.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <math.h>
#include <string.h>

namespace {

void union_rect(RECT *into, const RECT &add)
{
    into->left = into->left < add.left ? into->left : add.left;
    into->top = into->top < add.top ? into->top : add.top;
    into->right = into->right > add.right ? into->right : add.right;
    into->bottom = into->bottom > add.bottom ? into->bottom : add.bottom;
}

/* The part of rect inside the client area; false when nothing is left. */
bool clip_to_client(const WindowRecord *record, const RECT &rect, RECT *clipped)
{
    clipped->left = rect.left > 0 ? rect.left : 0;
    clipped->top = rect.top > 0 ? rect.top : 0;
    clipped->right = rect.right < record->client_width ? rect.right : record->client_width;
    clipped->bottom = rect.bottom < record->client_height ? rect.bottom : record->client_height;
    return clipped->left < clipped->right && clipped->top < clipped->bottom;
}

/* The device-pixel rectangle in the widget's logical pixels, rounded out. */
QRect logical_rect(const WindowRecord *record, const RECT &r)
{
    double ratio = user_device_ratio(record);
    int left = (int)floor(r.left / ratio), top = (int)floor(r.top / ratio);
    int right = (int)ceil(r.right / ratio), bottom = (int)ceil(r.bottom / ratio);
    return QRect(left, top, right - left, bottom - top);
}

/* TextOutA on a window's pixels: Qt's default application font, the DC's
   text colour, and its background colour behind the text when opaque. */
BOOL draw_text(GdiSurface *surface, const RECT *clip, int x, int y, LPCSTR text, int length,
               const GdiTextState *state)
{
    if (length <= 0)
        return TRUE;
    QImage image(surface->pixels, surface->width, surface->height, surface->stride, QImage::Format_RGB32);
    QPainter painter(&image);
    if (clip != nullptr)
        painter.setClipRect(QRect(clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top));
    QFont font = QApplication::font();
    painter.setFont(font);
    QFontMetrics metrics(font, &image);
    QString string = QString::fromUtf8(text, length);
    COLORREF fg = state->text_color, bg = state->background_color;
    if (state->background_mode == OPAQUE)
        painter.fillRect(QRect(x, y, metrics.horizontalAdvance(string), metrics.height()),
                         QColor(GetRValue(bg), GetGValue(bg), GetBValue(bg)));
    painter.setPen(QColor(GetRValue(fg), GetGValue(fg), GetBValue(fg)));
    painter.drawText(x, y + metrics.ascent(), string); /* (x, y) is the text's top left */
    return TRUE;
}

/* GetTextExtentPoint32A: the font and metrics draw_text uses, on an image
   of the same kind. */
BOOL measure_text(LPCSTR text, int length, SIZE *size)
{
    QImage probe(1, 1, QImage::Format_RGB32);
    QFontMetrics metrics(QApplication::font(), &probe);
    size->cx = length > 0 ? metrics.horizontalAdvance(QString::fromUtf8(text, length)) : 0;
    size->cy = metrics.height();
    return TRUE;
}

} // namespace

void user_install_text_hook(void)
{
    gdi_set_text_hook(draw_text);
    gdi_set_measure_hook(measure_text);
}

void user_resize_backing(WindowRecord *record, int width, int height)
{
    width = width > 0 ? width : 0;
    height = height > 0 ? height : 0;
    /* never a null image, so GDI always has pixels to clip against */
    QImage image(width > 0 ? width : 1, height > 0 ? height : 1, QImage::Format_RGB32);
    image.fill(0xFFFFFFFFu);
    if (!record->backing.isNull()) {
        QPainter painter(&image);
        painter.drawImage(0, 0, record->backing); /* keep what the window showed */
    }
    image.setDevicePixelRatio(user_device_ratio(record));
    record->backing = image;
    record->client_width = width;
    record->client_height = height;
}

void user_invalidate(WindowRecord *record, const RECT *rect, bool erase)
{
    RECT whole = {0, 0, record->client_width, record->client_height};
    RECT clipped;
    if (!clip_to_client(record, rect != nullptr ? *rect : whole, &clipped))
        return;
    if (record->update_pending)
        union_rect(&record->update, clipped);
    else
        record->update = clipped;
    record->update_pending = true;
    record->erase_pending = record->erase_pending || erase;
}

/* WM_PAINT for the first window (by slot) that needs painting. */
bool user_next_paint(HWND filter, MSG *msg)
{
    for (int i = 0; i < MAX_WINDOWS; i++) {
        WindowRecord *record = user_window_slot(i);
        if (record->handle == nullptr || record->kind != WINDOW_TOP || !record->update_pending)
            continue;
        if (filter != nullptr && filter != record->handle)
            continue;
        *msg = {record->handle, WM_PAINT, 0, 0, user_message_time(), {0, 0}};
        return true;
    }
    return false;
}

BOOL WINAPI InvalidateRect(HWND window, CONST RECT *rect, BOOL erase)
{
    if (window == nullptr) {
        for (int i = 0; i < MAX_WINDOWS; i++) { /* every window, as on Windows */
            WindowRecord *record = user_window_slot(i);
            if (record->handle != nullptr && record->kind == WINDOW_TOP)
                user_invalidate(record, nullptr, erase != FALSE);
        }
        return TRUE;
    }
    WindowRecord *record = user_window(window);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (record->kind == WINDOW_TOP)
        user_invalidate(record, rect, erase != FALSE);
    else
        record->widget->update(); /* controls paint themselves */
    return TRUE;
}

BOOL WINAPI UpdateWindow(HWND window)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (record->kind == WINDOW_TOP && record->update_pending)
        user_call(record, WM_PAINT, 0, 0); /* sent straight to the window, as on Windows */
    return TRUE;
}

HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr || record->kind != WINDOW_TOP || paint == nullptr || record->paint_dc != nullptr) {
        SetLastError(record == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RECT area = record->update_pending ? record->update : RECT{0, 0, 0, 0};
    bool erase = record->update_pending && record->erase_pending;
    record->update_pending = record->erase_pending = false; /* BeginPaint validates */
    record->surface = {record->backing.bits(), record->client_width, record->client_height,
                       (int)record->backing.bytesPerLine()};
    HDC dc = gdi_create_surface_dc(&record->surface, &area);
    if (dc == nullptr)
        return nullptr;
    record->paint_dc = dc;
    memset(paint, 0, sizeof *paint);
    paint->hdc = dc;
    paint->rcPaint = area;
    paint->fErase = erase && user_call(record, WM_ERASEBKGND, (WPARAM)dc, 0) == 0;
    return dc;
}

BOOL WINAPI EndPaint(HWND window, CONST PAINTSTRUCT *paint)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr || paint == nullptr || record->paint_dc == nullptr || paint->hdc != record->paint_dc) {
        SetLastError(record == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    gdi_release_surface_dc(record->paint_dc);
    record->paint_dc = nullptr;
    if (record->client != nullptr && paint->rcPaint.right > paint->rcPaint.left &&
        paint->rcPaint.bottom > paint->rcPaint.top)
        record->client->update(logical_rect(record, paint->rcPaint));
    if (record->resize_pending) {
        record->resize_pending = false;
        user_client_resized(window, record->pending_width, record->pending_height);
    }
    if (platform_seam != nullptr)
        platform_seam->painted(window);
    return TRUE;
}
