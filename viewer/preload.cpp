/* Decoding ahead: once an image is on display, a worker thread finds the
   next image in the direction of travel (in the folder, or in the command
   line's list) and, when it is a PNG file, decodes it under the settings
   in force, so that a step there shows it without waiting. At most one
   image is held besides the one on display and the one a step left
   (travel.cpp): any decode of the window's own drops what the worker
   holds first. The worker touches only files, global memory, the library
   and the command line's list, which stays unchanged until the window
   ends; its record is its own until it posts WM_APP_PRELOADED, then the
   window's. It is told to stop by a flag that it reads between its
   stages, the folder's walk reads before each file and the decode reads
   before each read of the file, and is joined before anything is freed or
   the window ends; what a stopped decode leaves is dropped unseen. A
   step waits for a running worker only once it has found that step's
   image; one still walking the folder is stopped. A held
   image serves a step only for the same path, the same decoding settings
   and the same file size and time of writing. */
#include "viewer.h"

#include "bmp_file.h"
#include "browse.h"
#include "tavlin.h"
#include "tavlin_internal.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

namespace {

/* No image decoded: the next one is none, no PNG, or failed. */
constexpr int NOT_DECODED = -1;

struct PreloadResult {
    /* Set by the window before the worker starts, then only read. */
    HWND window;
    unsigned number;
    char from[MAX_PATH];
    int step;
    int listed; /* the step goes through the command line's list */
    DWORD asked_flags;
    BYTE asked_bg[3];
    /* The worker's, until it posts. */
    char path[MAX_PATH];
    std::atomic<bool> found; /* path holds the next image: then only read */
    char error_text[ERROR_TEXT_SIZE];
    DecodeRequest request;
    WIN32_FILE_ATTRIBUTE_DATA stamp;
    int result;
};

struct Preloader {
    HANDLE worker;
    std::atomic<bool> cancel;
    PreloadResult *in_flight; /* the worker's record, while it runs */
    PreloadResult *ready;     /* a finished record, the window's */
    unsigned number;          /* of the worker last started */
    HWND window;
};

Preloader preloader;

DWORD WINAPI run_worker(LPVOID parameter)
{
    PreloadResult *r = (PreloadResult *)parameter;
    r->result = NOT_DECODED;
    DecodeTuning tuning = {0, 0, 0, false, &preloader.cancel};
    if (!preloader.cancel.load() && find_step_target(r->from, r->step, r->path, sizeof r->path, r->listed, &preloader.cancel)) {
        r->found.store(true);
        if (file_signature(r->path) == FILE_KIND_PNG && !preloader.cancel.load() &&
            GetFileAttributesExA(r->path, GetFileExInfoStandard, &r->stamp))
            r->result = decode_png_file_tuned(&r->request, &tuning);
    }
    if (preloader.cancel.load()) {
        if (r->result == CONV_OK)
            GlobalFree(r->request.dib);
        r->result = NOT_DECODED;
    }
    PostMessageA(r->window, WM_APP_PRELOADED, (WPARAM)r->number, (LPARAM)r);
    return 0;
}

void drop(PreloadResult *r)
{
    if (!r)
        return;
    if (r->result == CONV_OK)
        GlobalFree(r->request.dib);
    free(r);
}

/* Waits for the worker; its record becomes the one held. */
void join_worker(void)
{
    if (preloader.worker) {
        WaitForSingleObject(preloader.worker, INFINITE);
        CloseHandle(preloader.worker);
        preloader.worker = NULL;
    }
    if (preloader.in_flight) {
        drop(preloader.ready);
        preloader.ready = preloader.in_flight;
        preloader.in_flight = NULL;
        preloader.number++; /* its message, still queued, is stale now */
    }
}

/* Stops the worker at its next check and waits for it. */
void cancel_worker(void)
{
    preloader.cancel.store(true);
    join_worker();
    preloader.cancel.store(false);
}

void drop_all(void)
{
    cancel_worker();
    drop(preloader.ready);
    preloader.ready = NULL;
}

/* The decoding settings in force, as open_png_file would ask. */
void current_request(DecodeRequest *request, char *error_text)
{
    fill_decode_request(request, "", error_text);
}

/* Whether the record was asked for under these decoding settings. */
int same_settings(const PreloadResult *r, const DecodeRequest *now)
{
    return r->asked_flags == now->flags && r->asked_bg[0] == now->bg_red && r->asked_bg[1] == now->bg_green &&
           r->asked_bg[2] == now->bg_blue;
}

int same_request(const PreloadResult *r, const char *from, int step, int listed, const DecodeRequest *now)
{
    return strcmp(r->from, from) == 0 && r->step == step && r->listed == listed && same_settings(r, now);
}

/* Whether the held record serves this decode of the window's. */
int serves(const PreloadResult *r, const DecodeRequest *request)
{
    WIN32_FILE_ATTRIBUTE_DATA now;
    return r && r->result == CONV_OK && strcmp(r->path, request->file_name) == 0 && same_settings(r, request) &&
           GetFileAttributesExA(r->path, GetFileExInfoStandard, &now) && same_file_stamp(&now, &r->stamp);
}

/* Whether the running worker's decode can't serve this request: other
   settings, another image, or none found yet (a walk through a large
   folder is not waited for). */
int in_flight_misses(const PreloadResult *r, const DecodeRequest *request)
{
    if (!r)
        return 0;
    return !same_settings(r, request) || !r->found.load() || strcmp(r->path, request->file_name) != 0;
}

} // namespace

