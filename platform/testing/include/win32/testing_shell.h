/* Testing seam: see win32_testing.h. The shell side: the common dialogs,
   dropped files and the clipboard's offers. Test code only. */
#ifndef GLIMMERBOX_WIN32_TESTING_SHELL_H
#define GLIMMERBOX_WIN32_TESTING_SHELL_H

#include <windows.h>

#define TESTING_TEXT_SIZE 256
#define TESTING_FILTERS_SIZE 2048
#define TESTING_CUSTOM_COLORS 16

/* What the last file dialog (GetOpenFileNameA or GetSaveFileNameA) was
   asked for. */
typedef struct TestingFileDialog {
    BOOL save;                            /* GetSaveFileNameA */
    HWND owner;
    char title[TESTING_TEXT_SIZE];        /* as shown: lpstrTitle, or "Open" / "Save As" */
    char filters[TESTING_FILTERS_SIZE];   /* the name filters shown, each ended by '\n' */
    DWORD filter_index;                   /* 1-based, the filter selected at the start */
    DWORD flags;
    char initial_folder[MAX_PATH];        /* where the dialog starts; "" for the default */
    char initial_name[MAX_PATH];          /* the name it offers; "" for none */
    char def_ext[TESTING_TEXT_SIZE];
} TestingFileDialog;

/* What the last colour chooser (ChooseColorA) was asked for. */
typedef struct TestingColorDialog {
    HWND owner;
    COLORREF initial;                     /* the colour it starts with */
    DWORD flags;
    COLORREF custom[TESTING_CUSTOM_COLORS];
} TestingColorDialog;

/* The next file dialog is not shown: the user picks `path` (NULL: the user
   cancels) with the filter `filter_index` selected (0: the one it started
   with). The path is taken as the user's own entry, so the dialog's own
   work on it still happens (the default extension, the buffer check). */
WIN32_EXTERN_C void test_answer_file_dialog(LPCSTR path, DWORD filter_index);

/* The next colour chooser is not shown: the user leaves it with OK and
   `color` selected, having put `custom` into the custom boxes (NULL: left
   as they were), or with Cancel when `ok` is FALSE. */
WIN32_EXTERN_C void test_answer_color_dialog(BOOL ok, COLORREF color, const COLORREF *custom);

/* Copy what the last dialog of the kind was asked for; FALSE when none ran
   since test_reset_shell. */
WIN32_EXTERN_C BOOL test_last_file_dialog(TestingFileDialog *asked);
WIN32_EXTERN_C BOOL test_last_color_dialog(TestingColorDialog *asked);

/* Forgets scripted answers and what was asked, and empties the desktop
   clipboard. */
WIN32_EXTERN_C void test_reset_shell(void);

/* Drops data of type text/uri-list (`uri_list`: its exact bytes, up to the
   terminating NUL) on `window`, as a file manager would: through the same
   code as a real drop. Returns whether the drop was taken; if it was,
   WM_DROPFILES is waiting in the window's queue. */
WIN32_EXTERN_C BOOL test_drop_uri_list(HWND window, LPCSTR uri_list);

/* The desktop clipboard's offers, as another program sees them: the number
   of formats, the MIME type of each in order, and the bytes of one (the
   full size is returned; at most `size` bytes are copied). */
WIN32_EXTERN_C int test_clipboard_format_count(void);
WIN32_EXTERN_C BOOL test_clipboard_format(int index, LPSTR mime_type, int size);
WIN32_EXTERN_C SIZE_T test_clipboard_data(LPCSTR mime_type, LPVOID buffer, SIZE_T size);

#endif
