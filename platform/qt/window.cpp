/* The window manager's windows (user32): window classes, top-level windows
   on Qt widgets, their texts, visibility and enabled state, and the default
   window procedure. Handles are slot numbers with a serial, so a destroyed
   window's handle never reaches a new window. */
#include "qt_backend.h"
#include "qt_widgets.h"
#include "user_internal.h"

#include <QApplication>
#include <QMenuBar>
#include <QVBoxLayout>

#include <math.h>
#include <string.h>
#include <strings.h>

namespace {

// Keeps a fixed table of window records and one of window classes, and carries the Win32 window
// calls over to Qt widgets. RegisterClassA fills a class; CreateWindowExA takes a record, builds
// its widgets, then sends the creation messages through user_call, which falls back on
// DefWindowProcA. Functions that take an HWND turn it into a record with user_window, and look it
// up again after messages that may have destroyed the window. Sizes kept in records are device
// pixels, while Qt's are logical, so user_device_ratio stands between them. DestroyWindow takes
// everything down in a fixed order and frees the slot last.
WindowRecord windows[MAX_WINDOWS];
// Filled from the front and not emptied again, so an index below class_count, and the atom made
// from it, stays good for the whole run.
WindowClass classes[MAX_CLASSES];
int class_count = 0;
// Starts at 1 and skips 0 when it wraps: slot 0 with serial 0 would give a null handle.
unsigned next_serial = 1;

/* Values of hbrBackground up to this are a system colour index plus one. */
constexpr uintptr_t LAST_SYSTEM_COLOR_BRUSH = 31;

// Takes a name or an atom and returns the index in classes, or -1. Atoms are 0xC000 plus the
// index, so 0xC002 finds classes[2]. A null name counts as an atom for IS_INTRESOURCE, so it is
// ruled out in the loop and gives -1.
int find_class(LPCSTR name)
{
    if (name == nullptr || IS_INTRESOURCE(name)) {
        for (int i = 0; i < class_count; i++)
            if (name != nullptr && (uintptr_t)name == (uintptr_t)(0xC000 + i))
                return i; /* an atom from RegisterClassA */
        return -1;
    }
    // Class names match without regard to case, as on Windows.
    for (int i = 0; i < class_count; i++)
        if (strcasecmp(classes[i].name, name) == 0)
            return i;
    return -1;
}

// Puts the slot in the low 8 bits and the serial in the 24 above: slot 3 with serial 5 gives
// 0x503. user_window takes the slot out again with & 0xFF, so both must change together, and a
// slot number has to fit in 8 bits.
HWND make_handle(int slot, unsigned serial)
{
    return reinterpret_cast<HWND>((uintptr_t)((serial & 0xFFFFFFu) << 8 | (unsigned)slot));
}

} // namespace

// The styles a top-level window may have. CreateWindowExA and SetWindowLongA refuse a style word
// with a bit outside this set, so a style added here also needs its effect in user_window_flags if
// it changes the frame.
const DWORD USER_TOP_STYLES = WS_POPUP | WS_VISIBLE | WS_DISABLED | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION |
                              WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

Qt::WindowFlags user_window_flags(DWORD style, DWORD ex_style)
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if (ex_style & WS_EX_TOOLWINDOW)
        flags |= Qt::Tool; /* a small caption and no place in the task bar */
    if ((style & WS_CAPTION) == WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX)
        flags |= Qt::WindowMaximizeButtonHint;
    if ((style & WS_CAPTION) != WS_CAPTION && (style & WS_POPUP))
        flags |= Qt::FramelessWindowHint;
    return flags;
}

