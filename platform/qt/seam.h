/* Inside the platform: the one table through which a testing library takes
   the user's place (answers dialogs, message boxes and the common dialogs,
   takes steps while a message loop is idle, watches paints). Null in a
   program: only the testing library (platform/testing), which tests and
   benchmarks link, installs it. */
#ifndef GLIMMERBOX_SEAM_H
#define GLIMMERBOX_SEAM_H

#include <windows.h>

struct WindowRecord;
struct FileRequest;
struct FileResult;

struct PlatformSeam {
    /* DialogBoxParamA, with the dialog made, WM_INITDIALOG sent and the
       owner disabled (owner_disabled: by this call). True when the hook ran
       the dialog, its result in *result; false to show it as usual. */
    bool (*dialog_box)(WindowRecord *dialog, HWND owner, bool owner_disabled, INT_PTR *result);
    /* MessageBoxA, likewise. */
    bool (*message_box)(HWND owner, bool owner_disabled, LPCSTR text, LPCSTR caption, UINT type, int *result);
    /* A message loop found nothing to do: true when the hook did something. */
    bool (*idle)(void);
    /* EndPaint of any window. */
    void (*painted)(HWND window);
    /* GetOpenFileNameA and GetSaveFileNameA: true when the hook gave the
       user's answer in *result. */
    bool (*file_dialog)(const FileRequest *request, FileResult *result);
    /* ChooseColorA, with Qt's custom boxes holding the caller's colours:
       true when the hook gave the user's answer (*ok, and *chosen on OK). */
    bool (*color_dialog)(const CHOOSECOLORA *cc, COLORREF initial, bool *ok, COLORREF *chosen);
    /* A window's timer elapsed: true when the hook takes it, and the timer
       is then not due (the hook fires timers itself). */
    bool (*timer_elapsed)(HWND window, UINT_PTR id);
    /* GetICMProfileA where the display publishes no profile (the offscreen
       platform among them): true when the hook publishes one for every
       monitor, its bytes in *bytes (the hook's, until it changes them). */
    bool (*display_profile)(const BYTE **bytes, size_t *length);
};

extern const PlatformSeam *platform_seam;

#endif
