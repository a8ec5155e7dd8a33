/* Dialog controls (user32): push buttons, edit controls and statics on Qt
   widgets, each a window of its own with a small window procedure for the
   messages our programs send them (WM_SETTEXT, WM_GETTEXT, EM_SETTABSTOPS,
   EM_SETSEL). A multi-line edit control takes its text with CR LF line
   breaks and hands it back the same way. */
#include "qt_widgets.h"
#include "user_internal.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <string.h>
#include <strings.h>

namespace {

/* The tab stops of an edit control that was given none: every 32 dialog
   units. */
constexpr int DEFAULT_TAB_UNITS = 32;
constexpr int ICON_SIDE = 32;
constexpr DWORD SS_TYPE_MASK = 0x1F;
constexpr DWORD SS_CENTER_STYLE = 0x01;
constexpr DWORD SS_RIGHT_STYLE = 0x02;
// A static's text is kept here exactly as given, marks included, because the label shows it
// stripped and an icon static does not show it at all; text_of reads it back.
const char TEXT_PROPERTY[] = "win32_text";

/* Windows text with its mnemonic marks ("&&" is a plain ampersand), as a
   static shows it. */
QString without_mnemonics(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); i++) {
        // The mark is skipped and whatever follows it is copied unexamined, so "Save && &Quit"
        // comes out as "Save & Quit". A mark at the very end has nothing to follow it and is
        // dropped below.
        if (text[i] == '&' && i + 1 < text.size())
            i++;
        else if (text[i] == '&')
            continue;
        out += text[i];
    }
    return out;
}

/* CR LF (and a lone LF) break lines; a lone CR is dropped. */
QString qt_lines(LPCSTR text)
{
    QString s = QString::fromUtf8(text != nullptr ? text : "");
    s.remove(QChar('\r'));
    return s;
}

// The parent is held as a handle and looked up on each call, so the result can be null.
WindowRecord *dialog_of(const WindowRecord *control)
{
    return user_window(control->parent);
}

// Turns the stops stored in the record, which are in dialog units, into pixels and puts them in
// the document's default text option. Does nothing for a control that is not a multi-line edit.
void apply_tab_distance(WindowRecord *control)
{
    QPlainTextEdit *edit = qobject_cast<QPlainTextEdit *>(control->widget);
    WindowRecord *dialog = dialog_of(control);
    if (edit == nullptr || dialog == nullptr)
        return;
    QTextOption option = edit->document()->defaultTextOption();
    // No stop or a single one means an even spacing: a lone 16 puts a stop every 16 units, and
    // none at all uses DEFAULT_TAB_UNITS.
    if (control->tab_count <= 1) {
        int units = control->tab_count == 1 ? control->tabs[0] : DEFAULT_TAB_UNITS;
        control->tab_pixels = user_dialog_units_x(dialog, units);
        // The option starts as a copy of the document's current one, so a list set earlier must be
        // emptied or its stops would still come before the even distance.
        option.setTabArray(QList<qreal>());
        option.setTabStopDistance(control->tab_pixels);
    } else {
        QList<qreal> stops;
        for (int i = 0; i < control->tab_count; i++)
            stops.append(user_dialog_units_x(dialog, control->tabs[i]));
        // With a list, the record keeps just the first stop in pixels. Past the last stop Qt falls
        // back on the option's tab distance, which this branch leaves as it was.
        control->tab_pixels = user_dialog_units_x(dialog, control->tabs[0]);
        option.setTabArray(stops);
    }
    edit->document()->setDefaultTextOption(option);
}

LRESULT set_tab_stops(WindowRecord *control, WPARAM count, const int *stops)
{
    // The count is checked before anything is copied, so a refused request leaves the old stops in
    // place. A count of 0 may come with a null pointer and brings back the default spacing.
    if (qobject_cast<QPlainTextEdit *>(control->widget) == nullptr || count > MAX_TAB_STOPS ||
        (count > 0 && stops == nullptr))
        return FALSE; /* multi-line edit controls only */
    control->tab_count = (int)count;
    for (WPARAM i = 0; i < count; i++)
        control->tabs[i] = stops[i];
    apply_tab_distance(control);
    return TRUE;
}

