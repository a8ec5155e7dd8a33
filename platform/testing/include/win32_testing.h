/* The testing seam of our Win32 subset: lets a test answer the next dialog,
   see what was asked, render a window's client area, send commands and keys,
   simulate drops and read the clipboard's offers. Test code only. */
#ifndef GLIMMERBOX_WIN32_TESTING_H
#define GLIMMERBOX_WIN32_TESTING_H

#include <windows.h>

#include "win32/testing_user.h"
#include "win32/testing_shell.h"

#endif
