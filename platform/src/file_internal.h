/* Inside kernel32 and shell32: what an errno means as a Win32 error. */
#ifndef GLIMMERBOX_FILE_INTERNAL_H
#define GLIMMERBOX_FILE_INTERNAL_H

#include <windows.h>

/* `fallback` names errors that have no closer match (a read fault, a write
   fault). */
DWORD error_from_errno(int error, DWORD fallback);

/* Makes a rename or a new file durable: the folder that holds `name` is
   synced. */
void sync_folder_of(LPCSTR name);

/* A system time as a FILETIME (find.cpp). */
struct timespec;
FILETIME filetime_of(const struct timespec &t);

#endif