// The widget's Qt class decides how the text is stored; null text counts as empty in every branch.
void set_text(WindowRecord *control, LPCSTR text)
{
    QWidget *w = control->widget;
    if (QPlainTextEdit *edit = qobject_cast<QPlainTextEdit *>(w)) {
        edit->setPlainText(qt_lines(text));
        // A control that was never sent EM_SETTABSTOPS gets its default spacing through this call.
        apply_tab_distance(control);
    } else if (QLineEdit *line = qobject_cast<QLineEdit *>(w)) {
        line->setText(QString::fromUtf8(text != nullptr ? text : ""));
    } else if (QPushButton *button = qobject_cast<QPushButton *>(w)) {
        button->setText(QString::fromUtf8(text != nullptr ? text : ""));
    } else if (QLabel *label = qobject_cast<QLabel *>(w)) {
        label->setProperty(TEXT_PROPERTY, QByteArray(text != nullptr ? text : ""));
        // Setting text on a QLabel would replace its pixmap, so an icon static only records the
        // text.
        if ((control->style & SS_TYPE_MASK) != SS_ICON)
            label->setText(without_mnemonics(QString::fromUtf8(text != nullptr ? text : "")));
    }
}

// Gives UTF-8 bytes, with a multi-line edit's breaks still as single LFs; callers have to account
// for the CR themselves.
QByteArray text_of(const WindowRecord *control)
{
    QWidget *w = control->widget;
    if (QPlainTextEdit *edit = qobject_cast<QPlainTextEdit *>(w))
        return edit->toPlainText().toUtf8();
    if (QLineEdit *line = qobject_cast<QLineEdit *>(w))
        return line->text().toUtf8();
    if (QPushButton *button = qobject_cast<QPushButton *>(w))
        return button->text().toUtf8();
    // What remains is a static, which answers with the text recorded by set_text, or an empty
    // array if none was ever set.
    return w->property(TEXT_PROPERTY).toByteArray();
}

/* A position in the text as Windows counts it (CR LF is two characters)
   as a position in Qt's text (one). */
int qt_position(const QString &text, long windows_position)
{
    int qt = 0;
    // In "ab\ncd" the Windows position 4 is the "c": the count runs 1, 2, 4 and stops at Qt
    // position 3. Position 3, between CR and LF, also gives 3, and a position past the end gives
    // the text's length.
    for (long counted = 0; qt < text.size() && counted < windows_position; qt++)
        counted += text[qt] == '\n' ? 2 : 1;
    return qt;
}

LRESULT set_selection(WindowRecord *control, WPARAM start, LPARAM end)
{
    QPlainTextEdit *edit = qobject_cast<QPlainTextEdit *>(control->widget);
    if (edit == nullptr) {
        // QLineEdit takes a start and a length, not an end: 2 to 5 selects three characters. A
        // negative end asks for a length of 32767, which Qt cuts at the end of the text.
        if (QLineEdit *line = qobject_cast<QLineEdit *>(control->widget))
            (int)start < 0 ? line->deselect() : line->setSelection((int)start, end < 0 ? 32767 : (int)(end - start));
        return 0;
    }
    QString text = edit->toPlainText();
    QTextCursor cursor = edit->textCursor();
    if ((INT_PTR)start < 0) { /* -1: no selection */
        cursor.clearSelection();
    } else {
        int from = qt_position(text, (long)start);
        // A negative end stands for the end of the text, so 0 and -1 select everything.
        int to = end < 0 ? (int)text.size() : qt_position(text, (long)end);
        // The first call moves anchor and caret together, the second only the caret, which
        // therefore ends up at the end position.
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
    }
    // textCursor() returned a copy, so the widget shows no change until it is set back.
    edit->setTextCursor(cursor);
    return 0;
}

LRESULT get_text(WindowRecord *control, WPARAM size, LPARAM buffer)
{
    if (size == 0 || buffer == 0)
        return 0;
    char *out = reinterpret_cast<char *>(buffer);
    // The size parameter is an int, so a larger WPARAM is capped rather than turned into a
    // negative or truncated number.
    user_windows_text(text_of(control).constData(), out, size > 0x7FFFFFFF ? 0x7FFFFFFF : (int)size);
    // Counts what is now in the buffer, without the terminator, so a text cut to fit reports its
    // shortened length.
    return (LRESULT)strlen(out);
}

// Every control made by create_control has this as its window procedure. An unknown handle or an
// unhandled message gives 0.
LRESULT CALLBACK control_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    WindowRecord *control = user_window(window);
    if (control == nullptr)
        return 0;
    switch (message) {
    case WM_SETTEXT: set_text(control, reinterpret_cast<LPCSTR>(lparam)); return TRUE;
    case WM_GETTEXT: return get_text(control, wparam, lparam);
    case WM_GETTEXTLENGTH: {
        QByteArray text = text_of(control);
        bool lines = qobject_cast<QPlainTextEdit *>(control->widget) != nullptr; /* each break counts CR LF */
        // The length is in UTF-8 bytes: "a\nb" is 3 bytes here and is reported as 4.
        return (LRESULT)(text.size() + (lines ? text.count('\n') : 0));
    }
    case EM_SETTABSTOPS: return set_tab_stops(control, wparam, reinterpret_cast<const int *>(lparam));
    case EM_SETSEL: return set_selection(control, wparam, lparam);
    default: return 0;
    }
}

