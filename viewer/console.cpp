/* What the viewer answers on the console before any window exists:
   `glimmerbox --help` and `glimmerbox --version`, each the one argument,
   when no file of that name is in the current folder. Any other command
   line is left to WinMain, which takes it as the file name. */
#include "viewer.h"

#include "glimmerbox_version.h"
#include "tavlin.h"

#include <png.h>
#include <zlib.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

namespace {

const char *const HELP_TEXT =
    "Usage: glimmerbox [FILE]\n"
    "Shows a PNG or BMP image in a window. Everything after the program's name\n"
    "is the name of the one file to open, spaces included; a name in double\n"
    "quotes loses the quotes. When that names no file but its first word does,\n"
    "the words are several files (blanks separate them, double quotes group),\n"
    "and the steps go through them in their order: glimmerbox *.png\n"
    "\n"
    "Keys:\n"
    "  Ctrl+O               open a file\n"
    "  F12                  save the image as a PNG file\n"
    "  Ctrl+C, Ctrl+Insert  copy the image to the clipboard\n"
    "  I                    show the image's properties\n"
    "  S                    stretch small images to fit, on or off\n"
    "  G                    gamma correction, on or off\n"
    "  B                    choose the custom background colour\n"
    "  Ctrl+W               close the image\n"
    "  Ctrl+Q, Q            exit\n"
    "The window comes back at its place and size of the last exit, maximized\n"
    "if it was, when that still fits a monitor.\n"
    "\n"
    "Browsing the image's folder, zoom and full screen:\n"
    "  Page Down, Space, Right   the next image in the folder\n"
    "  Page Up, Backspace, Left  the previous image\n"
    "  Home, End                 the first and the last image\n"
    "  mouse wheel               the next (down) or previous (up) image\n"
    "  Ctrl+Plus, Ctrl+=         zoom in (also the keypad's +)\n"
    "  Ctrl+Minus                zoom out (also the keypad's -)\n"
    "  Ctrl+mouse wheel          zoom in or out about the pointer\n"
    "  Ctrl+1                    actual size\n"
    "  Ctrl+0                    fit to the window\n"
    "  arrow keys, dragging      move a zoomed image that is larger than the window\n"
    "  F11, double-click         full screen, on or off\n"
    "  Escape                    leave full screen, end the slideshow\n"
    "  F5                        slideshow, on or off: full screen, the next image\n"
    "                            at each interval (View > Slideshow Interval...)\n"
    "The file on display is shown anew when another program rewrites it.\n"
    "After a step, a zoom change or a turn, a note over the image says for 1.5 s\n"
    "where you are: 3 / 30 (its place among the images), the zoom, its size.\n"
    "\n"
    "The View menu's pixel items, by Alt+V and the underlined letter:\n"
    "  Alt+V, T                  Show Transparency: an image's alpha over a\n"
    "                            checkerboard, and saved and copied with it\n"
    "  Alt+V, R                  Use EXIF Orientation: a PNG shown upright as its\n"
    "                            eXIf chunk says (on at first)\n"
    "\n"
    "Animated PNGs play when shown:\n"
    "  P                         pause the animation, or play it on\n"
    "  . (period), , (comma)     while paused: the next and the previous frame\n"
    "\n"
    "Turning the image on display (Save As writes it turned) and the trash:\n"
    "  Ctrl+R                    rotate right, a quarter turn clockwise\n"
    "  Ctrl+Shift+R              rotate left\n"
    "  Delete                    move the file to the trash, after asking\n"
    "\n"
    "What the file holds (View menu):\n"
    "  Ctrl+I                    Pixel Inspector, on or off: the file's own samples\n"
    "                            under the pointer, in a small window beside\n"
    "                            (Ctrl+C in it copies its text)\n"
    "  View > Image Details...   every chunk of a PNG file, a BMP file's headers\n"
    "\n"
    "The folder at a glance:\n"
    "  T                         thumbnails of the folder's images, on or off\n"
    "  arrow keys, Page Up, Page Down, Home, End, mouse wheel\n"
    "                            move the selection and scroll\n"
    "  Return, double-click      open the selected image\n"
    "  Escape                    leave the thumbnails as they were\n"
    "  Delete, Ctrl+R, Ctrl+Shift+R  work on the selected image\n"
    "\n"
    "  --help               print this help and exit\n"
    "  --version            print the versions and exit\n";

/* The same versions as the About box: tavlin's, and libpng's and zlib's
   as they run. */
void build_version_text(char *text, size_t size)
{
    snprintf(text, size, "%s %s\ntavlin %s\nlibpng %s\nzlib %s\n", APP_NAME, APP_VERSION, tavlin_version(),
             png_get_libpng_ver(NULL), zlibVersion());
}

/* A file of that name is there: the command line names it. */
int names_a_file(const char *name)
{
    struct stat info;
    return stat(name, &info) == 0;
}

} // namespace

/* The answer to the one argument --help or --version, in text (cut to
   size); 0, with text untouched, for any other argument and when a file
   of that name is there. */
int build_console_answer(const char *argument, char *text, size_t size)
{
    if (names_a_file(argument))
        return 0;
    if (strcmp(argument, "--help") == 0)
        snprintf(text, size, "%s", HELP_TEXT);
    else if (strcmp(argument, "--version") == 0)
        build_version_text(text, size);
    else
        return 0;
    return 1;
}

/* Writes text to standard output; gives 0 when all of it got there, else 1. */
int print_console_answer(const char *text)
{
    fputs(text, stdout);
    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
}

int WinConsoleMain(int argc, char **argv)
{
    char text[CONSOLE_TEXT_SIZE];
    if (argc != 2 || !build_console_answer(argv[1], text, sizeof text))
        return CONSOLE_GO_ON;
    return print_console_answer(text);
}
