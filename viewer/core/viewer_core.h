/* Glimmerbox's plain core: the viewer's one state record and its name
   tables, the settings, the reading of a bitmap header, the properties the
   loaders record, the Image Information text, the layout and drawing of
   the image and its encoding as a PNG file. Plain code on our Win32
   subset's plain core and the conversion library: no window system. The
   viewer is built on it, and the command-line converter uses its parts
   through their own records, never through the viewer's state. */
#ifndef GLIMMERBOX_VIEWER_CORE_H
#define GLIMMERBOX_VIEWER_CORE_H

#include <windows.h>

#include "tavlin_layout.h"

#include <stddef.h>
#include <stdint.h>

#define APP_NAME "Glimmerbox"

/* Red 240, green 230, blue 240. */
#define DEFAULT_BACKGROUND ((COLORREF)0xF0E6F0)
/* The custom-colour boxes that no one has filled yet: red 128, blue 128. */
#define DEFAULT_CUSTOM_COLOR ((COLORREF)0x800080)
#define CUSTOM_COLOR_COUNT 16

/* The slideshow's interval between images, in seconds. */
#define SLIDESHOW_INTERVAL_DEFAULT 5
#define SLIDESHOW_INTERVAL_MIN 1
#define SLIDESHOW_INTERVAL_MAX 3600

#define SETTINGS_KEY_PATH "SOFTWARE\\Generic\\Glimmerbox"

/* The main window's place at exit, the registry value "window_placement"
   (REG_BINARY): five little-endian 32-bit fields, the show state (1
   normal, 3 maximized) and then the left, top, right and bottom of the
   normal rectangle in workspace coordinates, as GetWindowPlacement gives
   them. A value of another size or type is not this layout. */
#define WINDOW_PLACEMENT_SIZE 20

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

/* color_type before any image was opened: the empty name. The others
   are the PNG colour types (PNG_COLOR_TYPE_* of png.h). */
#define COLOR_TYPE_UNKNOWN 7

/* Entries of the name tables. */
#define COLOR_TYPE_NAME_COUNT 8
#define COMPRESSION_NAME_COUNT 6
#define FILE_FORMAT_NAME_COUNT 4

/* resolution_unit values. */
#define RESOLUTION_NONE 0
#define RESOLUTION_METER 1
#define RESOLUTION_OTHER 2

/* show_message kinds. */
#define MESSAGE_ERROR_DEFAULT 0
#define MESSAGE_ERROR 1
#define MESSAGE_WARNING 2
#define MESSAGE_NOTICE 3

/* The properties of an opened image that the Image Information text shows,
   as the loaders record them. */
struct ImageProperties {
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
    /* The eXIf orientation (2 to 8) the block was turned by as it was read,
       or 1: the file's own image. */
    int orientation;
};

/* The orders of a folder's images, the registry value "sort_order":
   by name (as file managers order names), by the time of last writing,
   oldest first, or by size, smallest first; ties by name. */
#define SORT_BY_NAME 0
#define SORT_BY_DATE 1
#define SORT_BY_SIZE 2
#define SORT_ORDER_COUNT 3

/* The order stepping, the slideshow and the grid go through a folder in. */
struct FolderOrder {
    DWORD by;      /* SORT_BY_* */
    DWORD reverse; /* the whole order the other way round, ties too */
};

/* The settings a PNG file is decoded under. */
struct DecodeSettings {
    int use_image_bg;
    int use_custom_bg;
    int gamma_correct;
    COLORREF custom_bg;
    /* Colours converted from the file's colour space to the display's. */
    int colour_management;
    /* Not a registry value: counts the display profile's changes, so that
       an image decoded for an earlier profile isn't taken for this one. */
    DWORD display_generation;
    /* Transparency kept and shown over a checkerboard (transparency.cpp),
       and a PNG's eXIf orientation applied (orientation.cpp). */
    int show_transparency;
    int exif_orientation;
};

