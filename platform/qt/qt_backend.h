/* Inside the platform: the few hooks by which the Qt parts of our Win32
   subset find each other. Only files in platform/qt include Qt headers. */
#ifndef GLIMMERBOX_QT_BACKEND_H
#define GLIMMERBOX_QT_BACKEND_H

#include <windows.h>

class QWidget;

/* Creates the application object when there is none yet (tests that never
   call our main get one on their first window). */
void qt_ensure_application(void);

/* The top-level widget of a window handle, or null for an unknown handle. */
QWidget *qt_widget_of(HWND window);

/* The window handle of a widget made by CreateWindowExA, or null. */
HWND qt_window_of(QWidget *widget);

#endif
