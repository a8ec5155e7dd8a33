/* The window manager (user32): window classes and windows, the message loop,
   menus, accelerators, painting, cursors and icons. */
#ifndef GLIMMERBOX_WIN32_USER_H
#define GLIMMERBOX_WIN32_USER_H

#include "base.h"

typedef WORD ATOM;
typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA, *PWNDCLASSA, *LPWNDCLASSA;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

/* fVirt decides how key is read: with FVIRTKEY it is a virtual key matched against key-down
   messages, without it a character matched against WM_CHAR and WM_SYSCHAR. */
typedef struct tagACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
} ACCEL, *LPACCEL;

typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))

/* Class styles */
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008

/* Window styles */
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

/* Extended window styles */
#define WS_EX_TOOLWINDOW 0x00000080L

#define CW_USEDEFAULT ((int)0x80000000)

/* ShowWindow */
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

/* WM_SIZE */
#define SIZE_RESTORED 0
#define SIZE_MAXIMIZED 2

/* WM_SYSCOMMAND */
#define SC_CLOSE 0xF060

/* Button notifications (the high word of WM_COMMAND's first parameter) */
#define BN_CLICKED 0

/* Messages */
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_DISPLAYCHANGE 0x007E
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELEAVE 0x02A3
#define WM_DROPFILES 0x0233
#define WM_USER 0x0400
#define WM_APP 0x8000

/* The key and button state in the mouse messages' wParam */
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define WHEEL_DELTA 120
#define GET_WHEEL_DELTA_WPARAM(w) ((short)HIWORD(w))
#define GET_KEYSTATE_WPARAM(w) (LOWORD(w))

/* TrackMouseEvent: only the leaving is tracked (TME_LEAVE, and
   TME_CANCEL with it). */
#define TME_LEAVE 0x00000002
#define TME_CANCEL 0x80000000

typedef struct tagTRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;

/* Menus */
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_STRING 0x00000000L
#define MF_POPUP 0x00000010L
#define MF_SEPARATOR 0x00000800L
#define MFT_RADIOCHECK 0x00000200L

/* Accelerators */
#define FVIRTKEY TRUE
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

/* Virtual keys */
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_OEM_PLUS 0xBB
#define VK_OEM_MINUS 0xBD
#define VK_OEM_COMMA 0xBC
#define VK_OEM_PERIOD 0xBE

/* GetWindowLongA, SetWindowLongA */
#define GWL_STYLE (-16)

/* SetWindowPos */
#define HWND_TOP ((HWND)0)
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_NOOWNERZORDER 0x0200

/* GetSystemMetrics */
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37

/* Monitors */
DECLARE_HANDLE(HMONITOR);
#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001

typedef struct tagMONITORINFO {
    /* The caller sets this to sizeof(MONITORINFO) before calling GetMonitorInfoA, which tells the
       structure's version by it. */
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;

/* GetWindowPlacement, SetWindowPlacement */
#define WPF_SETMINPOSITION 0x0001
#define WPF_RESTORETOMAXIMIZED 0x0002
typedef struct tagWINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
} WINDOWPLACEMENT, *PWINDOWPLACEMENT, *LPWINDOWPLACEMENT;

typedef VOID(CALLBACK *TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

/* System colours */
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_BTNFACE 15

/* Standard cursors and icons */
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)

/* Error values of the window manager */
#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_MENU_ITEM_NOT_FOUND 1456L
#define ERROR_INVALID_CURSOR_HANDLE 1402L
#define ERROR_INVALID_ACCEL_HANDLE 1403L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_INVALID_MONITOR_HANDLE 1461L
#define ERROR_CANCELLED 1223L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_NOT_ENOUGH_QUOTA 1816L

WIN32_EXTERN_C int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show);

WIN32_EXTERN_C ATOM WINAPI RegisterClassA(CONST WNDCLASSA *wc);
/* WM_NCCREATE and WM_CREATE reach the window procedure before this returns, so code handling them
   must use the handle it is passed, not a variable that receives the result. */
WIN32_EXTERN_C HWND WINAPI CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name,
                                           DWORD style, int x, int y, int width, int height,
                                           HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
WIN32_EXTERN_C LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
WIN32_EXTERN_C BOOL WINAPI DestroyWindow(HWND window);
WIN32_EXTERN_C BOOL WINAPI IsWindow(HWND window);
/* Returns whether the window was visible before, not whether the call succeeded. */
WIN32_EXTERN_C BOOL WINAPI ShowWindow(HWND window, int show);
WIN32_EXTERN_C BOOL WINAPI UpdateWindow(HWND window);
WIN32_EXTERN_C BOOL WINAPI EnableWindow(HWND window, BOOL enable);
WIN32_EXTERN_C BOOL WINAPI IsWindowEnabled(HWND window);
WIN32_EXTERN_C BOOL WINAPI SetForegroundWindow(HWND window);
WIN32_EXTERN_C BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
WIN32_EXTERN_C int WINAPI GetWindowTextA(HWND window, LPSTR text, int max_count);
WIN32_EXTERN_C BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
WIN32_EXTERN_C BOOL WINAPI InvalidateRect(HWND window, CONST RECT *rect, BOOL erase);

