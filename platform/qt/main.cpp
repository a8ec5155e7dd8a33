/* Our own `main` for Win32 programs: first lets the program answer its
   command line on the console (WinConsoleMain, before anything of Qt
   exists); then builds the Win32 command line from the arguments after
   the program's name and calls WinMain with it. The Qt application is
   made on first need, by the first call of WinMain's that needs the
   screen (application.cpp), so that WinMain may start work of its own
   before the toolkit starts; it ends when WinMain returns. Qt is given
   the program's name alone, so that it takes none of its own options
   (-platform, -style, -reverse, ...) out of the command line: the text
   after the name is the program's, as on Windows. Qt's settings come from
   its environment (QT_QPA_PLATFORM and the like). The shell has already
   removed the quotes around arguments, so `glimmerbox "my file.png"`
   passes the command line my file.png. With no display to reach, the
   program says so in one line and ends with status 1 before WinMain,
   where Qt would abort at its first window. */
#include "qt_backend.h"
#include "win32_program.h"

#include <stdio.h>
#include <stdlib.h>

/* See win32_program.h. Weak, so that a program without a desktop entry of
   its own need not say. */
extern "C" const char *const win32_desktop_file_id __attribute__((weak));

namespace {

/* Windows' limit for a command line. */
constexpr size_t COMMAND_LINE_SIZE = 32768;

} // namespace

int main(int argc, char **argv)
{
    int console_status = WinConsoleMain(argc, argv);
    if (console_status != WIN_CONSOLE_GO_ON)
        return console_status;
    qt_name_application(argc > 0 ? argv[0] : nullptr,
                        &win32_desktop_file_id != nullptr ? win32_desktop_file_id : nullptr);
    if (!qt_display_named()) {
        fprintf(stderr, "%s: no display found: run it with DISPLAY (or WAYLAND_DISPLAY) set, or under xvfb-run\n",
                qt_program_name());
        return 1;
    }
    static char command_line[COMMAND_LINE_SIZE];
    win32_build_command_line(argc, argv, command_line, sizeof command_line);
    int status = WinMain(GetModuleHandleA(NULL), nullptr, command_line, SW_SHOWDEFAULT);
    qt_end_application();
    return status;
}