QWidget *make_edit(const RcDialogControl &c, QWidget *parent)
{
    if (!(c.style & ES_MULTILINE)) {
        QLineEdit *line = new QLineEdit(parent);
        line->setReadOnly((c.style & ES_READONLY) != 0);
        line->setFrame((c.style & WS_BORDER) != 0);
        return line;
    }
    QPlainTextEdit *edit = new QPlainTextEdit(parent);
    // Lines wrap only when the template asks for neither automatic nor visible horizontal
    // scrolling.
    bool wrap = !(c.style & ES_AUTOHSCROLL) && !(c.style & WS_HSCROLL);
    edit->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    edit->setVerticalScrollBarPolicy(c.style & WS_VSCROLL ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(c.style & WS_HSCROLL ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setFrameShape((c.style & WS_BORDER) ? QFrame::Box : QFrame::NoFrame); /* no border unless asked */
    if (c.style & ES_READONLY) {
        edit->setReadOnly(true);
        // setReadOnly resets the interaction flags, so this must follow it; the keyboard flag lets
        // the text be selected without a mouse.
        edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QPalette palette = edit->palette(); /* a read-only edit shows the dialog's colour */
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        edit->setPalette(palette);
    }
    return edit;
}

QWidget *make_static(const RcDialogControl &c, QWidget *parent)
{
    QLabel *label = new QLabel(parent);
    DWORD type = c.style & SS_TYPE_MASK;
    if (type == SS_ICON) {
        // The template names the icon by string or by number, and MAKEINTRESOURCEA passes the
        // number in the same pointer argument. If no icon is found the label stays empty.
        LPCSTR name = c.text.text != nullptr ? c.text.text : MAKEINTRESOURCEA(c.text.id);
        const QIcon *icon = user_icon(LoadIconA(GetModuleHandleA(NULL), name));
        if (icon != nullptr)
            label->setPixmap(icon->pixmap(ICON_SIDE, ICON_SIDE));
        return label;
    }
    label->setAlignment(type == SS_CENTER_STYLE ? Qt::AlignHCenter | Qt::AlignTop
                        : type == SS_RIGHT_STYLE ? Qt::AlignRight | Qt::AlignTop
                                                 : Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

QWidget *make_button(const RcDialogControl &c, QWidget *parent, HWND dialog, WindowRecord *record)
{
    QPushButton *button = new QPushButton(parent);
    // Qt may treat an auto-default button as the default one when it has focus; with that off,
    // only BS_DEFPUSHBUTTON decides.
    button->setAutoDefault(false);
    button->setDefault((c.style & 0x0F) == BS_DEFPUSHBUTTON);
    HWND handle = record->handle;
    int id = c.id;
    // The lambda holds handles and the identifier by value, not the record's pointer. The message
    // is posted rather than sent, so the dialog's procedure does not run inside the button's own
    // click signal.
    QObject::connect(button, &QPushButton::clicked, [dialog, handle, id]() {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)handle);
    });
    return button;
}

// The low style bits select the variety of a class: only plain and default push buttons pass, and
// statics up to SS_ICON, which leaves out check boxes, group boxes and frames. The kind is not
// written when the answer is false.
bool supported_control(const RcDialogControl &c, int *kind)
{
    if (strcasecmp(c.class_name, "BUTTON") == 0 && (c.style & 0x0F) <= BS_DEFPUSHBUTTON)
        *kind = CONTROL_BUTTON;
    else if (strcasecmp(c.class_name, "EDIT") == 0)
        *kind = CONTROL_EDIT;
    else if (strcasecmp(c.class_name, "STATIC") == 0 && (c.style & SS_TYPE_MASK) <= SS_ICON)
        *kind = CONTROL_STATIC;
    else
        return false;
    return true;
}

void place_control(WindowRecord *dialog, WindowRecord *control, const RcDialogControl &c)
{
    int x = user_dialog_units_x(dialog, c.x), y = user_dialog_units_y(dialog, c.y);
    if (control->control_kind == CONTROL_STATIC && (c.style & SS_TYPE_MASK) == SS_ICON) {
        control->widget->setGeometry(x, y, ICON_SIDE, ICON_SIDE); /* an icon static takes the icon's size */
        return;
    }
    control->widget->setGeometry(x, y, user_dialog_units_x(dialog, c.cx), user_dialog_units_y(dialog, c.cy));
}

void finish_control(WindowRecord *dialog, WindowRecord *control, const RcDialogControl &c)
{
    QWidget *w = control->widget;
    DialogWindow *dw = static_cast<DialogWindow *>(dialog->widget);
    w->installEventFilter(dw);
    // The text area of a QPlainTextEdit is a separate child widget that receives the mouse events,
    // so a filter on the edit alone would miss them.
    if (QPlainTextEdit *edit = qobject_cast<QPlainTextEdit *>(w))
        edit->viewport()->installEventFilter(dw);
    // Without WS_TABSTOP a button or edit can still take focus by a click, but Tab passes it by.
    Qt::FocusPolicy policy = control->control_kind == CONTROL_STATIC ? Qt::NoFocus
                             : (c.style & WS_TABSTOP)                 ? Qt::StrongFocus
                                                                      : Qt::ClickFocus;
    w->setFocusPolicy(policy);
    place_control(dialog, control, c);
    if (c.style & WS_DISABLED) {
        // The record's flag is set along with the widget's state because user_first_tab_stop reads
        // the record.
        control->enabled = false;
        w->setEnabled(false);
    }
    w->setVisible((c.style & WS_VISIBLE) != 0);
    // For an icon static this string is the icon's name, and it is recorded as the control's text.
    if (c.text.text != nullptr)
        set_text(control, c.text.text);
}

// Refuses an unsupported control before taking a record, then fills the record before building the
// widget: the button needs its handle, and set_text in finish_control needs the parent, style and
// widget.
bool create_control(WindowRecord *dialog, const RcDialogControl &c)
{
    int kind;
    if (!supported_control(c, &kind)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return false;
    }
    WindowRecord *control = user_new_window(WINDOW_CONTROL);
    if (control == nullptr)
        return false;
    control->parent = dialog->handle;
    control->control_id = c.id;
    control->control_kind = kind;
    control->style = c.style;
    control->ex_style = c.ex_style;
    control->proc = control_proc;
    // As its Qt parent, the dialog's widget owns the control's widget and deletes it along with
    // itself.
    QWidget *parent = dialog->widget;
    control->widget = kind == CONTROL_BUTTON ? make_button(c, parent, dialog->handle, control)
                      : kind == CONTROL_EDIT ? make_edit(c, parent)
                                             : make_static(c, parent);
    finish_control(dialog, control, c);
    return true;
}

} // namespace

bool user_create_controls(WindowRecord *dialog)
{
    const RcDialog *t = dialog->dialog_template;
    // The same limit sizes the arrays in user_dialog_item and user_first_tab_stop, so a dialog
    // that passes here fits them.
    if (t->control_count > MAX_DIALOG_CONTROLS) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    HWND handle = dialog->handle;
    for (int i = 0; i < t->control_count; i++) {
        // The dialog is looked up by handle on each turn, and creation stops if it is gone.
        // Controls made before a failure are left in place.
        WindowRecord *d = user_window(handle);
        if (d == nullptr || !create_control(d, t->controls[i]))
            return false;
    }
    return true;
}

int user_dialog_controls(HWND dialog, WindowRecord **controls, int max)
{
    int n = 0;
    for (int i = 0; i < MAX_WINDOWS && n < max; i++) {
        WindowRecord *w = user_window_slot(i);
        if (w->handle != nullptr && w->kind == WINDOW_CONTROL && w->parent == dialog)
            controls[n++] = w;
    }
    // Sorting by serial makes the result independent of which table slots the controls occupy; the
    // searches below return the first match in this order.
    std::sort(controls, controls + n, [](const WindowRecord *a, const WindowRecord *b) { return a->serial < b->serial; });
    return n;
}

WindowRecord *user_dialog_item(HWND dialog, int id)
{
    WindowRecord *d = user_window(dialog);
    if (d == nullptr || d->kind != WINDOW_DIALOG)
        return nullptr;
    bool extended = d->dialog_template != nullptr && d->dialog_template->extended;
    WindowRecord *controls[MAX_DIALOG_CONTROLS];
    int n = user_dialog_controls(dialog, controls, MAX_DIALOG_CONTROLS);
    // For a DIALOG template an id of -1 finds a control stored as 65535, since both are 0xFFFF as
    // a WORD; an extended template compares the full int. Among duplicates the lowest serial wins.
    for (int i = 0; i < n; i++) /* a DIALOG template's identifiers are 16 bits */
        if (extended ? controls[i]->control_id == id : (WORD)controls[i]->control_id == (WORD)id)
            return controls[i];
    return nullptr;
}

HWND user_first_tab_stop(HWND dialog)
{
    WindowRecord *controls[MAX_DIALOG_CONTROLS];
    int n = user_dialog_controls(dialog, controls, MAX_DIALOG_CONTROLS);
    for (int i = 0; i < n; i++)
        if ((controls[i]->style & WS_TABSTOP) && (controls[i]->style & WS_VISIBLE) && controls[i]->enabled)
            return controls[i]->handle;
    return nullptr;
}

void user_focus_control(HWND control)
{
    WindowRecord *c = user_window(control);
    WindowRecord *dialog = c != nullptr ? user_window(c->parent) : nullptr;
    if (dialog == nullptr)
        return;
    // The dialog's record is updated whether or not Qt can move the focus at once; in an inactive
    // window Qt puts that off until activation.
    dialog->focus = control;
    c->widget->setFocus(Qt::OtherFocusReason);
}

void user_control_text(const WindowRecord *control, char *text, int size)
{
    user_windows_text(text_of(control).constData(), text, size);
}

HWND WINAPI GetDlgItem(HWND dialog, int id)
{
    if (user_window(dialog) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A valid window that is not a dialog also ends up here with null and reports
    // ERROR_CONTROL_ID_NOT_FOUND, not an invalid handle.
    WindowRecord *c = user_dialog_item(dialog, id);
    if (c == nullptr) {
        SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
        return nullptr;
    }
    return c->handle;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr ? SetWindowTextA(control, text) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int max_count)
{
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) {
        // The caller's buffer becomes an empty string when the control is missing, so it can be
        // read without checking the result.
        if (text != nullptr && max_count > 0)
            text[0] = '\0';
        return 0;
    }
    return (UINT)GetWindowTextA(control, text, max_count);
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam)
{
    HWND control = GetDlgItem(dialog, id);
    // A missing control gives 0, which a message may also return; the error set by GetDlgItem
    // marks the first case.
    return control != nullptr ? SendMessageA(control, message, wparam, lparam) : 0;
}
