/* Shell (shell32): drag-and-drop, and file operations (only the move of
   files to the desktop's trash). */
#ifndef GLIMMERBOX_WIN32_SHELL_H
#define GLIMMERBOX_WIN32_SHELL_H

#include "base.h"

WIN32_EXTERN_C VOID WINAPI DragAcceptFiles(HWND window, BOOL accept);
WIN32_EXTERN_C UINT WINAPI DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size);
WIN32_EXTERN_C VOID WINAPI DragFinish(HDROP drop);

/* SHFILEOPSTRUCTA's operations. */
#define FO_MOVE 0x1
#define FO_COPY 0x2
#define FO_DELETE 0x3
#define FO_RENAME 0x4

/* Its flags. */
#define FOF_MULTIDESTFILES 0x1
#define FOF_CONFIRMMOUSE 0x2
#define FOF_SILENT 0x4
#define FOF_RENAMEONCOLLISION 0x8
#define FOF_NOCONFIRMATION 0x10
#define FOF_WANTMAPPINGHANDLE 0x20
#define FOF_ALLOWUNDO 0x40
#define FOF_FILESONLY 0x80
#define FOF_SIMPLEPROGRESS 0x100
#define FOF_NOCONFIRMMKDIR 0x200
#define FOF_NOERRORUI 0x400

typedef WORD FILEOP_FLAGS;

/* Windows packs shell32's records to single bytes in 32-bit programs. */
#pragma pack(push, 1)
typedef struct _SHFILEOPSTRUCTA {
    HWND hwnd;
    UINT wFunc;
    LPCSTR pFrom; /* names, each NUL-terminated, then an empty one */
    LPCSTR pTo;
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted;
    LPVOID hNameMappings;
    LPCSTR lpszProgressTitle;
} SHFILEOPSTRUCTA, *LPSHFILEOPSTRUCTA;
#pragma pack(pop)

/* Only FO_DELETE with FOF_ALLOWUNDO and FOF_NOCONFIRMATION: each file of
   pFrom goes to the trash. 0 when all went, else the Win32 error of the
   first that could not (the files before it went, it and those after it
   stay where they were). */
WIN32_EXTERN_C int WINAPI SHFileOperationA(LPSHFILEOPSTRUCTA operation);

#endif
