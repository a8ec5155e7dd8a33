/* The View menu's pixel items: Show Transparency (an image's alpha kept
   and shown over a checkerboard, transparency.cpp) and Use EXIF
   Orientation (a PNG's eXIf orientation applied as it is read,
   orientation.cpp); and the note of where the user is, shown after a step,
   a zoom change or a turn: the image's place among the images the steps go
   through, the zoom and the image's size. */
#include "viewer.h"

#include "orientation.h"
#include "resource.h"

#include <math.h>
#include <stdio.h>

namespace {

void toggle_and_reload(HWND window, int *flag)
{
    if (!viewer.dib)
        return;
    *flag = toggled(*flag);
    reload_image(window);
}

/* The note's two signs in the code page of the A calls: UTF-8 here. */
#ifdef _WIN32
/* Windows' A calls take the ANSI code page, which may lack a sign: then
   its plain stand-in. */
void ansi_sign(WCHAR sign, const char *stand_in, char *out, size_t size)
{
    BOOL lacking = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, 0, &sign, 1, out, (int)size - 1, NULL, &lacking);
    if (bytes <= 0 || lacking)
        copy_text(out, size, stand_in);
    else
        out[bytes] = '\0';
}
#endif

struct NoteSigns {
    char dot[8];
    char times[8];
};

NoteSigns note_signs(void)
{
    NoteSigns signs;
#ifdef _WIN32
    ansi_sign(0x00B7, ".", signs.dot, sizeof signs.dot);
    ansi_sign(0x00D7, "x", signs.times, sizeof signs.times);
#else
    copy_text(signs.dot, sizeof signs.dot, "\xC2\xB7");
    copy_text(signs.times, sizeof signs.times, "\xC3\x97");
#endif
    return signs;
}

} // namespace

int on_pixels_command(HWND window, WORD command)
{
    switch (command) {
    case CMD_SHOW_TRANSPARENCY: toggle_and_reload(window, &viewer.decode.show_transparency); return 1;
    case CMD_EXIF_ORIENTATION: toggle_and_reload(window, &viewer.decode.exif_orientation); return 1;
    }
    return 0;
}

/* Both need an image, and are checked while on. */
void update_pixels_menu_state(HMENU menu)
{
    static const UINT image_commands[] = {CMD_SHOW_TRANSPARENCY, CMD_EXIF_ORIENTATION};
    enable_for_image(menu, image_commands, sizeof image_commands / sizeof image_commands[0]);
    CheckMenuItem(menu, CMD_SHOW_TRANSPARENCY,
                  MF_BYCOMMAND | (viewer.decode.show_transparency ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(menu, CMD_EXIF_ORIENTATION,
                  MF_BYCOMMAND | (viewer.decode.exif_orientation ? MF_CHECKED : MF_UNCHECKED));
}

void orient_opened_file(OpenedFile *opened)
{
    opened->orientation = 1;
    if (!opened->settings.exif_orientation)
        return;
    int orientation = read_png_orientation(opened->path);
    DecodeRequest *request = &opened->request;
    TurnedDib turned;
    if (orientation < 2 || turn_dib_as((const BYTE *)request->dib, request->dib_size, request->bits_offset,
                                       orientation_turn(orientation), &turned) != TURN_OK)
        return; /* shown as the file stores it */
    GlobalFree(request->dib);
    request->dib = turned.dib;
    request->dib_size = turned.dib_size;
    request->bits_offset = turned.bits_offset;
    request->bits = turned.dib + turned.bits_offset;
    request->palette = (RGBQUAD *)(turned.dib + request->header_size);
    opened->orientation = orientation;
}

/* The file's image as turned for its orientation, in the terms the Image
   menu's turns add to; nothing a step keeps calls it turned. */
void take_image_orientation(void)
{
    OrientationTurn turn = orientation_turn(viewer.properties.orientation);
    viewer.turn_flipped = turn.flipped;
    viewer.turn_quarters = turn.quarters;
    viewer.quarter_turned = turn.quarters % 2;
}

void where_note_text(HWND window, char *text, size_t size)
{
    NoteSigns s = note_signs();
    DibDimensions shown = dib_dimensions(viewer.dib, viewer.dib_size);
    long percent = lround(view_scale(window) * 100.0);
    size_t position = 0, count = 0;
    if (image_position(viewer.file_path, &position, &count))
        snprintf(text, size, "%zu / %zu  %s  %ld %%  %s  %d %s %d", position, count, s.dot, percent, s.dot,
                 shown.width, s.times, shown.height);
    else
        snprintf(text, size, "%ld %%  %s  %d %s %d", percent, s.dot, shown.width, s.times, shown.height);
}

void show_where_note(HWND window)
{
    if (!viewer.dib)
        return;
    char text[MESSAGE_TEXT_SIZE];
    where_note_text(window, text, sizeof text);
    show_image_note(window, text);
}
