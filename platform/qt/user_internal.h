/* Inside the window manager (user32 on Qt): the records behind window,
   menu and icon handles, and the functions that its source files share.
   Only platform/qt and the testing library (platform/testing) include
   this header. */
#ifndef GLIMMERBOX_USER_INTERNAL_H
#define GLIMMERBOX_USER_INTERNAL_H

#include <windows.h>

#include "../rc/rc_runtime.h"
#include "gdi_surface.h"

#include <QImage>

class QWidget;
class QAction;
class QMenu;
class QMenuBar;
class QIcon;
class QFont;
class ClientArea;
class TopWindow;

enum WindowKind { WINDOW_TOP = 1, WINDOW_DIALOG, WINDOW_CONTROL };
enum ControlKind { CONTROL_BUTTON = 1, CONTROL_EDIT, CONTROL_STATIC };

constexpr int MAX_WINDOWS = 256;
constexpr int MAX_CLASSES = 32;
constexpr int MAX_TAB_STOPS = 8;
constexpr int MAX_DIALOG_CONTROLS = 64;
constexpr int CLASS_NAME_SIZE = 256;
/* CW_USEDEFAULT's size when Qt knows no screen. */
constexpr int DEFAULT_CLIENT_WIDTH = 640;
constexpr int DEFAULT_CLIENT_HEIGHT = 480;

/* Modifier keys held with a key, as GetKeyState reports them once the key's
   message has been taken from the queue. */
constexpr BYTE KEY_SHIFT = 0x01;
constexpr BYTE KEY_CONTROL = 0x02;
constexpr BYTE KEY_ALT = 0x04;

struct WindowClass {
    char name[CLASS_NAME_SIZE];
    WNDCLASSA wc;
    char menu_name[CLASS_NAME_SIZE]; /* a copy of lpszMenuName when it is a text */
};

struct WindowRecord {
    HWND handle; /* null: the slot is free */
    int kind;
    unsigned serial;
    WNDPROC proc;
    int class_index; /* top-level windows */
    DWORD style;
    DWORD ex_style;
    bool enabled;
    HWND parent;     /* a control's dialog, a dialog's owner */
    QWidget *widget; /* top-level window, dialog or control widget */
    ClientArea *client;
    HMENU menu;
    HMENU detached_menu; /* the window's menu bar while SetMenu took it away */
    bool zoomed;         /* maximized by ShowWindow or SetWindowPlacement */
    RECT normal;         /* and its place when restored, device pixels */

    /* The client area's pixels, in device pixels, top row first. */
    QImage backing;
    int client_width;
    int client_height;
    bool update_pending;
    bool erase_pending;
    RECT update;
    GdiSurface surface;
    HDC paint_dc;
    bool pointer_inside; /* over the client area, as the last mouse events said */
    bool track_leave;    /* TrackMouseEvent's TME_LEAVE, until WM_MOUSELEAVE */
    bool resize_pending; /* a new size that came while painting */
    int pending_width;
    int pending_height;

    /* Dialogs */
    DLGPROC dialog_proc;
    const RcDialog *dialog_template;
    char template_name[64];
    bool dialog_ended;
    INT_PTR dialog_result;
    int base_x; /* dialog base units: average character width and height */
    int base_y;
    HWND focus; /* the control given the focus */

    /* Controls */
    int control_id;
    int control_kind;
    int tab_count;
    int tabs[MAX_TAB_STOPS];
    int tab_pixels;
};

/* window.cpp */
WindowRecord *user_window(HWND window);          /* null for a handle that is not a live window */
WindowRecord *user_window_slot(int index);       /* live or not, 0 <= index < MAX_WINDOWS */
WindowRecord *user_new_window(int kind);
void user_free_window(WindowRecord *record);
HWND user_main_window(void);                     /* the oldest live top-level window */
const WindowClass *user_window_class(const WindowRecord *record);
LRESULT user_call(WindowRecord *record, UINT message, WPARAM wparam, LPARAM lparam);
void user_client_resized(HWND window, int width, int height);
bool user_close_requested(HWND window);
void user_show_and_wait(WindowRecord *record);
double user_device_ratio(const WindowRecord *record);
bool user_text_of(HWND window, char *text, int size, int *length); /* WM_GETTEXT semantics */

/* window.cpp: the styles of a top-level window that we honour, and Qt's
   flags for them and its extended style. */
extern const DWORD USER_TOP_STYLES;
Qt::WindowFlags user_window_flags(DWORD style, DWORD ex_style);

/* display_profile.cpp: the windows told (WM_DISPLAYCHANGE) when a
   monitor's colour profile changes, watched once per application; and when
   a shown window moves to another monitor. */
