/* The clipboard (user32). */
#ifndef GLIMMERBOX_WIN32_CLIPBOARD_H
#define GLIMMERBOX_WIN32_CLIPBOARD_H

#include "base.h"

/* Passes text and bitmaps between programs as handles tagged with a format number, set or fetched
   between an OpenClipboard and a CloseClipboard call. */
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DIB 8

WIN32_EXTERN_C BOOL WINAPI OpenClipboard(HWND owner);
WIN32_EXTERN_C BOOL WINAPI EmptyClipboard(void);
WIN32_EXTERN_C HANDLE WINAPI SetClipboardData(UINT format, HANDLE mem);
WIN32_EXTERN_C HANDLE WINAPI GetClipboardData(UINT format);
WIN32_EXTERN_C BOOL WINAPI IsClipboardFormatAvailable(UINT format);
WIN32_EXTERN_C BOOL WINAPI CloseClipboard(void);

#endif
