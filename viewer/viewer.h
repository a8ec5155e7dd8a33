/* Glimmerbox, the viewer: the operations that the window procedure, the
   display, the openers, the dialogs, the savers and the View and Image
   menus share, on the plain core that holds its one state record
   (viewer_core.h), a section for each file. Everything runs on the
   user-interface thread but the workers' own functions (load_job.cpp),
   which touch only files, global memory and the library. The window's own
   messages and timers are named with the command ids in resource.h. */
#ifndef GLIMMERBOX_VIEWER_H
#define GLIMMERBOX_VIEWER_H

#include "core/bmp_file.h"
#include "core/thumbnails.h"
#include "core/viewer_core.h"
#include "resource.h"
#include "tavlin.h"
#include "tavlin_colour.h"

#include <stddef.h>

#include <atomic>

/* Where a step goes. */
#define STEP_NEXT 1
#define STEP_PREVIOUS 2
#define STEP_FIRST 3
#define STEP_LAST 4

/* Zoom, in device pixels per image pixel across (the pixel-aspect
   correction kept). */
#define ZOOM_MIN (1.0 / 16.0)
#define ZOOM_MAX 32.0

/* How often the file on display is looked at (TIMER_FOLLOW). */
#define FOLLOW_PERIOD_MS 250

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
/* The same note over the image's top-left corner for WHERE_NOTE_MS, the
   text as it stands (pixels.cpp's note of where the user is). */
#define WHERE_NOTE_MS 1500
void show_image_note(HWND window, const char *text);
/* How many notes of either kind have been shown: a note that waits for
   something is not shown once another came meanwhile. */
unsigned note_count(void);

/* colour.cpp: the display's colour profile. */
/* While colour management is on, reads the display's profile
   (GetICMProfileA on a memory device context; none is sRGB, and an sRGB
   display's profile is held as none); one that
   differs from the profile held before starts a new display generation,
   so that images decoded for the old one serve no more. The View menu's
   switch reads it as it turns colour management on, and decodes the image
   on display again. */
void refresh_display_profile(void);
void toggle_colour_management(HWND window);
/* Frees the profile held: at exit. */
void forget_display_profile(void);
/* A copy of the profile held (a fixed global block, the caller's), or null
   for sRGB; safe on any thread. */
BYTE *copy_display_profile(DWORD *size);
/* WM_DISPLAYCHANGE: the profile read again (while colour management is
   on); when it changed, the image is decoded again, as after a change of
   an option (a BMP file read again too). */
void on_display_change(HWND window);
/* An sRGB colour of ours (the custom background) as the display shows it:
   converted to the display's profile while colour management is on and
   the display isn't sRGB, else as it is. */
COLORREF display_colour(COLORREF colour);
/* A BMP file's block just read, converted in place from its colour space
   (its version-4 or version-5 header's) to the display's profile, under
   `settings`; as it is with colour management off. Safe on any thread. */
void convert_bmp_for_display(BmpBlock *bmp, const DecodeSettings *settings);
/* What Save and Copy write: the file's pixels, not the display's. For the
   image on display, or (when it was converted for the display) the file
   decoded again without conversion and turned as the image on display
   was, in `own`, the caller's to GlobalFree. */
struct FileBlock {
    const BYTE *dib;
    DWORD dib_size;
    DWORD bits_offset;
    BYTE *own;
};
/* Gives 1 with *block filled, or 0 when the file can't be decoded or turned
   again (*block empty). */
int take_file_pixels(FileBlock *block);
void release_file_pixels(FileBlock *block);
/* Turns the block in block->own, which it replaces, as the image on
   display was turned; on failure it is freed (0). */
int turn_as_shown(FileBlock *block);

/* save_colour.cpp: what Save As PNG and Save As BMP write. While colour
   management is on, an image whose file has a colour space other than sRGB
   is saved with it (tavlin_save_colour.h): its pixels in that space (a PNG
   decoded again in it, turned as shown) and the space in `source`.
   Otherwise the pixels of take_file_pixels and sRGB assumed. */
