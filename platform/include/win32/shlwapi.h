/* The shell's light utilities (shlwapi): comparing names as the desktop's
   file manager orders them. Not part of windows.h: <shlwapi.h> brings it
   in, as on Windows. */
#ifndef GLIMMERBOX_WIN32_SHLWAPI_H
#define GLIMMERBOX_WIN32_SHLWAPI_H

#include "base.h"

/* The order of two NUL-terminated strings, -1, 0 or 1: by the collation of
   the process's locale (LC_ALL, LC_COLLATE, LANG), without regard to case,
   each run of digits as the number it spells. 0 also for strings that
   differ in case or only in a number's leading zeros. */
WIN32_EXTERN_C int WINAPI StrCmpLogicalW(PCWSTR psz1, PCWSTR psz2);

#endif