namespace {

/* Enables or disables a window's own widgets. Child windows (dialogs owned
   by it) are left alone, so a disabled owner's dialog stays usable. */
void apply_enabled(QWidget *widget, bool enable)
{
    // Goes through the direct children, the client area and menu bar among them; Qt passes the
    // state on to the widgets inside those. The top widget's own state isn't touched.
    for (QObject *child : widget->children()) {
        QWidget *w = qobject_cast<QWidget *>(child);
        if (w != nullptr && !w->isWindow())
            w->setEnabled(enable);
    }
}

// Finds the menu bar through the widget's layout; null when there is no widget, no layout or no
// menu bar.
QMenuBar *menu_bar_of(const WindowRecord *record)
{
    QLayout *layout = record->widget != nullptr ? record->widget->layout() : nullptr;
    return layout != nullptr ? qobject_cast<QMenuBar *>(layout->menuBar()) : nullptr;
}

/* An owned window stays above its owner, as on Windows. */
void set_frame_flags(WindowRecord *record, TopWindow *top)
{
    Qt::WindowFlags flags = user_window_flags(record->style, record->ex_style);
    WindowRecord *owner = user_window(record->parent);
    if (owner != nullptr && owner->widget != nullptr)
        top->setParent(owner->widget, flags);
    else
        top->setWindowFlags(flags);
}

void build_frame(WindowRecord *record, const WindowClass *cls)
{
    TopWindow *top = new TopWindow;
    top->handle = record->handle;
    set_frame_flags(record, top);
    top->setAcceptDrops(true);
    QVBoxLayout *layout = new QVBoxLayout(top);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    ClientArea *client = new ClientArea;
    client->handle = record->handle;
    client->setFocusPolicy(Qt::StrongFocus);
    client->setMouseTracking(true); /* WM_MOUSEMOVE with no button down too, as on Windows */
    client->setAttribute(Qt::WA_OpaquePaintEvent);
    client->setAttribute(Qt::WA_NoSystemBackground);
    layout->addWidget(client);
    top->setFocusProxy(client);
    user_apply_class_cursor(client, cls->wc.hCursor);
    const QIcon *icon = user_icon(cls->wc.hIcon);
    if (icon != nullptr)
        top->setWindowIcon(*icon);
    record->widget = top;
    record->client = client;
}

/* The class menu, made for this window: a missing menu leaves the window
   without one, as on Windows, with the lookup's error in GetLastError. */
void attach_class_menu(WindowRecord *record, const WindowClass *cls)
{
    LPCSTR name = cls->wc.lpszMenuName;
    if (name == nullptr)
        return;
    const RcResource *menu = rc_find_resource(RC_TYPE_MENU, name);
    if (menu == nullptr)
        return;
    record->menu = user_create_menu_bar(record, menu);
}

/* CreateWindowExA's width and height include the frame on Windows: the
   frame is the window manager's here, so only the menu bar is taken off
   for the client area. */
void place_window(WindowRecord *record, int x, int y, int width, int height)
{
    QMenuBar *bar = menu_bar_of(record);
    int menu_height = bar != nullptr ? bar->sizeHint().height() : 0;
    double ratio = user_device_ratio(record);
    RECT r = user_creation_rect(x, y, width, height);
    int cw = r.right - r.left;
    int ch = r.bottom - r.top - (int)lround(menu_height * ratio);
    if (ch < 0)
        ch = 0;
    /* The place is the client area's and the menu bar's, as GetWindowRect
       gives it back, the frame around it. */
    record->widget->setGeometry((int)lround(r.left / ratio), (int)lround(r.top / ratio), (int)lround(cw / ratio),
                                (int)lround(ch / ratio) + menu_height);
    user_resize_backing(record, cw, ch);
    record->backing.fill(0xFFFFFFFFu);
    user_invalidate(record, nullptr, true);
}

// Sends WM_NCCREATE, WM_CREATE and the first WM_SIZE, and returns whether the window still exists
// afterwards. The program refuses the window with 0 from WM_NCCREATE or -1 from WM_CREATE. Its
// procedure may also destroy the window itself, hence the handle kept in a local and looked up
// after each message.
bool send_creation(WindowRecord *record, CREATESTRUCTA *cs)
{
    HWND handle = record->handle;
    if (user_call(record, WM_NCCREATE, 0, (LPARAM)cs) == 0) {
        DestroyWindow(handle);
        return false;
    }
    // The lookup comes first, so WM_CREATE isn't sent to a window that went away in WM_NCCREATE;
    // DestroyWindow then merely fails on the dead handle.
    if (user_window(handle) == nullptr || user_call(record, WM_CREATE, 0, (LPARAM)cs) == -1) {
        DestroyWindow(handle);
        return false;
    }
    if (user_window(handle) == nullptr)
        return false;
    // Sent directly, not queued, so the program knows its client size before CreateWindowExA
    // returns.
    user_call(record, WM_SIZE, SIZE_RESTORED, MAKELPARAM(record->client_width, record->client_height));
    return user_window(handle) != nullptr;
}

// The text is read as UTF-8, and null gives an empty title.
void set_widget_text(WindowRecord *record, LPCSTR text)
{
    QString title = QString::fromUtf8(text != nullptr ? text : "");
    record->widget->setWindowTitle(title);
}

// Fills the client area with the class brush. Returns 1 when it has erased and 0 when there is no
// brush, class or DC, which leaves the background to the program.
LRESULT default_erase(WindowRecord *record, HDC dc)
{
    const WindowClass *cls = user_window_class(record);
    HBRUSH brush = cls != nullptr ? cls->wc.hbrBackground : nullptr;
    if (brush == nullptr || dc == nullptr)
        return 0;
    uintptr_t value = reinterpret_cast<uintptr_t>(brush);
    // COLOR_WINDOW is 5, so a class that gives COLOR_WINDOW + 1 arrives here as 6 and gets the
    // brush of index 5.
    if (value <= LAST_SYSTEM_COLOR_BRUSH)
        brush = GetSysColorBrush((int)value - 1); /* a system colour index plus one stands for its brush */
    RECT rect = {0, 0, record->client_width, record->client_height};
    FillRect(dc, &rect, brush);
    return 1;
}

LRESULT default_get_text(WindowRecord *record, WPARAM size, LPARAM buffer)
{
    QByteArray text = record->widget->windowTitle().toUtf8();
    if (size == 0 || buffer == 0)
        return 0;
    char *out = reinterpret_cast<char *>(buffer);
    // The size is a WPARAM but the copy takes an int, so it is capped first. The result is the
    // length of what reached the buffer, which can be shorter than the title.
    user_copy_text(out, size > 0x7FFFFFFF ? 0x7FFFFFFF : (int)size, text.constData());
    return (LRESULT)strlen(out);
}

/* Windows destroys the windows a window owns (its dialogs and owned
   top-level windows) before it. */
void destroy_owned_dialogs(HWND window)
{
    for (int i = 0; i < MAX_WINDOWS; i++)
        if (windows[i].handle != nullptr && windows[i].kind != WINDOW_CONTROL && windows[i].parent == window)
            DestroyWindow(windows[i].handle);
}

} // namespace

