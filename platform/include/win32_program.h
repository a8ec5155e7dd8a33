/* What a Win32 program on our subset provides besides WinMain, and how our
   own `main` starts it. Plain C; no Qt types. */
#ifndef GLIMMERBOX_WIN32_PROGRAM_H
#define GLIMMERBOX_WIN32_PROGRAM_H

#include <windows.h>

#include <stddef.h>

/* Who the program is, where the system needs to know: defined by the
   program (a test program as well), as WinMain is, never by the platform.
   Each may be left out. */

/* The folder of the registry store under the user's configuration folder
   ($XDG_CONFIG_HOME, else ~/.config): NAME/registry. Without it the
   registry calls fail with ERROR_PATH_NOT_FOUND. */
WIN32_EXTERN_C const char *const win32_store_folder;
/* The first line of each of the store's files, a comment such as
   "; NAME settings store: the values of one registry key". */
WIN32_EXTERN_C const char *const win32_store_header;
/* The desktop entry (applications/ID.desktop) that the windows belong to,
   so that the desktop shows its name and icon. */
WIN32_EXTERN_C const char *const win32_desktop_file_id;

/* Builds WinMain's command line from the arguments after the program's own
   name (argv[1] ... argv[argc - 1]): joined by single spaces. The shell has
   already taken the quotes away, so a quoted name with spaces arrives as
   its bare text, and quoting is not restored. Writes at most size - 1
   characters and a NUL, cutting a longer line at a character boundary;
   returns the length of the whole line, which may be larger. */
WIN32_EXTERN_C size_t win32_build_command_line(int argc, char *const *argv, char *line, size_t size);

/* Provided by the program, as WinMain is: our main calls it first, with
   the arguments as the program received them and before the window system
   is touched, so that the program can answer a command line such as
   --help on the console without a display. Returns the exit status when it
   has answered, or WIN_CONSOLE_GO_ON (-1) to start the program as usual. */
#define WIN_CONSOLE_GO_ON (-1)
int WinConsoleMain(int argc, char **argv);

#endif
