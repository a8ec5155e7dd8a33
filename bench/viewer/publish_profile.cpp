/* publish_profile FILE: sets the root window's _ICC_PROFILE property of
   the X display in $DISPLAY to FILE's bytes (8-bit items), as a
   colour-managed desktop publishes its monitor's profile; with no FILE
   ("-"), withdraws it. Exit status 0 when done. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <string.h>

#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: publish_profile FILE|-\n");
        return 2;
    }
    std::vector<unsigned char> bytes;
    if (strcmp(argv[1], "-") != 0) {
        FILE *file = fopen(argv[1], "rb");
        if (file == NULL)
            return 1;
        unsigned char buffer[65536];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + got);
        fclose(file);
    }
    Display *display = XOpenDisplay(NULL);
    if (display == NULL)
        return 1;
    Atom property = XInternAtom(display, "_ICC_PROFILE", False);
    Window root = DefaultRootWindow(display);
    if (bytes.empty())
        XDeleteProperty(display, root, property);
    else
        XChangeProperty(display, root, property, XA_CARDINAL, 8, PropModeReplace, bytes.data(), (int)bytes.size());
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
