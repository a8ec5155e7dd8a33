/* Our own `main` for Win32 programs: first lets the program answer its
   command line on the console (WinConsoleMain, before anything of Qt
   exists); then makes the Qt application (which takes its own options,
   such as -platform, out of the arguments), builds the Win32 command line
   from what is left and calls WinMain with it. The
   shell has already removed the quotes around arguments, so
   `glimmerbox "my file.png"` passes the command line my file.png. */
#include "qt_backend.h"
#include "win32_startup.h"

#include <QApplication>

#include <stdlib.h>

namespace {

/* Windows' limit for a command line. */
constexpr size_t COMMAND_LINE_SIZE = 32768;

/* The desktop entry (applications/io.glimmerbox.Glimmerbox.desktop) that
   the windows belong to, so that the desktop shows its name and icon. */
const char *const DESKTOP_FILE_NAME = "io.glimmerbox.Glimmerbox";

} // namespace

int main(int argc, char **argv)
{
    int console_status = WinConsoleMain(argc, argv);
    if (console_status != WIN_CONSOLE_GO_ON)
        return console_status;
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DESKTOP_FILE_NAME));
    qt_ensure_application();
    static char command_line[COMMAND_LINE_SIZE];
    win32_build_command_line(argc, argv, command_line, sizeof command_line);
    return WinMain(win32_module_instance(), nullptr, command_line, SW_SHOWDEFAULT);
}
