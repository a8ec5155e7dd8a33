/* The Image menu: turning the image on display a quarter either way or
   flipping it, as an editor would (the file changes only through a Save
   As), and moving its file to the desktop's trash. */
#include "viewer.h"

#include "resource.h"
#include "turn.h"

#include <stdio.h>
#include <string.h>

namespace {

/* The turned block replaces the one on display; the properties stay the
   file's. */
void install_turned(const TurnedDib *turned, int turn)
{
    /* A flip after k quarter turns is -k quarter turns after a flip
       (the vertical flip: a half turn after the horizontal one). */
    int quarters = viewer.turn_quarters, flipped = viewer.turn_flipped;
    switch (turn) {
    case TURN_RIGHT: quarters += 1; break;
    case TURN_LEFT: quarters += 3; break;
    case TURN_FLIP_HORIZONTAL: quarters = 4 - quarters, flipped = !flipped; break;
    case TURN_FLIP_VERTICAL: quarters = 6 - quarters, flipped = !flipped; break;
    }
    free_image();
    viewer.turn_quarters = quarters % 4;
    viewer.turn_flipped = flipped;
    viewer.dib = turned->dib;
    viewer.dib_size = turned->dib_size;
    viewer.bits_offset = turned->bits_offset;
    viewer.bits = turned->dib + turned->bits_offset;
    viewer.quarter_turned = viewer.turn_quarters % 2;
    viewer.turned = 1;
}

void turn_image(HWND window, int turn)
{
    if (!viewer.dib)
        return;
    HCURSOR previous = begin_busy();
    TurnedDib turned;
    int result = turn_dib(viewer.dib, viewer.dib_size, viewer.bits_offset, turn, &turned);
    end_busy(previous);
    if (result != TURN_OK) {
        show_message(window, MESSAGE_ERROR_DEFAULT, "Can't turn the image: %s", turn_message(result));
        return;
    }
    install_turned(&turned, turn);
    animation_turned();
    reset_view();
    InvalidateRect(window, NULL, TRUE);
    show_where_note(window);
}

/* Gives 1 when the user agreed and the file is in the trash; otherwise
   the file is where it was (a failure told). */
int trash_file(HWND window, const char *path)
{
    char question[MESSAGE_TEXT_SIZE];
    snprintf(question, sizeof question, "Move %s to the trash?", display_name(path));
    char caption[MESSAGE_CAPTION_SIZE];
    snprintf(caption, sizeof caption, "Question - %s", APP_NAME);
    SetCursor(LoadCursorA(NULL, IDC_ARROW));
    if (MessageBoxA(window, question, caption, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
        return 0;

    /* pFrom: the one name, then an empty one. */
    char from[MAX_PATH + 1];
    memset(from, 0, sizeof from);
    copy_text(from, MAX_PATH, path);
    SHFILEOPSTRUCTA operation;
    memset(&operation, 0, sizeof operation);
    operation.hwnd = window;
    operation.wFunc = FO_DELETE;
    operation.pFrom = from;
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    HCURSOR previous = begin_busy();
    int error = SHFileOperationA(&operation);
    end_busy(previous);
    if (error == 0 && !operation.fAnyOperationsAborted)
        return 1;
    const char *reason = trash_failure_reason(error);
    if (reason)
        show_message(window, MESSAGE_ERROR_DEFAULT, "Can't move %s to the trash: %s", display_name(path), reason);
    else
        show_message(window, MESSAGE_ERROR_DEFAULT, "Can't move %s to the trash (error %d)", display_name(path),
                     error);
    return 0;
}

/* Opens the image a step from the file that went; gives 1 when one is on
   display. */
int show_image_beside(HWND window, const char *gone, int step)
{
    char target[MAX_PATH];
    if (!find_image_beside(gone, step, &viewer.folder_order, target, sizeof target, NULL))
        return 0;
    open_image_file(window, target);
    return strcmp(viewer.file_path, gone) != 0;
}

void move_to_trash(HWND window)
{
    if (!viewer.dib || viewer.file_path[0] == '\0')
        return;
    move_file_to_trash(window, viewer.file_path);
}

} // namespace

/* The file to the trash once the user agrees; when it was the image on
   display, the image beside it is shown (or none). */
void move_file_to_trash(HWND window, const char *path)
{
    char gone[MAX_PATH];
    copy_text(gone, sizeof gone, path);
    int shown = viewer.dib && strcmp(gone, viewer.file_path) == 0;
    if (!trash_file(window, gone) || !shown)
        return;
    if (!show_image_beside(window, gone, STEP_NEXT) && !show_image_beside(window, gone, STEP_PREVIOUS))
        close_image(window);
}

/* Why a file could not go to the trash, from SHFileOperationA's error: the
   Win32 codes the shell gives, here and on Windows alike; NULL for one
   with no words of its own. The trash's own folders have errors of their
   own, so that the file's folder is never blamed for them. */
const char *trash_failure_reason(int error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "the file is no longer there";
    case ERROR_ACCESS_DENIED: return "access is denied (is its folder read-only?)";
    case ERROR_DISK_FULL: return "the disk is full";
    case ERROR_FILENAME_EXCED_RANGE: return "its name is too long";
    case ERROR_CANNOT_MAKE: return "the trash folder can't be made";
    case ERROR_INVALID_OWNER: return "the trash folder is a link, a file or another user's";
    case ERROR_NOT_SAME_DEVICE: return "its file system has no trash this user may use";
    }
    return NULL;
}

/* Gives 1 for a command of the Image menu. */
int on_image_command(HWND window, WORD command)
{
    switch (command) {
    case CMD_ROTATE_RIGHT: turn_image(window, TURN_RIGHT); return 1;
    case CMD_ROTATE_LEFT: turn_image(window, TURN_LEFT); return 1;
    case CMD_FLIP_HORIZONTAL: turn_image(window, TURN_FLIP_HORIZONTAL); return 1;
    case CMD_FLIP_VERTICAL: turn_image(window, TURN_FLIP_VERTICAL); return 1;
    case CMD_MOVE_TO_TRASH: move_to_trash(window); return 1;
    }
    return 0;
}

/* Every item needs an image. */
void update_image_menu_state(HMENU menu)
{
    static const UINT image_commands[] = {CMD_ROTATE_RIGHT, CMD_ROTATE_LEFT, CMD_FLIP_HORIZONTAL, CMD_FLIP_VERTICAL,
                                          CMD_MOVE_TO_TRASH};
    enable_for_image(menu, image_commands, sizeof image_commands / sizeof image_commands[0]);
}
