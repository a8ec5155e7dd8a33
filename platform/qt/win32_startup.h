/* Inside the platform: what our own `main` needs to start a Win32 program
   on Qt. No Qt types, so that tests can use it too. */
#ifndef GLIMMERBOX_WIN32_STARTUP_H
#define GLIMMERBOX_WIN32_STARTUP_H

#include <windows.h>

/* The instance handle that WinMain receives. */
HINSTANCE win32_module_instance(void);

/* Builds WinMain's command line from the arguments after the program's own
   name (argv[1] ... argv[argc - 1], which Qt has already rid of its own
   options): joined by single spaces. The shell has already taken the
   quotes away, so a quoted name with spaces arrives as its bare text, and
   quoting is not restored. Writes at most size - 1 characters and a NUL,
   cutting a longer line at a character boundary; returns the length of the
   whole line, which may be larger. */
size_t win32_build_command_line(int argc, char *const *argv, char *line, size_t size);

/* Provided by the program, as WinMain is: our main calls it first, with
   the arguments as the program received them and before the window system
   is touched, so that the program can answer a command line such as
   --help on the console without a display. Returns the exit status when it
   has answered, or WIN_CONSOLE_GO_ON (-1) to start the program as usual. */
#define WIN_CONSOLE_GO_ON (-1)
int WinConsoleMain(int argc, char **argv);

#endif
