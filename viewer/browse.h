/* Browsing the folder of the image on display, zoom and panning, full
   screen, following the file on display as it changes, and decoding the
   next image ahead on a worker thread: the viewer's View menu and the
   mouse. All of it runs on the user-interface thread except the worker's
   own function, which touches only files, global memory and the library. */
#ifndef GLIMMERBOX_BROWSE_H
#define GLIMMERBOX_BROWSE_H

#include <windows.h>

#include <stddef.h>

#include <atomic>

struct DecodeRequest;
struct OpenedFile;

/* Messages of the main window's own. */
#define WM_APP_PRELOAD_START (WM_APP + 1) /* decode the next image ahead, if not done yet */
#define WM_APP_PRELOADED (WM_APP + 2)     /* wParam: the worker's number; lParam: its PreloadResult */

/* The timer that watches the file on display. */
#define TIMER_FOLLOW 1
#define FOLLOW_PERIOD_MS 250
/* The slideshow's timer. */
#define TIMER_SLIDESHOW 2
/* The timer that takes a note away (NOTE_MS). */
#define TIMER_NOTE 3

/* Where a step goes. */
#define STEP_NEXT 1
#define STEP_PREVIOUS 2
#define STEP_FIRST 3
#define STEP_LAST 4

/* Zoom, in device pixels per image pixel across (the pixel-aspect
   correction kept). */
#define ZOOM_MIN (1.0 / 16.0)
#define ZOOM_MAX 32.0

/* folder.cpp: plain code on files only, safe on any thread. */
int compare_names(const char *a, const char *b);
int file_signature(const char *path);
int find_image_beside(const char *from, int step, char *found, size_t size, const std::atomic<bool> *cancel);
int find_listed_image(char *const *names, size_t count, const char *from, int step, char *found, size_t size,
                      const std::atomic<bool> *cancel);

/* browse.cpp */
void step_image(HWND window, int step);
/* Where the next step goes from ("" when there is nowhere), whether
   there is such a place, and whether a step is under way now. */
const char *browse_position(void);
int can_step(void);
int step_under_way(void);
/* An open of path failed: the next step goes on from its place. */
void browse_failed_at(const char *path);
int travel_step(void);
void image_opened(HWND window, const WIN32_FILE_ATTRIBUTE_DATA *stamp);

/* travel.cpp: the files a step goes through (the folder's, or the
   command line's list), the image just left kept for a step back, and a
   step's own open, which a further step waiting in the queue cancels. */
int open_step_file(HWND window, const char *path, char *message, size_t size);
int opening_step(void);
void begin_step_list(char *names, size_t count);
int step_list_active(void);
void end_step_list(void);
int find_step_target(const char *from, int step, char *found, size_t size, int listed,
                     const std::atomic<bool> *cancel);
void note_shown_image(const WIN32_FILE_ATTRIBUTE_DATA *stamp);
void leave_shown_image(void);
int take_kept_image(const char *path, OpenedFile *opened);
void drop_kept_image(void);
void end_travel(void);

/* zoom.cpp */
int view_is_zoomed(void);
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
void follow_current_file(HWND window, const WIN32_FILE_ATTRIBUTE_DATA *stamp);
void check_followed_file(HWND window);
void stop_following(HWND window);
int same_file_stamp(const WIN32_FILE_ATTRIBUTE_DATA *a, const WIN32_FILE_ATTRIBUTE_DATA *b);
int follow_reloading(void);

/* preload.cpp */
void schedule_preload(HWND window);
void start_preload(HWND window);
void preload_arrived(HWND window, WPARAM number, LPARAM result);
int take_preloaded_png(DecodeRequest *request);
HANDLE preload_thread_for(const DecodeRequest *request);
void cancel_preload(void);
int preload_busy(void);
void stop_preload(void);

/* view_window.cpp: the main window's View commands, mouse and own
   messages. */
int on_view_command(HWND window, WORD command);
int on_view_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void update_view_menu_state(HMENU menu);
void end_view(HWND window);

#endif
