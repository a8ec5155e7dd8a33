/* The display's colour profile, for the decodes that convert to it: read
   on the user-interface thread at start and again when the display
   changes; a load's worker copies it under the lock before its decode, so
   that a change while a worker decodes frees nothing the worker reads. */
#include "viewer.h"

#include "tavlin_colour.h"
#include "tavlin_display.h"
#include "turn.h"

#include <pthread.h>
#include <string.h>

namespace {

struct DisplayProfile {
    pthread_mutex_t lock;
    BYTE *bytes; /* a fixed global block, or null: sRGB */
    DWORD size;
};

DisplayProfile display_profile = {PTHREAD_MUTEX_INITIALIZER, NULL, 0};

/* The profile file's bytes, or null when it can't be read whole or is
   larger than the library takes. */
BYTE *read_profile_file(const char *path, DWORD *size)
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    DWORD high = 0, low = GetFileSize(file, &high);
    BYTE *bytes = NULL;
    if (low != INVALID_FILE_SIZE && high == 0 && low != 0 && low <= TAVLIN_MAX_PROFILE_BYTES)
        bytes = (BYTE *)GlobalAlloc(GMEM_FIXED, low);
    DWORD read = 0;
    if (bytes && (!ReadFile(file, bytes, low, &read, NULL) || read != low)) {
        GlobalFree(bytes);
        bytes = NULL;
    }
    CloseHandle(file);
    *size = bytes ? low : 0;
    return bytes;
}

int same_bytes(const BYTE *a, DWORD a_size, const BYTE *b, DWORD b_size)
{
    return a_size == b_size && (a_size == 0 || memcmp(a, b, a_size) == 0);
}

int read_display_profile(void)
{
    char name[MAX_PATH];
    DWORD length = sizeof name;
    HDC dc = CreateCompatibleDC(NULL);
    BOOL named = dc && GetICMProfileA(dc, &length, name);
    if (dc)
        DeleteDC(dc);
    DWORD size = 0;
    BYTE *bytes = named ? read_profile_file(name, &size) : NULL;
    /* An sRGB display's profile (as desktops give most monitors) is held as
       none: what is decoded for one serves the other, the command line's
       file decoded while the window starts among them. */
    tavlin_display display = {bytes, size};
    if (bytes && tavlin_display_is_srgb(&display)) {
        GlobalFree(bytes);
        bytes = NULL;
        size = 0;
    }
    pthread_mutex_lock(&display_profile.lock);
    int changed = !same_bytes(bytes, size, display_profile.bytes, display_profile.size);
    BYTE *left = changed ? display_profile.bytes : bytes;
    if (changed) {
        display_profile.bytes = bytes;
        display_profile.size = size;
    }
    pthread_mutex_unlock(&display_profile.lock);
    if (left)
        GlobalFree(left);
    return changed;
}

} // namespace

/* Read only while colour management is on: nothing else needs it, and at
   start it would be work on the way to the first paint. */
void refresh_display_profile(void)
{
    if (viewer.decode.colour_management && read_display_profile())
        viewer.decode.display_generation++;
}

namespace {

/* The image on display shown anew for a change of colour management or of
   the display: a PNG decoded again, a BMP file read again (no other
   setting touches a BMP). */
void show_anew_for_display(HWND window)
{
    int bmp = viewer.properties.file_format == FORMAT_BMP || viewer.properties.file_format == FORMAT_BMP_CORE;
    if (!bmp || viewer.file_path[0] == '\0') {
        reload_image(window);
        return;
    }
    drop_kept_image();
    if (open_bmp_file(window, viewer.file_path))
        note_shown_image(NULL);
    InvalidateRect(window, NULL, TRUE);
}

} // namespace

void toggle_colour_management(HWND window)
{
    viewer.decode.colour_management = toggled(viewer.decode.colour_management);
    refresh_display_profile();
    show_anew_for_display(window);
}

void forget_display_profile(void)
{
    pthread_mutex_lock(&display_profile.lock);
    if (display_profile.bytes)
        GlobalFree(display_profile.bytes);
    display_profile.bytes = NULL;
    display_profile.size = 0;
    pthread_mutex_unlock(&display_profile.lock);
}

BYTE *copy_display_profile(DWORD *size)
{
    pthread_mutex_lock(&display_profile.lock);
    BYTE *copy = display_profile.bytes ? (BYTE *)GlobalAlloc(GMEM_FIXED, display_profile.size) : NULL;
    if (copy)
        memcpy(copy, display_profile.bytes, display_profile.size);
    *size = copy ? display_profile.size : 0;
    pthread_mutex_unlock(&display_profile.lock);
    return copy;
}

void on_display_change(HWND window)
{
    DWORD generation = viewer.decode.display_generation;
    refresh_display_profile();
    if (viewer.decode.display_generation != generation)
        show_anew_for_display(window);
}

namespace {

/* The last colour display_colour converted, for the paints that follow. */
struct ShownColour {
    int valid;
    COLORREF colour;
    DWORD generation;
    COLORREF shown;
};

ShownColour shown_colour = {0, 0, 0, 0};

} // namespace

