/* The slideshow: full screen, and the next image of the folder every
   interval (the setting slideshow_interval), decoded ahead as any step
   forward is. A step of the user's own moves at once and the interval
   starts again from it; the file on display read again after a change
   does not restart it. At the last image the timer stops and the image
   stays; F5, Escape or leaving full screen ends the show and gives the
   window back as it was. The interval is asked for in INTERVALDLG. */
#include "viewer.h"

#include "resource.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct Slideshow {
    int on;
    int timer;            /* TIMER_SLIDESHOW runs */
    int made_full_screen; /* the show entered full screen, and leaves it */
};

Slideshow show;

void start_timer(HWND window)
{
    show.timer = SetTimer(window, TIMER_SLIDESHOW, viewer.slideshow_interval * 1000, NULL) != 0;
}

void stop_timer(HWND window)
{
    if (show.timer)
        KillTimer(window, TIMER_SLIDESHOW);
    show.timer = 0;
}

void start_slideshow(HWND window)
{
    if (!viewer.dib || viewer.file_path[0] == '\0')
        return;
    show.on = 1;
    show.made_full_screen = !is_full_screen();
    if (show.made_full_screen)
        toggle_full_screen(window);
    start_timer(window);
}

} // namespace

/* The dialog's text as a number of seconds in range, or 0. */
DWORD parse_slideshow_interval(const char *text)
{
    while (*text == ' ')
        text++;
    char *end = NULL;
    unsigned long seconds = strtoul(text, &end, 10);
    if (end == text || *text == '-' || *text == '+')
        return 0;
    while (*end == ' ')
        end++;
    if (*end != '\0' || seconds < SLIDESHOW_INTERVAL_MIN || seconds > SLIDESHOW_INTERVAL_MAX)
        return 0;
    return (DWORD)seconds;
}

namespace {

INT_PTR CALLBACK interval_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    (void)lparam;
    if (message == WM_INITDIALOG) {
        char text[16];
        snprintf(text, sizeof text, "%lu", (unsigned long)viewer.slideshow_interval);
        SetDlgItemTextA(dialog, IDC_INTERVAL, text);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    if (LOWORD(wparam) != IDOK)
        return FALSE;
    char text[16] = "";
    GetDlgItemTextA(dialog, IDC_INTERVAL, text, sizeof text);
    DWORD seconds = parse_slideshow_interval(text);
    if (seconds == 0) {
        show_message(dialog, MESSAGE_ERROR_DEFAULT, "The interval is a whole number of seconds from %d to %d",
                     SLIDESHOW_INTERVAL_MIN, SLIDESHOW_INTERVAL_MAX);
        return TRUE;
    }
    viewer.slideshow_interval = seconds;
    EndDialog(dialog, IDOK);
    return TRUE;
}

} // namespace

int slideshow_running(void)
{
    return show.on;
}

void end_slideshow(HWND window)
{
    if (!show.on)
        return;
    stop_timer(window);
    show.on = 0;
    if (show.made_full_screen)
        leave_full_screen(window);
    show.made_full_screen = 0;
}

void toggle_slideshow(HWND window)
{
    if (show.on)
        end_slideshow(window);
    else
        start_slideshow(window);
}

/* WM_TIMER: the next image, or the end of the folder. A tick that comes
   while a step is under way, or through the loop of a message box or a
   dialog (the window disabled beneath it), or before an animation on
   display has played once, waits for the next one. */
void slideshow_tick(HWND window)
{
    if (step_under_way() || !IsWindowEnabled(window) || animation_holds_slideshow())
        return;
    char target[MAX_PATH];
    if (!show.on || !viewer.dib ||
        !find_step_target(browse_position(), STEP_NEXT, &viewer.folder_order, target, sizeof target, step_list_active(), NULL)) {
        stop_timer(window);
        return;
    }
    step_image(window, STEP_NEXT); /* a file that fails has its note, and is passed over at the next tick */
}

/* A new image was opened while the show runs: its interval starts now. */
void slideshow_image_opened(HWND window)
{
    if (show.on)
        start_timer(window);
}

/* The window is going. */
void forget_slideshow(HWND window)
{
    stop_timer(window);
    show = Slideshow();
}

void ask_slideshow_interval(HWND window)
{
    DialogBoxParamA(viewer.instance, "INTERVALDLG", window, interval_dialog_proc, 0);
}
