/* The command line's file, read and decoded by a load job (load_job.cpp)
   while the toolkit starts, the display is reached and the main window is
   made and shown; open_image_file then takes the result, waiting only for
   what is not done yet (under the busy cursor; a finished result goes on
   display without it), and installs it as it installs any file. No job
   outlives the window: WM_DESTROY drops one that was never taken, and so
   does the end of the message loop. */
#include "viewer.h"

#include <string.h>

namespace {

/* The one start-up job. */
LoadJob start_job;

} // namespace

void begin_preopen(const char *path)
{
    if (load_job_running(&start_job) || strlen(path) >= MAX_PATH)
        return;
    prepare_load_job(&start_job, path);
    start_load_job(&start_job);
}

int preopened_file_ready(const char *path)
{
    return load_job_running(&start_job) && strcmp(start_job.opened.path, path) == 0 &&
           WaitForSingleObject(start_job.thread, 0) == WAIT_OBJECT_0 && opened_file_serves(&start_job.opened, path);
}

int take_preopened_file(const char *path, OpenedFile *opened)
{
    if (!load_job_running(&start_job) || strcmp(start_job.opened.path, path) != 0)
        return 0;
    if (!opened_file_serves(&start_job.opened, path)) {
        drop_load_job(&start_job); /* a setting changed meanwhile: read again */
        return 0;
    }
    finish_load_job(&start_job, opened);
    return 1;
}

void drop_preopen(void)
{
    drop_load_job(&start_job);
}
