/* Code pages (kernel32): narrow text to UTF-16. The subset's ANSI code
   page is UTF-8: its A calls take and give UTF-8 text and file names as
   their bytes, as Windows does when the ANSI code page is UTF-8. */
#ifndef GLIMMERBOX_WIN32_CODE_PAGE_H
#define GLIMMERBOX_WIN32_CODE_PAGE_H

#include "base.h"

/* The code pages understood: the ANSI one, which is UTF-8, and UTF-8. */
#define CP_ACP 0
#define CP_UTF8 65001

/* MultiByteToWideChar's flags. UTF-8 takes MB_ERR_INVALID_CHARS alone;
   the others are refused with ERROR_INVALID_FLAGS, as Windows refuses them
   for UTF-8. */
#define MB_PRECOMPOSED 0x1
#define MB_COMPOSITE 0x2
#define MB_USEGLYPHCHARS 0x4
#define MB_ERR_INVALID_CHARS 0x8

/* bytes of text (-1: up to and with its NUL) into at most units WCHARs of
   wide; with units 0 only counts. The count of WCHARs, or 0 with the error:
   ERROR_INVALID_PARAMETER (no text, bytes 0 or below -1, units below 0,
   wide null though units is not 0 or wide over text, or another code page),
   ERROR_INVALID_FLAGS, ERROR_INSUFFICIENT_BUFFER, or
   ERROR_NO_UNICODE_TRANSLATION (a byte sequence that is no UTF-8, with
   MB_ERR_INVALID_CHARS; without it, each maximal bad sequence becomes one
   U+FFFD). */
WIN32_EXTERN_C int WINAPI MultiByteToWideChar(UINT code_page, DWORD flags, LPCCH text, int bytes, LPWSTR wide,
                                              int units);

#endif
