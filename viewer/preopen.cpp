/* The command line's file, read and decoded on a worker thread while the
   toolkit starts, the display is reached and the main window is made and
   shown; open_image_file then takes the result, waiting only for what is
   not done yet (under the busy cursor; a finished result goes on display
   without it), and installs it as it installs any file. The worker works
   on its record alone (files, global memory, the library): the record is
   the worker's until it has been waited for, then the user-interface
   thread's. No worker outlives the window: WM_DESTROY drops one that was
   never taken. Whoever drops the record unfinished first sets the cancel
   flag, which ends a PNG's decode at its next read, then waits. */
#include "viewer.h"

#include <string.h>

namespace {

/* The one worker that may run, and its record: the user-interface
   thread's bookkeeping, never touched by the worker. */
HANDLE preopen_thread = NULL;
OpenedFile *preopen_record = NULL;
/* The record's request as it was before the decode, which writes results
   into it (the flags of what it found, the image's background). */
DecodeRequest preopen_asked;
/* Set by the user-interface thread when the record is to be dropped. */
std::atomic<bool> preopen_cancel(false);

DWORD WINAPI preopen_worker(LPVOID parameter)
{
    read_opened_file((OpenedFile *)parameter, &preopen_cancel);
    return 0;
}

/* Waits for the worker and gives its record, which is then the caller's. */
OpenedFile *end_preopen(void)
{
    OpenedFile *record = preopen_record;
    WaitForSingleObject(preopen_thread, INFINITE);
    CloseHandle(preopen_thread);
    preopen_thread = NULL;
    preopen_record = NULL;
    return record;
}

/* Whether the settings now in force ask for the decode the worker was
   given. */
int same_decode(void)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    DecodeRequest now;
    fill_decode_request(&now, preopen_asked.file_name, error_text);
    return now.flags == preopen_asked.flags && now.bg_red == preopen_asked.bg_red &&
           now.bg_green == preopen_asked.bg_green && now.bg_blue == preopen_asked.bg_blue;
}

} // namespace

void begin_preopen(const char *path)
{
    if (preopen_thread != NULL || strlen(path) >= MAX_PATH)
        return;
    OpenedFile *record = (OpenedFile *)GlobalAlloc(GMEM_FIXED, sizeof *record);
    if (record == NULL)
        return;
    prepare_opened_file(record, path);
    preopen_asked = record->request;
    preopen_cancel.store(false);
    HANDLE thread = CreateThread(NULL, 0, preopen_worker, record, 0, NULL);
    if (thread == NULL) {
        GlobalFree(record);
        return;
    }
    preopen_thread = thread;
    preopen_record = record;
}

int preopened_file_ready(const char *path)
{
    return preopen_thread != NULL && strcmp(preopen_record->path, path) == 0 &&
           WaitForSingleObject(preopen_thread, 0) == WAIT_OBJECT_0 && same_decode();
}

OpenedFile *take_preopened_file(const char *path)
{
    if (preopen_thread == NULL || strcmp(preopen_record->path, path) != 0)
        return NULL;
    int same = same_decode();
    if (!same)
        preopen_cancel.store(true);
    OpenedFile *record = end_preopen();
    if (same)
        return record;
    free_opened_file(record); /* a setting changed meanwhile: read again */
    GlobalFree(record);
    return NULL;
}

void drop_preopen(void)
{
    if (preopen_thread == NULL)
        return;
    preopen_cancel.store(true);
    OpenedFile *record = end_preopen();
    free_opened_file(record);
    GlobalFree(record);
}
