/* bare_window: the start-up floor of bench/viewer/run.sh. A program of our
   Win32 subset as small as a window can be: our main, a class, a shown
   top-level window of the viewer's style and default size that paints
   nothing, the message loop; through the testing seam's paint hook it
   notes its first paint for launch_timer and closes, at the point where
   glimmerbox_first_paint does, so that the two are timed alike. */
#include <win32_program.h>
#include <win32_testing.h>

#include "paint_clock.h"

namespace {

void close_after_paint(HWND window)
{
    note_first_paint();
    PostMessageA(window, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK bare_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

} // namespace

int WinConsoleMain(int, char **)
{
    return WIN_CONSOLE_GO_ON;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    test_after_paint(close_after_paint);
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = bare_window_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorA(NULL, IDC_ARROW);
    window_class.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    window_class.lpszClassName = "BAREWINDOW";
    if (!RegisterClassA(&window_class))
        return 1;
    HWND window = CreateWindowExA(0, "BAREWINDOW", "Bare window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, instance, NULL);
    if (window == NULL)
        return 1;
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0)
        DispatchMessageA(&message);
    return (int)message.wParam;
}
