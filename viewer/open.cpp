/* Opening images: by the command line, the Open dialog or a drop, a file
   is told PNG or BMP by its first two bytes and read by its loader. A new
   image replaces the one on display only once it has been read completely;
   a failure is reported and leaves the image, its properties, the path and
   the title as they were. A step through the folder and the follower open
   quietly: the failure's text comes back instead of a message box. */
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
    leave_shown_image();
    viewer.dib = bmp->block;
    viewer.dib_size = bmp->dib_size;
    viewer.bits_offset = bmp->bits_offset;
    viewer.bits = bmp->block + bmp->bits_offset;
    record_bmp_properties(bmp->block, bmp->dib_size);
}

void install_png(const DecodeRequest *request)
{
    leave_shown_image();
    viewer.dib = (BYTE *)request->dib;
    viewer.dib_size = request->dib_size;
    viewer.bits_offset = request->bits_offset;
    viewer.bits = request->bits;
    record_png_properties(request);
}

/* The block a step left, as it was on display. */
void install_kept(const OpenedFile *opened)
{
    leave_shown_image();
    viewer.dib = opened->bmp.block;
    viewer.dib_size = opened->bmp.dib_size;
    viewer.bits_offset = opened->bmp.bits_offset;
    viewer.bits = opened->bmp.block + opened->bmp.bits_offset;
    set_viewer_properties(&opened->properties);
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

/* The PNG loader's second half: the decode's result installed, or why
   not into message (size characters). */
int finish_png(int result, const DecodeRequest *request, const char *error_text, char *message, size_t size)
{
    if (result != CONV_OK) {
        snprintf(message, size, "Can't load PNG image: %s", error_text);
        return 0;
    }
    install_png(request);
    return 1;
}

/* The BMP loader's second half. */
int finish_bmp(const char *path, int result, const BmpBlock *bmp, char *message, size_t size)
{
    if (result == BMP_NOT_OPENED) {
        snprintf(message, size, "Can't open %s", path);
        return 0;
    }
    if (result != BMP_READ_OK) {
        snprintf(message, size, "%s", bmp_read_message(result));
        return 0;
    }
    install_bmp(bmp);
    return 1;
}

/* A BMP file that looks still being written is not shown while it is
   followed: the image on display stays, and its next change is read. */
void refuse_unfinished(OpenedFile *opened)
{
    if (opened->outcome == OPENED_BMP && opened->bmp_result == BMP_READ_OK && !opened->bmp.finished) {
        GlobalFree(opened->bmp.block);
        opened->bmp_result = BMP_READ_UNFINISHED;
    }
}

int open_by_content(HWND window, const char *path, char *message, size_t size)
{
    /* A name that doesn't fit in file_path could be neither recorded nor
       read again. */
    if (strlen(path) >= MAX_PATH) {
        snprintf(message, size, "Can't open %s", path);
        return 0;
    }
    OpenedFile *ready = take_preopened_file(path);
    if (ready != NULL) {
        int result = install_opened_file_quietly(window, ready, message, size);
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
    if (follow_reloading())
        refuse_unfinished(&opened);
    return install_opened_file_quietly(window, &opened, message, size);
}

/* A failure of one of the user's own opens: told in a message box, after
   the next step has been given the failed file's place. */
void tell_failed_open(HWND window, const char *path, const char *message)
{
    browse_failed_at(path);
    show_message(window, MESSAGE_ERROR_DEFAULT, "%s", message);
}

} // namespace

int open_image_file(HWND window, const char *path)
{
    char message[MESSAGE_TEXT_SIZE];
    int result = open_image_quietly(window, path, message, sizeof message);
    if (message[0] != '\0')
        tell_failed_open(window, path, message);
    return result;
}

int open_image_quietly(HWND window, const char *path, char *message, size_t size)
{
    message[0] = '\0';
    /* The command line's file, already read and decoded, goes straight on
       display: the busy cursor is for an open that makes the user wait. */
    if (preopened_file_ready(path))
        return open_by_content(window, path, message, size);
    HCURSOR previous = begin_busy();
    int result = open_by_content(window, path, message, size);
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
    /* Before any byte is read: a change made after it is seen later. */
    opened->has_stamp = read_file_stamp(file, &opened->stamp);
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
    char message[MESSAGE_TEXT_SIZE];
    int result = install_opened_file_quietly(window, opened, message, sizeof message);
    if (message[0] != '\0')
        tell_failed_open(window, opened->path, message);
    return result;
}

int install_opened_file_quietly(HWND window, const OpenedFile *opened, char *message, size_t size)
{
    const char *path = opened->path;
    int loaded = 0;
    message[0] = '\0';
    switch (opened->outcome) {
    case OPENED_NOT_OPENED: snprintf(message, size, "Can't open %s", path); return 0;
    case OPENED_NOT_READ: snprintf(message, size, "Can't read file"); return 0;
    case OPENED_PNG:
        loaded = finish_png(opened->decode_result, &opened->request, opened->error_text, message, size);
        break;
    case OPENED_BMP: loaded = finish_bmp(path, opened->bmp_result, &opened->bmp, message, size); break;
    case OPENED_KEPT: install_kept(opened); loaded = 1; break;
    default: snprintf(message, size, "File type not supported"); return 0;
    }
    if (!loaded)
        return 1;
    copy_text(viewer.file_path, sizeof viewer.file_path, path);
    set_title(window);
    InvalidateRect(window, NULL, TRUE);
    image_opened(window, opened->has_stamp ? &opened->stamp : NULL);
    return 1;
}

void free_opened_file(OpenedFile *opened)
{
    if (opened->outcome == OPENED_PNG && opened->decode_result == CONV_OK)
        GlobalFree(opened->request.dib);
    else if ((opened->outcome == OPENED_BMP && opened->bmp_result == BMP_READ_OK) || opened->outcome == OPENED_KEPT)
        GlobalFree(opened->bmp.block);
    opened->outcome = OPENED_NOTHING;
}

int open_bmp_file(HWND window, const char *path)
{
    BmpBlock bmp;
    char message[MESSAGE_TEXT_SIZE];
    if (finish_bmp(path, read_bmp_path(path, &bmp), &bmp, message, sizeof message))
        return 1;
    show_message(window, MESSAGE_ERROR_DEFAULT, "%s", message);
    return 0;
}

int open_png_file(HWND window, const char *path)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request;
    fill_decode_request(&request, path, error_text);
    int result = take_preloaded_png(&request) ? CONV_OK : decode_png_file(&request);
    char message[MESSAGE_TEXT_SIZE];
    if (finish_png(result, &request, error_text, message, sizeof message))
        return 1;
    show_message(window, MESSAGE_ERROR_DEFAULT, "%s", message);
    return 0;
}

void reload_image(HWND window)
{
    drop_kept_image(); /* read under the settings before */
    if (viewer.file_format == FORMAT_PNG && viewer.file_path[0] != '\0') {
        HCURSOR previous = begin_busy();
        if (open_png_file(window, viewer.file_path))
            note_shown_image(NULL);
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
