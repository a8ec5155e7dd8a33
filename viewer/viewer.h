/* Glimmerbox, the viewer: its one state record and the operations that the
   window procedure, the display, the openers, the dialogs and the savers
   share. Everything runs on the user-interface thread. */
#ifndef GLIMMERBOX_VIEWER_H
#define GLIMMERBOX_VIEWER_H

#include <windows.h>

#include <stddef.h>

#define APP_NAME "Glimmerbox"

/* Red 240, green 230, blue 240. */
#define DEFAULT_BACKGROUND ((COLORREF)0xF0E6F0)
/* The custom-colour boxes that no one has filled yet: red 128, blue 128. */
#define DEFAULT_CUSTOM_COLOR ((COLORREF)0x800080)
#define CUSTOM_COLOR_COUNT 16

#define SETTINGS_KEY_PATH "SOFTWARE\\Generic\\Glimmerbox"

/* Text buffer sizes, terminating NUL included. */
#define TITLE_SIZE 1000
#define MESSAGE_TEXT_SIZE 3072
#define MESSAGE_CAPTION_SIZE 100
#define DIALOG_LINE_SIZE 500
#define DIALOG_TEXT_SIZE 4000

/* file_format values: indexes into file_format_names. */
#define FORMAT_NONE 0
#define FORMAT_PNG 1
#define FORMAT_BMP 2
#define FORMAT_BMP_CORE 3

/* compression values: indexes into compression_names. */
#define COMPRESSION_NONE 0
#define COMPRESSION_RLE8 1
#define COMPRESSION_RLE4 2
#define COMPRESSION_DEFLATE 5

/* color_type before any image was opened: the empty name. */
#define COLOR_TYPE_UNKNOWN 7

/* resolution_unit values. */
#define RESOLUTION_NONE 0
#define RESOLUTION_METER 1
#define RESOLUTION_OTHER 2

/* show_message kinds. */
#define MESSAGE_ERROR_DEFAULT 0
#define MESSAGE_ERROR 1
#define MESSAGE_WARNING 2
#define MESSAGE_NOTICE 3

struct ViewerState {
    HINSTANCE instance;

    /* The image on display: one fixed global block (its address is its
       handle), null when nothing is shown. */
    BYTE *dib;
    DWORD dib_size;
    DWORD bits_offset;
    BYTE *bits;

    char file_path[MAX_PATH];
    int file_format;
    int color_type;
    int bits_per_pixel;
    int interlaced;
    int palette_size;
    int compression;
    int resolution_unit;
    int resolution_x;
    int resolution_y;
    int has_image_bg;
    COLORREF image_bg;

    /* The settings, stored under these names in the registry. A flag is on
       when it is not 0. */
    int stretchmode;
    int gamma_correct;
    int use_image_bg;
    int use_custom_bg;
    COLORREF custom_bg;
    COLORREF custcolors[CUSTOM_COLOR_COUNT];
};

extern ViewerState viewer;

/* The library's record of a PNG file to decode (tavlin.h). */
struct DecodeRequest;

extern const char *const color_type_names[8];
extern const char *const compression_names[6];
extern const char *const file_format_names[4];

/* Width and height of a packed bitmap, height always positive. */
struct DibDimensions {
    int width;
    int height;
};

/* Where the image goes in the client area. */
struct DisplayLayout {
    int width;
    int height;
    int x;
    int y;
};

/* state.cpp */
void copy_text(char *target, size_t size, const char *source);
void append_text(char *target, size_t size, const char *source);
void append_line(char *target, size_t size, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
DWORD read_le32(const BYTE *p);
WORD read_le16(const BYTE *p);
const char *display_name(const char *path);
DibDimensions dib_dimensions(const BYTE *dib);
void free_image(void);
int toggled(int flag);

/* settings.cpp */
void set_default_settings(void);
void load_settings(void);
void save_settings(HWND window);

/* main.cpp */
int take_command_line_file(LPCSTR command_line);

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

/* drawing.cpp */
DisplayLayout compute_display_layout(int image_width, int image_height, int resolution_unit,
                                     int resolution_x, int resolution_y, int stretchmode, int client_width,
                                     int client_height);
int draw_image(HDC dc, int client_width, int client_height, HBRUSH brush);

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

/* properties.cpp: what the loaders record in the state, the request
   open_png_file decodes with, and the size of the image on display. */
void record_bmp_properties(const BYTE *dib);
void fill_decode_request(DecodeRequest *request, const char *path, char *error_text);
void record_png_properties(const DecodeRequest *request);
int image_width(void);
int image_height(void);

/* info_text.cpp */
void build_info_text(char *text, size_t size);

/* dialogs.cpp */
void build_about_text(char *text, size_t size);
INT_PTR CALLBACK info_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK about_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

/* console.cpp: called by the platform's start-up code with the program's
   arguments before the window system is touched. Answers --help and
   --version (the one argument) on standard output and gives the exit
   status; gives CONSOLE_GO_ON for any other command line, which then goes
   to WinMain unchanged. */
#define CONSOLE_GO_ON (-1)
int WinConsoleMain(int argc, char **argv);

/* export.cpp: encodes the image on display into a PNG file at path, with
   the message in error_text (ERROR_TEXT_SIZE chars); gives the result code. */
int encode_current_image(const char *path, char *error_text);

/* save.cpp */
int write_png_file(HWND owner, const char *path);
int write_bmp_file(HWND owner, const char *path);
void save_as_png(HWND owner);
void save_as_bmp(HWND owner);
void copy_to_clipboard(HWND owner, const void *data, DWORD size, UINT format);

#endif
