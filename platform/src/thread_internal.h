/* Inside kernel32: CloseHandle's way to thread handles. */
#ifndef GLIMMERBOX_THREAD_INTERNAL_H
#define GLIMMERBOX_THREAD_INTERNAL_H

#include <windows.h>

/* Closes a thread handle; false when `object` is none. */
bool thread_close_handle(HANDLE object);

#endif
