/* Decoding ahead: once an image is on display, a load job (load_job.cpp)
   finds the next image in the direction of travel (in the folder, or in
   the command line's list) and reads it, a PNG file decoded under the
   settings in force or a BMP file, so that a step there shows it without
   waiting. At most one image is held besides the one on display and the
   one a step left (travel.cpp): any read of the window's own drops what
   the job holds first. The job posts WM_APP_PRELOADED when it is done and
   its result is then the window's; a message of a job already finished
   or dropped is stale. A step waits for a running job only once it has
   found that step's image; one still walking the folder is stopped. A
   held image serves a step only for the same path, the same decoding
   settings and the same file size and time of writing. */
#include "viewer.h"

#include "tavlin.h"

#include <string.h>

namespace {

struct Preloader {
    LoadJob job;             /* while job.thread runs */
    unsigned number;         /* of the job last started */
    int holds;               /* a finished job's result is held: */
    LoadSearch ready_search; /* what it was asked for */
    OpenedFile ready;        /* and what it read (the window's) */
    HWND window;
};

Preloader preloader;

void drop_ready(void)
{
    if (preloader.holds)
        free_opened_file(&preloader.ready);
    preloader.holds = 0;
}

/* Waits for the job; its result becomes the one held. */
void join_job(void)
{
    if (!load_job_running(&preloader.job))
        return;
    drop_ready();
    finish_load_job(&preloader.job, &preloader.ready);
    preloader.ready_search = preloader.job.search;
    preloader.holds = 1;
    preloader.number++; /* its message, still queued, is stale now */
}

/* Stops the job at its next check and waits for it; it leaves nothing. */
void cancel_job(void)
{
    if (!load_job_running(&preloader.job))
        return;
    drop_load_job(&preloader.job);
    preloader.number++;
}

void drop_all(void)
{
    cancel_job();
    drop_ready();
}

int same_search(const LoadSearch *a, const LoadSearch *b)
{
    return strcmp(a->from, b->from) == 0 && a->step == b->step && a->listed == b->listed &&
           a->order.by == b->order.by && a->order.reverse == b->order.reverse;
}

/* Whether the held image serves an open of path. */
int serves(const OpenedFile *opened, const char *path)
{
    WIN32_FILE_ATTRIBUTE_DATA now;
    int whole = (opened->outcome == OPENED_PNG && opened->decode_result == CONV_OK) ||
                (opened->outcome == OPENED_BMP && opened->bmp_result == BMP_READ_OK);
    return whole && opened->has_stamp && opened_file_serves(opened, path) &&
           GetFileAttributesExA(path, GetFileExInfoStandard, &now) && same_file_stamp(&now, &opened->stamp);
}

/* Whether the running job can't serve an open of path: other settings,
   another image, or none found yet (a walk through a large folder is not
   waited for). */
int job_misses(const char *path)
{
    const LoadJob *job = &preloader.job;
    return !job->found.load() || !opened_file_serves(&job->opened, path);
}

} // namespace

/* Asks for a job once the image on display is painted and the window has
   dealt with what is waiting. */
void schedule_preload(HWND window)
{
    preloader.window = window;
    /* The image on display is painted first: nothing read ahead competes
       with its first paint, nor stands beside it in memory then. */
    UpdateWindow(window);
    PostMessageA(window, WM_APP_PRELOAD_START, 0, 0);
}

/* WM_APP_PRELOAD_START: a job for the image ahead of the one on display,
   unless one for it runs or is done already. */
void start_preload(HWND window)
{
    if (!viewer.dib || viewer.file_path[0] == '\0')
        return;
    LoadSearch search;
    copy_text(search.from, sizeof search.from, browse_position());
    search.step = travel_step();
    search.listed = step_list_active();
    search.order = viewer.folder_order;
    LoadJob *job = &preloader.job;
    if (load_job_running(job) && same_search(&job->search, &search) &&
        same_decode_settings(&job->opened.settings, &viewer.decode))
        return;
    if (!load_job_running(job) && preloader.holds && same_search(&preloader.ready_search, &search) &&
        same_decode_settings(&preloader.ready.settings, &viewer.decode))
        return;
    drop_all();
    prepare_load_job(job, "");
    job->search = search;
    job->window = window;
    job->message = WM_APP_PRELOADED;
    job->number = ++preloader.number;
    preloader.window = window;
    start_load_job(job);
}

/* WM_APP_PRELOADED: the job is done; its result is held. */
void preload_arrived(HWND window, WPARAM number, LPARAM result)
{
    (void)window;
    if ((unsigned)number != preloader.number || (LoadJob *)result != &preloader.job)
        return;
    join_job();
}

/* A read of the window's own: the held image when it serves path, into
   *opened (then 1). Otherwise what is held is dropped before the caller
   reads, and the job asked for again. */
int take_preloaded_file(const char *path, OpenedFile *opened)
{
    if (load_job_running(&preloader.job) && job_misses(path))
        cancel_job();
    join_job();
    if (!preloader.holds || !serves(&preloader.ready, path)) {
        drop_ready();
        if (preloader.window)
            schedule_preload(preloader.window);
        return 0;
    }
    move_opened_file(opened, &preloader.ready);
    preloader.holds = 0;
    return 1;
}

/* The running job when it reads exactly path's image, so that its end may
   be waited for; else null. */
HANDLE preload_thread_for(const char *path)
{
    if (!load_job_running(&preloader.job) || job_misses(path))
        return NULL;
    return preloader.job.thread;
}

/* Stops a running job; what it read is dropped, what was held kept. */
void cancel_preload(void)
{
    cancel_job();
}

/* Whether a job runs, or its message has not yet been taken. */
int preload_busy(void)
{
    return load_job_running(&preloader.job);
}

/* Before the window ends: the job stopped and joined, nothing held. */
void stop_preload(void)
{
    drop_all();
    preloader.window = NULL;
}
