/* The note of where the user is, after a step, a zoom change or a turn:
   "3 / 30  ·  150 %  ·  4000 × 3000", the image's place among the images
   the steps go through, the zoom in device pixels per image pixel across
   (rounded to a whole percentage) and the image's size as shown, over the
   image's top-left corner for WHERE_NOTE_MS.

   The place in a folder comes from a count of the folder's images (the
   first bytes of every file read), kept while the folder's time of
   writing stays the same. A folder not counted yet is counted by a worker,
   so that a step in a folder of thousands of files waits for none of it;
   the note is shown once the count is in, if its image is still the one
   on display and no other note came meanwhile (a failed step's).

   Ownership: the job record is the user-interface thread's until the
   worker starts, then the worker's (it touches only the record and files)
   until it posts WM_APP_POSITION_COUNTED, after which the window joins the
   thread and takes the result. At most one job runs; a count of another
   folder cancels it (the flag is read before each entry and each file) and
   joins it first, and forget_positions does so before the window ends. */
#include "viewer.h"

#include "resource.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {

struct CountJob {
    char path[MAX_PATH];
    HWND window;
    std::atomic<bool> cancel;
    int found;
    FolderOrder order; /* the steps' order when the count started */
    FolderImages images;
    unsigned number; /* of the job last started: a message of an earlier one is stale */
    HANDLE thread;   /* the user-interface thread's: null while no job runs */
};

CountJob job;
FolderImages counted; /* the last folder counted */
/* The notes shown when the note that waits for the count was asked for. */
unsigned notes_when_asked = 0;

DWORD WINAPI count_worker(LPVOID parameter)
{
    CountJob *counting = (CountJob *)parameter;
    counting->found = list_folder_images(counting->path, &counting->order, &counting->images, &counting->cancel);
    PostMessageA(counting->window, WM_APP_POSITION_COUNTED, (WPARAM)counting->number, (LPARAM)counting);
    return 0;
}

/* The job's worker ended and joined; its count is the one kept, unless it
   was cancelled. */
void join_job(void)
{
    if (!job.thread)
        return;
    WaitForSingleObject(job.thread, INFINITE);
    CloseHandle(job.thread);
    job.thread = NULL;
    if (job.found && !job.cancel.load()) {
        free_folder_images(&counted);
        counted = job.images;
    } else {
        free_folder_images(&job.images);
    }
    job.images = FolderImages();
}

void cancel_job(void)
{
    job.cancel.store(true);
    join_job();
}

/* Gives 0 when no thread could start. */
int start_count(HWND window, const char *path)
{
    if (job.thread && strcmp(job.path, path) == 0)
        return 1; /* its note comes with the count */
    cancel_job();
    copy_text(job.path, sizeof job.path, path);
    job.window = window;
    job.order = viewer.folder_order;
    job.cancel.store(false);
    job.found = 0;
    job.images = FolderImages();
    job.number++;
    job.thread = CreateThread(NULL, 0, count_worker, &job, 0, NULL);
    return job.thread != NULL;
}

/* The note's two signs in the code page of the A calls: UTF-8 here. */
struct NoteSigns {
    char dot[8];
    char times[8];
};

#ifdef _WIN32
/* Windows' A calls take the ANSI code page, which may lack a sign: then
   its plain stand-in. */
void ansi_sign(WCHAR sign, const char *stand_in, char *out, size_t size)
{
    BOOL lacking = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, 0, &sign, 1, out, (int)size - 1, NULL, &lacking);
    if (bytes <= 0 || lacking)
        copy_text(out, size, stand_in);
    else
        out[bytes] = '\0';
}
#endif

NoteSigns note_signs(void)
{
    NoteSigns signs;
#ifdef _WIN32
    ansi_sign(0x00B7, ".", signs.dot, sizeof signs.dot);
    ansi_sign(0x00D7, "x", signs.times, sizeof signs.times);
#else
    copy_text(signs.dot, sizeof signs.dot, "\xC2\xB7");
    copy_text(signs.times, sizeof signs.times, "\xC3\x97");
#endif
    return signs;
}

/* place 0: not known, and left out. */
void show_note_with(HWND window, size_t place, size_t count)
{
    NoteSigns s = note_signs();
    DibDimensions shown = dib_dimensions(viewer.dib, viewer.dib_size);
    long percent = lround(view_scale(window) * 100.0);
    char where[64] = "";
    if (place != 0)
        snprintf(where, sizeof where, "%zu / %zu  %s  ", place, count, s.dot);
    char text[MESSAGE_TEXT_SIZE];
    snprintf(text, sizeof text, "%s%ld %%  %s  %d %s %d", where, percent, s.dot, shown.width, s.times,
             shown.height);
    show_image_note(window, text);
}

} // namespace

void show_where_note(HWND window)
{
    if (!viewer.dib)
        return;
    size_t place = 0, count = 0;
    if (step_list_active()) {
        listed_position(viewer.file_path, &place, &count);
        show_note_with(window, place, count);
    } else if (folder_images_place(&counted, viewer.file_path, &place)) {
        show_note_with(window, place, counted.count);
    } else if (!start_count(window, viewer.file_path)) {
        show_note_with(window, 0, 0);
    } else {
        notes_when_asked = note_count();
    }
}

void position_counted(HWND window, WPARAM number, LPARAM counting)
{
    if ((CountJob *)counting != &job || (unsigned)number != job.number || !job.thread)
        return; /* a job cancelled, or already joined */
    join_job();
    size_t place = 0;
    if (!viewer.dib || strcmp(viewer.file_path, job.path) != 0 || note_count() != notes_when_asked)
        return; /* its image is gone, or another note came meanwhile */
    if (folder_images_place(&counted, viewer.file_path, &place))
        show_note_with(window, place, counted.count);
    else
        show_note_with(window, 0, 0);
}

int where_note_pending(void)
{
    return job.thread != NULL;
}

void forget_positions(void)
{
    cancel_job();
    free_folder_images(&counted);
}
