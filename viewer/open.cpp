/* Opening images: by the command line, the Open dialog or a drop, a file
   is told PNG or BMP by its first two bytes and read by its loader. A new
   image replaces the one on display only once it has been read completely;
   a failure is reported and leaves the image, its properties, the path and
   the title as they were. */
#include "viewer.h"

#include "bmp_file.h"
#include "browse.h"
#include "tavlin.h"

#include <stdio.h>
#include <string.h>

namespace {

/* DragQueryFileA's index that asks for the number of files. */
constexpr UINT DROP_FILE_COUNT = 0xFFFFFFFF;

void install_bmp(const BmpBlock *bmp)
{
    free_image();
    viewer.dib = bmp->block;
    viewer.dib_size = bmp->dib_size;
    viewer.bits_offset = bmp->bits_offset;
    viewer.bits = bmp->block + bmp->bits_offset;
    record_bmp_properties(bmp->block, bmp->dib_size);
}

void install_png(const DecodeRequest *request)
{
    free_image();
    viewer.dib = (BYTE *)request->dib;
    viewer.dib_size = request->dib_size;
    viewer.bits_offset = request->bits_offset;
    viewer.bits = request->bits;
    record_png_properties(request);
}

/* Names the file on display in the window title. */
void set_title(HWND window)
{
    char title[TITLE_SIZE];
    snprintf(title, sizeof title, "%s - %s", display_name(viewer.file_path), APP_NAME);
    SetWindowTextA(window, title);
}

/* Reads the first two bytes; gives 0 when the file can't be opened or
   read (the user is told), else 1 with the bytes (zeros when the file is
   shorter). */
int read_signature(HWND window, const char *path, BYTE signature[2])
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE) {
        show_message(window, MESSAGE_ERROR_DEFAULT, "Can't open %s", path);
        return 0;
    }
    int read = read_file_signature(file, signature);
    CloseHandle(file);
    if (!read) {
        show_message(window, MESSAGE_ERROR_DEFAULT, "Can't read file");
        return 0;
    }
    return 1;
}

int open_by_content(HWND window, const char *path)
{
    /* A name that doesn't fit in file_path could be neither recorded nor
       read again. */
    if (strlen(path) >= MAX_PATH) {
        show_message(window, MESSAGE_ERROR_DEFAULT, "Can't open %s", path);
        return 0;
    }
    BYTE signature[2];
    if (!read_signature(window, path, signature))
        return 0;
    int loaded = 0;
    int kind = file_kind(signature);
    if (kind == FILE_KIND_PNG) {
        loaded = open_png_file(window, path);
    } else if (kind == FILE_KIND_BMP) {
        loaded = open_bmp_file(window, path);
    } else {
        show_message(window, MESSAGE_ERROR_DEFAULT, "File type not supported");
        return 0;
    }
    if (!loaded)
        return 1;
    /* path may be file_path itself: copy_text moves overlapping text. */
    copy_text(viewer.file_path, sizeof viewer.file_path, path);
    set_title(window);
    InvalidateRect(window, NULL, TRUE);
    image_opened(window);
    return 1;
}

} // namespace

int open_image_file(HWND window, const char *path)
{
    HCURSOR previous = begin_busy();
    int result = open_by_content(window, path);
    end_busy(previous);
    return result;
}

int open_bmp_file(HWND window, const char *path)
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE) {
        show_message(window, MESSAGE_ERROR_DEFAULT, "Can't open %s", path);
        return 0;
    }
    BmpBlock bmp;
    int result = read_bmp_file_data(file, &bmp);
    CloseHandle(file);
    if (result != BMP_READ_OK) {
        show_message(window, MESSAGE_ERROR_DEFAULT, "%s", bmp_read_message(result));
        return 0;
    }
    install_bmp(&bmp);
    return 1;
}

int open_png_file(HWND window, const char *path)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request;
    fill_decode_request(&request, path, error_text);
    if (!take_preloaded_png(&request) && decode_png_file(&request) != CONV_OK) {
        show_message(window, MESSAGE_ERROR_DEFAULT, "Can't load PNG image: %s", error_text);
        return 0;
    }
    install_png(&request);
    return 1;
}

void reload_image(HWND window)
{
    if (viewer.file_format == FORMAT_PNG && viewer.file_path[0] != '\0') {
        HCURSOR previous = begin_busy();
        open_png_file(window, viewer.file_path);
        end_busy(previous);
    }
    InvalidateRect(window, NULL, TRUE);
}

/* The file dialogs' common request: owner, filter list, title, the
   caller's name buffer of MAX_PATH characters, flags; all else zero. */
void fill_file_dialog(OPENFILENAMEA *request, HWND owner, const char *filter, const char *title, char *name,
                      DWORD flags)
{
    memset(request, 0, sizeof *request);
    request->lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    request->hwndOwner = owner;
    request->hInstance = viewer.instance;
    request->lpstrFilter = filter;
    request->nFilterIndex = 1;
    request->lpstrFile = name;
    request->nMaxFile = MAX_PATH;
    request->lpstrTitle = title;
    request->Flags = flags;
}

void prompt_open(HWND window)
{
    static const char filter[] = "PNG and BMP images\0*.png;*.bmp\0"
                                 "PNG images\0*.png\0"
                                 "BMP images\0*.bmp\0"
                                 "All files\0*.*\0";
    char name[MAX_PATH] = "";
    OPENFILENAMEA request;
    fill_file_dialog(&request, window, filter, "Open PNG file", name, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    if (GetOpenFileNameA(&request))
        open_image_file(window, name);
    else
        report_file_dialog_failure(window);
}

/* A cancelled dialog says nothing; one that failed (a chosen name too long
   for the buffer, say) must not look like a cancel. */
void report_file_dialog_failure(HWND window)
{
    DWORD error = CommDlgExtendedError();
    if (error == FNERR_BUFFERTOOSMALL)
        show_message(window, MESSAGE_ERROR_DEFAULT, "The file name is too long (at most %d characters)",
                     MAX_PATH - 1);
    else if (error != 0)
        show_message(window, MESSAGE_ERROR_DEFAULT, "The file dialog failed (error 0x%lX)", (unsigned long)error);
}

/* The name is fetched whole, whatever its length, so that a name too long
   to open is refused as such instead of being cut to another name. */
void handle_drop(HWND window, HDROP drop)
{
    if (DragQueryFileA(drop, DROP_FILE_COUNT, NULL, 0) == 1) {
        UINT length = DragQueryFileA(drop, 0, NULL, 0);
        char *name = length != 0 ? (char *)GlobalAlloc(GMEM_FIXED, (SIZE_T)length + 1) : NULL;
        if (name && DragQueryFileA(drop, 0, name, length + 1) == length)
            open_image_file(window, name);
        if (name)
            GlobalFree(name);
    }
    DragFinish(drop);
}
