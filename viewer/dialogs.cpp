/* The Image Information and About dialogs: one block of read-only text
   each, built when the dialog opens (the information text by
   build_info_text, info_text.cpp). */
#include "viewer.h"

#include "glimmerbox_version.h"
#include "resource.h"
#include "tavlin.h"

#include <png.h>
#include <zlib.h>

namespace {

/* One tab stop of 70 dialog units lines the values up after their labels. */
const int INFO_TAB_STOP = 70;

} // namespace

/* Ends the dialog on OK (or Enter) and Cancel (Escape or the close box). */
INT_PTR end_on_ok_or_cancel(HWND dialog, WPARAM wparam)
{
    WORD id = LOWORD(wparam);
    if (id != IDOK && id != IDCANCEL)
        return FALSE;
    EndDialog(dialog, 0);
    return TRUE;
}

void build_about_text(char *text, size_t size)
{
    text[0] = '\0';
    append_text(text, size,
                APP_NAME "\r\n"
                         "A simple PNG and BMP image viewer\r\n"
                         "v" APP_VERSION " - " __DATE__ "\r\n"
                         "\r\n"
                         "Copyright (c) 2026 The Glimmerbox developers\r\n"
                         "https://glimmerbox.invalid/\r\n"
                         "\r\n"
                         "Glimmerbox is free software: you may use, copy, change and share it, "
                         "with or without changes, as the file COPYING distributed with it "
                         "says. It comes with no warranty of any kind.\r\n"
                         "\r\n");
    append_line(text, size, "Uses tavlin version %s\r\n", tavlin_version());
    append_line(text, size, "Uses libpng version %s\r\n", png_get_libpng_ver(NULL));
    /* The zlib the viewer runs with, as libpng does. */
    append_line(text, size, "Uses zlib version %s", zlibVersion());
}

namespace {

/* A dialog of one text: built into control text_id when the dialog
   opens; OK and Cancel end it. */
INT_PTR text_dialog(HWND dialog, UINT message, WPARAM wparam, int text_id, void (*build)(char *, size_t))
{
    if (message == WM_INITDIALOG) {
        char text[DIALOG_TEXT_SIZE];
        build(text, sizeof text);
        SetDlgItemTextA(dialog, text_id, text);
        return TRUE;
    }
    if (message == WM_COMMAND)
        return end_on_ok_or_cancel(dialog, wparam);
    return FALSE;
}

} // namespace

INT_PTR CALLBACK info_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    (void)lparam;
    if (message == WM_INITDIALOG) {
        int tab_stop = INFO_TAB_STOP;
        SendDlgItemMessageA(dialog, IDC_INFO_TEXT, EM_SETTABSTOPS, 1, (LPARAM)&tab_stop);
    }
    return text_dialog(dialog, message, wparam, IDC_INFO_TEXT, build_info_text);
}

INT_PTR CALLBACK about_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    (void)lparam;
    return text_dialog(dialog, message, wparam, IDC_ABOUT_TEXT, build_about_text);
}
