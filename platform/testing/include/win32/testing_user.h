/* Testing seam of the window manager (see win32_testing.h): answers for the
   next dialog boxes and message boxes, records of what they showed, a
   window's painted pixels, keys and commands through the message queue, and
   the menu bar as Qt shows it. Test code only; plain C. */
#ifndef GLIMMERBOX_WIN32_TESTING_USER_H
#define GLIMMERBOX_WIN32_TESTING_USER_H

#include <windows.h>

#define TEST_NAME_SIZE 64
#define TEST_CAPTION_SIZE 256
#define TEST_TEXT_SIZE 4000
#define TEST_CLASS_SIZE 16
#define TEST_BOX_TEXT_SIZE 3072
#define TEST_BOX_CAPTION_SIZE 100
#define TEST_MENU_TEXT_SIZE 128
#define TEST_MAX_CONTROLS 16
#define TEST_MAX_TAB_STOPS 8
#define TEST_MAX_RECORDS 16
#define TEST_MAX_ANSWERS 32

/* ---- Answers ----
   Each DialogBoxParamA and MessageBoxA takes the oldest answer of its
   kind. What an answer does: */
#define TEST_ANSWER_COMMAND 0 /* a dialog gets WM_COMMAND with `id` (BN_CLICKED from that button if it
                                 has one); a message box returns `id` */
#define TEST_ANSWER_ENTER 1   /* the Enter key */
#define TEST_ANSWER_ESCAPE 2  /* the Escape key */
#define TEST_ANSWER_CLOSE 3   /* the caption's close box */

/* A dialog answered this way is built (hidden), gets WM_INITDIALOG, is
   recorded, then gets the action; the messages that follow are handled
   until none is left. A message box so answered is recorded and returns
   `id` without being shown. FALSE when TEST_MAX_ANSWERS are waiting. */
WIN32_EXTERN_C BOOL test_answer_dialog(int action, int id);
WIN32_EXTERN_C BOOL test_answer_message_box(int result);

/* The same, with the dialog or box shown for real and its modal loop
   running: once that loop is idle, the action arrives as Qt's own key
   event, close request or button click. */
WIN32_EXTERN_C BOOL test_answer_dialog_live(int action, int id);
WIN32_EXTERN_C BOOL test_answer_message_box_live(int action, int id);

WIN32_EXTERN_C int test_answers_left(void);

/* Forgets every answer, record and posted message, the quit flag, the
   paint hook (test_after_paint) and where CW_USEDEFAULT placed the last
   window (the next begins the cascade again), and
   makes the seam strict: from then on a dialog or message box without an
   answer does not wait for a user but returns at once (a dialog -1, a box
   0, GetLastError ERROR_CANCELLED) and is recorded as unanswered. Timers
   then elapse only when test_fire_timers says so. */
WIN32_EXTERN_C void test_user_reset(void);

/* ---- Records, oldest first ---- */
typedef struct TestControlRecord {
    int id;
    char class_name[TEST_CLASS_SIZE]; /* "BUTTON", "EDIT", "STATIC" */
    DWORD style;
    RECT units;  /* from the template: x, y, x + cx, y + cy in dialog units */
    RECT pixels; /* where the control is in the dialog, in Qt's logical pixels */
    char text[TEST_TEXT_SIZE]; /* as GetDlgItemTextA gives it (CR LF line breaks) */
    int tab_stop_count;        /* as EM_SETTABSTOPS got them, in dialog units */
    int tab_stops[TEST_MAX_TAB_STOPS];
    int tab_distance; /* pixels from one tab stop to the next in an edit control */
    BOOL multi_line;
    BOOL word_wrap;
    BOOL vertical_scroll_bar; /* always shown */
    BOOL horizontal_scroll_bar;
    BOOL border;
    BOOL read_only;
    BOOL default_button;
    BOOL has_icon;
    int icon_width; /* pixels */
    int icon_height;
} TestControlRecord;

typedef struct TestDialogRecord {
    char template_name[TEST_NAME_SIZE]; /* "ABOUTDLG", or "#100" for an ordinal */
    char caption[TEST_CAPTION_SIZE];
    HWND owner;
    BOOL owner_disabled; /* the owner was disabled while the dialog ran */
    BOOL unanswered;     /* strict seam, no answer: the dialog was not run */
    DWORD style;
    int width; /* client area, Qt's logical pixels */
    int height;
    int base_x; /* dialog base units, pixels */
    int base_y;
    int focus_id; /* the control with the focus after WM_INITDIALOG */
    int control_count;
    TestControlRecord controls[TEST_MAX_CONTROLS];
    BOOL ended; /* EndDialog was called */
    INT_PTR result;
} TestDialogRecord;

typedef struct TestMessageBoxRecord {
    HWND owner;
    BOOL owner_disabled;
    BOOL unanswered;
    char text[TEST_BOX_TEXT_SIZE]; /* as passed, CR LF and all */
    char caption[TEST_BOX_CAPTION_SIZE];
    UINT type;
    int result;
} TestMessageBoxRecord;

/* The count goes on past TEST_MAX_RECORDS; only the first ones are kept. */
WIN32_EXTERN_C int test_dialog_count(void);
WIN32_EXTERN_C BOOL test_dialog_record(int index, TestDialogRecord *record);
WIN32_EXTERN_C int test_message_box_count(void);
WIN32_EXTERN_C BOOL test_message_box_record(int index, TestMessageBoxRecord *record);

/* ---- Windows and their pixels (client coordinates are device pixels) ---- */

/* Resizes the window so that its client area is width x height device
   pixels, as the user would: the window gets WM_SIZE and a repaint through
   the queue. FALSE if Qt would not take the size. */
