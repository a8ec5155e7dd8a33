/* Where a top-level window is (user32): its style word, its place and size
   (SetWindowPos, GetWindowRect), the default place and size of a new one,
   maximized and restored (GetWindowPlacement, SetWindowPlacement), its menu
   bar coming and going (SetMenu), the monitors, screen coordinates, the
   system metrics we know, and mouse capture. All in device pixels. A window's rectangle is its widget: the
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
#include <stdint.h>

namespace {

constexpr UINT SUPPORTED_SWP = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED |
                               SWP_NOOWNERZORDER;
/* Monitor handles are the screen's position in Qt's list plus one, tagged. */
constexpr uintptr_t MONITOR_TAG = 0x7B000000;

/* The offset of each further window that CW_USEDEFAULT places from the
   one before, at 96 dots per inch: a caption and a frame, as on Windows. */
constexpr int CASCADE_STEP = 26;

HWND capture = nullptr;
int cascade_count = 0; /* windows placed since the cascade last began again */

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

LONG area(const RECT &r)
{
    return r.right > r.left && r.bottom > r.top ? (r.right - r.left) * (r.bottom - r.top) : 0;
}

/* How far a rectangle is from a monitor: 0 when they meet. */
int64_t distance_squared(const RECT &r, const RECT &m)
{
    int64_t dx = r.right <= m.left ? m.left - r.right + 1 : (r.left >= m.right ? r.left - m.right + 1 : 0);
    int64_t dy = r.bottom <= m.top ? m.top - r.bottom + 1 : (r.top >= m.bottom ? r.top - m.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

/* The screen that shares the most of the rectangle with it, or else the
   nearest one (null when Qt has none). */
QScreen *screen_for_rect(const RECT &r, bool *meets)
{
    QScreen *best = nullptr, *nearest = nullptr;
    LONG best_area = 0;
    int64_t nearest_distance = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        RECT m = device_rect(screen->geometry(), screen_ratio(screen));
        RECT common = {r.left > m.left ? r.left : m.left, r.top > m.top ? r.top : m.top,
                       r.right < m.right ? r.right : m.right, r.bottom < m.bottom ? r.bottom : m.bottom};
        if (area(common) > best_area) {
            best_area = area(common);
            best = screen;
        }
        int64_t d = distance_squared(r, m);
        if (nearest == nullptr || d < nearest_distance) {
            nearest = screen;
            nearest_distance = d;
        }
    }
    *meets = best != nullptr;
    return best != nullptr ? best : nearest;
}

RECT work_area(const QScreen *screen)
{
    return device_rect(screen->availableGeometry(), screen_ratio(screen));
}

/* rcNormalPosition is in workspace coordinates on Windows: screen
   coordinates less the offset of its monitor's work area from the monitor
   (a task bar at the top or left). This is that offset. */
POINT workspace_offset(const RECT &screen_rect)
{
    bool meets;
    const QScreen *screen = screen_for_rect(screen_rect, &meets);
    POINT offset = {0, 0};
    if (screen != nullptr) {
        RECT m = device_rect(screen->geometry(), screen_ratio(screen)), w = work_area(screen);
        offset = {w.left - m.left, w.top - m.top};
    }
    return offset;
}

RECT moved(RECT r, LONG dx, LONG dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    return r;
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

/* CW_USEDEFAULT in x places the window (y is then ignored) and in the
   width or height sizes it, as Windows does for an overlapped window:
   three quarters of the primary monitor's work area, each further window
   a step down and to the right of the one before, back to the work area's
   corner when the next would run past its edge. */
RECT user_creation_rect(int x, int y, int width, int height)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    RECT work = screen != nullptr ? work_area(screen) : RECT{0, 0, 0, 0};
    bool default_size = width == CW_USEDEFAULT || height == CW_USEDEFAULT;
    LONG w = default_size ? (work.right - work.left) * 3 / 4 : (width > 0 ? width : 0);
    LONG h = default_size ? (work.bottom - work.top) * 3 / 4 : (height > 0 ? height : 0);
    if (default_size && screen == nullptr) {
        w = DEFAULT_CLIENT_WIDTH;
        h = DEFAULT_CLIENT_HEIGHT;
    }
    if (x != CW_USEDEFAULT)
        return RECT{x, y, x + w, y + h};
    LONG step = (LONG)lround(CASCADE_STEP * screen_ratio(screen));
    LONG left = work.left + cascade_count * step, top = work.top + cascade_count * step;
    if (cascade_count > 0 && (left + w > work.right || top + h > work.bottom)) {
        cascade_count = 0;
        left = work.left;
        top = work.top;
    }
    cascade_count++;
    return RECT{left, top, left + w, top + h};
}

void user_reset_cascade(void)
{
    cascade_count = 0;
}

bool user_zoomed(const WindowRecord *record)
{
    return record->zoomed;
}

RECT user_normal_rect(const WindowRecord *record)
{
    RECT r = record->normal;
    if (!record->zoomed)
        GetWindowRect(record->handle, &r);
    return r;
}

/* The window covers the work area of the monitor its normal place is on.
   The place is ours, as without a window manager, which is not asked: its
   answer would come later, or never. */
void user_maximize(WindowRecord *record, const RECT &normal)
{
    bool meets;
    const QScreen *screen = screen_for_rect(normal, &meets);
    record->normal = normal;
    record->zoomed = true;
    if (screen != nullptr)
        place(record, work_area(screen));
}

void user_restore(WindowRecord *record, const RECT &normal)
{
    record->zoomed = false;
    place(record, normal);
}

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
    widget->setWindowFlags(user_window_flags(record->style, record->ex_style)); /* Qt hides the window meanwhile */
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

/* An empty rectangle is taken as the point at its top left, as on Windows. */
HMONITOR WINAPI MonitorFromRect(LPCRECT rect, DWORD flags)
{
    if (flags > MONITOR_DEFAULTTONEAREST || rect == nullptr) {
        SetLastError(rect == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_FLAGS);
        return nullptr;
    }
    qt_ensure_application();
    RECT r = *rect;
    if (r.right <= r.left || r.bottom <= r.top) {
        r.right = r.left + 1;
        r.bottom = r.top + 1;
    }
    bool meets;
    const QScreen *screen = screen_for_rect(r, &meets);
    if (!meets && flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    if (!meets && flags == MONITOR_DEFAULTTOPRIMARY)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? monitor_of(screen) : nullptr;
}

/* The normal place in workspace coordinates; the minimized and maximized
   positions were never set (-1, -1). */
BOOL WINAPI GetWindowPlacement(HWND window, WINDOWPLACEMENT *placement)
{
    WindowRecord *record = top_level(window);
    if (record == nullptr)
        return FALSE;
    if (placement == nullptr || placement->length != sizeof(WINDOWPLACEMENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT normal = user_normal_rect(record);
    POINT offset = workspace_offset(normal);
    placement->flags = 0;
    placement->showCmd = user_zoomed(record) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL; /* a hidden window too */
    placement->ptMinPosition = placement->ptMaxPosition = POINT{-1, -1};
    placement->rcNormalPosition = moved(normal, -offset.x, -offset.y);
    return TRUE;
}

/* No WPF_ flags and no minimized state; the minimized and maximized
   positions are not used. */
BOOL WINAPI SetWindowPlacement(HWND window, CONST WINDOWPLACEMENT *placement)
{
    WindowRecord *record = top_level(window);
    if (record == nullptr)
        return FALSE;
    UINT show = placement != nullptr ? placement->showCmd : 0;
    if (placement == nullptr || placement->length != sizeof(WINDOWPLACEMENT) || placement->flags != 0 ||
        record->kind != WINDOW_TOP ||
        (show != SW_HIDE && show != SW_SHOWNORMAL && show != SW_SHOW && show != SW_SHOWMAXIMIZED && show != SW_RESTORE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECT &r = placement->rcNormalPosition;
    POINT offset = workspace_offset(r);
    RECT normal = moved(r, offset.x, offset.y);
    bool zoom = show == SW_SHOWMAXIMIZED || ((show == SW_SHOW || show == SW_HIDE) && user_zoomed(record));
    if (zoom)
        user_maximize(record, normal);
    else
        user_restore(record, normal);
    ShowWindow(window, show == SW_HIDE ? SW_HIDE : SW_SHOW);
    return TRUE;
}

BOOL WINAPI IsZoomed(HWND window)
{
    WindowRecord *record = top_level(window);
    return record != nullptr && user_zoomed(record);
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

/* WM_MOUSELEAVE once the pointer leaves the window's client area; posted
   at once when it is not over it now. As on Windows the tracking ends with
   that message, and TME_CANCEL ends it without one. Hovering and the
   non-client area are not supported. */
BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT event)
{
    if (event == nullptr || event->cbSize != sizeof *event || (event->dwFlags & ~(TME_LEAVE | TME_CANCEL)) != 0 ||
        !(event->dwFlags & TME_LEAVE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WindowRecord *record = user_window(event->hwndTrack);
    if (record == nullptr || record->client == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (event->dwFlags & TME_CANCEL) {
        record->track_leave = false;
        return TRUE;
    }
    if (!record->pointer_inside) {
        record->track_leave = false;
        return user_post(record->handle, WM_MOUSELEAVE, 0, 0, 0, false);
    }
    record->track_leave = true;
    return TRUE;
}
