/* Opening images: by the command line, the Open dialog or a drop, a file
   is told PNG or BMP by its first two bytes and read by its loader. A new
   image replaces the one on display only once it has been read completely;
   a failure is reported and leaves the image, its properties, the path and
   the title as they were. A step through the folder and the follower open
   quietly: the failure's text comes back instead of a message box. */
#include "viewer.h"

#include "bmp_file.h"
#include "tavlin.h"
#include "tavlin_display.h"
#include "tavlin_source.h"

#include <stdio.h>
#include <string.h>

namespace {

/* DragQueryFileA's index that asks for the number of files. */
constexpr UINT DROP_FILE_COUNT = 0xFFFFFFFF;

/* Names the file on display in the window title. */
void set_title(HWND window)
{
    char title[TITLE_SIZE];
    snprintf(title, sizeof title, "%s - %s", display_name(viewer.file_path), APP_NAME);
    SetWindowTextA(window, title);
}

/* The one install step: the image the record holds replaces the one on
   display (which a step keeps for a step back, else frees), with its
   properties; the block is the state's from now on. */
void put_image_in_place(const OpenedFile *opened, unsigned flags)
{
    end_animation();
    leave_shown_image((flags & OPEN_STEP) != 0);
    if (opened->outcome == OPENED_PNG) {
        const DecodeRequest *request = &opened->request;
        viewer.dib = (BYTE *)request->dib;
        viewer.dib_size = request->dib_size;
        viewer.bits_offset = request->bits_offset;
        viewer.bits = (BYTE *)request->bits;
        record_png_properties(request);
        viewer.properties.orientation = opened->orientation > 1 ? opened->orientation : 1;
        take_image_orientation();
        return;
    }
    viewer.dib = opened->bmp.block;
    viewer.dib_size = opened->bmp.dib_size;
    viewer.bits_offset = opened->bmp.bits_offset;
    viewer.bits = viewer.dib + viewer.bits_offset;
    if (opened->outcome == OPENED_KEPT)
        viewer.properties = opened->properties;
    else
        record_bmp_properties(opened->bmp.block, opened->bmp.dib_size);
    take_image_orientation();
}

/* Why a loader's record holds no image, into message (size characters);
   0 when it holds one. */
int loader_failure(const OpenedFile *opened, char *message, size_t size)
{
    if (opened->outcome == OPENED_PNG && opened->decode_result != CONV_OK)
        snprintf(message, size, "Can't load PNG image: %s", opened->error_text);
    else if (opened->outcome == OPENED_BMP && opened->bmp_result == BMP_NOT_OPENED)
        snprintf(message, size, "Can't open %s", opened->path);
    else if (opened->outcome == OPENED_BMP && opened->bmp_result != BMP_READ_OK)
        snprintf(message, size, "%s", bmp_read_message(opened->bmp_result));
    else
        return 0;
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

/* A finished job's file when one serves path (the start-up job's, or the
   image decoded ahead), else the file read now. */
void take_or_read(OpenedFile *opened, const char *path)
{
    if (take_preopened_file(path, opened) || take_preloaded_file(path, opened))
        return;
    prepare_opened_file(opened, path);
    read_opened_file(opened, NULL);
}

/* A failure of one of the user's own opens: told in a message box, after
   the next step has been given the failed file's place. */
void tell_failed_open(HWND window, const char *path, const char *message)
{
    browse_failed_at(path);
    show_message(window, MESSAGE_ERROR_DEFAULT, "%s", message);
}

/* Where a failure's text goes: the caller's buffer when quiet, else one
   of ours, told once the open is over. */
struct FailureText {
    char own[MESSAGE_TEXT_SIZE];
    char *text;
    size_t size;
};

void begin_failure_text(FailureText *failure, unsigned flags, char *message, size_t size)
{
    int quiet = (flags & OPEN_QUIET) && message != NULL && size != 0;
    failure->text = quiet ? message : failure->own;
    failure->size = quiet ? size : sizeof failure->own;
    failure->text[0] = '\0';
}

void end_failure_text(const FailureText *failure, HWND window, const char *path, unsigned flags)
{
    if (!(flags & OPEN_QUIET) && failure->text[0] != '\0')
        tell_failed_open(window, path, failure->text);
}

/* install_opened_file's work, its failure's text into message. */
int install_quietly(HWND window, const OpenedFile *opened, unsigned flags, char *message, size_t size)
{
    switch (opened->outcome) {
    case OPENED_NOT_OPENED: snprintf(message, size, "Can't open %s", opened->path); return 0;
    case OPENED_NOT_READ: snprintf(message, size, "Can't read file"); return 0;
    case OPENED_PNG:
    case OPENED_BMP:
    case OPENED_KEPT: break;
    default: snprintf(message, size, "File type not supported"); return 0;
    }
    if (loader_failure(opened, message, size))
        return 1;
    put_image_in_place(opened, flags);
    copy_text(viewer.file_path, sizeof viewer.file_path, opened->path);
    set_title(window);
    InvalidateRect(window, NULL, TRUE);
    image_opened(window, opened->has_stamp ? &opened->stamp : NULL, flags);
    begin_animation(window);
    return 1;
}

} // namespace

int open_image_file(HWND window, const char *path, unsigned flags, char *message, size_t size)
{
    FailureText failure;
    begin_failure_text(&failure, flags, message, size);
    /* A name that doesn't fit in file_path could be neither recorded nor
       read again. */
    if (strlen(path) >= MAX_PATH) {
        snprintf(failure.text, failure.size, "Can't open %s", path);
        end_failure_text(&failure, window, path, flags);
        return 0;
    }
    /* The command line's file, already read and decoded, goes straight on
       display: the busy cursor is for an open that makes the user wait. */
    int waits = !preopened_file_ready(path);
    HCURSOR previous = waits ? begin_busy() : NULL;
    OpenedFile opened;
    take_or_read(&opened, path);
    if (flags & OPEN_KEEP_VIEW)
        refuse_unfinished(&opened);
    int result = install_opened_file(window, &opened, flags | OPEN_QUIET, failure.text, failure.size);
    if (waits)
        end_busy(previous);
    end_failure_text(&failure, window, path, flags);
    return result;
}

void prepare_opened_file(OpenedFile *opened, const char *path)
{
    memset(opened, 0, sizeof *opened);
    copy_text(opened->path, sizeof opened->path, path);
    opened->settings = viewer.decode;
    fill_png_request(&opened->request, opened->path, opened->error_text, &opened->settings);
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

namespace {

/* The most a single read asks the file for. */
constexpr size_t READ_AT_MOST = 0x7FFFFFFF;

/* A PNG file being decoded: read through a handle of the viewer's own,
   stopped once the cancel flag (when there is one) is set. */
struct PngReading {
    HANDLE file;
    const std::atomic<bool> *cancel;
};

int read_png_bytes(void *user, void *buffer, size_t size, size_t *got)
{
    PngReading *reading = static_cast<PngReading *>(user);
    if (reading->cancel && reading->cancel->load())
        return TAVLIN_READ_CANCELLED;
    DWORD wanted = (DWORD)(size < READ_AT_MOST ? size : READ_AT_MOST), read = 0;
    if (!ReadFile(reading->file, buffer, wanted, &read, NULL))
        return TAVLIN_READ_FAILED;
    *got = read;
    return TAVLIN_READ_OK;
}

/* With colour management: the file's colour source read first, then the
   file read again from its start and decoded for the display's profile
   (a copy of it, which a display change can't free meanwhile). */
int32_t decode_for_display(DecodeRequest *request, HANDLE file, PngReading *reading)
{
    tavlin_colour_source source;
    int found = tavlin_read_png_colour_source(read_png_bytes, reading, &source);
    if (found == TAVLIN_READ_CANCELLED) {
        tavlin_release_colour_source(&source);
        return tavlin_decode_source(request, read_png_bytes, reading); /* cancelled at its first read */
    }
    if (SetFilePointer(file, 0, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        tavlin_release_colour_source(&source);
        return tavlin_decode_source(request, NULL, NULL);
    }
    DWORD size = 0;
    BYTE *profile = copy_display_profile(&size);
    tavlin_display display = {profile, size};
    int32_t result = tavlin_decode_for_display(request, read_png_bytes, reading, &source, &display);
    if (profile)
        GlobalFree(profile);
    tavlin_release_colour_source(&source);
    return result;
}

} // namespace

int read_bmp_path(const char *path, BmpBlock *bmp)
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE)
        return BMP_NOT_OPENED;
    int result = read_bmp_file_data(file, bmp);
    CloseHandle(file);
    return result;
}

/* The decode of decode_png_file, from the file at the request's name; a
   file that can't be opened fails as decode_png_file fails on it (the
   library says so for a source that can't be read at all). */
int32_t decode_png_path(DecodeRequest *request, int managed, const std::atomic<bool> *cancel)
{
    HANDLE file = open_file_for_reading(request->file_name);
    if (file == INVALID_HANDLE_VALUE)
        return tavlin_decode_source(request, NULL, NULL);
    PngReading reading = {file, cancel};
    int32_t result = managed ? decode_for_display(request, file, &reading)
                             : tavlin_decode_source(request, read_png_bytes, &reading);
    CloseHandle(file);
    return result;
}

/* The one place the viewer asks the library for a decode. */
void load_opened_file(OpenedFile *opened, const std::atomic<bool> *cancel)
{
    if (opened->outcome == OPENED_PNG) {
        opened->decode_result = decode_png_path(&opened->request, opened->settings.colour_management, cancel);
        if (opened->decode_result == CONV_OK)
            orient_opened_file(opened);
    } else if (opened->outcome == OPENED_BMP) {
        opened->bmp_result = read_bmp_path(opened->path, &opened->bmp);
        if (opened->bmp_result == BMP_READ_OK)
            convert_bmp_for_display(&opened->bmp, &opened->settings);
    }
}

void read_opened_file(OpenedFile *opened, const std::atomic<bool> *cancel)
{
    if (sniff_opened_file(opened))
        load_opened_file(opened, cancel);
}

/* The record's image is the state's once installed; whatever else it held
   is freed. */
int install_opened_file(HWND window, OpenedFile *opened, unsigned flags, char *message, size_t size)
{
    FailureText failure;
    begin_failure_text(&failure, flags, message, size);
    int result = install_quietly(window, opened, flags, failure.text, failure.size);
    if (failure.text[0] != '\0')
        free_opened_file(opened);
    opened->outcome = OPENED_NOTHING;
    end_failure_text(&failure, window, opened->path, flags);
    return result;
}

int opened_file_serves(const OpenedFile *opened, const char *path)
{
    return strcmp(opened->path, path) == 0 && same_decode_settings(&opened->settings, &viewer.decode);
}

void free_opened_file(OpenedFile *opened)
{
    if (opened->outcome == OPENED_PNG && opened->decode_result == CONV_OK)
        GlobalFree(opened->request.dib);
    else if ((opened->outcome == OPENED_BMP && opened->bmp_result == BMP_READ_OK) || opened->outcome == OPENED_KEPT)
        GlobalFree(opened->bmp.block);
    opened->outcome = OPENED_NOTHING;
}

void move_opened_file(OpenedFile *to, OpenedFile *from)
{
    *to = *from;
    to->request.file_name = to->path;
    to->request.error_text = to->error_text;
    from->outcome = OPENED_NOTHING;
}

namespace {

/* The loaders' end: the image in place of the one on display (1), or its
   failure told (0). */
int put_in_place_or_tell(HWND window, const OpenedFile *opened)
{
    char message[MESSAGE_TEXT_SIZE];
    if (!loader_failure(opened, message, sizeof message)) {
        put_image_in_place(opened, 0);
        begin_animation(window);
        return 1;
    }
    show_message(window, MESSAGE_ERROR_DEFAULT, "%s", message);
    return 0;
}

} // namespace

int open_bmp_file(HWND window, const char *path)
{
    OpenedFile opened;
    prepare_opened_file(&opened, path);
    opened.outcome = OPENED_BMP;
    load_opened_file(&opened, NULL);
    return put_in_place_or_tell(window, &opened);
}

/* The image decoded ahead serves when it is this file's PNG; any other
   image it holds is dropped before the decode. */
int open_png_file(HWND window, const char *path)
{
    OpenedFile opened;
    opened.outcome = OPENED_NOTHING;
    if (!take_preloaded_file(path, &opened) || opened.outcome != OPENED_PNG) {
        free_opened_file(&opened);
        prepare_opened_file(&opened, path);
        opened.outcome = OPENED_PNG;
        load_opened_file(&opened, NULL);
    }
    return put_in_place_or_tell(window, &opened);
}

void reload_image(HWND window)
{
    drop_kept_image(); /* read under the settings before */
    if (viewer.properties.file_format == FORMAT_PNG && viewer.file_path[0] != '\0') {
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
