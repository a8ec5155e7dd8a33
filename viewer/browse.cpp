/* Stepping through the folder of the image on display (or the command
   line's files): next, previous, first and last, without wrapping at the
   ends. A step opens its file as the Open dialog does, but quietly
   (open_step_file): a file that fails leaves the image on display with a
   note over it that names the file and the reason, and no message box
   holds up the keys or the slideshow. The next step goes on from the
   failed file, not from the image on display, and so it does from a file
   passed over for a step that waited, and after an open of the user's own
   that failed (the command line's file, the Open dialog, a drop), even
   with no image on display. */
#include "viewer.h"

#include <string.h>

namespace {

/* The file the last step or open reached and failed on, and the image
   that was on display then (or the empty path); the next step starts from
   the failed file as long as that image is still the one on display. */
char failed_path[MAX_PATH];
char shown_at_failure[MAX_PATH];

/* A step is under way: a timer's tick that comes meanwhile starts none. */
int stepping = 0;

} // namespace

const char *browse_position(void)
{
    if (failed_path[0] != '\0' && strcmp(shown_at_failure, viewer.file_path) == 0)
        return failed_path;
    return viewer.dib ? viewer.file_path : "";
}

/* The window starts or ends: no place to go on from, no step under way. */
void forget_browse_place(void)
{
    failed_path[0] = '\0';
    shown_at_failure[0] = '\0';
    stepping = 0;
}

void browse_failed_at(const char *path)
{
    copy_text(failed_path, sizeof failed_path, path);
    copy_text(shown_at_failure, sizeof shown_at_failure, viewer.file_path);
}

int can_step(void)
{
    return browse_position()[0] != '\0';
}

int step_under_way(void)
{
    return stepping;
}

/* Next or previous, the way the user travels. */
int travel_step(void)
{
    return viewer.travelling_back ? STEP_PREVIOUS : STEP_NEXT;
}

void step_image(HWND window, int step)
{
    if (stepping || !can_step())
        return;
    char target[MAX_PATH];
    if (!find_step_target(browse_position(), step, &viewer.folder_order, target, sizeof target, step_list_active(), NULL))
        return; /* at an end: nothing to do */
    if (viewer.dib && strcmp(target, viewer.file_path) == 0) {
        /* First or Last on the image on display, or a step back onto it
           from a file that failed: steps go on from it again. */
        failed_path[0] = '\0';
        return;
    }
    viewer.travelling_back = step == STEP_PREVIOUS || step == STEP_LAST;
    stepping = 1;
    char message[MESSAGE_TEXT_SIZE];
    if (!open_step_file(window, target, message, sizeof message)) {
        /* failed, or passed over for the step that waits */
        browse_failed_at(target);
        if (message[0] != '\0')
            show_note(window, "%s: %s", display_name(target), message);
    } else {
        show_where_note(window);
    }
    stepping = 0;
}

/* A file was opened and is on display: steps go on from it, with the
   display of the fit rules; the file is followed from now on (from its
   stamp, when one was taken before the read) and the next image ahead
   decoded. A new image, not the same file read again after a change,
   takes any note away and starts a slideshow's interval again; an open
   that is no step travels forward through the folder of its file, with
   nothing kept. */
void image_opened(HWND window, const WIN32_FILE_ATTRIBUTE_DATA *stamp, unsigned flags)
{
    failed_path[0] = '\0';
    if (!(flags & OPEN_KEEP_VIEW)) {
        reset_view();
        end_note(window);
        slideshow_image_opened(window);
        if (!(flags & OPEN_STEP)) {
            viewer.travelling_back = 0;
            end_step_list();
            drop_kept_image();
        }
    }
    note_shown_image(stamp);
    follow_current_file(window, stamp, (flags & OPEN_KEEP_VIEW) != 0);
    schedule_preload(window);
    grid_image_opened(window, flags);
}
