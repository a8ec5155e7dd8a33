/* Shell drag-and-drop (shell32). */
#ifndef GLIMMERBOX_WIN32_SHELL_H
#define GLIMMERBOX_WIN32_SHELL_H

#include "base.h"

WIN32_EXTERN_C VOID WINAPI DragAcceptFiles(HWND window, BOOL accept);
WIN32_EXTERN_C UINT WINAPI DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size);
WIN32_EXTERN_C VOID WINAPI DragFinish(HDROP drop);

#endif