struct SavedImage {
    FileBlock block;
    tavlin_colour_source source;
};
/* Gives 1 with *saved filled, or 0 when the file can't be decoded or
   turned again (*saved empty). */
int take_saved_image(SavedImage *saved);
void release_saved_image(SavedImage *saved);
/* The packed bitmap Save As BMP writes: the block with its colour space
   embedded in a version-5 header when it needs one, in out->own
   (release_file_pixels); else the block itself, own null. */
void bmp_block_to_save(const SavedImage *saved, FileBlock *out);

/* open.cpp */
/* The one decode of a PNG file, from the request's file name: with
   `managed`, converted for the display's profile (colour.cpp). */
int32_t decode_png_path(DecodeRequest *request, int managed, const std::atomic<bool> *cancel);
/* Reads a BMP file by its path: BMP_READ_OK with the block in *bmp, or
   why not (BMP_NOT_OPENED when the file can't be opened). */
int read_bmp_path(const char *path, BmpBlock *bmp);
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
    int orientation; /* with OPENED_PNG: the eXIf orientation its block was turned by, 0 or 1 for none */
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
    FolderOrder order; /* the folder's, as when the job was asked for */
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
void move_file_to_trash(HWND window, const char *path);
void update_image_menu_state(HMENU menu);

/* dialogs.cpp */
void build_about_text(char *text, size_t size);
INT_PTR end_on_ok_or_cancel(HWND dialog, WPARAM wparam);
INT_PTR CALLBACK info_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK about_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

/* console.cpp: called by the platform's start-up code with the program's
   arguments before the window system is touched. Answers --help and
   --version (the one argument, when no file has that name) on standard
   output and gives the exit status; gives CONSOLE_GO_ON for any other
   command line, which then goes
   to WinMain unchanged. */
#define CONSOLE_GO_ON (-1)
/* Room for the longest answer, the help text whole. */
#define CONSOLE_TEXT_SIZE 8192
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

/* folder.cpp: plain code on files only, safe on any thread. */
int compare_names(const char *a, const char *b);
/* A folder's entry that may be an image (neither a folder, a device nor a
   hidden file; its content not yet looked at), with what the orders
   compare: its time of last writing (FILETIME's count) and its size. */
struct FolderEntry {
    char *name;
    uint64_t written;
    uint64_t size;
};
struct FolderListing {
    FolderEntry *entries;
    size_t count;
    size_t capacity;
};
/* The order of two entries: <0, 0 (the same name) or >0. */
int compare_folder_entries(const FolderEntry *a, const FolderEntry *b, const FolderOrder *order);
/* The entries of the folder (its path up to and with its last separator,
   as in a file's path), in the order; 1, or 0 when the folder can't be
   read or the flag was set (then list holds nothing). The caller frees a
   listing with free_folder_listing. The order of stepping and the
   slideshow is the viewer's (viewer.folder_order, on the user-interface
   thread). */
int list_folder(const char *folder, const FolderOrder *order, FolderListing *list, const std::atomic<bool> *cancel);
void free_folder_listing(FolderListing *list);
int find_image_beside(const char *from, int step, const FolderOrder *order, char *found, size_t size,
                      const std::atomic<bool> *cancel);
int find_listed_image(char *const *names, size_t count, const char *from, int step, char *found, size_t size,
                      const std::atomic<bool> *cancel);
/* A folder's images in the steps' order, as list_folder_images found them
   (names malloc'd; free_folder_images), with the folder's time of writing
   then. folder_images_place: path's place from 1 when the list is of its
   folder as it is now, else 0. */
struct FolderImages {
    char folder[MAX_PATH];
    FILETIME written;
    char **names;
    size_t count;
};
int list_folder_images(const char *path, const FolderOrder *order, FolderImages *images,
                       const std::atomic<bool> *cancel);
