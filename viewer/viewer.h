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
   record and must stay where they are while the library works (a record
   moves with move_opened_file). */
struct OpenedFile {
    char path[MAX_PATH];
    int outcome; /* OPENED_... */
    DecodeSettings settings; /* those in force when the record was made ready */
    DecodeRequest request; /* filled from the settings before the read */
    char error_text[ERROR_TEXT_SIZE];
    int decode_result; /* with OPENED_PNG */
    int bmp_result; /* with OPENED_BMP: BMP_READ_... or BMP_NOT_OPENED */
    BmpBlock bmp;
    ImageProperties properties; /* with OPENED_KEPT */
    WIN32_FILE_ATTRIBUTE_DATA stamp; /* the file's size and time of writing before it was read */
    int has_stamp;
};

/* open_image_file's flags. Without OPEN_QUIET a failure is told in a
   message box (then message may be null); with it, its text goes into
   message (size characters), which stays empty when the file is on
   display: a step and the follower open so. OPEN_KEEP_VIEW is the
   follower's reading of the file on display again after a change: the
   zoom, the note, the slideshow's interval and the travel stay, and a BMP
   file that looks still being written is refused. OPEN_STEP: the image was
   reached by a step, which keeps the image it leaves and goes on
   travelling. */
#define OPEN_QUIET 0x1
#define OPEN_KEEP_VIEW 0x2
#define OPEN_STEP 0x4

/* Gives 1 when a loader ran, whether or not it succeeded; 0 when the file
   was refused before any loader ran. A finished job that serves the
   request (the start-up job, the image decoded ahead) is installed
   instead of a read. */
int open_image_file(HWND window, const char *path, unsigned flags = 0, char *message = NULL, size_t size = 0);
/* The steps of open_image_file: the record made ready for path (shorter
   than MAX_PATH) under the current settings, on the user-interface
   thread; the file read and decoded, on any thread (files, global memory
   and the library alone): read_opened_file is sniff_opened_file, which
   tells the kind by the first two bytes (1 when a loader is to run), then
   load_opened_file, the loader; the result installed with its title, or
   its failure told or given as open_image_file does with the same flags
   (its result). A PNG's decode given a cancel flag stops once the flag is
   set (its result then a failure, never told). opened_file_serves: the
   record was read from path under the settings now in force.
   free_opened_file frees what a record that is not to be installed holds;
   move_opened_file hands a record on, the one it leaves then empty. */
void prepare_opened_file(OpenedFile *opened, const char *path);
int sniff_opened_file(OpenedFile *opened);
void load_opened_file(OpenedFile *opened, const std::atomic<bool> *cancel);
void read_opened_file(OpenedFile *opened, const std::atomic<bool> *cancel);
int install_opened_file(HWND window, OpenedFile *opened, unsigned flags = 0, char *message = NULL, size_t size = 0);
int opened_file_serves(const OpenedFile *opened, const char *path);
void free_opened_file(OpenedFile *opened);
void move_opened_file(OpenedFile *to, OpenedFile *from);
int open_png_file(HWND window, const char *path);
int open_bmp_file(HWND window, const char *path);
void reload_image(HWND window);
void prompt_open(HWND window);
void fill_file_dialog(OPENFILENAMEA *request, HWND owner, const char *filter, const char *title, char *name,
                      DWORD flags);
void handle_drop(HWND window, HDROP drop);
void report_file_dialog_failure(HWND window);

/* load_job.cpp: a file read and decoded on a worker thread (the contract
   is stated at the top of load_job.cpp). A job reads opened.path, or,
   given a search (from not empty), first finds the file a step from
   `from` reaches (find_step_target) and reads that. */
struct LoadSearch {
    char from[MAX_PATH];
    int step;
    int listed;
};

struct LoadJob {
    /* Set on the user-interface thread before the start, then only read. */
    LoadSearch search;
    HWND window; /* when not null, told at the end: message, wParam number, lParam the job */
    UINT message;
    unsigned number;
    /* The worker's until the job is finished. */
    OpenedFile opened;
    std::atomic<bool> found; /* opened.path names the file read: from then on only read */
    std::atomic<bool> cancel;
    HANDLE thread; /* the user-interface thread's: null while no job runs */
};

/* prepare_load_job: the job made ready for path ("" for a search) under the
   settings in force, no search, nobody told. start_load_job gives 0 when
   no thread could start (the job then holds nothing). finish_load_job
   waits for the worker and hands its result to the caller;
   drop_load_job cancels, waits and frees (nothing when none runs). */
void prepare_load_job(LoadJob *job, const char *path);
int start_load_job(LoadJob *job);
int load_job_running(const LoadJob *job);
void finish_load_job(LoadJob *job, OpenedFile *result);
void drop_load_job(LoadJob *job);

/* preopen.cpp: the command line's file read and decoded by a load job
   while the screen side starts. begin_preopen starts it (when it can't,
   the file is simply opened the usual way later); take_preopened_file
   gives the job's result once it is done, into *opened, when it was
   started for path under the settings now in force (else 0, the job
   dropped when the settings changed); drop_preopen drops a job still
   there; preopened_file_ready tells whether take_preopened_file would give
   the result without waiting (the job done, under the settings in force).
   All on the user-interface thread. */
void begin_preopen(const char *path);
int preopened_file_ready(const char *path);
int take_preopened_file(const char *path, OpenedFile *opened);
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