COLORREF display_colour(COLORREF colour)
{
    if (!viewer.decode.colour_management)
        return colour;
    if (shown_colour.valid && shown_colour.colour == colour &&
        shown_colour.generation == viewer.decode.display_generation)
        return shown_colour.shown;
    DWORD size = 0;
    BYTE *profile = copy_display_profile(&size);
    tavlin_display display = {profile, size};
    uint8_t rgb[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    tavlin_display_srgb_colour(&display, rgb);
    if (profile)
        GlobalFree(profile);
    shown_colour = ShownColour{1, colour, viewer.decode.display_generation, RGB(rgb[0], rgb[1], rgb[2])};
    return shown_colour.shown;
}

void convert_bmp_for_display(BmpBlock *bmp, const DecodeSettings *settings)
{
    if (!settings->colour_management)
        return;
    tavlin_colour_source source;
    if (!tavlin_read_dib_colour_source(bmp->block, bmp->dib_size, &source))
        return;
    DWORD size = 0;
    BYTE *profile = copy_display_profile(&size);
    tavlin_display display = {profile, size};
    tavlin_convert_dib_for_display(bmp->block, bmp->dib_size, bmp->bits_offset, &source, &display);
    if (profile)
        GlobalFree(profile);
    tavlin_release_colour_source(&source);
}

namespace {

int is_bmp_format(int format)
{
    return format == FORMAT_BMP || format == FORMAT_BMP_CORE;
}

/* A BMP file's colour space, read from the file (a turned block no longer
   carries its profile). */
void read_bmp_colour_file(const char *path, tavlin_colour_source *source)
{
    BmpBlock bmp;
    if (read_bmp_path(path, &bmp) != BMP_READ_OK) {
        tavlin_read_dib_colour_source(NULL, 0, source); /* sRGB assumed */
        return;
    }
    tavlin_read_dib_colour_source(bmp.block, bmp.dib_size, source);
    GlobalFree(bmp.block);
}

/* Whether the image on display was converted for the display: a PNG or BMP
   file read with colour management, its colour space or the display's not
   sRGB. Asked of the file again: a change of the file, the settings or the
   display shows the image anew. */
int shown_image_converted(void)
{
    int format = viewer.properties.file_format;
    if (!viewer.dib || (format != FORMAT_PNG && !is_bmp_format(format)) || !viewer.decode.colour_management)
        return 0;
    tavlin_colour_source source;
    if (format == FORMAT_PNG)
        tavlin_read_png_colour_file(viewer.file_path, &source);
    else
        read_bmp_colour_file(viewer.file_path, &source);
    DWORD size = 0;
    BYTE *profile = copy_display_profile(&size);
    tavlin_display display = {profile, size};
    int converts = tavlin_display_converts(&source, &display);
    if (profile)
        GlobalFree(profile);
    tavlin_release_colour_source(&source);
    return converts;
}

/* Turns the block in *block->own, which it replaces; on failure it is
   freed. */
int turn_own_block(FileBlock *block, int turn)
{
    TurnedDib turned;
    int result = turn_dib(block->own, block->dib_size, block->bits_offset, turn, &turned);
    GlobalFree(block->own);
    block->own = result == TURN_OK ? turned.dib : NULL;
    block->dib_size = turned.dib_size;
    block->bits_offset = turned.bits_offset;
    return result == TURN_OK;
}

} // namespace

/* The file's flip, then its quarter turns, as the image on display had. */
int turn_as_shown(FileBlock *block)
{
    if (viewer.turn_flipped && !turn_own_block(block, TURN_FLIP_HORIZONTAL))
        return 0;
    if (viewer.turn_quarters == 3)
        return turn_own_block(block, TURN_LEFT);
    for (int i = 0; i < viewer.turn_quarters; i++)
        if (!turn_own_block(block, TURN_RIGHT))
            return 0;
    return 1;
}

namespace {

/* The file on display read again as with colour management off, into
   block->own. */
int read_file_unconverted(FileBlock *block)
{
    if (is_bmp_format(viewer.properties.file_format)) {
        BmpBlock bmp;
        if (read_bmp_path(viewer.file_path, &bmp) != BMP_READ_OK)
            return 0;
        *block = FileBlock{NULL, bmp.dib_size, bmp.bits_offset, bmp.block};
        return 1;
    }
    DecodeRequest request;
    char error_text[ERROR_TEXT_SIZE];
    fill_png_request(&request, viewer.file_path, error_text, &viewer.decode);
    if (decode_png_path(&request, 0, NULL) != CONV_OK)
        return 0;
    *block = FileBlock{NULL, request.dib_size, request.bits_offset, (BYTE *)request.dib};
    return 1;
}

} // namespace

int take_file_pixels(FileBlock *block)
{
    *block = FileBlock{viewer.dib, viewer.dib_size, viewer.bits_offset, NULL};
    if (!shown_image_converted())
        return 1;
    if (animation_frame_pixels(block))
        return 1;
    if (!read_file_unconverted(block))
        return 0;
    if (!turn_as_shown(block)) {
        *block = FileBlock{NULL, 0, 0, NULL};
        return 0;
    }
    block->dib = block->own;
    return 1;
}

void release_file_pixels(FileBlock *block)
{
    if (block->own)
        GlobalFree(block->own);
    *block = FileBlock{NULL, 0, 0, NULL};
}
