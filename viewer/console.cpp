/* What the viewer answers on the console before any window exists:
   `glimmerbox --help` and `glimmerbox --version`, each the one argument,
   when no file of that name is in the current folder. Any other command
   line is left to WinMain, which takes it as the file name. */
#include "viewer.h"

#include "tavlin.h"

#include <png.h>
#include <zlib.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

namespace {

const char *const APP_VERSION = "1.0.0";

const char *const HELP_TEXT =
    "Usage: glimmerbox [FILE]\n"
    "Shows a PNG or BMP image in a window. Everything after the program's name\n"
    "is the name of the one file to open, spaces included; a name in double\n"
    "quotes loses the quotes.\n"
    "\n"
    "Keys:\n"
    "  Ctrl+O               open a file\n"
    "  F12                  save the image as a PNG file\n"
    "  Ctrl+C, Ctrl+Insert  copy the image to the clipboard\n"
    "  I                    show the image's properties\n"
    "  S                    stretch small images to fit, on or off\n"
    "  G                    gamma correction, on or off\n"
    "  B                    choose the custom background colour\n"
    "\n"
    "  --help               print this help and exit\n"
    "  --version            print the versions and exit\n";

/* 0 when everything reached standard output, else 1. */
int finish_output(void)
{
    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
}

int print_help(void)
{
    fputs(HELP_TEXT, stdout);
    return finish_output();
}

/* The same versions as the About box: tavlin's, and libpng's and zlib's
   as they run. */
int print_version(void)
{
    printf("%s %s\n", APP_NAME, APP_VERSION);
    printf("tavlin %s\n", tavlin_version());
    printf("libpng %s\n", png_get_libpng_ver(NULL));
    printf("zlib %s\n", zlibVersion());
    return finish_output();
}

/* A file of that name is there: the command line names it. */
int names_a_file(const char *name)
{
    struct stat info;
    return stat(name, &info) == 0;
}

} // namespace

int WinConsoleMain(int argc, char **argv)
{
    if (argc != 2 || names_a_file(argv[1]))
        return CONSOLE_GO_ON;
    if (strcmp(argv[1], "--help") == 0)
        return print_help();
    if (strcmp(argv[1], "--version") == 0)
        return print_version();
    return CONSOLE_GO_ON;
}
