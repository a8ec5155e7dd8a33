/* Save As PNG, Save As BMP and Copy: the image on display handed to a file
   or to the clipboard, ViewerState left as it was.

   A save never destroys the file it replaces: the new file is written
   under a temporary name in the target's folder and renamed over the target
   only once it is complete. On any failure the target is as it was and the
   temporary file is gone. */
#include "viewer.h"

#include "bmp_check.h"
#include "tavlin.h"

#include <stdio.h>
#include <string.h>

namespace {

/* The folder part of a path ("." when it names none), for the temporary
   file that is renamed over the target. */
void folder_of(const char *path, char folder[MAX_PATH])
{
    const char *name = display_name(path);
    size_t length = (size_t)(name - path);
    if (length == 0) {
        copy_text(folder, MAX_PATH, ".");
        return;
    }
    if (length > 1)
        length--; /* drop the separator, but keep the root folder's "/" */
    if (length >= MAX_PATH)
        length = MAX_PATH - 1;
    memcpy(folder, path, length);
    folder[length] = '\0';
}

/* Creates an empty temporary file beside target; gives 0 when it can't. */
int create_temp_file(const char *target, char temp[MAX_PATH])
{
    char folder[MAX_PATH];
    folder_of(target, folder);
    return GetTempFileNameA(folder, "gbx", 0, temp) != 0;
}

/* Puts the finished temporary file in the target's place; on failure the
   temporary file is removed and the target left alone. */
int replace_with_temp_file(const char *temp, const char *target)
{
    if (MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING))
        return 1;
    DeleteFileA(temp);
    return 0;
}

void put_u16(BYTE *p, DWORD value)
{
    p[0] = (BYTE)value;
    p[1] = (BYTE)(value >> 8);
}

void put_u32(BYTE *p, DWORD value)
{
    put_u16(p, value);
    put_u16(p + 2, value >> 16);
}

/* Writes the 14-byte file header and the whole block; gives 0 when any
   write or the close fails. */
int write_bmp_stream(const char *path)
{
    FILE *file = fopen(path, "wb");
    if (!file)
        return 0;
    BYTE header[BMP_FILE_HEADER_SIZE];
    put_u16(header, 0x4D42); /* "BM" */
    put_u32(header + 2, viewer.dib_size + BMP_FILE_HEADER_SIZE);
    put_u16(header + 6, 0);
    put_u16(header + 8, 0);
    put_u32(header + 10, viewer.bits_offset + BMP_FILE_HEADER_SIZE);
    int written = fwrite(header, 1, sizeof header, file) == sizeof header &&
                  fwrite(viewer.dib, 1, viewer.dib_size, file) == viewer.dib_size;
    int closed = fclose(file) == 0;
    return written && closed;
}

/* Runs the Save dialog; name holds the initial name and receives the
   chosen path. Gives 0 when the user cancelled. */
int ask_save_path(HWND owner, char name[MAX_PATH], const char *filter, const char *title, const char *extension)
{
    OPENFILENAMEA request;
    fill_file_dialog(&request, owner, filter, title, name, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST);
    request.lpstrDefExt = extension;
    return GetSaveFileNameA(&request) != 0;
}

/* The dialog offers the file on display only when it is of the kind being
   saved. */
void initial_save_name(char name[MAX_PATH], int offer_current)
{
    copy_text(name, MAX_PATH, offer_current ? viewer.file_path : "");
}

/* A failed PNG save always names its cause and code: the file around the
   encoder's own output can't be made or put in place either. */
const char WRITE_FILE_TEXT[] = "Unable to write file";

void show_png_save_failure(HWND owner, int result, const char *cause)
{
    show_message(owner, 0, "Can't save file: %s\r\n(%d)", cause, result);
}

} // namespace

int write_png_file(HWND owner, const char *path)
{
    char temp[MAX_PATH];
    if (!create_temp_file(path, temp)) {
        show_png_save_failure(owner, CONV_ERR_WRITE_FILE, WRITE_FILE_TEXT);
        return 0;
    }
    char error_text[ERROR_TEXT_SIZE];
    int result = encode_current_image(temp, error_text);
    if (result != CONV_OK) {
        DeleteFileA(temp);
        show_png_save_failure(owner, result, error_text);
        return 0;
    }
    if (!replace_with_temp_file(temp, path)) {
        show_png_save_failure(owner, CONV_ERR_WRITE_FILE, WRITE_FILE_TEXT);
        return 0;
    }
    return 1;
}

int write_bmp_file(HWND owner, const char *path)
{
    char temp[MAX_PATH];
    if (!create_temp_file(path, temp)) {
        show_message(owner, 0, "Can't save file");
        return 0;
    }
    if (!write_bmp_stream(temp)) {
        DeleteFileA(temp);
        show_message(owner, 0, "Can't save file");
        return 0;
    }
    if (!replace_with_temp_file(temp, path)) {
        show_message(owner, 0, "Can't save file");
        return 0;
    }
    return 1;
}

void save_as_png(HWND owner)
{
    char name[MAX_PATH];
    initial_save_name(name, viewer.file_format == FORMAT_PNG);
    if (!ask_save_path(owner, name, "PNG image (*.png)\0*.png\0", "Save As PNG", "png"))
        return;
    HCURSOR previous = begin_busy();
    write_png_file(owner, name);
    end_busy(previous);
}

void save_as_bmp(HWND owner)
{
    char name[MAX_PATH];
    initial_save_name(name, viewer.file_format == FORMAT_BMP || viewer.file_format == FORMAT_BMP_CORE);
    if (!ask_save_path(owner, name, "BMP image (*.bmp)\0*.bmp\0", "Save As BMP", "bmp"))
        return;
    HCURSOR previous = begin_busy();
    write_bmp_file(owner, name);
    end_busy(previous);
}

namespace {

/* Fills a new shareable block with the data and hands it to the open
   clipboard; tells the user when that fails. */
void offer_to_clipboard(HWND owner, const void *data, DWORD size, UINT format)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, size);
    void *target = block ? GlobalLock(block) : NULL;
    if (!target) {
        if (block)
            GlobalFree(block);
        show_message(owner, 0, "Can't allocate memory for clipboard");
        return;
    }
    memcpy(target, data, size);
    GlobalUnlock(block);
    if (!SetClipboardData(format, block)) {
        GlobalFree(block); /* the clipboard took nothing */
        show_message(owner, 0, "Can't set clipboard data");
    }
}

} // namespace

void copy_to_clipboard(HWND owner, const void *data, DWORD size, UINT format)
{
    if (!data)
        return;
    if (!OpenClipboard(owner)) {
        show_message(owner, 0, "Can't open the clipboard");
        return;
    }
    if (!EmptyClipboard())
        show_message(owner, 2, "Can't clear the clipboard");
    else
        offer_to_clipboard(owner, data, size, format);
    CloseClipboard();
}
