/* Where a top-level window is (user32): its style word, its place and size
   (SetWindowPos, GetWindowRect), its menu bar coming and going (SetMenu),
   the monitors, screen coordinates, the system metrics we know, and mouse
   capture. All in device pixels. A window's rectangle is its widget: the
   client area and the menu bar, the frame being the window manager's (as
   CreateWindowExA takes it). */
#include "qt_backend.h"
#include "qt_widgets.h"
#include "user_internal.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStyleHints>

#include <math.h>

namespace {

constexpr UINT SUPPORTED_SWP = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED |
                               SWP_NOOWNERZORDER;
/* Monitor handles are the screen's position in Qt's list plus one, tagged. */
constexpr uintptr_t MONITOR_TAG = 0x7B000000;

HWND capture = nullptr;

WindowRecord *top_level(HWND window)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr || record->kind == WINDOW_CONTROL) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return record;
}

QMenuBar *menu_bar_of(const WindowRecord *record)
{
    QLayout *layout = record->widget != nullptr ? record->widget->layout() : nullptr;
    return layout != nullptr ? qobject_cast<QMenuBar *>(layout->menuBar()) : nullptr;
}

RECT device_rect(const QRect &logical, double ratio)
{
    RECT r = {(LONG)lround(logical.left() * ratio), (LONG)lround(logical.top() * ratio),
              (LONG)lround((logical.left() + logical.width()) * ratio),
              (LONG)lround((logical.top() + logical.height()) * ratio)};
    return r;
}

double screen_ratio(const QScreen *screen)
{
    return screen != nullptr && screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
}

QScreen *screen_of(HMONITOR monitor)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(monitor);
    QList<QScreen *> screens = QGuiApplication::screens();
    if ((value & ~(uintptr_t)0xFFFF) != MONITOR_TAG || value - MONITOR_TAG == 0 ||
        value - MONITOR_TAG > (uintptr_t)screens.size())
        return nullptr;
    return screens[(int)(value - MONITOR_TAG - 1)];
}

HMONITOR monitor_of(const QScreen *screen)
{
    int index = QGuiApplication::screens().indexOf(const_cast<QScreen *>(screen));
    return index >= 0 ? reinterpret_cast<HMONITOR>(MONITOR_TAG + (uintptr_t)index + 1) : nullptr;
}

/* A window without caption and sizing frame that covers its monitor is
   made Qt's full-screen window, so that the window manager puts it above
   its panels, as Wine's X11 driver does with such a window; and it is given
   the monitor's rectangle itself as well, since without a window manager
   (or with one that ignores the request) nothing else would size it. */
bool covers_its_monitor(const WindowRecord *record, const RECT &r)
{
    if ((record->style & (WS_CAPTION | WS_THICKFRAME)) != 0)
        return false;
    const QScreen *screen = record->widget->screen();
    if (screen == nullptr)
        return false;
    RECT m = device_rect(screen->geometry(), screen_ratio(screen));
    return r.left <= m.left && r.top <= m.top && r.right >= m.right && r.bottom >= m.bottom;
}

void place(WindowRecord *record, const RECT &r)
{
    QWidget *widget = record->widget;
    double ratio = user_device_ratio(record);
    if (covers_its_monitor(record, r)) {
        widget->showFullScreen();
        widget->setGeometry(widget->screen()->geometry());
        return;
    }
    if (widget->isFullScreen())
        widget->showNormal();
    widget->setGeometry((int)lround(r.left / ratio), (int)lround(r.top / ratio),
                        (int)lround((r.right - r.left) / ratio), (int)lround((r.bottom - r.top) / ratio));
}

/* Adds (sign 1) or takes away (sign -1) where the client area is on the
   screen. */
BOOL move_by_client_origin(HWND window, LPPOINT point, int sign)
{
    WindowRecord *record = top_level(window);
    if (record == nullptr || point == nullptr || record->client == nullptr)
        return FALSE;
    double ratio = user_device_ratio(record);
    QPoint origin = record->client->mapToGlobal(QPoint(0, 0));
    point->x += sign * (LONG)lround(origin.x() * ratio);
    point->y += sign * (LONG)lround(origin.y() * ratio);
    return TRUE;
}

} // namespace

LONG WINAPI GetWindowLongA(HWND window, int index)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index != GWL_STYLE) {
        SetLastError(ERROR_INVALID_INDEX); /* only the style word is kept */
        return 0;
    }
    return (LONG)record->style;
}

/* Only a top-level window's style, and only styles that CreateWindowExA
   takes; the frame changes at once (Windows waits for SWP_FRAMECHANGED). */
