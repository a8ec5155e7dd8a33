/* The Image Information and About dialogs: one block of read-only text
   each, built when the dialog opens. */
#include "viewer.h"

#include "resource.h"
#include "tavlin.h"

#include <png.h>
#include <zlib.h>

#include <stdarg.h>
#include <stdio.h>

namespace {

/* One tab stop of 70 dialog units lines the values up after their labels. */
const int INFO_TAB_STOP = 70;

/* Formats one line and appends it to the text. */
void append_line(char *text, size_t size, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

void append_line(char *text, size_t size, const char *format, ...)
{
    char line[DIALOG_LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    append_text(text, size, line);
}

/* A name from one of the tables, or "" for a value outside it. */
const char *table_name(const char *const *names, int count, int value)
{
    return value >= 0 && value < count ? names[value] : "";
}

/* Ends the dialog on OK (or Enter) and Cancel (Escape or the close box). */
INT_PTR end_on_ok_or_cancel(HWND dialog, WPARAM wparam)
{
    WORD id = LOWORD(wparam);
    if (id != IDOK && id != IDCANCEL)
        return FALSE;
    EndDialog(dialog, 0);
    return TRUE;
}

} // namespace

void build_info_text(char *text, size_t size)
{
    text[0] = '\0';
    append_line(text, size, "File:\t%s\r\n", viewer.file_path);
    append_line(text, size, "File format:\t%s\r\n", table_name(file_format_names, 4, viewer.file_format));
    append_line(text, size, "Color type:\t%s\r\n", table_name(color_type_names, 8, viewer.color_type));
    if (viewer.color_type == 3)
        append_line(text, size, "Colors in palette:\t%d\r\n", viewer.palette_size);
    append_line(text, size, "Bits/pixel:\t%d\r\n", viewer.bits_per_pixel);
    append_line(text, size, "Interlaced:\t%s\r\n", viewer.interlaced != 0 ? "Yes" : "No");
    append_line(text, size, "Compression:\t%s\r\n", table_name(compression_names, 6, viewer.compression));
    append_line(text, size, "Dimensions:\t%d x %d pixels\r\n", image_width(), image_height());
    if (viewer.resolution_unit != RESOLUTION_NONE)
        append_line(text, size, "Resolution:\t%d x %d pixels/%s\r\n", viewer.resolution_x, viewer.resolution_y,
                    viewer.resolution_unit == RESOLUTION_METER ? "meter" : "unit");
}

void build_about_text(char *text, size_t size)
{
    text[0] = '\0';
    append_text(text, size,
                APP_NAME "\r\n"
                         "A simple PNG and BMP image viewer\r\n"
                         "v1.0.0 - " __DATE__ "\r\n"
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
