/* Stepping through the folder of the image on display: next, previous,
   first and last, without wrapping at the ends. A step opens its file by
   the road of the Open dialog (open_image_file). A file that fails shows
   its message and leaves the image on display; the next step goes on from
   the failed file, not from the image on display. */
#include "viewer.h"

#include "browse.h"

#include <string.h>

namespace {

/* The file the last step reached and failed on, and the image that was on
   display then; the next step starts from the failed file as long as that
   image is still the one on display. */
char failed_path[MAX_PATH];
char shown_at_failure[MAX_PATH];

/* The way of the last step: the next image ahead is decoded in advance. */
int last_step = STEP_NEXT;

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
    return last_step == STEP_PREVIOUS || last_step == STEP_LAST ? STEP_PREVIOUS : STEP_NEXT;
}

void step_image(HWND window, int step)
{
    if (!viewer.dib || viewer.file_path[0] == '\0')
        return;
    char target[MAX_PATH];
    if (!find_image_beside(browse_position(), step, target, sizeof target))
        return; /* at an end: nothing to do */
    if (strcmp(target, viewer.file_path) == 0)
        return; /* First or Last on the image on display */
    last_step = step;
    open_image_file(window, target);
    if (strcmp(viewer.file_path, target) != 0) { /* failed, and told */
        copy_text(failed_path, sizeof failed_path, target);
        copy_text(shown_at_failure, sizeof shown_at_failure, viewer.file_path);
    }
}

/* A file was opened and is on display: steps go on from it, with the
   display of the fit rules (unless it is the same file read again after a
   change); the file is followed from now on and the next image ahead
   decoded; a slideshow's interval starts again. */
void image_opened(HWND window)
{
    failed_path[0] = '\0';
    if (!follow_reloading())
        reset_view();
    follow_current_file(window);
    schedule_preload(window);
    slideshow_image_opened(window);
}