struct ViewerState {
    HINSTANCE instance;

    /* The image on display: one fixed global block (its address is its
       handle), null when nothing is shown. */
    BYTE *dib;
    DWORD dib_size;
    DWORD bits_offset;
    BYTE *bits;
    /* The image on display is the file's turned a quarter either way: its
       width, height and resolutions are exchanged against the file's. */
    int quarter_turned;
    /* The image on display was turned or flipped since its file was read. */
    int turned;
    /* How: the file's image flipped left to right when turn_flipped, then
       turned a quarter clockwise turn_quarters times (0 to 3). */
    int turn_flipped;
    int turn_quarters;

    char file_path[MAX_PATH];
    /* The way the user travels: set by a step to the previous or the last
       image, so that the image decoded ahead is the one before; any open
       that is not a step travels forward again. */
    int travelling_back;
    /* The properties of the image on display. */
    ImageProperties properties;

    /* The settings, stored under these names in the registry. A flag is on
       when it is not 0. */
    int stretchmode;
    DecodeSettings decode; /* gamma_correct, use_image_bg, use_custom_bg, custom_bg, colour_management */
    COLORREF custcolors[CUSTOM_COLOR_COUNT];
    DWORD slideshow_interval; /* seconds, SLIDESHOW_INTERVAL_MIN to _MAX */
    BYTE window_placement[WINDOW_PLACEMENT_SIZE];
    DWORD window_placement_size; /* bytes read or kept; 0: none */
    FolderOrder folder_order; /* sort_order, sort_reverse */
};

extern ViewerState viewer;

/* The library's record of a PNG file to decode (tavlin.h). */
struct DecodeRequest;

extern const char *const color_type_names[COLOR_TYPE_NAME_COUNT];
extern const char *const compression_names[COMPRESSION_NAME_COUNT];
extern const char *const file_format_names[FILE_FORMAT_NAME_COUNT];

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

