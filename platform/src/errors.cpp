/* The calling thread's last-error value (kernel32). Every thread starts with
   ERROR_SUCCESS; calls set it only where Windows documents that they do. */
#include <windows.h>

static thread_local DWORD last_error = ERROR_SUCCESS;

DWORD WINAPI GetLastError(void)
{
    return last_error;
}

void WINAPI SetLastError(DWORD error)
{
    last_error = error;
}