void user_watch_display_profiles(void);
void user_follow_screen(TopWindow *top);

/* window_place.cpp: CreateWindowExA's rectangle for a top-level window
   (device pixels, CW_USEDEFAULT resolved); maximizing and restoring. */
RECT user_creation_rect(int x, int y, int width, int height);
void user_reset_cascade(void);
bool user_zoomed(const WindowRecord *record);
void user_maximize(WindowRecord *record, const RECT &normal);
void user_restore(WindowRecord *record, const RECT &normal);
RECT user_normal_rect(const WindowRecord *record);

/* timer.cpp */
bool user_next_timer(HWND filter, MSG *msg, bool remove); /* WM_TIMER of a timer that is due */
void user_kill_timers_of(HWND window);
int user_make_timers_due(HWND window); /* as though every timer of the window elapsed now */

/* message.cpp */
bool user_post(HWND window, UINT message, WPARAM wparam, LPARAM lparam, BYTE modifiers, bool has_modifiers);
void user_purge_messages(HWND window);
bool user_take_message(MSG *msg, HWND window, UINT filter_min, UINT filter_max, bool remove);
void user_wait_for_events(void);
bool user_run_modal(bool (*done)(void *context), void *context); /* false when WM_QUIT ended it */
bool user_quit_pending(int *exit_code);
void user_clear_quit(void);
void user_clear_queue(void);
DWORD user_message_time(void);

/* window_widgets.cpp: the pointer came over the client area, or left it
   (WM_MOUSELEAVE when TrackMouseEvent asked for it). */
void user_pointer_over(WindowRecord *record);
void user_pointer_left(WindowRecord *record);

/* keys.cpp */
UINT user_virtual_key(int qt_key, bool keypad);
LPARAM user_key_lparam(UINT vk, quint32 scan_code, bool alt, bool repeat, bool release);
bool user_key_char(UINT vk, BYTE modifiers, char *c);
void user_note_key_message(const MSG *msg, BYTE modifiers, bool has_modifiers);
BYTE user_modifiers_now(void);
void user_reset_key_state(void);
int user_qt_key_for(UINT vk); /* 0 for a key we don't map */

/* paint.cpp */
void user_invalidate(WindowRecord *record, const RECT *rect, bool erase);
bool user_next_paint(HWND filter, MSG *msg);
void user_resize_backing(WindowRecord *record, int width, int height);
void user_install_text_hook(void);

/* menu.cpp */
HMENU user_create_menu_bar(WindowRecord *record, const RcResource *menu);
void user_free_menus_of(HWND window);
bool user_menu_command_state(HMENU menu, UINT id, UINT *state); /* searches popups too */
HMENU user_menu_popup_of(HMENU menu, UINT id);                 /* the popup that holds command id */
QMenu *user_menu_popup_widget(HMENU bar, int position);
QAction *user_menu_action(HMENU menu, UINT id);

/* icon.cpp */
const QIcon *user_icon(HICON icon);
int user_icon_image_count(HICON icon);
bool user_icon_image_size(HICON icon, int index, int *width, int *height);
void user_apply_class_cursor(QWidget *widget, HCURSOR cursor);
bool user_cursor_is_busy(void);
int user_busy_cursor_count(void); /* how many times the busy cursor went up */

/* Called once a dialog or message box is on the screen (dialog: null for
   a message box). */
typedef void (*UserShownHook)(QWidget *widget, HWND dialog, void *context);

/* dialog.cpp, message_box.cpp: a modal dialog shown, and its loop run until
   EndDialog (its result); a message box shown and run (its result). */
void user_show_dialog(WindowRecord *dialog);
INT_PTR user_dialog_loop(HWND dialog);
int user_run_message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type, UserShownHook shown, void *context);

/* dialog.cpp, controls.cpp */
LRESULT CALLBACK user_dialog_window_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
void user_dialog_route_key(HWND dialog, int qt_key, HWND focus);
bool user_create_controls(WindowRecord *dialog);
WindowRecord *user_dialog_item(HWND dialog, int id);
int user_dialog_controls(HWND dialog, WindowRecord **controls, int max); /* in template order */
HWND user_first_tab_stop(HWND dialog);
void user_focus_control(HWND control);
void user_control_text(const WindowRecord *control, char *text, int size);
int user_dialog_units_x(const WindowRecord *dialog, int units);
int user_dialog_units_y(const WindowRecord *dialog, int units);

/* text.cpp */
void user_copy_text(char *out, int size, const char *text); /* always terminated, cut at a character */
void user_windows_text(const char *text, char *out, int size);      /* LF -> CR LF */

#endif
