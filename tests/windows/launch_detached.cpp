/* Starts a program as Explorer does: no console and no standard handles.
   Gives the program's exit status.
     launch_detached PROGRAM [ARGUMENT] */
#include <windows.h>

#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        fputs("usage: launch_detached PROGRAM [ARGUMENT]\n", stderr);
        return 2;
    }
    char command_line[2 * MAX_PATH + 4];
    snprintf(command_line, sizeof command_line, "\"%s\"%s%s", argv[1], argc == 3 ? " " : "", argc == 3 ? argv[2] : "");
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, command_line, NULL, NULL, FALSE, DETACHED_PROCESS, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "launch_detached: can't start %s (%lu)\n", argv[1], (unsigned long)GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)status;
}
