/* Threads (kernel32): a thread made and waited for by its handle, which
   CloseHandle closes (the thread itself runs on). */
#ifndef GLIMMERBOX_WIN32_THREAD_H
#define GLIMMERBOX_WIN32_THREAD_H

#include "base.h"

typedef DWORD(WINAPI *LPTHREAD_START_ROUTINE)(LPVOID);

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)

WIN32_EXTERN_C HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack_size,
                                          LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                                          LPDWORD thread_id);
WIN32_EXTERN_C DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);
WIN32_EXTERN_C BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exit_code);

#endif
