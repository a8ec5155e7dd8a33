/* Stepping through the folder of the image on display (or the command
   line's files): next, previous, first and last, without wrapping at the
   ends. A step opens its file as the Open dialog does (open_step_file). A
   file that fails shows its message and leaves the image on display; the
   next step goes on from the failed file, not from the image on display,
   and so it does from a file passed over for a step that waited. */
#include "viewer.h"

#include "browse.h"

#include <string.h>

namespace {

/* The file the last step reached and failed on, and the image that was on
   display then; the next step starts from the failed file as long as that
   image is still the one on display. */
char failed_path[MAX_PATH];
char shown_at_failure[MAX_PATH];

} // namespace

const char *browse_position(void)
{
    if (failed_path[0] != '\0' && strcmp(shown_at_failure, viewer.file_path) == 0)
        return failed_path;
    return viewer.file_path;
}

/* Next or previous, the way the user travels. */
int travel_step(void)
{
    return viewer.travelling_back ? STEP_PREVIOUS : STEP_NEXT;
}

void step_image(HWND window, int step)
{
    if (!viewer.dib || viewer.file_path[0] == '\0')
        return;
    char target[MAX_PATH];
    if (!find_step_target(browse_position(), step, target, sizeof target, step_list_active(), NULL))
        return; /* at an end: nothing to do */
    if (strcmp(target, viewer.file_path) == 0)
        return; /* First or Last on the image on display */
    viewer.travelling_back = step == STEP_PREVIOUS || step == STEP_LAST;
    open_step_file(window, target);
    if (strcmp(viewer.file_path, target) != 0) { /* failed and told, or passed over for the next step */
        copy_text(failed_path, sizeof failed_path, target);
        copy_text(shown_at_failure, sizeof shown_at_failure, viewer.file_path);
    }
}

/* A file was opened and is on display: steps go on from it, with the
   display of the fit rules (unless it is the same file read again after a
   change); an open that is no step travels forward through the folder of
   its file, with nothing kept; the file is followed from now on and the
   next image ahead decoded; a slideshow's interval starts again. */
void image_opened(HWND window)
{
    failed_path[0] = '\0';
    if (!follow_reloading()) {
        reset_view();
        if (!opening_step()) {
            viewer.travelling_back = 0;
            end_step_list();
            drop_kept_image();
        }
    }
    note_shown_image();
    follow_current_file(window);
    schedule_preload(window);
    slideshow_image_opened(window);
}
