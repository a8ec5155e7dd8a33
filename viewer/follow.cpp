/* Following the file on display: a few times a second its size and time
   of last writing are compared with those it had just before it was read,
   so that a change made during the read is seen at the next look; when
   they changed, it is read again by the road of the Open dialog, with the
   settings in force, and replaces the image. A file still being written
   (a BMP file shorter than its header says, or whose runs lack their end)
   or left damaged shows no message and keeps the image on display; the
   next change is tried again. A file that disappears leaves the image as it is. */
#include "viewer.h"

#include <string.h>

namespace {

struct Follow {
    char path[MAX_PATH];
    WIN32_FILE_ATTRIBUTE_DATA stamp;
    int has_stamp;
    int timer; /* TIMER_FOLLOW runs */
};

Follow follow;

int read_stamp(const char *path, WIN32_FILE_ATTRIBUTE_DATA *stamp)
{
    return GetFileAttributesExA(path, GetFileExInfoStandard, stamp) != 0;
}

/* Reads the file again; a failure says nothing. The zoom stays. */
void reload_quietly(HWND window)
{
    char path[MAX_PATH];
    copy_text(path, sizeof path, follow.path);
    char message[MESSAGE_TEXT_SIZE];
    open_image_file(window, path, OPEN_QUIET | OPEN_KEEP_VIEW, message, sizeof message);
}

} // namespace

int same_file_stamp(const WIN32_FILE_ATTRIBUTE_DATA *a, const WIN32_FILE_ATTRIBUTE_DATA *b)
{
    return a->nFileSizeHigh == b->nFileSizeHigh && a->nFileSizeLow == b->nFileSizeLow &&
           a->ftLastWriteTime.dwLowDateTime == b->ftLastWriteTime.dwLowDateTime &&
           a->ftLastWriteTime.dwHighDateTime == b->ftLastWriteTime.dwHighDateTime;
}

/* A file was opened (or read again after a change, `reloading`): from now
   on its changes are watched, against the stamp taken from it before it
   was read, when there is one. */
void follow_current_file(HWND window, const WIN32_FILE_ATTRIBUTE_DATA *stamp, int reloading)
{
    copy_text(follow.path, sizeof follow.path, viewer.file_path);
    if (stamp) {
        follow.stamp = *stamp;
        follow.has_stamp = 1;
    } else if (!reloading) { /* else the stamp is the one that caused the reading */
        follow.has_stamp = read_stamp(follow.path, &follow.stamp);
    }
    if (!follow.timer)
        follow.timer = SetTimer(window, TIMER_FOLLOW, FOLLOW_PERIOD_MS, NULL) != 0;
}

/* WM_TIMER: one cheap look at the file. */
void check_followed_file(HWND window)
{
    if (!viewer.dib) {
        stop_following(window);
        return;
    }
    if (strcmp(follow.path, viewer.file_path) != 0)
        return;
    WIN32_FILE_ATTRIBUTE_DATA now;
    if (!read_stamp(follow.path, &now))
        return; /* gone for now: the image stays */
    if (follow.has_stamp && same_file_stamp(&now, &follow.stamp))
        return;
    follow.stamp = now;
    follow.has_stamp = 1;
    reload_quietly(window);
}

/* No image, or the window starts or ends: nothing is followed. */
void stop_following(HWND window)
{
    if (follow.timer)
        KillTimer(window, TIMER_FOLLOW);
    follow = Follow();
}
