/* Glimmerbox, the viewer: the operations that the window procedure, the
   display, the openers, the dialogs and the savers share, on the plain core
   that holds its one state record (viewer_core.h). Everything runs on the
   user-interface thread. */
#ifndef GLIMMERBOX_VIEWER_H
#define GLIMMERBOX_VIEWER_H

#include "core/viewer_core.h"

/* main.cpp */
/* Who the program is to the platform, which reads these as it reads
   WinMain: the settings store's folder ($XDG_CONFIG_HOME/glimmerbox/registry)
   and the first line of its files, and the desktop entry
   (applications/io.glimmerbox.Glimmerbox.desktop) that the windows belong
   to, so that the desktop shows its name and icon. */
extern "C" const char *const win32_store_folder;
extern "C" const char *const win32_store_header;
extern "C" const char *const win32_desktop_file_id;
int take_command_line_file(LPCSTR command_line);
/* The viewer brought up as the program starts it: the settings, the main
   window (taking dropped files) and the file that the command line names
   opened, or its failure told. Gives the window, or null when none could
   be made; *accelerators gets the key table. The window class may be there
   already (a second start in one process). */
HWND start_viewer(HINSTANCE instance, LPCSTR command_line, HACCEL *accelerators);

/* window.cpp */
LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
ATOM register_main_class(void);
HWND create_main_window(void);
void update_menu_state(HMENU menu);
int pick_custom_background(HWND owner, COLORREF *color);
void show_message(HWND owner, int kind, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
HCURSOR begin_busy(void);
void end_busy(HCURSOR previous);

/* display.cpp */
int paint_main_window(HWND window);

/* open.cpp */
int open_image_file(HWND window, const char *path);
int open_png_file(HWND window, const char *path);
int open_bmp_file(HWND window, const char *path);
void reload_image(HWND window);
void prompt_open(HWND window);
void fill_file_dialog(OPENFILENAMEA *request, HWND owner, const char *filter, const char *title, char *name,
                      DWORD flags);
void handle_drop(HWND window, HDROP drop);
void report_file_dialog_failure(HWND window);

/* dialogs.cpp */
void build_about_text(char *text, size_t size);
INT_PTR CALLBACK info_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK about_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

/* console.cpp: called by the platform's start-up code with the program's
   arguments before the window system is touched. Answers --help and
   --version (the one argument, when no file has that name) on standard
   output and gives the exit status; gives CONSOLE_GO_ON for any other
   command line, which then goes
   to WinMain unchanged. */
#define CONSOLE_GO_ON (-1)
int WinConsoleMain(int argc, char **argv);
int build_console_answer(const char *argument, char *text, size_t size);
int print_console_answer(const char *text);

/* console_windows.cpp, on Windows alone, where the C run-time starts the
   program at WinMain: the same answers for the command line "--help" or
   "--version", printed on the console the program was started from, or
   shown in a message box when there is none. Gives the exit status, or
   CONSOLE_GO_ON for any other command line. */
int answer_console_request(LPCSTR command_line);

/* save.cpp */
int write_png_file(HWND owner, const char *path);
int write_bmp_file(HWND owner, const char *path);
void save_as_png(HWND owner);
void save_as_bmp(HWND owner);
void copy_to_clipboard(HWND owner, const void *data, DWORD size, UINT format);
void copy_image(HWND owner);

#endif
