/* Opening images: by the command line, the Open dialog or a drop, a file
   is told PNG or BMP by its first two bytes and read by its loader. A new
   image replaces the one on display only once it has been read completely;
   a failure is reported and leaves the image, its properties, the path and
   the title as they were. */
#include "viewer.h"

#include "bmp_check.h"
#include "tavlin.h"

#include <stdio.h>
#include <string.h>

namespace {

HANDLE open_for_reading(const char *path)
{
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
}

/* A BMP file read whole: the packed bitmap in a block of the file's size
   (its last 14 bytes stay zero). */
struct BmpRead {
    BYTE *block;
    DWORD dib_size;
    DWORD bits_offset;
};

/* Reads the file header and the rest of the file into a new block; gives
   the block, or null after telling the user why not. Closes the file. */
BmpRead read_bmp_file(HWND window, HANDLE file)
{
    BmpRead bmp = {NULL, 0, 0};
    DWORD file_size = GetFileSize(file, NULL);
    if (file_size == INVALID_FILE_SIZE) {
        show_message(window, 0, "Can't read file size");
        return bmp;
    }
    BYTE file_header[BMP_FILE_HEADER_SIZE];
    DWORD got = 0;
    if (!ReadFile(file, file_header, sizeof file_header, &got, NULL) || got != sizeof file_header) {
        show_message(window, 0, "Invalid BMP file");
        return bmp;
    }
    DWORD off_bits = read_le32(file_header + 10);
    BYTE *block = (BYTE *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, file_size);
    if (!block) {
        show_message(window, 0, "Can't allocate memory for BMP");
        return bmp;
    }
    DWORD dib_size = file_size - BMP_FILE_HEADER_SIZE;
    if (!ReadFile(file, block, dib_size, &got, NULL) || got != dib_size) {
        show_message(window, 0, "Error reading file");
        GlobalFree(block);
        return bmp;
    }
    if (!bmp_block_is_valid(block, dib_size, off_bits)) {
        show_message(window, 0, "Invalid BMP file");
        GlobalFree(block);
        return bmp;
    }
    bmp.block = block;
    bmp.dib_size = dib_size;
    bmp.bits_offset = off_bits - BMP_FILE_HEADER_SIZE;
    return bmp;
}

void install_bmp(const BmpRead *bmp)
{
    free_image();
    viewer.dib = bmp->block;
    viewer.dib_size = bmp->dib_size;
    viewer.bits_offset = bmp->bits_offset;
    viewer.bits = bmp->block + bmp->bits_offset;
    record_bmp_properties(bmp->block);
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
    HANDLE file = open_for_reading(path);
    if (file == INVALID_HANDLE_VALUE) {
        show_message(window, 0, "Can't open %s", path);
        return 0;
    }
    DWORD got = 0;
    BOOL read = ReadFile(file, signature, 2, &got, NULL);
    CloseHandle(file);
    if (!read) {
        show_message(window, 0, "Can't read file");
        return 0;
    }
    if (got < 2)
        signature[0] = signature[1] = 0;
    return 1;
}

int open_by_content(HWND window, const char *path)
{
    /* A name that doesn't fit in file_path could be neither recorded nor
       read again. */
    if (strlen(path) >= MAX_PATH) {
        show_message(window, 0, "Can't open %s", path);
        return 0;
    }
    BYTE signature[2];
    if (!read_signature(window, path, signature))
        return 0;
    int loaded = 0;
    if (signature[0] == 0x89 && signature[1] == 0x50) {
        loaded = open_png_file(window, path);
    } else if (signature[0] == 0x42 && signature[1] == 0x4D) {
        loaded = open_bmp_file(window, path);
    } else {
        show_message(window, 0, "File type not supported");
        return 0;
    }
    if (!loaded)
        return 1;
    /* path may be file_path itself: copy_text moves overlapping text. */
    copy_text(viewer.file_path, sizeof viewer.file_path, path);
    set_title(window);
    InvalidateRect(window, NULL, TRUE);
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
    HANDLE file = open_for_reading(path);
    if (file == INVALID_HANDLE_VALUE) {
        show_message(window, 0, "Can't open %s", path);
        return 0;
    }
    BmpRead bmp = read_bmp_file(window, file);
    CloseHandle(file);
    if (!bmp.block)
        return 0;
    install_bmp(&bmp);
    return 1;
}

int open_png_file(HWND window, const char *path)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request;
    fill_decode_request(&request, path, error_text);
    if (decode_png_file(&request) != CONV_OK) {
        show_message(window, 0, "Can't load PNG image: %s", error_text);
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
}

void handle_drop(HWND window, HDROP drop)
{
    char name[MAX_PATH];
    if (DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0) == 1 && DragQueryFileA(drop, 0, name, sizeof name) != 0)
        open_image_file(window, name);
    DragFinish(drop);
}