void free_folder_images(FolderImages *images);
int folder_images_place(const FolderImages *images, const char *path, size_t *place);

/* sort.cpp: the View menu's Sort By. */
int on_sort_command(HWND window, WORD command);
void update_sort_menu_state(HMENU menu);

/* browse.cpp */
void step_image(HWND window, int step);
/* Where the next step goes from ("" when there is nowhere), whether
   there is such a place, and whether a step is under way now. */
const char *browse_position(void);
int can_step(void);
int step_under_way(void);
/* An open of path failed: the next step goes on from its place. */
void browse_failed_at(const char *path);
void forget_browse_place(void);
int travel_step(void);
void image_opened(HWND window, const WIN32_FILE_ATTRIBUTE_DATA *stamp, unsigned flags);

/* travel.cpp: the files a step goes through (the folder's, or the
   command line's list), the image just left kept for a step back, and a
   step's own open, which a further step waiting in the queue cancels. */
int open_step_file(HWND window, const char *path, char *message, size_t size);
void begin_step_list(char *names, size_t count);
int step_list_active(void);
void end_step_list(void);
int find_step_target(const char *from, int step, const FolderOrder *order, char *found, size_t size, int listed,
                     const std::atomic<bool> *cancel);
void note_shown_image(const WIN32_FILE_ATTRIBUTE_DATA *stamp);
/* The image on display goes: kept when a step (step not 0) leaves it. */
void leave_shown_image(int step);
int take_kept_image(const char *path, OpenedFile *opened);
void drop_kept_image(void);
void end_travel(void);
/* Where the image at path stands among the command line's list while the
   steps go through it (its place from 1, the number of images): 0 when
   they go through a folder or it is not in the list. */
int listed_position(const char *path, size_t *position, size_t *count);

/* zoom.cpp */
int view_is_zoomed(void);
/* Where the image is drawn in the client area now, zoomed or fitted. */
DisplayLayout view_layout(HWND window);
void reset_view(void);
void zoom_by_step(HWND window, int in);
void zoom_to(HWND window, double scale);
void zoom_at_point(HWND window, int in, int x, int y);
/* The scale shown now, in device pixels per image pixel across: the zoom's
   step, or the fitted display's; 0 without an image. */
double view_scale(HWND window);
int move_view(HWND window, int dx, int dy);
int view_can_move(HWND window);
int draw_view(HDC dc, int client_width, int client_height, HBRUSH brush);
void begin_drag(HWND window, int x, int y);
void drag_to(HWND window, int x, int y);
void end_drag(HWND window);
int dragging(void);

/* fullscreen.cpp */
void toggle_full_screen(HWND window);
void leave_full_screen(HWND window);
int is_full_screen(void);
int full_screen_placement(WINDOWPLACEMENT *placement);
void forget_full_screen(void);

/* slideshow.cpp */
void toggle_slideshow(HWND window);
void end_slideshow(HWND window);
int slideshow_running(void);
void slideshow_tick(HWND window);
void slideshow_image_opened(HWND window);
void forget_slideshow(HWND window);
void ask_slideshow_interval(HWND window);
DWORD parse_slideshow_interval(const char *text);

/* follow.cpp */
void follow_current_file(HWND window, const WIN32_FILE_ATTRIBUTE_DATA *stamp, int reloading);
void check_followed_file(HWND window);
void stop_following(HWND window);
int same_file_stamp(const WIN32_FILE_ATTRIBUTE_DATA *a, const WIN32_FILE_ATTRIBUTE_DATA *b);

/* preload.cpp */
void schedule_preload(HWND window);
void start_preload(HWND window);
void preload_arrived(HWND window, WPARAM number, LPARAM result);
int take_preloaded_file(const char *path, OpenedFile *opened);
HANDLE preload_thread_for(const char *path);
void cancel_preload(void);
int preload_busy(void);
void stop_preload(void);

