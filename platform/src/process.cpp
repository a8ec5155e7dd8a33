/* Processes (kernel32): only this one, by its pseudo handle. The affinity
   masks hold the first processors, as many as a DWORD_PTR has bits (one
   processor group): the process's those the scheduler lets it run on, the
   system's those that are configured. */
#include <windows.h>

#include <sched.h>
#include <unistd.h>

namespace {

constexpr int MASK_BITS = (int)sizeof(DWORD_PTR) * 8;

/* The pseudo handle Windows gives: (HANDLE)-1, which needs no closing. */
const HANDLE CURRENT_PROCESS = (HANDLE)(LONG_PTR)-1;

DWORD_PTR first_processors(long count)
{
    return count >= MASK_BITS ? ~(DWORD_PTR)0 : count > 0 ? ((DWORD_PTR)1 << count) - 1 : 1;
}

} // namespace

HANDLE WINAPI GetCurrentProcess(void)
{
    return CURRENT_PROCESS;
}

BOOL WINAPI GetProcessAffinityMask(HANDLE process, PDWORD_PTR process_mask, PDWORD_PTR system_mask)
{
    if (process != CURRENT_PROCESS || process_mask == NULL || system_mask == NULL) {
        SetLastError(process != CURRENT_PROCESS ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD_PTR system = first_processors(sysconf(_SC_NPROCESSORS_CONF));
    DWORD_PTR allowed = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < MASK_BITS && cpu < CPU_SETSIZE; cpu++)
            if (CPU_ISSET(cpu, &set))
                allowed |= (DWORD_PTR)1 << cpu;
    }
    *process_mask = allowed != 0 ? allowed : system;
    *system_mask = system | *process_mask; /* the process's within the system's */
    return TRUE;
}
