/* Glimmerbox, the viewer: the operations that the window procedure, the
   display, the openers, the dialogs and the savers share, on the plain core
   that holds its one state record (viewer_core.h). Everything runs on the
   user-interface thread. */
#ifndef GLIMMERBOX_VIEWER_H
#define GLIMMERBOX_VIEWER_H

#include "core/bmp_file.h"
#include "core/viewer_core.h"
#include "tavlin.h"

#include <atomic>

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
size_t split_command_line(LPCSTR line, char *names);
/* The viewer brought up as the program starts it: the settings, the main
   window (taking dropped files) and the file that the command line names
   opened, or its failure told. When the whole line names no file but its
   first argument does, that file opens and the steps go through the
   files given, in their order. Gives the window, or null when none could
   be made; *accelerators gets the key table. The window class may be there
   already (a second start in one process). */
HWND start_viewer(HINSTANCE instance, LPCSTR command_line, HACCEL *accelerators);

/* window.cpp */
LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
ATOM register_main_class(void);
HWND create_main_window(void);
void close_image(HWND window);
void enable_for_image(HMENU menu, const UINT *commands, size_t count);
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
/* A note drawn over the image for NOTE_MS, in place of a message box: the
   text (cut to MESSAGE_TEXT_SIZE) from printf's format; end_note takes it
   away; note_text gives it, "" when none is shown. */
#define NOTE_MS 3000
void show_note(HWND window, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void end_note(HWND window);
const char *note_text(void);

/* open.cpp */
/* read_bmp_path's result for a file that can't be opened. */
#define BMP_NOT_OPENED (-1)
/* ...and for a followed BMP file that looks still being written. */
#define BMP_READ_UNFINISHED (-2)

/* What reading a file gave: nothing yet, a failure before any loader ran,
   or the loader that ran (its result in the record). */
#define OPENED_NOTHING 0
#define OPENED_NOT_OPENED 1
#define OPENED_NOT_READ 2
#define OPENED_OTHER_KIND 3
#define OPENED_PNG 4
#define OPENED_BMP 5
#define OPENED_KEPT 6 /* the block a step left, in bmp, with its properties */

/* A file read and decoded by open_image_file's steps, apart from any
   window, so that a worker may do it; installed (or its failure told) on
   the user-interface thread. The request and its error text belong to the
   record and must stay where they are while the library works. */
struct OpenedFile {
    char path[MAX_PATH];
    int outcome; /* OPENED_... */
    DecodeRequest request; /* filled from the settings before the read */
    char error_text[ERROR_TEXT_SIZE];
    int decode_result; /* with OPENED_PNG */
    int bmp_result; /* with OPENED_BMP: BMP_READ_... or BMP_NOT_OPENED */
    BmpBlock bmp;
    ImageProperties properties; /* with OPENED_KEPT */
    WIN32_FILE_ATTRIBUTE_DATA stamp; /* the file's size and time of writing before it was read */
    int has_stamp;
};

int open_image_file(HWND window, const char *path);
/* open_image_file without a message box: the same result, and a failure's
   text, as open_image_file would show it, in message (size characters),
   which is empty when the file is on display. */
int open_image_quietly(HWND window, const char *path, char *message, size_t size);
/* The steps of open_image_file: the record made ready for path (shorter
   than MAX_PATH) under the current settings, on the user-interface
   thread; the file read and decoded, on any thread (files, global memory
   and the library alone): read_opened_file is sniff_opened_file, which
   tells the kind by the first two bytes (1 when a loader is to run), then
   load_opened_file, the loader; the result installed with its title, or
   its failure told, as open_image_file does (its result), or its failure's
   text given as open_image_quietly gives it. A PNG's decode
   given a cancel flag stops once the flag is set (its result then a
   failure, never told). free_opened_file frees what a record that is not
   to be installed holds. */
void prepare_opened_file(OpenedFile *opened, const char *path);
int sniff_opened_file(OpenedFile *opened);
void load_opened_file(OpenedFile *opened, const std::atomic<bool> *cancel);
void read_opened_file(OpenedFile *opened, const std::atomic<bool> *cancel);
int install_opened_file(HWND window, const OpenedFile *opened);
int install_opened_file_quietly(HWND window, const OpenedFile *opened, char *message, size_t size);
void free_opened_file(OpenedFile *opened);
int open_png_file(HWND window, const char *path);
int open_bmp_file(HWND window, const char *path);
void reload_image(HWND window);
void prompt_open(HWND window);
void fill_file_dialog(OPENFILENAMEA *request, HWND owner, const char *filter, const char *title, char *name,
                      DWORD flags);
void handle_drop(HWND window, HDROP drop);
void report_file_dialog_failure(HWND window);

/* preopen.cpp: the command line's file read and decoded on a worker
   thread while the screen side starts. begin_preopen starts it (when it
   can't, the file is simply opened the usual way later); take_preopened_file
   gives the worker's record once it is done, to the caller (GlobalFree),
   when it was started for path under the settings now in force, else null;
   preopened_file_ready tells whether it would give that record without
   waiting (the worker is done); drop_preopen waits for a worker still
   running and frees its result. All on the user-interface thread. */
void begin_preopen(const char *path);
int preopened_file_ready(const char *path);
OpenedFile *take_preopened_file(const char *path);
void drop_preopen(void);

/* image_menu.cpp */
const char *trash_failure_reason(int error);
int on_image_command(HWND window, WORD command);
void update_image_menu_state(HMENU menu);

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
