/* The Image Details dialog: the file on display described chunk by chunk
   (chunks.h), in a read-only text as the Image Information dialog shows
   its own. The text is built before the dialog opens, so that a file that
   can't be read is told once and no empty dialog comes up. */
#include "viewer.h"

#include "chunks.h"
#include "resource.h"

namespace {

/* The labels' column: one tab stop of 60 dialog units. */
const int DETAILS_TAB_STOP = 60;

INT_PTR CALLBACK details_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_INITDIALOG) {
        int tab_stop = DETAILS_TAB_STOP;
        SendDlgItemMessageA(dialog, IDC_DETAILS_TEXT, EM_SETTABSTOPS, 1, (LPARAM)&tab_stop);
        SetDlgItemTextA(dialog, IDC_DETAILS_TEXT, ((const DetailsText *)lparam)->text);
        return TRUE;
    }
    if (message == WM_COMMAND)
        return end_on_ok_or_cancel(dialog, wparam);
    return FALSE;
}

} // namespace

void show_image_details(HWND window)
{
    if (!viewer.dib || viewer.file_path[0] == '\0')
        return;
    DetailsText details = {};
    HCURSOR previous = begin_busy();
    int built = build_file_details(viewer.file_path, &details);
    end_busy(previous);
    if (!built) {
        show_message(window, MESSAGE_ERROR_DEFAULT, "Can't read %s", display_name(viewer.file_path));
        return;
    }
    DialogBoxParamA(viewer.instance, "DETAILSDLG", window, details_dialog_proc, (LPARAM)&details);
    free_details_text(&details);
}
