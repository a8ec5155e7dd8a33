/* Inside the window manager: the Qt widgets behind a top-level window and a
   dialog. They only turn Qt's events into Win32 messages; everything else
   happens in the window manager's functions. */
#ifndef GLIMMERBOX_QT_WIDGETS_H
#define GLIMMERBOX_QT_WIDGETS_H

#include <windows.h>

#include <QDialog>
#include <QWidget>

/* The frame of a top-level window: the menu bar and the client area. The
   close box asks for WM_SYSCOMMAND with SC_CLOSE. */
class TopWindow : public QWidget {
public:
    HWND handle = nullptr;
    QMetaObject::Connection screen_link; /* to its window's moves between monitors */

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

/* The client area: shows the window's backing pixels and turns keys into
   WM_KEYDOWN and WM_KEYUP, and the mouse into WM_MOUSEMOVE, the left
   button's messages, WM_MOUSEWHEEL and (when tracked) WM_MOUSELEAVE. */
class ClientArea : public QWidget {
public:
    HWND handle = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;
};

/* A dialog: Enter, Escape and the close box become the dialog manager's
   commands instead of Qt's accept and reject. */
class DialogWindow : public QDialog {
public:
    HWND handle = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif
