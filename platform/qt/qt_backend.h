/* Inside the platform: the few hooks by which the Qt parts of our Win32
   subset find each other. Only files in platform/qt, and the testing
   library in platform/testing, include Qt headers. */
#ifndef GLIMMERBOX_QT_BACKEND_H
#define GLIMMERBOX_QT_BACKEND_H

#include <windows.h>

class QWidget;

/* Creates the application object when there is none yet: every call that
   needs the screen makes sure of it first. */
void qt_ensure_application(void);

/* The same, for a caller whose window shows text as soon as it shows (a
   menu bar): Qt's fonts then load while the application is being made. */
void qt_ensure_application_for_text(void);

/* What the application will be made with: the program's name (argv[0],
   kept by the caller; null keeps the fallback) and its desktop entry, or
   null. Called by our main before WinMain. */
void qt_name_application(char *program, const char *desktop_file);

/* The program's name for its messages: argv[0] after its last slash, as
   qt_name_application was given it, or the fallback. */
const char *qt_program_name(void);

/* Whether the environment names a display that Qt's platform can reach:
   DISPLAY for xcb, WAYLAND_DISPLAY (or WAYLAND_SOCKET) for Wayland, either
   when QT_QPA_PLATFORM is unset; any other platform it names (offscreen,
   minimal, vnc, ...) is Qt's to judge. Without one, making the application
   would end in Qt's abort. Reads the environment only. A display named
   that can't be reached ends qt_ensure_application with a line on
   standard error and status 1. */
bool qt_display_named(void);

/* Ends the application that qt_ensure_application made, if it made one. */
void qt_end_application(void);

/* The top-level widget of a window handle, or null for an unknown handle. */
QWidget *qt_widget_of(HWND window);

/* The window handle of a widget made by CreateWindowExA, or null. */
HWND qt_window_of(QWidget *widget);

class QMimeData;

/* Offered a drop on a window that accepts files: builds the HDROP and posts
   WM_DROPFILES when the drop holds at least one local file; returns whether
   the drop was taken. Lives with the shell calls. */
bool qt_handle_drop(HWND window, const QMimeData *data);

/* Whether the window accepts dropped files (DragAcceptFiles). */
bool qt_accepts_drops(HWND window);

#endif
