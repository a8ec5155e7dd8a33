/* Modal dialog boxes (user32): DialogBoxParamA builds a dialog from its
   template on a QDialog, sends WM_INITDIALOG, disables the owner and runs a
   modal message loop until EndDialog; the owner keeps painting meanwhile,
   since that loop dispatches its WM_PAINT. Sizes are dialog units: a
   horizontal unit is a quarter of the dialog font's average character
   width, a vertical unit an eighth of its height. Enter, Escape and the
   close box become WM_COMMAND as the dialog manager makes them. */
#include "qt_backend.h"
#include "qt_widgets.h"
#include "seam.h"
#include "user_internal.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>

#include <string.h>
#include <strings.h>

namespace {

/* The Windows dialog fonts stand for the desktop's own sans-serif font. */
const char *const WINDOWS_DIALOG_FONTS[] = {"MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2",
                                            "Microsoft Sans Serif", "Tahoma", "Segoe UI", "System"};

constexpr DWORD UNSUPPORTED_DIALOG_STYLES = WS_CHILD | WS_MINIMIZE | WS_MAXIMIZE | WS_VSCROLL | WS_HSCROLL;

int mul_div(int value, int numerator, int denominator)
{
    long long product = (long long)value * numerator;
    long long half = denominator / 2;
    return (int)(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

QFont dialog_font(const RcDialog *t)
{
    QFont font = QApplication::font();
    if (!(t->style & DS_SETFONT) || t->font_name == nullptr || t->font_name[0] == '\0')
        return font;
    bool windows_font = false;
    for (const char *name : WINDOWS_DIALOG_FONTS)
        windows_font = windows_font || strcasecmp(name, t->font_name) == 0;
    if (!windows_font)
        font.setFamily(QString::fromUtf8(t->font_name));
    if (t->font_size > 0)
        font.setPointSize(t->font_size);
    if (t->font_weight >= 600)
        font.setBold(true);
    if (t->font_italic)
        font.setItalic(true);
    return font;
}

/* The base units as Windows measures them: the average width of the 52
   letters, rounded, and the font's height. */
void base_units(const QFont &font, int *x, int *y)
{
    QFontMetrics metrics(font);
    int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    *x = (letters / 26 + 1) / 2;
    *y = metrics.height();
    if (*x <= 0)
        *x = 6;
    if (*y <= 0)
        *y = 13;
}

Qt::WindowFlags dialog_flags(DWORD style)
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

/* Where Windows puts a dialog: at its template position from the owner's
   client area (from the screen with DS_ABSALIGN), or centred with DS_CENTER. */
void place_dialog(WindowRecord *dialog, WindowRecord *owner)
{
    const RcDialog *t = dialog->dialog_template;
    QWidget *w = dialog->widget;
    QWidget *anchor = owner != nullptr ? (owner->client != nullptr ? owner->client : owner->widget) : nullptr;
    QPoint offset(user_dialog_units_x(dialog, t->x), user_dialog_units_y(dialog, t->y));
    if ((t->style & DS_CENTER) && anchor != nullptr) {
        QRect frame = anchor->window()->frameGeometry();
        w->move(frame.center() - QPoint(w->width() / 2, w->height() / 2));
    } else if (anchor != nullptr && !(t->style & DS_ABSALIGN)) {
        w->move(anchor->mapToGlobal(QPoint(0, 0)) + offset);
    } else if (t->style & DS_CENTER) {
        QRect screen = QApplication::primaryScreen()->availableGeometry();
        w->move(screen.center() - QPoint(w->width() / 2, w->height() / 2));
    } else {
        w->move(offset);
    }
}

WindowRecord *create_dialog(const RcResource *resource, LPCSTR name, WindowRecord *owner, DLGPROC proc)
{
    const RcDialog *t = static_cast<const RcDialog *>(resource->data);
    if (t->style & UNSUPPORTED_DIALOG_STYLES || t->ex_style != 0) {
        SetLastError(ERROR_INVALID_PARAMETER); /* child dialogs are not supported */
        return nullptr;
    }
    WindowRecord *record = user_new_window(WINDOW_DIALOG);
    if (record == nullptr)
        return nullptr;
    DialogWindow *w = new DialogWindow;
    w->setParent(owner != nullptr ? owner->widget : nullptr, dialog_flags(t->style)); /* stays above its owner */
    w->handle = record->handle;
    record->widget = w;
    record->proc = user_dialog_window_proc;
    record->dialog_proc = proc;
    record->dialog_template = t;
    record->parent = owner != nullptr ? owner->handle : nullptr;
    record->style = t->style;
    rc_format_name(name, record->template_name, sizeof record->template_name);
    QFont font = dialog_font(t);
    w->setFont(font);
    base_units(font, &record->base_x, &record->base_y);
    w->setWindowTitle(QString::fromUtf8(t->caption != nullptr ? t->caption : ""));
    w->setFixedSize(user_dialog_units_x(record, t->cx), user_dialog_units_y(record, t->cy));
    HWND handle = record->handle;
    if (!user_create_controls(record)) {
        DWORD error = GetLastError();
        DestroyWindow(handle);
        SetLastError(error);
        return nullptr;
    }
    place_dialog(record, owner);
    return record;
}

/* WM_INITDIALOG; TRUE asks for the focus on the control in wParam. */
void init_dialog(WindowRecord *dialog, LPARAM param)
{
    HWND first = user_first_tab_stop(dialog->handle);
    HWND handle = dialog->handle;
    INT_PTR focus = user_call(dialog, WM_INITDIALOG, (WPARAM)first, param);
    if (focus && first != nullptr && IsWindow(handle))
        user_focus_control(first);
}

struct ModalState {
    HWND dialog;
};

bool dialog_done(void *context)
{
    WindowRecord *record = user_window(static_cast<ModalState *>(context)->dialog);
    return record == nullptr || record->dialog_ended;
}

HWND control_with_id(HWND dialog, int id)
{
    WindowRecord *c = user_dialog_item(dialog, id);
    return c != nullptr ? c->handle : nullptr;
}

} // namespace

void user_show_dialog(WindowRecord *dialog)
{
    dialog->widget->show();
    /* A modal dialog takes the keyboard, also where no window manager
       hands it over. */
    dialog->widget->raise();
    dialog->widget->activateWindow();
    if (dialog->focus != nullptr)
        user_focus_control(dialog->focus);
}

INT_PTR user_dialog_loop(HWND dialog)
{
    ModalState state = {dialog};
    user_run_modal(dialog_done, &state);
    WindowRecord *record = user_window(dialog);
    return record != nullptr ? record->dialog_result : 0;
}

int user_dialog_units_x(const WindowRecord *dialog, int units)
{
    return mul_div(units, dialog->base_x, 4);
}

int user_dialog_units_y(const WindowRecord *dialog, int units)
{
    return mul_div(units, dialog->base_y, 8);
}

/* Enter presses the focused push button, else the default push button, else
   IDOK; Escape is IDCANCEL. */
void user_dialog_route_key(HWND dialog, int qt_key, HWND focus)
{
    if (qt_key == Qt::Key_Escape) {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)control_with_id(dialog, IDCANCEL));
        return;
    }
    WindowRecord *f = user_window(focus);
    WindowRecord *target = f != nullptr && f->control_kind == CONTROL_BUTTON && f->enabled ? f : nullptr;
    WindowRecord *controls[MAX_DIALOG_CONTROLS];
    int n = user_dialog_controls(dialog, controls, MAX_DIALOG_CONTROLS);
    for (int i = 0; i < n && target == nullptr; i++)
        if (controls[i]->control_kind == CONTROL_BUTTON && (controls[i]->style & 0x0F) == BS_DEFPUSHBUTTON &&
            controls[i]->enabled)
            target = controls[i];
    int id = target != nullptr ? target->control_id : IDOK;
    HWND from = target != nullptr ? target->handle : control_with_id(dialog, IDOK);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)from);
}

