/* The View menu's pixel items: Show Transparency (an image's alpha kept
   and shown over a checkerboard, transparency.cpp) and Use EXIF
   Orientation (a PNG's eXIf orientation applied as it is read,
   orientation.cpp). */
#include "viewer.h"

#include "orientation.h"
#include "resource.h"

namespace {

/* A decode setting of the image on display: toggled and the image read
   again; nothing without an image (the items are grayed then). */
void toggle_for_image(HWND window, int *flag)
{
    if (!viewer.dib)
        return;
    *flag = toggled(*flag);
    reload_image(window);
}

} // namespace

int on_pixels_command(HWND window, WORD command)
{
    switch (command) {
    case CMD_SHOW_TRANSPARENCY: toggle_for_image(window, &viewer.decode.show_transparency); return 1;
    case CMD_EXIF_ORIENTATION: toggle_for_image(window, &viewer.decode.exif_orientation); return 1;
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