/* Asks for a worker once the window has dealt with what is waiting. */
void schedule_preload(HWND window)
{
    preloader.window = window;
    PostMessageA(window, WM_APP_PRELOAD_START, 0, 0);
}

/* WM_APP_PRELOAD_START: a worker for the image ahead of the one on
   display, unless one for it runs or is done already. */
void start_preload(HWND window)
{
    if (!viewer.dib || viewer.file_path[0] == '\0')
        return;
    char error_text[ERROR_TEXT_SIZE];
    DecodeRequest now;
    current_request(&now, error_text);
    const char *from = browse_position();
    int step = travel_step();
    int listed = step_list_active();
    PreloadResult *current = preloader.in_flight ? preloader.in_flight : preloader.ready;
    if (current && same_request(current, from, step, listed, &now))
        return;
    drop_all();
    PreloadResult *r = (PreloadResult *)calloc(1, sizeof *r);
    if (!r)
        return;
    new (r) PreloadResult(); /* zeroed, its flag made */
    copy_text(r->from, sizeof r->from, from);
    r->step = step;
    r->listed = listed;
    fill_decode_request(&r->request, r->path, r->error_text);
    r->asked_flags = r->request.flags;
    r->asked_bg[0] = r->request.bg_red;
    r->asked_bg[1] = r->request.bg_green;
    r->asked_bg[2] = r->request.bg_blue;
    r->window = window;
    r->number = ++preloader.number;
    preloader.window = window;
    preloader.worker = CreateThread(NULL, 0, run_worker, r, 0, NULL);
    if (!preloader.worker) {
        free(r);
        return;
    }
    preloader.in_flight = r;
}

/* WM_APP_PRELOADED: the worker is done; its record is held. A message of
   a worker already joined is stale and its record not touched. */
void preload_arrived(HWND window, WPARAM number, LPARAM result)
{
    (void)window;
    if ((unsigned)number != preloader.number || (PreloadResult *)result != preloader.in_flight)
        return;
    join_worker();
}

/* open_png_file's decode: the held image when it serves the request,
   which then holds it as decode_png_file would have filled it. Otherwise
   what is held is dropped before the caller decodes, and the worker asked
   for again. */
int take_preloaded_png(DecodeRequest *request)
{
    if (in_flight_misses(preloader.in_flight, request))
        cancel_worker();
    join_worker();
    PreloadResult *r = preloader.ready;
    preloader.ready = NULL;
    if (!serves(r, request)) {
        drop(r);
        if (preloader.window)
            schedule_preload(preloader.window);
        return 0;
    }
    const char *file_name = request->file_name;
    char *error_text = request->error_text;
    *request = r->request;
    request->file_name = file_name;
    request->error_text = error_text;
    free(r);
    return 1;
}

/* The running worker when it decodes exactly this request's image, so
   that its end may be waited for; else null. */
HANDLE preload_thread_for(const DecodeRequest *request)
{
    if (!preloader.in_flight || in_flight_misses(preloader.in_flight, request))
        return NULL;
    return preloader.worker;
}

/* Stops a running worker; what it holds is dropped, what was ready kept. */
void cancel_preload(void)
{
    cancel_worker();
}

/* Whether a worker runs, or its message has not yet been taken. */
int preload_busy(void)
{
    return preloader.in_flight != NULL;
}

/* Before the window ends: the worker stopped and joined, nothing held. */
void stop_preload(void)
{
    drop_all();
    preloader.window = NULL;
}