WIN32_EXTERN_C BOOL test_set_client_size(HWND window, int width, int height);

/* Invalidates the whole client area (with erasing) and sends WM_PAINT now. */
WIN32_EXTERN_C BOOL test_paint_window(HWND window);

/* Copies the client area's last painted pixels (32-bit blue, green, red,
   unused; top row first; rows of `stride` bytes). FALSE when the client
   area is not width x height. */
WIN32_EXTERN_C BOOL test_read_client(HWND window, BYTE *pixels, int width, int height, int stride);

/* test_set_client_size, test_paint_window and test_read_client in one. */
WIN32_EXTERN_C BOOL test_render_client(HWND window, BYTE *pixels, int width, int height, int stride);

/* Clicks the window's close box (Qt's close request). */
WIN32_EXTERN_C BOOL test_close_box(HWND window);

/* Where the client area is on the screen, in device pixels. */
WIN32_EXTERN_C BOOL test_client_on_screen(HWND window, RECT *rect);

/* ---- Input ---- */
#define TEST_KEY_SHIFT 0x01
#define TEST_KEY_CONTROL 0x02
#define TEST_KEY_ALT 0x04

/* Posts the key's WM_KEYDOWN and WM_KEYUP (WM_SYS... with Alt) with the
   modifiers that GetKeyState reports when they are taken from the queue. */
WIN32_EXTERN_C BOOL test_post_key(HWND window, UINT virtual_key, UINT modifiers);

/* Presses and releases the key as Qt's key events on the window, so that
   Qt's key becomes the virtual key on the way. FALSE for a key we don't
   map. */
WIN32_EXTERN_C BOOL test_press_key(HWND window, UINT virtual_key, UINT modifiers);

/* Posts a mouse message (WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP,
   WM_LBUTTONDBLCLK or WM_MOUSEWHEEL) at the client point (x, y) with the MK_
   flags `keys`; WM_MOUSEWHEEL gets `wheel_delta` and the point in screen
   coordinates, as Windows sends it. The others put the pointer over the
   client area; WM_MOUSELEAVE takes it away, as the pointer leaving does
   (the message itself is posted only when TrackMouseEvent asked for it). */
WIN32_EXTERN_C BOOL test_post_mouse(HWND window, UINT message, int x, int y, UINT keys, int wheel_delta);

/* Makes every timer of the window due at once, as though it had elapsed:
   the next pump takes its WM_TIMER. Returns the number of timers. After
   test_user_reset timers elapse only so; test_timers_elapse(TRUE) lets
   them run on their own again. */
WIN32_EXTERN_C int test_fire_timers(HWND window);
WIN32_EXTERN_C void test_timers_elapse(BOOL elapse);

/* Posts WM_COMMAND with `id` and `source` (0 menu, 1 accelerator). */
WIN32_EXTERN_C BOOL test_post_command(HWND window, WORD id, WORD source);

/* Handles messages until none is left, as a program's loop does: each one
   first offered to TranslateAcceleratorA with `window` and `accelerators`
   (when not null), else translated and dispatched. Stops at WM_QUIT, which
   test_quit_posted then reports. Returns the number of messages handled. */
WIN32_EXTERN_C int test_pump_messages(HWND window, HACCEL accelerators);
WIN32_EXTERN_C BOOL test_quit_posted(int *exit_code);

/* ---- Menus, as Qt shows them ---- */
typedef struct TestMenuItem {
    UINT id;
    int depth; /* 0: the menu bar */
    BOOL popup;
    BOOL separator;
    char text[TEST_MENU_TEXT_SIZE];          /* before the tab, mnemonic '&' kept */
    char shortcut_text[TEST_MENU_TEXT_SIZE]; /* after the tab */
    BOOL enabled;
    BOOL checked;
    BOOL radio; /* checked with a bullet (an exclusive group's action) */
    BOOL has_qt_shortcut; /* a Qt shortcut is installed (it never should be) */
} TestMenuItem;

/* The window's menu, depth first; returns the number of items there are. */
WIN32_EXTERN_C int test_menu_items(HWND window, TestMenuItem *items, int max_items);

/* Opens popup `position` of the menu bar as a click would, then closes it. */
WIN32_EXTERN_C BOOL test_open_menu(HWND window, int position);

/* Chooses the item as a click would; FALSE when Qt refused (grayed item). */
WIN32_EXTERN_C BOOL test_choose_menu_item(HWND window, UINT id);

/* ---- Paints ----
   After every EndPaint, of any window, the hook (null: none) is called
   with the window. A benchmark ends the program after its first paint
   this way. */
typedef void (*TestPaintHook)(HWND window);
WIN32_EXTERN_C void test_after_paint(TestPaintHook hook);

/* ---- The display's profile ----
   Where the display publishes none (offscreen), GetICMProfileA answers with
   these bytes for every monitor from now on, as a colour-managed desktop
   would; null or 0 bytes withdraw them. The windows are not told: a test
   posts the WM_DISPLAYCHANGE that the change would bring. */
WIN32_EXTERN_C void test_publish_display_profile(const void *bytes, DWORD size);

/* ---- Cursor and icons ----
   Whether the busy cursor (IDC_WAIT) is up now; how many times it went up
   since the program started. */
WIN32_EXTERN_C BOOL test_busy_cursor_shown(void);
WIN32_EXTERN_C int test_busy_cursor_count(void);
WIN32_EXTERN_C int test_icon_image_count(HICON icon);
WIN32_EXTERN_C BOOL test_icon_size(HICON icon, int index, int *width, int *height);

#endif