// Turns a handle into its record, or null if that window is gone. The low byte picks the slot,
// then the whole handle must match: 0x503 finds nothing once slot 3 holds 0x903. Null is tested
// separately, because it would match an empty slot 0.
WindowRecord *user_window(HWND window)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(window);
    int slot = (int)(value & 0xFF);
    if (window == nullptr || windows[slot].handle != window)
        return nullptr;
    return &windows[slot];
}

// Gives the slot whether or not it is in use, so the caller has to check its handle; null means
// the index is out of range.
WindowRecord *user_window_slot(int index)
{
    return index >= 0 && index < MAX_WINDOWS ? &windows[index] : nullptr;
}

// Takes the first free slot, one whose handle is null, and clears it before use. The caller fills
// in the rest. Returns null with ERROR_NOT_ENOUGH_MEMORY when the table is full.
WindowRecord *user_new_window(int kind)
{
    for (int slot = 0; slot < MAX_WINDOWS; slot++) {
        if (windows[slot].handle != nullptr)
            continue;
        windows[slot] = WindowRecord{};
        unsigned serial = next_serial++;
        if ((next_serial & 0xFFFFFFu) == 0)
            next_serial = 1;
        windows[slot].handle = make_handle(slot, serial);
        windows[slot].serial = serial;
        windows[slot].kind = kind;
        windows[slot].enabled = true;
        // -1 means no class, which user_window_class answers with null.
        windows[slot].class_index = -1;
        return &windows[slot];
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// Clearing the handle is what frees the slot and ends the old handle's validity. The widget isn't
// deleted here.
void user_free_window(WindowRecord *record)
{
    *record = WindowRecord{};
}

// Picks the top-level window with the lowest serial, not the first slot, because freed slots are
// used again: if slot 0 holds serial 9 and slot 1 serial 2, slot 1 is the older window.
HWND user_main_window(void)
{
    const WindowRecord *oldest = nullptr;
    for (const WindowRecord &w : windows)
        if (w.handle != nullptr && w.kind == WINDOW_TOP && (oldest == nullptr || w.serial < oldest->serial))
            oldest = &w;
    return oldest != nullptr ? oldest->handle : nullptr;
}

const WindowClass *user_window_class(const WindowRecord *record)
{
    if (record->class_index < 0 || record->class_index >= class_count)
        return nullptr;
    return &classes[record->class_index];
}

// Calls the window procedure directly, without the queue. The procedure may destroy the window, so
// callers must look the handle up again before they rely on the record.
LRESULT user_call(WindowRecord *record, UINT message, WPARAM wparam, LPARAM lparam)
{
    HWND handle = record->handle;
    WNDPROC proc = record->proc;
    return proc != nullptr ? proc(handle, message, wparam, lparam) : DefWindowProcA(handle, message, wparam, lparam);
}

// Device pixels per logical pixel; the application's ratio serves a record without a widget. The
// result is above 0, as callers divide by it.
double user_device_ratio(const WindowRecord *record)
{
    double ratio = record->widget != nullptr ? record->widget->devicePixelRatio() : qApp->devicePixelRatio();
    return ratio > 0 ? ratio : 1.0;
}

/* A per-monitor aware window's: its device pixels per logical one, in
   dots per inch. */
UINT WINAPI GetDpiForWindow(HWND window)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return (UINT)lround(USER_DEFAULT_SCREEN_DPI * user_device_ratio(record));
}

/* The client area got a new size (device pixels): new backing pixels, a
   repaint, and WM_SIZE through the queue. */
void user_client_resized(HWND window, int width, int height)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr)
        return;
    if (record->paint_dc != nullptr) { /* GDI is drawing on the pixels: after EndPaint */
        record->resize_pending = true;
        record->pending_width = width;
        record->pending_height = height;
        return;
    }
    if (width == record->client_width && height == record->client_height)
        return;
    const WindowClass *cls = user_window_class(record);
    bool redraw_all = cls != nullptr && (cls->wc.style & (CS_HREDRAW | CS_VREDRAW)) != 0;
    int old_width = record->client_width, old_height = record->client_height;
    user_resize_backing(record, width, height);
    if (redraw_all) {
        user_invalidate(record, nullptr, true);
    } else {
        RECT right = {old_width, 0, width, height}, bottom = {0, old_height, width, height};
        user_invalidate(record, &right, true);
        user_invalidate(record, &bottom, true);
    }
    user_post(window, WM_SIZE, user_zoomed(record) ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(width, height), 0,
              false);
}