LRESULT CALLBACK user_dialog_window_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    WindowRecord *record = user_window(dialog);
    if (record == nullptr)
        return 0;
    INT_PTR handled = record->dialog_proc != nullptr ? record->dialog_proc(dialog, message, wparam, lparam) : FALSE;
    if (message == WM_INITDIALOG || handled)
        return handled;
    if (user_window(dialog) == nullptr)
        return 0;
    switch (message) {
    case WM_CLOSE: /* the close box is the Cancel button */
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)control_with_id(dialog, IDCANCEL));
        return 0;
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_SYSCOMMAND:
        return DefWindowProcA(dialog, message, wparam, lparam);
    default:
        return 0;
    }
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE, LPCSTR template_name, HWND parent, DLGPROC dialog_proc, LPARAM init_param)
{
    WindowRecord *owner = parent != nullptr ? user_window(parent) : nullptr;
    if (parent != nullptr && owner == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    if (owner != nullptr && owner->kind == WINDOW_CONTROL)
        owner = user_window(owner->parent); /* a control's dialog owns the new one */
    const RcResource *resource = rc_find_resource(RC_TYPE_DIALOG, template_name);
    if (resource == nullptr)
        return -1;
    qt_ensure_application();
    WindowRecord *dialog = create_dialog(resource, template_name, owner, dialog_proc);
    if (dialog == nullptr)
        return -1;
    HWND handle = dialog->handle, owner_handle = owner != nullptr ? owner->handle : nullptr;
    init_dialog(dialog, init_param);
    bool disable_owner = owner_handle != nullptr && IsWindowEnabled(owner_handle);
    if (disable_owner)
        EnableWindow(owner_handle, FALSE);
    INT_PTR result = 0; /* 0 when the dialog procedure destroyed its dialog */
    WindowRecord *initialised = user_window(handle);
    bool seam_ran = initialised != nullptr && platform_seam != nullptr &&
                    platform_seam->dialog_box(initialised, owner_handle, disable_owner, &result);
    if (initialised != nullptr && !seam_ran) {
        user_show_dialog(initialised);
        result = user_dialog_loop(handle);
    }
    if (disable_owner && IsWindow(owner_handle))
        EnableWindow(owner_handle, TRUE); /* before the dialog goes, so the owner is activated */
    if (IsWindow(handle))
        DestroyWindow(handle);
    return result;
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result)
{
    WindowRecord *record = user_window(dialog);
    if (record == nullptr || record->kind != WINDOW_DIALOG) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    record->dialog_ended = true;
    record->dialog_result = result;
    record->widget->hide();
    return TRUE;
}
