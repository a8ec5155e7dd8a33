/* winapp: a small Win32 program in the classic style, for testing our
   Win32 subset as a whole. It paints a 2 x 2 bitmap enlarged to 100 x 100
   in the middle of its window over a coloured background (B swaps the
   colour), and Ctrl+H (or File, Hello) shows a dialog and then a message
   box that says how the dialog ended and what the command line was. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "winapp_resource.h"

namespace {

const char CLASS_NAME[] = "WINAPPCLASS";
const int IMAGE_SIDE = 100;

HINSTANCE instance;
char command_line[260];
bool blue_background = false;

const BITMAPINFOHEADER TINY = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};

/* Rows of 24-bit pixels padded to 8 bytes, bottom row first: blue, green;
   then red, white. */
const BYTE tiny_bits[16] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};

void fill(HDC dc, LONG left, LONG top, LONG right, LONG bottom, HBRUSH brush)
{
    RECT r = {left, top, right, bottom};
    FillRect(dc, &r, brush);
}

void paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    HBRUSH brush = CreateSolidBrush(blue_background ? RGB(0, 0, 160) : RGB(160, 0, 0));
    int x = (client.right - IMAGE_SIDE) / 2, y = (client.bottom - IMAGE_SIDE) / 2;
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, x, y, IMAGE_SIDE, IMAGE_SIDE, 0, 0, 2, 2, tiny_bits,
                  reinterpret_cast<const BITMAPINFO *>(&TINY), DIB_RGB_COLORS, SRCCOPY);
    fill(dc, 0, 0, x, client.bottom, brush);
    fill(dc, x + IMAGE_SIDE, 0, client.right, client.bottom, brush);
    fill(dc, x, 0, x + IMAGE_SIDE, y, brush);
    fill(dc, x, y + IMAGE_SIDE, x + IMAGE_SIDE, client.bottom, brush);
    DeleteObject(brush);
    EndPaint(window, &ps);
}

INT_PTR CALLBACK hello_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    static const int tab = 40;
    switch (message) {
    case WM_INITDIALOG:
        SendDlgItemMessageA(dialog, IDC_HELLO_TEXT, EM_SETTABSTOPS, 1, (LPARAM)&tab);
        SetDlgItemTextA(dialog, IDC_HELLO_TEXT, "Hello\r\nfrom\twinapp\r\n");
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wparam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void say_hello(HWND window)
{
    INT_PTR result = DialogBoxParamA(instance, "HELLODLG", window, hello_proc, 0);
    char text[512];
    snprintf(text, sizeof text, "The dialog ended with %d.\r\nCommand line: %s", (int)result, command_line);
    SetForegroundWindow(window);
    MessageBoxA(window, text, "WinApp", MB_OK | MB_ICONINFORMATION);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_PAINT: paint(window); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case CMD_HELLO: say_hello(window); return 0;
        case CMD_COLOR:
            blue_background = !blue_background;
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case CMD_EXIT: DestroyWindow(window); return 0;
        }
        break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

} // namespace

/* Our platform's main first asks the program whether it answers its command
   line on the console (as --help would be); winapp never does. */
int WinConsoleMain(int, char **)
{
    return -1;
}

int WINAPI WinMain(HINSTANCE hinstance, HINSTANCE, LPSTR line, int)
{
    instance = hinstance;
    snprintf(command_line, sizeof command_line, "%s", line);
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, "WINAPPICON");
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszMenuName = "WINAPPMENU";
    wc.lpszClassName = CLASS_NAME;
    if (!RegisterClassA(&wc))
        return 1;
    HWND window = CreateWindowExA(0, CLASS_NAME, "WinApp", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                  instance, nullptr);
    if (window == nullptr)
        return 1;
    HACCEL keys = LoadAcceleratorsA(instance, "WINAPPKEYS");
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        if (!TranslateAcceleratorA(window, keys, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return (int)msg.wParam;
}
