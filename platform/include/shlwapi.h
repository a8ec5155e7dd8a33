/* The shell's light utilities of our Win32 subset, with the Windows
   signatures. */
#ifndef GLIMMERBOX_SHLWAPI_H
#define GLIMMERBOX_SHLWAPI_H

#include "windows.h"
#include "win32/shlwapi.h"

#endif
