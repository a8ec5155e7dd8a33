/* The grid's workers: as many threads as the processors the process may
   run on, each making one tile after another (thumbnail_for_file) from one
   queue, in the order the user-interface thread put them in.

   Ownership: a job is the user-interface thread's until grid_pool_queue
   hands it to the queue; while queued it belongs to the queue (under its
   lock), and grid_pool_take_queued gives the jobs not started back to the
   user-interface thread. A worker that takes a job owns it until it posts
   it (WM_APP_GRID_TILE, lParam the job); from then on it is the window's,
   to install or free. While a worker makes it, the user-interface thread
   may only set its cancel flag (grid_cancel_job), which the maker polls
   between rows. The path, size, number and window are set before the job
   is queued and only read after.

   Every worker ends before the grid does: grid_pool_stop takes back the
   queue, sets the cancel flag of the jobs the caller names as running,
   wakes the workers and joins them; jobs posted but not yet taken from the
   window's queue are freed there, or by grid_pool_drain when the window
   ends. */
#include "viewer.h"

#include "turn.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace {

struct Pool {
    pthread_mutex_t lock;
    pthread_cond_t work;
    GridJob *first; /* the queue, under the lock */
    GridJob *last;
    int stopping;   /* under the lock */
    HANDLE threads[GRID_MAX_WORKERS];
    int thread_count;
    int started;
};

Pool pool = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, NULL, NULL, 0, {}, 0, 0};

/* The next job, or null once the pool stops. */
GridJob *take_next(void)
{
    pthread_mutex_lock(&pool.lock);
    while (!pool.stopping && pool.first == NULL)
        pthread_cond_wait(&pool.work, &pool.lock);
    GridJob *job = pool.stopping ? NULL : pool.first;
    if (job) {
        pool.first = job->next;
        if (pool.first == NULL)
            pool.last = NULL;
        job->next = NULL;
    }
    pthread_mutex_unlock(&pool.lock);
    return job;
}

DWORD WINAPI grid_worker(LPVOID)
{
    for (GridJob *job; (job = take_next()) != NULL;) {
        job->outcome = thumbnail_for_file(job->path, job->tile_px, &job->cancel, &job->tile);
        if (!PostMessageA(job->window, WM_APP_GRID_TILE, 0, (LPARAM)job))
            free_grid_job(job); /* the window is gone: no one else holds it */
    }
    return 0;
}

} // namespace

GridJob *new_grid_job(HWND window, const char *path, int tile_px, unsigned number)
{
    GridJob *job = (GridJob *)calloc(1, sizeof *job);
    if (!job)
        return NULL;
    copy_text(job->path, sizeof job->path, path);
    job->tile_px = tile_px;
    job->number = number;
    job->window = window;
    job->outcome = THUMBNAIL_CANCELLED;
    return job;
}

void free_grid_job(GridJob *job)
{
    if (!job)
        return;
    if (job->tile.pixels)
        release_thumbnail(&job->tile);
    free(job);
}

void grid_cancel_job(GridJob *job)
{
    std::atomic_ref<LONG>(job->cancel).store(1);
}

int grid_pool_start(void)
{
    if (pool.started)
        return 1;
    pool.stopping = 0;
    int wanted = processor_count();
    wanted = wanted < GRID_MAX_WORKERS ? wanted : GRID_MAX_WORKERS;
    pool.thread_count = 0;
    for (int i = 0; i < wanted; i++) {
        HANDLE thread = CreateThread(NULL, 0, grid_worker, NULL, 0, NULL);
        if (thread)
            pool.threads[pool.thread_count++] = thread;
    }
    pool.started = pool.thread_count > 0;
    return pool.started;
}

int grid_pool_workers(void)
{
    return pool.thread_count;
}

void grid_pool_queue(GridJob *job)
{
    pthread_mutex_lock(&pool.lock);
    job->next = NULL;
    if (pool.last)
        pool.last->next = job;
    else
        pool.first = job;
    pool.last = job;
    pthread_cond_signal(&pool.work);
    pthread_mutex_unlock(&pool.lock);
}

GridJob *grid_pool_take_queued(void)
{
    pthread_mutex_lock(&pool.lock);
    GridJob *jobs = pool.first;
    pool.first = pool.last = NULL;
    pthread_mutex_unlock(&pool.lock);
    return jobs;
}

void grid_pool_stop(void)
{
    if (!pool.started)
        return;
    pthread_mutex_lock(&pool.lock);
    pool.stopping = 1;
    pthread_cond_broadcast(&pool.work);
    pthread_mutex_unlock(&pool.lock);
    for (int i = 0; i < pool.thread_count; i++) {
        WaitForSingleObject(pool.threads[i], INFINITE);
        CloseHandle(pool.threads[i]);
    }
    pool.thread_count = 0;
    pool.started = 0;
    for (GridJob *job = grid_pool_take_queued(); job;) {
        GridJob *next = job->next;
        free_grid_job(job);
        job = next;
    }
}

void grid_pool_drain(HWND window)
{
    MSG message;
    while (PeekMessageA(&message, window, WM_APP_GRID_TILE, WM_APP_GRID_TILE, PM_REMOVE))
        free_grid_job((GridJob *)message.lParam);
}