LONG WINAPI SetWindowLongA(HWND window, int index, LONG value)
{
    WindowRecord *record = top_level(window);
    if (record == nullptr)
        return 0;
    if (index != GWL_STYLE || record->kind != WINDOW_TOP || ((DWORD)value & ~USER_TOP_STYLES) != 0) {
        SetLastError(index != GWL_STYLE ? ERROR_INVALID_INDEX : ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD previous = record->style;
    record->style = (DWORD)value;
    QWidget *widget = record->widget;
    bool visible = widget->isVisible();
    widget->setWindowFlags(user_window_flags(record->style)); /* Qt hides the window meanwhile */
    if (visible)
        widget->show();
    SetLastError(ERROR_SUCCESS); /* 0 is a previous style, not a failure */
    return (LONG)previous;
}

BOOL WINAPI SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags)
{
    WindowRecord *record = top_level(window);
    if (record == nullptr)
        return FALSE;
    if ((flags & ~SUPPORTED_SWP) != 0 || (insert_after != HWND_TOP && (flags & SWP_NOZORDER) == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER); /* only the top of the order */
        return FALSE;
    }
    RECT r;
    GetWindowRect(window, &r);
    if ((flags & SWP_NOMOVE) == 0) {
        r.right += x - r.left;
        r.bottom += y - r.top;
        r.left = x;
        r.top = y;
    }
    if ((flags & SWP_NOSIZE) == 0) {
        r.right = r.left + (width > 0 ? width : 0);
        r.bottom = r.top + (height > 0 ? height : 0);
    }
    place(record, r);
    if ((flags & SWP_NOZORDER) == 0)
        record->widget->raise();
    if ((flags & SWP_NOACTIVATE) == 0)
        record->widget->activateWindow();
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect)
{
    WindowRecord *record = top_level(window);
    if (record == nullptr || rect == nullptr) {
        if (record != nullptr)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = device_rect(record->widget->geometry(), user_device_ratio(record));
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND window, LPPOINT point)
{
    return move_by_client_origin(window, point, -1);
}

BOOL WINAPI ClientToScreen(HWND window, LPPOINT point)
{
    return move_by_client_origin(window, point, 1);
}

HMONITOR WINAPI MonitorFromWindow(HWND window, DWORD flags)
{
    if (flags > MONITOR_DEFAULTTONEAREST) {
        SetLastError(ERROR_INVALID_FLAGS);
        return nullptr;
    }
    WindowRecord *record = user_window(window);
    const QScreen *screen = record != nullptr && record->widget != nullptr ? record->widget->screen() : nullptr;
    if (screen == nullptr && flags != MONITOR_DEFAULTTONULL)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? monitor_of(screen) : nullptr;
}

BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info)
{
    const QScreen *screen = screen_of(monitor);
    if (screen == nullptr || info == nullptr || info->cbSize != sizeof(MONITORINFO)) {
        SetLastError(screen == nullptr ? ERROR_INVALID_MONITOR_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE; /* MONITORINFOEXA is not supported */
    }
    double ratio = screen_ratio(screen);
    info->rcMonitor = device_rect(screen->geometry(), ratio);
    info->rcWork = device_rect(screen->availableGeometry(), ratio);
    info->dwFlags = screen == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

/* Unknown indexes give 0, as on Windows. */
int WINAPI GetSystemMetrics(int index)
{
    qt_ensure_application();
    const QScreen *screen = QGuiApplication::primaryScreen();
    double ratio = screen_ratio(screen);
    int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    switch (index) {
    case SM_CXSCREEN: return screen != nullptr ? (int)lround(screen->geometry().width() * ratio) : 0;
    case SM_CYSCREEN: return screen != nullptr ? (int)lround(screen->geometry().height() * ratio) : 0;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return (int)lround(2 * distance * ratio); /* the rectangle around the first click */
    default: return 0;
    }
}

UINT WINAPI GetDoubleClickTime(void)
{
    qt_ensure_application();
    return (UINT)QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

/* The menu bar leaves the window (its menu stays, as on Windows, for the
   caller to give back) or comes back; only the window's own menu bar can. */
BOOL WINAPI SetMenu(HWND window, HMENU menu)
{
    WindowRecord *record = top_level(window);
    if (record == nullptr)
        return FALSE;
    QMenuBar *bar = menu_bar_of(record);
    if (menu == record->menu)
        return TRUE;
    if (menu != nullptr && (menu != record->detached_menu || bar == nullptr)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (menu == nullptr) {
        record->detached_menu = record->menu;
        record->menu = nullptr;
    } else {
        record->menu = menu;
        record->detached_menu = nullptr;
    }
    if (bar != nullptr)
        bar->setVisible(menu != nullptr);
    return TRUE;
}

/* Qt holds the mouse for the widget a button went down on already; the
   capture is recorded for GetCapture. */
HWND WINAPI SetCapture(HWND window)
{
    HWND previous = capture;
    capture = user_window(window) != nullptr ? window : nullptr;
    return previous;
}

BOOL WINAPI ReleaseCapture(void)
{
    capture = nullptr;
    return TRUE;
}

HWND WINAPI GetCapture(void)
{
    if (capture != nullptr && user_window(capture) == nullptr)
        capture = nullptr;
    return capture;
}
