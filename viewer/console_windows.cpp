/* `glimmerbox --help` and `glimmerbox --version` on Windows. The viewer is
   a GUI program: started from a console it has none of its own, so it
   prints on its parent's console (or wherever its standard output was
   redirected), and shows the text in a message box when it was started
   with no console at all. */
#include "viewer.h"

#include <stdio.h>

namespace {

/* Standard output goes somewhere already: a file, a pipe or a console. */
int has_standard_output(void)
{
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    return output != NULL && output != INVALID_HANDLE_VALUE && GetFileType(output) != FILE_TYPE_UNKNOWN;
}

/* Connects standard output to the console of the process that started us. */
int attach_parent_console(void)
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return 0;
    return freopen("CONOUT$", "w", stdout) != NULL;
}

} // namespace

int answer_console_request(LPCSTR command_line)
{
    char text[CONSOLE_TEXT_SIZE];
    if (!command_line || !build_console_answer(command_line, text, sizeof text))
        return CONSOLE_GO_ON;
    if (has_standard_output() || attach_parent_console())
        return print_console_answer(text);
    MessageBoxA(NULL, text, APP_NAME, MB_OK | MB_ICONINFORMATION);
    return 0;
}
