/* Opens a file as Explorer does from "Open with", with the file's Unicode
   path. Waits for the program and gives its exit status.
     shell_open CLASS FILE
   The shell runs the open command that the class (a ProgID, or
   Applications\NAME.exe) registers.
     shell_open --command COMMAND FILE
   COMMAND is a registered open command: its "%1" is replaced by the path,
   and the line started as the shell starts it (CreateProcess). Wine's
   HKEY_CLASSES_ROOT holds only the machine's classes, not those of
   HKEY_CURRENT_USER\Software\Classes, so a per-user registration is run
   this way. */
#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <wchar.h>

namespace {

int wait_for(HANDLE process)
{
    WaitForSingleObject(process, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    return (int)status;
}

int open_through_class(const wchar_t *class_name, const wchar_t *file)
{
    SHELLEXECUTEINFOW info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_CLASSNAME | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpClass = class_name;
    info.lpVerb = L"open";
    info.lpFile = file;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info) || !info.hProcess) {
        fprintf(stderr, "shell_open: the shell started nothing for %ls (%lu)\n", class_name, (unsigned long)GetLastError());
        return 2;
    }
    return wait_for(info.hProcess);
}

int open_through_command(const wchar_t *command, const wchar_t *file)
{
    wchar_t line[4 * MAX_PATH];
    const wchar_t *mark = wcsstr(command, L"%1");
    if (!mark || wcslen(command) + wcslen(file) >= sizeof line / sizeof line[0]) {
        fprintf(stderr, "shell_open: no %%1 in %ls, or too long\n", command);
        return 2;
    }
    swprintf(line, sizeof line / sizeof line[0], L"%.*ls%ls%ls", (int)(mark - command), command, file, mark + 2);
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "shell_open: can't start %ls (%lu)\n", line, (unsigned long)GetLastError());
        return 2;
    }
    CloseHandle(process.hThread);
    return wait_for(process.hProcess);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc == 3)
        return open_through_class(argv[1], argv[2]);
    if (argc == 4 && wcscmp(argv[1], L"--command") == 0)
        return open_through_command(argv[2], argv[3]);
    fputs("usage: shell_open CLASS FILE | shell_open --command COMMAND FILE\n", stderr);
    return 2;
}
