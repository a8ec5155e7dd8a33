/* Opening images: by the command line, the Open dialog or a drop, a file
   is told PNG or BMP by its first two bytes and read by its loader. A new
   image replaces the one on display only once it has been read completely;
   a failure is reported and leaves the image, its properties, the path and
   the title as they were. */
#include "viewer.h"

#include "bmp_file.h"
#include "browse.h"
#include "tavlin.h"
#include "tavlin_internal.h"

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

/* Reads a BMP file by its path: BMP_READ_OK with the block in *bmp, or
   why not (BMP_NOT_OPENED when the file can't be opened). */
int read_bmp_path(const char *path, BmpBlock *bmp)
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE)
        return BMP_NOT_OPENED;
    int result = read_bmp_file_data(file, bmp);
    CloseHandle(file);
    return result;
}

/* The PNG loader's second half: the decode's result told or installed. */
int finish_png(HWND window, int result, const DecodeRequest *request, const char *error_text)
{
    if (result != CONV_OK) {
        show_message(window, MESSAGE_ERROR_DEFAULT, "Can't load PNG image: %s", error_text);
        return 0;
    }
    install_png(request);
    return 1;
}

/* The BMP loader's second half. */
int finish_bmp(HWND window, const char *path, int result, const BmpBlock *bmp)
{
    if (result == BMP_NOT_OPENED) {
        show_message(window, MESSAGE_ERROR_DEFAULT, "Can't open %s", path);
        return 0;
    }
    if (result != BMP_READ_OK) {
        show_message(window, MESSAGE_ERROR_DEFAULT, "%s", bmp_read_message(result));
        return 0;
    }
    install_bmp(bmp);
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
    OpenedFile *ready = take_preopened_file(path);
    if (ready != NULL) {
        int result = install_opened_file(window, ready);
        GlobalFree(ready);
        return result;
    }
    OpenedFile opened;
    prepare_opened_file(&opened, path);
    if (sniff_opened_file(&opened)) {
        if (opened.outcome == OPENED_PNG && take_preloaded_png(&opened.request))
            opened.decode_result = CONV_OK; /* decoded ahead for the view */
        else
            load_opened_file(&opened, NULL);
    }
    return install_opened_file(window, &opened);
}

} // namespace

int open_image_file(HWND window, const char *path)
{
    /* The command line's file, already read and decoded, goes straight on
       display: the busy cursor is for an open that makes the user wait. */
    if (preopened_file_ready(path))
        return open_by_content(window, path);
    HCURSOR previous = begin_busy();
    int result = open_by_content(window, path);
    end_busy(previous);
    return result;
}

void prepare_opened_file(OpenedFile *opened, const char *path)
{
    memset(opened, 0, sizeof *opened);
    copy_text(opened->path, sizeof opened->path, path);
    fill_decode_request(&opened->request, opened->path, opened->error_text);
}

int sniff_opened_file(OpenedFile *opened)
{
    HANDLE file = open_file_for_reading(opened->path);
    if (file == INVALID_HANDLE_VALUE) {
        opened->outcome = OPENED_NOT_OPENED;
        return 0;
    }
    BYTE signature[2];
    int read = read_file_signature(file, signature);
    CloseHandle(file);
    int kind = read ? file_kind(signature) : FILE_KIND_OTHER;
    if (!read)
        opened->outcome = OPENED_NOT_READ;
    else if (kind == FILE_KIND_PNG)
        opened->outcome = OPENED_PNG;
    else if (kind == FILE_KIND_BMP)
        opened->outcome = OPENED_BMP;
    else
        opened->outcome = OPENED_OTHER_KIND;
    return opened->outcome == OPENED_PNG || opened->outcome == OPENED_BMP;
}

void load_opened_file(OpenedFile *opened, const std::atomic<bool> *cancel)
{
    DecodeTuning tuning = {0, 0, 0, false, cancel};
    if (opened->outcome == OPENED_PNG)
        opened->decode_result = decode_png_file_tuned(&opened->request, &tuning);
    else if (opened->outcome == OPENED_BMP)
        opened->bmp_result = read_bmp_path(opened->path, &opened->bmp);
}

void read_opened_file(OpenedFile *opened, const std::atomic<bool> *cancel)
{
    if (sniff_opened_file(opened))
        load_opened_file(opened, cancel);
}

int install_opened_file(HWND window, const OpenedFile *opened)
{
    const char *path = opened->path;
    int loaded = 0;
    switch (opened->outcome) {
    case OPENED_NOT_OPENED: show_message(window, MESSAGE_ERROR_DEFAULT, "Can't open %s", path); return 0;
    case OPENED_NOT_READ: show_message(window, MESSAGE_ERROR_DEFAULT, "Can't read file"); return 0;
    case OPENED_PNG: loaded = finish_png(window, opened->decode_result, &opened->request, opened->error_text); break;
    case OPENED_BMP: loaded = finish_bmp(window, path, opened->bmp_result, &opened->bmp); break;
    default: show_message(window, MESSAGE_ERROR_DEFAULT, "File type not supported"); return 0;
    }
    if (!loaded)
        return 1;
    copy_text(viewer.file_path, sizeof viewer.file_path, path);
    set_title(window);
    InvalidateRect(window, NULL, TRUE);
    image_opened(window);
    return 1;
}

void free_opened_file(OpenedFile *opened)
{
    if (opened->outcome == OPENED_PNG && opened->decode_result == CONV_OK)
        GlobalFree(opened->request.dib);
    else if (opened->outcome == OPENED_BMP && opened->bmp_result == BMP_READ_OK)
        GlobalFree(opened->bmp.block);
    opened->outcome = OPENED_NOTHING;
}

int open_bmp_file(HWND window, const char *path)
{
    BmpBlock bmp;
    return finish_bmp(window, path, read_bmp_path(path, &bmp), &bmp);
}

int open_png_file(HWND window, const char *path)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request;
    fill_decode_request(&request, path, error_text);
    int result = take_preloaded_png(&request) ? CONV_OK : decode_png_file(&request);
    return finish_png(window, result, &request, error_text);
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