/* animation.cpp: an animated PNG played in place of its still (the
   ownership and cancel contract of its worker is stated at the top of
   animation.cpp). begin_animation, once a PNG file is on display, starts
   the worker that reads the file and, when it holds an animation, prepares
   its frames one ahead of the one shown; end_animation joins it and frees
   what it left, before the image on display is replaced or closed and
   before the window ends. The window's WM_APP_ANIMATION_FRAME goes to
   animation_arrived, its TIMER_ANIMATION to animation_tick. While paused,
   step_animation shows the frame after or before the one on display.
   animation_turned: the image on display was turned or flipped (the
   animation pauses; the frames after it are turned so too).
   animation_holds_slideshow: the first play is not over yet.
   animation_waiting: a frame or the worker's first word is still to come;
   animation_frame_shown: the frame on display (UINT32_MAX: the still). */
void begin_animation(HWND window);
void end_animation(void);
void animation_arrived(HWND window, WPARAM request);
void animation_tick(HWND window);
int animation_playing(void);
int animation_paused(void);
void toggle_animation_pause(HWND window);
void pause_animation(void);
void animation_turned(void);
void step_animation(HWND window, int forward);
int animation_holds_slideshow(void);
int animation_waiting(void);
uint32_t animation_frame_shown(void);
/* The frame on display in the file's colours, when it was converted for
   the display (colour management on): a copy turned as shown, in
   block->own (release_file_pixels); 0 with *block empty otherwise or when
   memory runs out. */
int animation_frame_pixels(FileBlock *block);
/* pixels.cpp: the View menu's Show Transparency and Use EXIF Orientation,
   the orientation a PNG is shown in, and the note of where the user is. */
int on_pixels_command(HWND window, WORD command);
void update_pixels_menu_state(HMENU menu);
/* On any thread, after a PNG's decode: its block turned as its eXIf
   orientation says, when the record's settings ask for it. */
void orient_opened_file(OpenedFile *opened);
/* The image just put on display: its turn state from its orientation. */
void take_image_orientation(void);
/* After a step, a zoom change or a turn: "3 / 30  ·  150 %  ·  4000 × 3000"
   over the image for WHERE_NOTE_MS (position.cpp). */
void show_where_note(HWND window);

/* position.cpp: the note of where the user is. The place in a folder
   comes from a count of its images kept while the folder is unchanged;
   when there is none, a worker counts them (the contract is stated at the
   top of position.cpp) and the note is shown once it posts
   WM_APP_POSITION_COUNTED; where_note_pending says a count is under way.
   forget_positions joins the worker and drops the count. */
void position_counted(HWND window, WPARAM number, LPARAM job);
int where_note_pending(void);
void forget_positions(void);
/* details.cpp: the Image Details dialog of the file on display (nothing
   without an image). */
void show_image_details(HWND window);

/* inspector.cpp: the Pixel Inspector, a tool window beside the main one
   that follows the pointer over the image and shows the file's own
   samples under it. The main window hands it its pointer's moves and its
   paints (the image, zoom or place may have changed); the message loop
   offers it each message first (Ctrl+C in it copies its text). */
void toggle_inspector(HWND window);
int inspector_open(void);
void inspector_pointer_moved(HWND window, int x, int y);
void inspector_pointer_left(HWND window);
void inspector_view_changed(HWND window);
int inspector_takes_message(const MSG *message);
void close_inspector(void);
/* The text it shows now ("" while closed). */
const char *inspector_text(void);
HWND inspector_window(void);
/* grid_pool.cpp: the grid's workers (the contract is stated at the top of
   grid_pool.cpp). A job makes the tile of one file. */
