/* Travelling: which files a step goes through, the image just left kept
   for a step back, and the open of a step's image.

   The command line's list: when the program was started with several
   files, the steps go through them in the order given until a file is
   opened elsewhere. The list's text stays where it is until the window
   ends, after the worker that may read it has been joined.

   The image just left: on a step the block on display (as its file gave
   it, never turned or flipped) is kept with its path, its decoding
   settings and its file's size and time of writing, in place of any block
   kept before, and serves a step back to that file while all three are
   unchanged: at most one block besides the one on display and the one
   decoded ahead. Any other open, Close, a changed setting and the window's
   end free it.

   A step's open: an image not ready is read on a worker of its own while
   the user-interface thread watches the queue; a step key or command that
   arrives meanwhile cancels the read (or the wait for the worker decoding
   ahead), and the step is passed over for the one waiting, so that a
   burst of presses reads only the image of the last. Without a press
   waiting the step ends with its image on display, as an open does. The
   read is a load job (load_job.cpp), finished or dropped before the
   waiting function returns, and dropped when the window ends meanwhile. */
#include "viewer.h"

#include "resource.h"
#include "tavlin.h"

#include <stdlib.h>
#include <string.h>

namespace {

/* How often the queue is looked at while a step's image is read, in ms. */
constexpr DWORD STEP_WATCH_MS = 5;

/* What load_step_file did. */
constexpr int STEP_OPEN_DONE = 1;   /* read, or its failure to be told */
constexpr int STEP_OPEN_PASSED = 2; /* passed over for the step waiting */

struct StepList {
    char *text;   /* the names back to back, each ended by a NUL */
    char **names;
    size_t count;
    int active;
};

StepList step_list;

/* The image on display as it was read: what the kept block will carry. */
struct ShownImage {
    char path[MAX_PATH];
    DecodeSettings settings;
    WIN32_FILE_ATTRIBUTE_DATA stamp;
    int valid;
};

struct KeptImage {
    BmpBlock block; /* block null: nothing kept */
    ImageProperties properties;
    ShownImage source;
};

ShownImage shown;
KeptImage kept;

/* A step's own read. */
LoadJob step_job;

/* The settings and stamp that a file read now would be read under. */
int describe_source(const char *path, ShownImage *source)
{
    copy_text(source->path, sizeof source->path, path);
    source->settings = viewer.decode;
    source->valid = GetFileAttributesExA(path, GetFileExInfoStandard, &source->stamp) != 0;
    return source->valid;
}

int same_source(const ShownImage *a, const ShownImage *b)
{
    return a->valid && b->valid && strcmp(a->path, b->path) == 0 &&
           same_decode_settings(&a->settings, &b->settings) && same_file_stamp(&a->stamp, &b->stamp);
}

/* Whether a step key or command waits in the window's queue. Left and
   Right step only while the image fits. */
int step_waiting(HWND window)
{
    MSG message;
    if (PeekMessageA(&message, window, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) {
        switch (message.wParam) {
        case VK_NEXT:
        case VK_SPACE:
        case VK_PRIOR:
        case VK_BACK:
        case VK_HOME:
        case VK_END: return 1;
        case VK_LEFT:
        case VK_RIGHT: return !view_can_move(window);
        }
    }
    if (PeekMessageA(&message, window, WM_COMMAND, WM_COMMAND, PM_NOREMOVE)) {
        WORD command = LOWORD(message.wParam);
        return command >= CMD_NEXT_IMAGE && command <= CMD_LAST_IMAGE; /* the four, in a row */
    }
    return 0;
}

/* Waits for the thread: 1 once it has ended, 0 as soon as a step waits or
   the window is gone (ended while the queue was looked at). */
int wait_unless_stepped(HWND window, HANDLE thread)
{
    for (;;) {
        if (step_waiting(window) || !IsWindow(window))
            return 0;
        if (WaitForSingleObject(thread, STEP_WATCH_MS) != WAIT_TIMEOUT)
            return 1;
    }
}

/* The step's image, waiting only while no step does: the image decoded
   ahead when it is this one, else a read of its own. */
int load_step_file(HWND window, const char *path, OpenedFile *opened)
{
    HANDLE ahead = preload_thread_for(path);
    if (ahead && !wait_unless_stepped(window, ahead)) {
        cancel_preload();
        return STEP_OPEN_PASSED;
    }
    if (take_preloaded_file(path, opened))
        return STEP_OPEN_DONE;
    prepare_load_job(&step_job, path);
    if (!start_load_job(&step_job)) {
        prepare_opened_file(opened, path);
        read_opened_file(opened, NULL);
        return STEP_OPEN_DONE;
    }
    if (!wait_unless_stepped(window, step_job.thread) || !IsWindow(window)) {
        drop_load_job(&step_job);
        return STEP_OPEN_PASSED;
    }
    finish_load_job(&step_job, opened);
    return STEP_OPEN_DONE;
}

/* Once no worker runs any more. */
void forget_step_list(void)
{
    free(step_list.names);
    free(step_list.text);
    step_list = StepList();
}

} // namespace

/* Opens the image a step reached, as open_image_file does with OPEN_QUIET
   (why it failed in message), unless another step waits: then nothing is shown and
   the message is empty. Gives 1 once the image is on display. */
int open_step_file(HWND window, const char *path, char *message, size_t size)
{
    HCURSOR previous = begin_busy();
    OpenedFile opened;
    int result = STEP_OPEN_DONE;
    message[0] = '\0';
    if (!take_kept_image(path, &opened))
        result = load_step_file(window, path, &opened);
    if (result == STEP_OPEN_DONE)
        install_opened_file(window, &opened, OPEN_QUIET | OPEN_STEP, message, size);
    end_busy(previous);
    return result == STEP_OPEN_DONE && message[0] == '\0';
}

/* The command line's names (count of them in text, which the list takes)
   become the steps' order. */
void begin_step_list(char *names, size_t count)
{
    forget_step_list();
    char **entries = (char **)malloc((count ? count : 1) * sizeof *entries);
    if (!entries) {
        free(names);
        return;
    }
    char *name = names;
    for (size_t i = 0; i < count; i++) {
        entries[i] = name;
        name += strlen(name) + 1;
    }
    step_list.text = names;
    step_list.names = entries;
    step_list.count = count;
    step_list.active = 1;
}

int step_list_active(void)
{
    return step_list.active;
}

/* A file opened elsewhere: the steps go through its folder again. */
void end_step_list(void)
{
    step_list.active = 0;
}

/* The image a step from `from` reaches in the list (listed, as when the
   step was asked for) or in the folder. Safe on any thread. */
int find_step_target(const char *from, int step, const FolderOrder *order, char *found, size_t size, int listed,
                     const std::atomic<bool> *cancel)
{
    if (listed)
        return find_listed_image(step_list.names, step_list.count, from, step, found, size, cancel);
    return find_image_beside(from, step, order, found, size, cancel);
}

/* The file on display was read (or read again): what a kept block of it
   would carry, with the stamp taken before the read when there is one. */
void note_shown_image(const WIN32_FILE_ATTRIBUTE_DATA *stamp)
{
    describe_source(viewer.file_path, &shown);
    if (stamp) {
        shown.stamp = *stamp;
        shown.valid = 1;
    }
}

/* The loaders' way of letting go of the image on display: kept when a
   step leaves it as its file gave it, otherwise freed. */
void leave_shown_image(int step)
{
    if (step && viewer.dib && !viewer.turned && shown.valid &&
        strcmp(shown.path, viewer.file_path) == 0) {
        drop_kept_image();
        kept.block.block = viewer.dib;
        kept.block.dib_size = viewer.dib_size;
        kept.block.bits_offset = viewer.bits_offset;
        kept.properties = viewer.properties;
        kept.source = shown;
        viewer.dib = NULL;
    }
    free_image();
}

/* The kept block as an opened file's record (OPENED_KEPT), when it is
   path's under the settings in force and the file has not changed since. */
int take_kept_image(const char *path, OpenedFile *opened)
{
    ShownImage now;
    if (!kept.block.block || strcmp(kept.source.path, path) != 0 || !describe_source(path, &now) ||
        !same_source(&kept.source, &now))
        return 0;
    memset(opened, 0, sizeof *opened);
    copy_text(opened->path, sizeof opened->path, path);
    opened->outcome = OPENED_KEPT;
    opened->bmp = kept.block;
    opened->properties = kept.properties;
    kept = KeptImage();
    return 1;
}

void drop_kept_image(void)
{
    if (kept.block.block)
        GlobalFree(kept.block.block);
    kept = KeptImage();
}

/* Before the window ends, after the worker decoding ahead was joined: a
   step's read stopped and joined, nothing kept, the list gone. */
void end_travel(void)
{
    drop_load_job(&step_job);
    drop_kept_image();
    forget_step_list();
}

int listed_position(const char *path, size_t *position, size_t *count)
{
    if (!step_list.active)
        return 0;
    size_t images = 0, place = 0;
    for (size_t i = 0; i < step_list.count; i++) {
        if (file_signature(step_list.names[i]) == FILE_KIND_OTHER)
            continue;
        images++;
        if (place == 0 && strcmp(step_list.names[i], path) == 0)
            place = images;
    }
    *position = place;
    *count = images;
    return place != 0;
}
