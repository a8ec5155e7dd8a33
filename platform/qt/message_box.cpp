/* Message boxes (user32) on QMessageBox: OK, OK and Cancel, Yes and No, with
   the stop, question, exclamation or information icon, the first or the
   second button the default. The owner is
   disabled while the box is up and keeps painting: the box runs the same
   modal message loop as a dialog. */
#include "qt_backend.h"
#include "seam.h"
#include "user_internal.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>

namespace {

constexpr UINT MB_BUTTON_MASK = 0x0000000F;
constexpr UINT MB_ICON_MASK = 0x000000F0;
constexpr UINT MB_DEFAULT_MASK = 0x00000F00;
constexpr UINT MB_MODE_MASK = 0x00003000;
constexpr UINT SUPPORTED_TYPE_BITS =
    MB_BUTTON_MASK | MB_ICON_MASK | MB_DEFAULT_MASK | MB_MODE_MASK | MB_SETFOREGROUND;

/* Windows' caption when the program gives none. */
const char DEFAULT_CAPTION[] = "Error";

bool supported_type(UINT type)
{
    UINT buttons = type & MB_BUTTON_MASK, icon = type & MB_ICON_MASK;
    UINT default_button = type & MB_DEFAULT_MASK;
    return (type & ~SUPPORTED_TYPE_BITS) == 0 && (buttons == MB_OK || buttons == MB_OKCANCEL || buttons == MB_YESNO) &&
           icon <= MB_ICONASTERISK && (type & MB_MODE_MASK) != MB_MODE_MASK &&
           (default_button == MB_DEFBUTTON1 || (default_button == MB_DEFBUTTON2 && buttons != MB_OK));
}

QMessageBox::Icon icon_of(UINT type)
{
    switch (type & MB_ICON_MASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons buttons_of(UINT type)
{
    switch (type & MB_BUTTON_MASK) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

int result_of(QMessageBox::StandardButton button, UINT type)
{
    switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: /* closed without a button: Escape means Cancel, or OK when it is alone */
        return (type & MB_BUTTON_MASK) == MB_OKCANCEL ? IDCANCEL : IDOK;
    }
}

struct BoxState {
    bool done;
    int result;
};

bool box_done(void *context)
{
    return static_cast<BoxState *>(context)->done;
}

QMessageBox *make_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    QWidget *parent = owner != nullptr ? qt_widget_of(owner) : nullptr;
    QMessageBox *box = new QMessageBox(icon_of(type), QString::fromUtf8(caption),
                                       QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                                       buttons_of(type), parent);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    if ((type & MB_BUTTON_MASK) == MB_OK)
        box->setEscapeButton(QMessageBox::Ok);
    if ((type & MB_DEFAULT_MASK) == MB_DEFBUTTON2) /* Qt makes the first one the default otherwise */
        box->setDefaultButton((type & MB_BUTTON_MASK) == MB_YESNO ? QMessageBox::No : QMessageBox::Cancel);
    return box;
}

} // namespace

int user_run_message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type, UserShownHook shown, void *context)
{
    QPointer<QMessageBox> box = make_box(owner, text, caption, type);
    BoxState state = {false, 0};
    QMessageBox *b = box.data();
    QObject::connect(b, &QMessageBox::finished, [b, &state, type]() {
        state.result = result_of(b->standardButton(b->clickedButton()), type);
        state.done = true;
        PostMessageA(nullptr, WM_NULL, 0, 0); /* wake the modal loop */
    });
    QObject::connect(b, &QObject::destroyed, [&state]() { state.done = true; }); /* its owner went */
    b->show();
    b->raise();
    b->activateWindow(); /* the keyboard goes to the box, window manager or not */
    if (shown != nullptr)
        shown(b, nullptr, context);
    bool quit = !user_run_modal(box_done, &state);
    if (quit && !state.done)
        state.result = result_of(QMessageBox::NoButton, type);
    if (!box.isNull()) {
        QObject::disconnect(b, nullptr, nullptr, nullptr);
        b->hide();
        b->deleteLater();
    }
    return state.result;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    if (owner != nullptr && user_window(owner) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!supported_type(type)) {
        SetLastError(ERROR_INVALID_FLAGS); /* other buttons and default buttons are not supported */
        return 0;
    }
    qt_ensure_application();
    text = text != nullptr ? text : "";
    caption = caption != nullptr ? caption : DEFAULT_CAPTION;
    bool disable_owner = owner != nullptr && IsWindowEnabled(owner);
    if (disable_owner)
        EnableWindow(owner, FALSE);
    int result = 0;
    if (platform_seam == nullptr || !platform_seam->message_box(owner, disable_owner, text, caption, type, &result))
        result = user_run_message_box(owner, text, caption, type, nullptr, nullptr);
    if (disable_owner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    return result;
}