#define GRID_MAX_WORKERS 64
struct GridJob {
    /* Set before the job is queued, then only read. */
    char path[MAX_PATH];
    int tile_px;
    unsigned number; /* the tile's request it answers */
    HWND window;     /* told at the end: WM_APP_GRID_TILE, lParam the job */
    /* The maker polls it; the user-interface thread sets it (grid_cancel_job). */
    LONG cancel;
    /* The worker's until posted. */
    ThumbnailOutcome outcome;
    ThumbnailTile tile;
    GridJob *next; /* in the queue */
};
GridJob *new_grid_job(HWND window, const char *path, int tile_px, unsigned number);
void free_grid_job(GridJob *job);
void grid_cancel_job(GridJob *job);
/* The workers started (1 when there are some); their count. */
int grid_pool_start(void);
int grid_pool_workers(void);
void grid_pool_queue(GridJob *job);
/* The jobs no worker has taken yet, in their order (linked by next), now
   the caller's; the queue empty. */
GridJob *grid_pool_take_queued(void);
/* The workers joined (the caller has cancelled the jobs it wants stopped)
   and the queue freed. */
void grid_pool_stop(void);
/* The jobs posted to the window and not yet taken, freed: as it ends. */
void grid_pool_drain(HWND window);

/* grid_list.cpp: the grid's folder listed on a worker of its own, with
   each file's size and time of writing and its kind read from its first
   two bytes (only for files new or changed since the listing before). */
struct GridEntry {
    char name[MAX_PATH];
    DWORD size_high, size_low;
    FILETIME written;
    int kind; /* FILE_KIND_... */
};
struct GridListing {
    /* Set before the start, then only read: the folder (ending in its
       separator), the order, and the entries known before (the listing's
       own copy). */
    char folder[MAX_PATH];
    FolderOrder order;
    GridEntry *known;
    size_t known_count;
    HWND window; /* told at the end: WM_APP_GRID_LISTED, lParam the listing */
    /* The worker's until posted: the images, in the steps' order. */
    GridEntry *images;
    size_t count;
    int listed;  /* the folder could be read */
    int changed; /* the images differ from the known entries */
    std::atomic<bool> cancel;
    HANDLE thread;
};
/* Starts a listing of folder (a copy of the known entries taken); null when
   it can't start. */
GridListing *start_grid_listing(HWND window, const char *folder, const FolderOrder *order, const GridEntry *known,
                                size_t known_count);
/* Waits for the worker (a posted listing has ended) and frees it all. */
void free_grid_listing(GridListing *listing);
/* Cancels, waits and frees. */
void drop_grid_listing(GridListing *listing);

/* grid.cpp: the thumbnail grid, shown in place of the image. */
void toggle_grid(HWND window);
int grid_shown(void);
/* Gives 1 for a command the grid takes while it is shown (and for
   CMD_THUMBNAILS always). */
int on_grid_command(HWND window, WORD command);
/* Gives 1 when the message was the grid's (its result is 0). */
int on_grid_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void update_grid_menu_state(HMENU menu);
/* An open elsewhere while the grid is shown leaves it (but the follower's
   reading of the file on display again). */
void grid_image_opened(HWND window, unsigned flags);
/* As the window starts and ends: the grid gone, its workers joined. */
void forget_grid(HWND window);
/* What the grid holds: its tiles, the selected one (-1: none), and each
   tile's name and state. */
#define GRID_TILE_WAITING 0 /* a placeholder: not made, or being made */
#define GRID_TILE_MADE 1
#define GRID_TILE_BROKEN 2
int grid_tile_count(void);
int grid_selected(void);
const char *grid_tile_name(int index);
int grid_tile_state(int index);
/* The tiles on screen now, first to last (exclusive). */
void grid_tiles_on_screen(HWND window, int *first, int *last);
/* The grid's workers are making or have queued some tile, or its listing runs. */
int grid_busy(void);

/* view_window.cpp: the main window's View commands, mouse and own
   messages. */
int on_view_command(HWND window, WORD command);
int on_view_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void update_view_menu_state(HMENU menu);
/* As a window starts (WM_CREATE) and before it ends (WM_DESTROY): the
   state of every part above back to none, its workers joined. */
void forget_view(HWND window);

#endif