/* text.cpp */
void copy_text(char *target, size_t size, const char *source);
void append_text(char *target, size_t size, const char *source);
void append_line(char *target, size_t size, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
DWORD read_le32(const BYTE *p);
WORD read_le16(const BYTE *p);
/* The big-endian fields of PNG chunks and TIFF data. */
DWORD read_be32(const BYTE *p);
WORD read_be16(const BYTE *p);
void write_le16(BYTE *p, DWORD value); /* the low 16 bits */
void write_le32(BYTE *p, DWORD value);
const char *display_name(const char *path);
int toggled(int flag);

/* dib_header.cpp: a packed bitmap's layout, read by the library's one
   reader (tavlin_layout.h). Gives 0 unless the header, its masks and its
   colour table all lie inside the block's size. */
int read_dib_header(const BYTE *dib, DWORD size, tavlin_dib_layout *header);
/* The size of a packed bitmap, {0, 0} for a null or unreadable block. */
DibDimensions dib_dimensions(const BYTE *dib, DWORD size);
/* The bitmap as a packed block that any GDI reads as the viewer shows it,
   in a new fixed global block, or null (out of memory, or a header that
   can't be read): a 40-byte header for one of 41 to 51 bytes, the masks
   after it, the colour table (up to 8 bits per pixel, at most 256 entries,
   its count saying so), then the pixels from bits_offset. Above 8 bits per
   pixel the copy has no table and a colour count of 0: some readers take a
   table of that count before the pixels, others don't. */
BYTE *pack_dib(const BYTE *dib, DWORD dib_size, DWORD bits_offset, DWORD *packed_size);
/* Whether the block is already in that form, pixels right after its
   table, and can go to the clipboard as it is. */
int dib_is_packed(const BYTE *dib, DWORD dib_size, DWORD bits_offset);

/* settings.cpp */
void set_default_settings(void);
void load_settings(void);
void save_settings(HWND window);
/* The window_placement value from a placement, and back: 0 when the value
   is missing, of the wrong size, or holds no normal or maximized window
   with a rectangle of some width and height. */
void keep_placement(const WINDOWPLACEMENT *placement);
int kept_placement(WINDOWPLACEMENT *placement);

/* properties.cpp: the properties of a bitmap read from a BMP file and of a
   decoded PNG file, each into a record that holds the properties of the
   image before (the fields a file doesn't give stay as they were); the
   record of no image; the display settings at first start, and the decode
   request under given settings. */
DecodeSettings first_start_decode_settings(void);
ImageProperties no_image_properties(void);
void bmp_image_properties(const tavlin_dib_layout *header, ImageProperties *properties);
void png_image_properties(const DecodeRequest *request, ImageProperties *properties);
void fill_png_request(DecodeRequest *request, const char *path, char *error_text, const DecodeSettings *settings);
int same_decode_settings(const DecodeSettings *a, const DecodeSettings *b);

/* info_text.cpp: the Image Information text of an image. */
void build_image_info_text(char *text, size_t size, const char *path, const ImageProperties *properties,
                           DibDimensions dimensions);

/* state.cpp: on the state record, the image on display freed, its
   properties recorded as properties.cpp reads them, its size and its
   Image Information text. */
void free_image(void);
void record_bmp_properties(const BYTE *dib, DWORD size);
void record_png_properties(const DecodeRequest *request);
int image_width(void);
int image_height(void);
void build_info_text(char *text, size_t size);

/* drawing.cpp */
DisplayLayout compute_display_layout(int image_width, int image_height, int resolution_unit,
                                     int resolution_x, int resolution_y, int stretchmode, int client_width,
                                     int client_height);
/* The layout of the image on display as shown (turned or not). */
DisplayLayout shown_image_layout(int stretchmode, int client_width, int client_height);
int draw_image(HDC dc, int client_width, int client_height, HBRUSH brush);
int draw_image_in(HDC dc, const DisplayLayout *place, int client_width, int client_height, HBRUSH brush);

/* transparency.cpp: the image on display over a checkerboard of
   CHECKER_SQUARE x CHECKER_SQUARE device pixels fixed on the screen, light
   and mid gray, where its pixels carry alpha (dib_has_alpha: 32 bits, bit
   fields 0x00FF0000, 0x0000FF00, 0x000000FF and alpha 0xFF000000) and
   Show Transparency is on (shows_checkerboard). draw_checkered_image
   draws its part inside the client area at the place given, as
   StretchDIBits would scale it, and gives StretchDIBits' result (0 when it
   can't), blending in a room it keeps until free_checker_room;
   checker_color_at gives the square's colour at a client point, and
   checkered_color_at the colour painted there for the image's pixel
   (image_x, image_y from its top-left) over that square (0 when the
   checkerboard isn't shown or the pixel is outside the image). */
#define CHECKER_SQUARE 8
#define CHECKER_LIGHT 204
#define CHECKER_MID 153
int dib_has_alpha(const BYTE *dib, DWORD size);
int shows_checkerboard(void);
COLORREF checker_color_at(int x, int y);
int checkered_color_at(int image_x, int image_y, int client_x, int client_y, COLORREF *color);
int draw_checkered_image(HDC dc, const DisplayLayout *place, int client_width, int client_height);
/* The room the blending keeps between paints, freed (with the image). */
void free_checker_room(void);

/* export.cpp: encodes the image on display into a PNG file at path, with
   the message in error_text (ERROR_TEXT_SIZE chars); gives the result code.
   encode_dib_image does the same for any checked block, with the colour
   space it is in (tavlin_save_colour.h; null: sRGB) and the request's
   flags (TAVLIN_ENCODE_ALPHA: a bitmap with alpha as RGBA). */
struct tavlin_colour_source;
int encode_current_image(const char *path, char *error_text);
int encode_dib_image(const char *path, const BYTE *dib, DWORD dib_size, DWORD bits_offset,
                     const struct tavlin_colour_source *source, unsigned flags, char *error_text);

#endif
