/* Qt's events for our windows, turned into Win32 messages: the close box,
   dropped files, keys, resizing, and showing the backing pixels. */
#include "qt_backend.h"
#include "qt_widgets.h"
#include "user_internal.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QWheelEvent>

#include <math.h>

namespace {

BYTE modifiers_of(const QKeyEvent *event)
{
    Qt::KeyboardModifiers m = event->modifiers();
    BYTE result = 0;
    if (m & Qt::ShiftModifier)
        result |= KEY_SHIFT;
    if (m & Qt::ControlModifier)
        result |= KEY_CONTROL;
    if (m & Qt::AltModifier)
        result |= KEY_ALT;
    return result;
}

/* A modifier key's own press or release changes the state it reports. */
BYTE adjust_for_modifier_key(UINT vk, BYTE modifiers, bool press)
{
    BYTE bit = vk == VK_SHIFT ? KEY_SHIFT : vk == VK_CONTROL ? KEY_CONTROL : vk == VK_MENU ? KEY_ALT : 0;
    return press ? (BYTE)(modifiers | bit) : (BYTE)(modifiers & ~bit);
}

/* Posts WM_KEYDOWN/WM_KEYUP, or the WM_SYS forms while Alt is held and for
   F10, as Windows does. */
bool post_key(HWND window, QKeyEvent *event, bool press)
{
    UINT vk = user_virtual_key(event->key(), (event->modifiers() & Qt::KeypadModifier) != 0);
    if (window == nullptr || vk == 0)
        return false;
    BYTE modifiers = adjust_for_modifier_key(vk, modifiers_of(event), press);
    bool alt = (modifiers & KEY_ALT) != 0;
    bool system = alt || vk == VK_F10;
    UINT message = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM lparam = user_key_lparam(vk, event->nativeScanCode(), alt, event->isAutoRepeat(), !press);
    return user_post(window, message, vk, lparam, modifiers, true);
}

/* The MK_ flags of the mouse messages' wParam. */
WPARAM mouse_keys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    WPARAM keys = 0;
    if (buttons & Qt::LeftButton)
        keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        keys |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        keys |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        keys |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        keys |= MK_CONTROL;
    return keys;
}

/* A point in device pixels, as the mouse messages' lParam carries it. */
LPARAM point_lparam(QPointF logical, double ratio)
{
    return MAKELPARAM((int)lround(logical.x() * ratio), (int)lround(logical.y() * ratio));
}

void post_mouse(const ClientArea *client, UINT message, QMouseEvent *event)
{
    if (WindowRecord *record = user_window(client->handle))
        user_pointer_over(record);
    double ratio = client->devicePixelRatio() > 0 ? client->devicePixelRatio() : 1.0;
    user_post(client->handle, message, mouse_keys(event->buttons(), event->modifiers()),
              point_lparam(event->position(), ratio), 0, false);
}

/* The control whose widget is `widget` (or holds it), or null. */
HWND control_of(HWND dialog, QObject *widget)
{
    for (int i = 0; i < MAX_WINDOWS; i++) {
        WindowRecord *w = user_window_slot(i);
        if (w->handle == nullptr || w->kind != WINDOW_CONTROL || w->parent != dialog)
            continue;
        for (QObject *o = widget; o != nullptr; o = o->parent())
            if (o == w->widget)
                return w->handle;
    }
    return nullptr;
}

/* Enter, Return and Escape in a dialog, wherever the focus is. */
bool route_dialog_key(HWND dialog, QKeyEvent *event, QObject *target)
{
    int key = event->key();
    if (dialog == nullptr || (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape))
        return false;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    user_dialog_route_key(dialog, key, control_of(dialog, target));
    return true;
}

} // namespace

void TopWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    user_follow_screen(this); /* its window exists once shown */
}

void TopWindow::closeEvent(QCloseEvent *event)
{
    event->ignore(); /* the window goes only when its procedure destroys it */
    if (handle != nullptr)
        user_close_requested(handle);
}

void TopWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (handle != nullptr && event->mimeData()->hasUrls() && qt_accepts_drops(handle))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TopWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (handle != nullptr && event->mimeData()->hasUrls() && qt_accepts_drops(handle))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TopWindow::dropEvent(QDropEvent *event)
{
    if (handle != nullptr && qt_handle_drop(handle, event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ClientArea::paintEvent(QPaintEvent *)
{
    WindowRecord *record = user_window(handle);
    QPainter painter(this);
    if (record == nullptr || record->backing.isNull()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    /* one image pixel per device pixel: the backing carries the ratio */
    painter.drawImage(QPointF(0, 0), record->backing);
    QSizeF shown = record->backing.deviceIndependentSize();
    if (shown.width() < width())
        painter.fillRect(QRectF(shown.width(), 0, width() - shown.width(), height()), Qt::white);
    if (shown.height() < height())
        painter.fillRect(QRectF(0, shown.height(), width(), height() - shown.height()), Qt::white);
}

void ClientArea::resizeEvent(QResizeEvent *)
{
    if (handle == nullptr)
        return;
    double ratio = devicePixelRatio() > 0 ? devicePixelRatio() : 1.0;
    user_client_resized(handle, (int)lround(width() * ratio), (int)lround(height() * ratio));
}

void ClientArea::keyPressEvent(QKeyEvent *event)
{
    if (!post_key(handle, event, true))
        QWidget::keyPressEvent(event);
}

void ClientArea::keyReleaseEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return; /* a held key repeats its WM_KEYDOWN only */
    if (!post_key(handle, event, false))
        QWidget::keyReleaseEvent(event);
}

void ClientArea::mousePressEvent(QMouseEvent *event)
{
    if (handle != nullptr && event->button() == Qt::LeftButton)
        post_mouse(this, WM_LBUTTONDOWN, event);
}

void ClientArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (handle != nullptr && event->button() == Qt::LeftButton)
        post_mouse(this, WM_LBUTTONUP, event);
}

/* Without CS_DBLCLKS in its class, a window gets a second WM_LBUTTONDOWN
   for the second click, as on Windows. */
void ClientArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    WindowRecord *record = user_window(handle);
    if (record == nullptr || event->button() != Qt::LeftButton)
        return;
    const WindowClass *cls = user_window_class(record);
    bool double_clicks = cls != nullptr && (cls->wc.style & CS_DBLCLKS) != 0;
    post_mouse(this, double_clicks ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, event);
}

void ClientArea::mouseMoveEvent(QMouseEvent *event)
{
    if (handle != nullptr)
        post_mouse(this, WM_MOUSEMOVE, event);
}

void ClientArea::leaveEvent(QEvent *event)
{
    if (WindowRecord *record = user_window(handle))
        user_pointer_left(record);
    QWidget::leaveEvent(event);
}

void user_pointer_over(WindowRecord *record)
{
    record->pointer_inside = true;
}

void user_pointer_left(WindowRecord *record)
{
    record->pointer_inside = false;
    if (record->track_leave) {
        record->track_leave = false; /* one message per TrackMouseEvent, as on Windows */
        user_post(record->handle, WM_MOUSELEAVE, 0, 0, 0, false);
    }
}

/* WM_MOUSEWHEEL carries the point in screen coordinates, and the wheel's
   turn in multiples of WHEEL_DELTA (120), which is Qt's unit too. */
void ClientArea::wheelEvent(QWheelEvent *event)
{
    int delta = event->angleDelta().y();
    if (handle == nullptr || delta == 0)
        return;
    double ratio = devicePixelRatio() > 0 ? devicePixelRatio() : 1.0;
    WPARAM keys = mouse_keys(event->buttons(), event->modifiers());
    user_post(handle, WM_MOUSEWHEEL, MAKEWPARAM(keys, (SHORT)delta), point_lparam(event->globalPosition(), ratio), 0,
              false);
}

bool ClientArea::focusNextPrevChild(bool)
{
    return false; /* Tab is a key like any other */
}

void DialogWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (handle != nullptr)
        user_post(handle, WM_CLOSE, 0, 0, 0, false);
}

void DialogWindow::keyPressEvent(QKeyEvent *event)
{
    if (!route_dialog_key(handle, event, focusWidget()))
        QWidget::keyPressEvent(event); /* not QDialog's: it would accept or reject */
}

/* Keys reach the controls first: take the dialog's keys before they do. */
bool DialogWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && handle != nullptr &&
        route_dialog_key(handle, static_cast<QKeyEvent *>(event), watched))
        return true;
    return QDialog::eventFilter(watched, event);
}