/* Despite BOOL there are three results: positive for a message, 0 for WM_QUIT and -1 for an error.
   A loop that tests only for nonzero would go on after an error. */
WIN32_EXTERN_C BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filter_min, UINT filter_max);
WIN32_EXTERN_C BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filter_min, UINT filter_max, UINT remove);
/* Posts the WM_CHAR that belongs to a key press. TranslateAcceleratorA comes before it in the
   loop, and a message for which that returns nonzero must skip both this and DispatchMessageA, or
   the shortcut would act as typing too. */
WIN32_EXTERN_C BOOL WINAPI TranslateMessage(CONST MSG *msg);
WIN32_EXTERN_C LRESULT WINAPI DispatchMessageA(CONST MSG *msg);
/* Queues the message and returns at once, whereas SendMessageA returns only after the window
   procedure has handled it; pointers to locals are therefore unfit for a posted message. */
WIN32_EXTERN_C BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
WIN32_EXTERN_C LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
WIN32_EXTERN_C VOID WINAPI PostQuitMessage(int exit_code);
WIN32_EXTERN_C LONG WINAPI GetMessageTime(void);
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

WIN32_EXTERN_C UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
WIN32_EXTERN_C BOOL WINAPI KillTimer(HWND window, UINT_PTR id);

WIN32_EXTERN_C LONG WINAPI GetWindowLongA(HWND window, int index);
WIN32_EXTERN_C LONG WINAPI SetWindowLongA(HWND window, int index, LONG value);
WIN32_EXTERN_C BOOL WINAPI SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height,
                                        UINT flags);
WIN32_EXTERN_C BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
WIN32_EXTERN_C BOOL WINAPI ScreenToClient(HWND window, LPPOINT point);
WIN32_EXTERN_C BOOL WINAPI ClientToScreen(HWND window, LPPOINT point);
WIN32_EXTERN_C HMONITOR WINAPI MonitorFromWindow(HWND window, DWORD flags);
WIN32_EXTERN_C BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info);
WIN32_EXTERN_C HMONITOR WINAPI MonitorFromRect(LPCRECT rect, DWORD flags);
WIN32_EXTERN_C BOOL WINAPI GetWindowPlacement(HWND window, WINDOWPLACEMENT *placement);
WIN32_EXTERN_C BOOL WINAPI SetWindowPlacement(HWND window, CONST WINDOWPLACEMENT *placement);
WIN32_EXTERN_C BOOL WINAPI IsZoomed(HWND window);
WIN32_EXTERN_C int WINAPI GetSystemMetrics(int index);

WIN32_EXTERN_C HWND WINAPI SetCapture(HWND window);
WIN32_EXTERN_C BOOL WINAPI ReleaseCapture(void);
WIN32_EXTERN_C HWND WINAPI GetCapture(void);
WIN32_EXTERN_C UINT WINAPI GetDoubleClickTime(void);
WIN32_EXTERN_C BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT event);
/* The dots per inch of the window's screen, USER_DEFAULT_SCREEN_DPI at a
   scale of 1; 0 for no window. */
#define USER_DEFAULT_SCREEN_DPI 96
WIN32_EXTERN_C UINT WINAPI GetDpiForWindow(HWND window);

WIN32_EXTERN_C HMENU WINAPI GetMenu(HWND window);
WIN32_EXTERN_C BOOL WINAPI SetMenu(HWND window, HMENU menu);
WIN32_EXTERN_C BOOL WINAPI EnableMenuItem(HMENU menu, UINT id, UINT enable);
WIN32_EXTERN_C DWORD WINAPI CheckMenuItem(HMENU menu, UINT id, UINT check);
WIN32_EXTERN_C UINT WINAPI GetMenuState(HMENU menu, UINT id, UINT flags);
WIN32_EXTERN_C BOOL WINAPI CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);

/* Loading the same table again gives the same handle and takes no new slot. At most 16 different
   tables can be loaded; beyond that the result is null with ERROR_NOT_ENOUGH_MEMORY. */
WIN32_EXTERN_C HACCEL WINAPI LoadAcceleratorsA(HINSTANCE instance, LPCSTR table_name);
WIN32_EXTERN_C int WINAPI TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg);
/* The top bit means that the key is down, which makes the SHORT negative: test with < 0, since the
   low bit, the toggle state, makes a released key nonzero too. */
WIN32_EXTERN_C SHORT WINAPI GetKeyState(int virtual_key);

WIN32_EXTERN_C HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR icon_name);
WIN32_EXTERN_C HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursor_name);
WIN32_EXTERN_C HCURSOR WINAPI SetCursor(HCURSOR cursor);

/* Marks the invalid area as painted. A WM_PAINT handler that skips it gets WM_PAINT again and
   again; each call needs its EndPaint with the same structure. */
WIN32_EXTERN_C HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint);
WIN32_EXTERN_C BOOL WINAPI EndPaint(HWND window, CONST PAINTSTRUCT *paint);
/* The system owns this brush, so the caller must not delete it. */
WIN32_EXTERN_C HBRUSH WINAPI GetSysColorBrush(int index);
WIN32_EXTERN_C DWORD WINAPI GetSysColor(int index);

#endif