// Queues SC_CLOSE instead of destroying the window. DefWindowProcA turns that into WM_CLOSE and
// then DestroyWindow, so the program can step in at each stage, for instance to ask about unsaved
// work.
bool user_close_requested(HWND window)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr || !record->enabled)
        return false; /* a disabled window's close box does nothing */
    return user_post(window, WM_SYSCOMMAND, SC_CLOSE, 0, 0, false) != FALSE;
}

// Asks by message, so a window procedure can supply its own text. On false, length is left unset.
bool user_text_of(HWND window, char *text, int size, int *length)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr)
        return false;
    *length = (int)SendMessageA(window, WM_GETTEXT, (WPARAM)size, (LPARAM)text);
    return true;
}

ATOM WINAPI RegisterClassA(CONST WNDCLASSA *wc)
{
    if (wc == nullptr || wc->lpszClassName == nullptr || IS_INTRESOURCE(wc->lpszClassName) ||
        wc->lpfnWndProc == nullptr || wc->cbClsExtra != 0 || wc->cbWndExtra != 0 ||
        strlen(wc->lpszClassName) >= CLASS_NAME_SIZE) {
        SetLastError(ERROR_INVALID_PARAMETER); /* extra bytes are not supported */
        return 0;
    }
    if (find_class(wc->lpszClassName) >= 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    if (class_count == MAX_CLASSES) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (wc->lpszMenuName != nullptr)
        qt_ensure_application_for_text(); /* its windows' menu bars */
    else
        qt_ensure_application();
    WindowClass *cls = &classes[class_count];
    *cls = WindowClass{};
    user_copy_text(cls->name, CLASS_NAME_SIZE, wc->lpszClassName);
    cls->wc = *wc;
    cls->wc.lpszClassName = cls->name;
    if (wc->lpszMenuName != nullptr && !IS_INTRESOURCE(wc->lpszMenuName)) {
        user_copy_text(cls->menu_name, CLASS_NAME_SIZE, wc->lpszMenuName);
        cls->wc.lpszMenuName = cls->menu_name;
    }
    return (ATOM)(0xC000 + class_count++);
}

HWND WINAPI CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    int index = find_class(class_name);
    if (index < 0) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if ((ex_style & ~(DWORD)WS_EX_TOOLWINDOW) != 0 || (style & ~USER_TOP_STYLES) != 0 ||
        (parent != nullptr && user_window(parent) == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER); /* child windows and other extended styles are not supported */
        return nullptr;
    }
    if (menu != nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE); /* menus come from the class only */
        return nullptr;
    }
    qt_ensure_application();
    user_watch_display_profiles();
    WindowRecord *record = user_new_window(WINDOW_TOP);
    if (record == nullptr)
        return nullptr;
    HWND handle = record->handle;
    record->class_index = index;
    record->proc = classes[index].wc.lpfnWndProc;
    record->style = style;
    record->ex_style = ex_style;
    record->parent = parent; /* a top-level window's owner */
    record->enabled = (style & WS_DISABLED) == 0;
    build_frame(record, &classes[index]);
    attach_class_menu(record, &classes[index]);
    place_window(record, x, y, width, height);
    if (!record->enabled)
        apply_enabled(record->widget, false);
    CREATESTRUCTA cs = {param, instance, record->menu, parent, height, width, y, x, (LONG)style, window_name,
                        class_name, ex_style};
    if (!send_creation(record, &cs))
        return nullptr;
    if (style & WS_VISIBLE)
        ShowWindow(handle, SW_SHOW);
    return user_window(handle) != nullptr ? handle : nullptr;
}

