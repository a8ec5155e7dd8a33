/* Load jobs: one file read and decoded on a worker thread, the one way the
   viewer reads an image beside the user-interface thread (the command
   line's file while the window starts, the image decoded ahead, a step's
   own read).

   Ownership: the job's record belongs to the user-interface thread, which
   sets the request (prepare_load_job, then the search and the message if
   any) before start_load_job and then leaves the record to the worker.
   The worker touches only its record, files, global memory, the library
   and the command line's list (which stays unchanged until the window
   ends); it writes the result (opened) and sets found once opened.path
   names the file it reads, after which the path is only read. From
   finish_load_job (which waits for the worker) the result is the
   caller's, to install or to free with free_opened_file; drop_load_job
   sets the cancel flag, waits, and frees the result. No other thread
   reads the result while the worker runs.

   Cancel: the flag is read between the job's stages, by the folder's walk
   before each file and by a PNG's decode before each read of the file;
   what a cancelled job leaves is freed by the worker, unseen. Every job
   is finished or dropped before its owner ends: the window's jobs at
   WM_DESTROY, the start-up job also when the message loop ends. */
#include "viewer.h"

#include <string.h>

namespace {

DWORD WINAPI load_worker(LPVOID parameter)
{
    LoadJob *job = (LoadJob *)parameter;
    const LoadSearch *search = &job->search;
    OpenedFile *opened = &job->opened;
    if (search->from[0] == '\0' ||
        (!job->cancel.load() && find_step_target(search->from, search->step, &search->order, opened->path, sizeof opened->path,
                                                 search->listed, &job->cancel))) {
        job->found.store(true);
        if (!job->cancel.load())
            read_opened_file(opened, &job->cancel);
    }
    if (job->cancel.load())
        free_opened_file(opened);
    if (job->window)
        PostMessageA(job->window, job->message, (WPARAM)job->number, (LPARAM)job);
    return 0;
}

} // namespace

void prepare_load_job(LoadJob *job, const char *path)
{
    prepare_opened_file(&job->opened, path);
    job->search = LoadSearch();
    job->window = NULL;
    job->message = 0;
    job->number = 0;
    job->found.store(false);
    job->cancel.store(false);
    job->thread = NULL;
}

int start_load_job(LoadJob *job)
{
    job->found.store(job->search.from[0] == '\0');
    job->thread = CreateThread(NULL, 0, load_worker, job, 0, NULL);
    return job->thread != NULL;
}

int load_job_running(const LoadJob *job)
{
    return job->thread != NULL;
}

void finish_load_job(LoadJob *job, OpenedFile *result)
{
    WaitForSingleObject(job->thread, INFINITE);
    CloseHandle(job->thread);
    job->thread = NULL;
    move_opened_file(result, &job->opened);
}

void drop_load_job(LoadJob *job)
{
    if (job->thread == NULL)
        return;
    job->cancel.store(true);
    OpenedFile left;
    finish_load_job(job, &left);
    free_opened_file(&left);
}
