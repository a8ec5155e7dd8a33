/* The entry point: settings, the command-line file, the main window and
   the message loop; and who the program is to the platform. */
#include "viewer.h"

#include <stdlib.h>
#include <string.h>

const char *const win32_store_folder = "glimmerbox";
const char *const win32_store_header = "; " APP_NAME " settings store: the values of one registry key";
const char *const win32_desktop_file_id = "io.glimmerbox.Glimmerbox";

/* Takes the file name from the command line (the text after the program's
   name and the blanks behind it) into file_path: a leading double quote is
   dropped, and then a closing one if it is the very last character; an
   unquoted line is taken whole, spaces and all. Gives 0, with file_path
   empty, when the name doesn't fit; an empty line names no file. */
int take_command_line_file(LPCSTR command_line)
{
    viewer.file_path[0] = '\0';
    const char *name = command_line ? command_line : "";
    if (name[0] == '"')
        name++;
    size_t length = strlen(name);
    if (command_line && command_line[0] == '"' && length > 0 && name[length - 1] == '"')
        length--;
    if (length >= sizeof viewer.file_path)
        return 0;
    memcpy(viewer.file_path, name, length);
    viewer.file_path[length] = '\0';
    return 1;
}

/* Splits a command line into its arguments: blanks (spaces and tabs)
   separate them, and a double quote opens or closes a part in which blanks
   belong to the argument; the quotes themselves are dropped and every
   other character, a backslash too, is taken as it stands; an argument
   left empty ("") is none. The names go into names (room for
   strlen(line) + 1 characters), each ended by a NUL; gives their count. */
size_t split_command_line(LPCSTR line, char *names)
{
    size_t count = 0;
    char *out = names;
    const char *p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == '\0')
            return count;
        char *start = out;
        int quoted = 0;
        for (; *p != '\0' && (quoted || (*p != ' ' && *p != '\t')); p++) {
            if (*p == '"')
                quoted = !quoted;
            else
                *out++ = *p;
        }
        if (out > start) {
            *out++ = '\0';
            count++;
        }
    }
}

namespace {

/* Whether the path names an existing file (not a folder). */
int is_file(const char *path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExA(path, GetFileExInfoStandard, &data) && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

/* Several files on the command line: when its whole text names no file
   but its first argument does, the arguments (the caller's to free, or to
   hand to begin_step_list) and their count; else null. */
char *take_command_line_list(LPCSTR command_line, size_t *count)
{
    *count = 0;
    char *names = (char *)malloc(strlen(command_line) + 1);
    if (!names)
        return NULL;
    size_t found = split_command_line(command_line, names);
    if (found < 2 || strlen(names) >= MAX_PATH || !is_file(names)) {
        free(names);
        return NULL;
    }
    *count = found;
    return names;
}

int run_message_loop(HWND window, HACCEL accelerators)
{
    MSG message;
    /* GetMessageA gives -1 on an error, which ends the loop too. */
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        if (inspector_takes_message(&message) || TranslateAcceleratorA(window, accelerators, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return (int)message.wParam;
}

} // namespace

HWND start_viewer(HINSTANCE instance, LPCSTR command_line, HACCEL *accelerators)
{
    viewer.instance = instance;
    viewer.file_path[0] = '\0';
    load_settings();
    int name_fits = take_command_line_file(command_line);
    size_t listed = 0;
    char *list = NULL;
    if (command_line && command_line[0] != '\0' && (!name_fits || !is_file(viewer.file_path)))
        list = take_command_line_list(command_line, &listed);
    if (list) {
        copy_text(viewer.file_path, sizeof viewer.file_path, list);
        name_fits = 1;
    }
    /* The settings are known: the file is read and decoded while the
       screen side starts (the first call below that needs it). */
    if (name_fits && viewer.file_path[0] != '\0')
        begin_preopen(viewer.file_path);
    if (!register_main_class() && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        drop_preopen();
        free(list);
        return NULL;
    }
    HWND window = create_main_window();
    if (!window) {
        drop_preopen();
        free(list);
        return NULL;
    }
    /* Once the screen side is up (so the start-up decode isn't kept
       waiting for it): a profile found makes that decode's image one for
       another display, and the open below decodes the file again. */
    refresh_display_profile();
    DragAcceptFiles(window, TRUE);
    *accelerators = LoadAcceleratorsA(instance, "ACCELTABLE");
    if (!name_fits)
        show_message(window, MESSAGE_ERROR_DEFAULT, "Can't open %s", command_line);
    else if (viewer.file_path[0] != '\0')
        open_image_file(window, viewer.file_path);
    if (list) /* after the first file's open, which would end it */
        begin_step_list(list, listed);
    return window;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show)
{
    (void)previous;
    (void)show; /* the main window shows itself */
#ifdef _WIN32
    int console_status = answer_console_request(command_line);
    if (console_status != CONSOLE_GO_ON)
        return console_status;
#endif
    HACCEL accelerators = NULL;
    HWND window = start_viewer(instance, command_line, &accelerators);
    int status = window ? run_message_loop(window, accelerators) : 0;
    drop_preopen(); /* a loop that ended without WM_DESTROY leaves no worker behind */
    forget_display_profile();
    return status;
}
