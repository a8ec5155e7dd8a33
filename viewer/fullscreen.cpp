/* Full screen: the main window without frame or menu bar over the whole
   of its monitor, and back to its own place, size and maximized state.
   The display rules are those of any client area, which is now the
   screen. */
#include "viewer.h"

namespace {

struct FullScreen {
    int on;
    LONG style;            /* the window's style before */
    WINDOWPLACEMENT place; /* and its placement */
    HMENU menu;            /* its menu bar, given back on leaving */
};

FullScreen full_screen;

void enter_full_screen(HWND window)
{
    MONITORINFO monitor;
    monitor.cbSize = sizeof monitor;
    full_screen.place.length = sizeof full_screen.place;
    if (!GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor) ||
        !GetWindowPlacement(window, &full_screen.place))
        return;
    full_screen.style = GetWindowLongA(window, GWL_STYLE);
    full_screen.menu = GetMenu(window);
    SetMenu(window, NULL);
    SetWindowLongA(window, GWL_STYLE, (LONG)(((DWORD)full_screen.style & ~(DWORD)WS_OVERLAPPEDWINDOW) | WS_POPUP));
    const RECT *r = &monitor.rcMonitor;
    SetWindowPos(window, HWND_TOP, r->left, r->top, r->right - r->left, r->bottom - r->top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    full_screen.on = 1;
    InvalidateRect(window, NULL, TRUE);
}

} // namespace

int is_full_screen(void)
{
    return full_screen.on;
}

void leave_full_screen(HWND window)
{
    if (!full_screen.on)
        return;
    full_screen.on = 0;
    SetWindowLongA(window, GWL_STYLE, full_screen.style);
    SetMenu(window, full_screen.menu);
    SetWindowPlacement(window, &full_screen.place);
    SetWindowPos(window, NULL, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER |
                 SWP_FRAMECHANGED);
    InvalidateRect(window, NULL, TRUE);
}

/* The placement the window goes back to, while it is full screen. */
int full_screen_placement(WINDOWPLACEMENT *placement)
{
    if (full_screen.on)
        *placement = full_screen.place;
    return full_screen.on;
}

/* The window is going: nothing to give back. */
void forget_full_screen(void)
{
    full_screen = FullScreen();
}

void toggle_full_screen(HWND window)
{
    if (full_screen.on)
        leave_full_screen(window);
    else
        enter_full_screen(window);
}