// Destroys a top-level window or dialog: owned dialogs first, then WM_DESTROY, the control
// records, WM_NCDESTROY and the window's timers, menus and queued messages. Controls are refused,
// since they go with their parent.
BOOL WINAPI DestroyWindow(HWND window)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr || record->kind == WINDOW_CONTROL) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (record->widget == nullptr)
        return TRUE; /* already on its way */
    // Held in a local because freeing the record clears its pointer, and the widget is needed to
    // the end.
    QWidget *widget = record->widget;
    destroy_owned_dialogs(window); /* their widgets go with this one's */
    // The dialogs' own WM_DESTROY handlers may have destroyed this window too.
    record = user_window(window);
    if (record == nullptr)
        return TRUE;
    widget->hide();
    user_call(record, WM_DESTROY, 0, 0);
    // Controls are freed after WM_DESTROY, so the handler can still read them.
    for (int i = 0; i < MAX_WINDOWS; i++) {
        WindowRecord *child = user_window_slot(i);
        if (child->handle != nullptr && child->kind == WINDOW_CONTROL && child->parent == window)
            user_free_window(child);
    }
    record = user_window(window);
    if (record == nullptr)
        return TRUE;
    user_call(record, WM_NCDESTROY, 0, 0);
    // After WM_NCDESTROY, so that whatever the program started or posted in its last handlers goes
    // too.
    user_kill_timers_of(window);
    user_free_menus_of(window);
    user_purge_messages(window);
    // The widget lives on until Qt deletes it, so its handle is cleared: late events must not name
    // a window that is gone.
    if (TopWindow *top = dynamic_cast<TopWindow *>(widget))
        top->handle = nullptr;
    if (DialogWindow *dialog = dynamic_cast<DialogWindow *>(widget))
        dialog->handle = nullptr;
    if (record->client != nullptr)
        record->client->handle = nullptr;
    user_free_window(record);
    widget->deleteLater(); /* Qt may be inside one of its event handlers */
    return TRUE;
}

BOOL WINAPI IsWindow(HWND window)
{
    return user_window(window) != nullptr;
}

BOOL WINAPI ShowWindow(HWND window, int show)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr || record->kind == WINDOW_CONTROL) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool was_visible = record->widget->isVisible();
    bool visible = show != SW_HIDE;
    record->widget->setAttribute(Qt::WA_ShowWithoutActivating, show == SW_SHOWNOACTIVATE);
    switch (show) {
    case SW_HIDE:
    case SW_SHOW:
    case SW_SHOWNOACTIVATE: break; /* shown where it is, the active window staying active */
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT: /* a maximized window is restored, as SW_SHOWNORMAL does */
        if (record->kind == WINDOW_TOP && user_zoomed(record))
            user_restore(record, user_normal_rect(record));
        break;
    case SW_SHOWMAXIMIZED:
        if (record->kind == WINDOW_TOP) {
            user_maximize(record, user_normal_rect(record));
            break;
        }
        [[fallthrough]];
    default:
        SetLastError(ERROR_INVALID_PARAMETER); /* minimised windows and maximised dialogs are not supported */
        return was_visible;
    }
    if (visible == was_visible)
        return was_visible;
    user_call(record, WM_SHOWWINDOW, visible, 0);
    if (user_window(window) == nullptr)
        return was_visible;
    record->widget->setVisible(visible);
    if (visible)
        record->style |= WS_VISIBLE;
    else
        record->style &= ~(DWORD)WS_VISIBLE;
    return was_visible;
}

