/* Processes (kernel32): this process, and the processors it may run on. */
#ifndef GLIMMERBOX_WIN32_PROCESS_H
#define GLIMMERBOX_WIN32_PROCESS_H

#include "base.h"

typedef DWORD_PTR *PDWORD_PTR;

WIN32_EXTERN_C HANDLE WINAPI GetCurrentProcess(void);
WIN32_EXTERN_C BOOL WINAPI GetProcessAffinityMask(HANDLE process, PDWORD_PTR process_mask, PDWORD_PTR system_mask);

#endif
