/* Dialog boxes and message boxes (user32). */
#ifndef GLIMMERBOX_WIN32_DIALOG_H
#define GLIMMERBOX_WIN32_DIALOG_H

#include "base.h"

/* Declares modal dialogs and message boxes with the styles, messages and button numbers they use.
   DialogBoxParamA hands its last argument to the dialog procedure at the start and returns the
   value that is later given to EndDialog. In between, the procedure reaches its controls through
   the dialog window and an item number. */
typedef INT_PTR(CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);

/* Dialog styles */
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_CENTER 0x0800L
/* This is two bits, 0x40 | 0x08 = 0x48, so a test for it must compare both. */
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

/* Control styles */
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define SS_LEFT 0x00000000L
#define SS_ICON 0x00000003L
#define ES_LEFT 0x0000L
#define ES_MULTILINE 0x0004L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L

/* Edit-control messages */
#define EM_SETSEL 0x00B1
#define EM_SETTABSTOPS 0x00CB

/* Dialog item identifiers */
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

/* Message boxes */
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_YESNO 0x00000004L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
/* The icon is a number in bits 4 to 7, not a set of flags: MB_ICONHAND | MB_ICONQUESTION gives
   this third icon. */
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L

WIN32_EXTERN_C INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR template_name, HWND parent,
                                              DLGPROC dialog_proc, LPARAM init_param);
WIN32_EXTERN_C BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
WIN32_EXTERN_C HWND WINAPI GetDlgItem(HWND dialog, int id);
WIN32_EXTERN_C BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
/* max_count includes the terminating null; longer text is cut to fit. */
WIN32_EXTERN_C UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int max_count);
WIN32_EXTERN_C LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam,
                                                  LPARAM lparam);
WIN32_EXTERN_C int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

#endif