// Returns whether the window was disabled before. The new state is stored before WM_ENABLE is
// sent, so the handler already sees it through IsWindowEnabled.
BOOL WINAPI EnableWindow(HWND window, BOOL enable)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool was_disabled = !record->enabled;
    bool now = enable != FALSE;
    if (now == record->enabled)
        return was_disabled;
    record->enabled = now;
    // A control is a single widget and is switched itself; for other windows only the widgets
    // inside are.
    if (record->kind == WINDOW_CONTROL)
        record->widget->setEnabled(now);
    else
        apply_enabled(record->widget, now);
    // A disabled widget can't hold the keyboard focus in Qt, so the client area takes it back.
    if (now && record->client != nullptr)
        record->client->setFocus();
    user_call(record, WM_ENABLE, now, 0);
    return was_disabled;
}

BOOL WINAPI IsWindowEnabled(HWND window)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return record->enabled;
}

// TRUE means that the request was made; the window manager may still decline to bring the window
// forward.
BOOL WINAPI SetForegroundWindow(HWND window)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr || record->kind == WINDOW_CONTROL) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    record->widget->raise();
    record->widget->activateWindow();
    return TRUE;
}

// Goes through WM_SETTEXT, so the program's procedure can see or replace the text before
// DefWindowProcA makes it the title.
BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text)
{
    if (user_window(window) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageA(window, WM_SETTEXT, 0, (LPARAM)text) != 0;
}

// A result of 0 can mean an empty text as well as a failure; only a bad handle sets the error
// here.
int WINAPI GetWindowTextA(HWND window, LPSTR text, int max_count)
{
    if (user_window(window) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (text == nullptr || max_count <= 0)
        return 0;
    int length = 0;
    user_text_of(window, text, max_count, &length);
    return length;
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr || rect == nullptr) {
        SetLastError(record == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    rect->left = rect->top = 0;
    if (record->kind == WINDOW_TOP) {
        rect->right = record->client_width;
        rect->bottom = record->client_height;
    } else {
        // Qt's logical size is scaled up: 200 wide at ratio 1.5 gives 300. A top-level window uses
        // its stored client size instead, which leaves out the menu bar.
        double ratio = user_device_ratio(record);
        rect->right = (LONG)lround(record->widget->width() * ratio);
        rect->bottom = (LONG)lround(record->widget->height() * ratio);
    }
    return TRUE;
}

// What happens to a message the program doesn't handle. Unknown messages give 0, which for
// WM_CREATE lets the creation go on.
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr)
        return 0;
    switch (message) {
    case WM_NCCREATE:
        // The title is set here, so a procedure that keeps WM_NCCREATE to itself starts without
        // one. The TRUE is needed, as 0 would make send_creation destroy the window.
        set_widget_text(record, reinterpret_cast<CREATESTRUCTA *>(lparam)->lpszName);
        return TRUE;
    case WM_SETTEXT:
        set_widget_text(record, reinterpret_cast<LPCSTR>(lparam));
        return TRUE;
    case WM_GETTEXT:
        return default_get_text(record, wparam, lparam);
    case WM_GETTEXTLENGTH:
        // Counts UTF-8 bytes, not characters, to match what WM_GETTEXT copies: one é counts as 2.
        // The NUL isn't included.
        return (LRESULT)record->widget->windowTitle().toUtf8().size();
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command itself, so they are masked off before the
        // comparison.
        if ((wparam & 0xFFF0) == SC_CLOSE)
            SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 of lparam is set while Alt is down.
        if (wparam == VK_F4 && (lparam & (1 << 29)))
            PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); /* Alt+F4 closes, as on Windows */
        return 0;
    case WM_ERASEBKGND:
        return default_erase(record, reinterpret_cast<HDC>(wparam));
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty pair marks the area as painted; without it WM_PAINT would keep coming back.
        if (BeginPaint(window, &ps) != nullptr)
            EndPaint(window, &ps);
        return 0;
    }
    default:
        return 0;
    }
}

QWidget *qt_widget_of(HWND window)
{
    WindowRecord *record = user_window(window);
    return record != nullptr ? record->widget : nullptr;
}

// Climbs from any widget to the window it lies in. Controls are passed over, so a widget inside
// one gives the surrounding window's handle.
HWND qt_window_of(QWidget *widget)
{
    for (QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        for (const WindowRecord &record : windows)
            if (record.handle != nullptr && record.kind != WINDOW_CONTROL && record.widget == w)
                return record.handle;
        // Stops at the first Qt window, so a dialog's widget isn't taken for one of its owner's.
        if (w->isWindow())
            break;
    }
    return nullptr;
}
