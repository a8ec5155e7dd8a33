/* Save As PNG, Save As BMP and Copy: the image on display handed to a file
   or to the clipboard, ViewerState left as it was.

   A save never destroys the file it replaces: the new file is written
   under a temporary name beside the target and put in its place only once
   it is complete (bmp_file.h). On any failure the target is as it was and
   the temporary file is gone. An image with a colour space of its own is
   saved with it (save_colour.cpp). */
#include "viewer.h"

#include "bmp_file.h"
#include "tavlin.h"
#include "tavlin_alpha.h"

#include <stdio.h>
#include <string.h>

namespace {

/* Runs the Save dialog; name holds the initial name and receives the
   chosen path. Gives 0 when the user cancelled or the dialog failed (told). */
int ask_save_path(HWND owner, char name[MAX_PATH], const char *filter, const char *title, const char *extension)
{
    OPENFILENAMEA request;
    fill_file_dialog(&request, owner, filter, title, name, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST);
    request.lpstrDefExt = extension;
    if (GetSaveFileNameA(&request))
        return 1;
    report_file_dialog_failure(owner);
    return 0;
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
    show_message(owner, MESSAGE_ERROR_DEFAULT, "Can't save file: %s\r\n(%d)", cause, result);
}

} // namespace

int write_png_file(HWND owner, const char *path)
{
    char temp[REPLACE_PATH_SIZE];
    if (!begin_file_replacement(path, temp, sizeof temp)) {
        show_png_save_failure(owner, CONV_ERR_WRITE_FILE, WRITE_FILE_TEXT);
        return 0;
    }
    char error_text[ERROR_TEXT_SIZE];
    SavedImage saved;
    int result = CONV_ERR_READ_FILE;
    if (take_saved_image(&saved))
        result = encode_dib_image(temp, saved.block.dib, saved.block.dib_size, saved.block.bits_offset,
                                  &saved.source, viewer.decode.show_transparency ? TAVLIN_ENCODE_ALPHA : 0,
                                  error_text); /* as shown */
    else
        copy_text(error_text, sizeof error_text, "Unable to read file");
    release_saved_image(&saved);
    if (result != CONV_OK) {
        DeleteFileA(temp);
        show_png_save_failure(owner, result, error_text);
        return 0;
    }
    if (!finish_file_replacement(temp, path)) {
        show_png_save_failure(owner, CONV_ERR_WRITE_FILE, WRITE_FILE_TEXT);
        return 0;
    }
    return 1;
}

int write_bmp_file(HWND owner, const char *path)
{
    SavedImage image;
    int saved = 0;
    if (take_saved_image(&image)) {
        FileBlock block;
        bmp_block_to_save(&image, &block);
        saved = save_bmp_file(path, block.dib, block.dib_size, block.bits_offset);
        release_file_pixels(&block);
    }
    release_saved_image(&image);
    if (!saved) {
        show_message(owner, MESSAGE_ERROR_DEFAULT, "Can't save file");
        return 0;
    }
    return 1;
}

void save_as_png(HWND owner)
{
    char name[MAX_PATH];
    initial_save_name(name, viewer.properties.file_format == FORMAT_PNG);
    if (!ask_save_path(owner, name, "PNG image (*.png)\0*.png\0", "Save As PNG", "png"))
        return;
    HCURSOR previous = begin_busy();
    write_png_file(owner, name);
    end_busy(previous);
}

void save_as_bmp(HWND owner)
{
    char name[MAX_PATH];
    int format = viewer.properties.file_format;
    initial_save_name(name, format == FORMAT_BMP || format == FORMAT_BMP_CORE);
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
        show_message(owner, MESSAGE_ERROR_DEFAULT, "Can't allocate memory for clipboard");
        return;
    }
    memcpy(target, data, size);
    GlobalUnlock(block);
    if (!SetClipboardData(format, block)) {
        GlobalFree(block); /* the clipboard took nothing */
        show_message(owner, MESSAGE_ERROR_DEFAULT, "Can't set clipboard data");
    }
}

} // namespace

void copy_to_clipboard(HWND owner, const void *data, DWORD size, UINT format)
{
    if (!data)
        return;
    /* The owner, not null: on Windows EmptyClipboard makes the opener the
       clipboard's owner, and SetClipboardData refuses an ownerless one. */
    if (!OpenClipboard(owner)) {
        show_message(owner, MESSAGE_ERROR_DEFAULT, "Can't open the clipboard");
        return;
    }
    if (!EmptyClipboard())
        show_message(owner, MESSAGE_WARNING, "Can't clear the clipboard");
    else
        offer_to_clipboard(owner, data, size, format);
    CloseClipboard();
}

namespace {

/* Copy: the block as a packed bitmap that any GDI reads as the viewer
   shows it. A BMP file may leave a gap between the colour table and the
   pixels, which CF_DIB has no field for, or have a header or table that
   readers take differently (pack_dib); such a block goes to the clipboard
   packed, the block on display unchanged. */
void copy_block(HWND owner, const FileBlock *block)
{
    if (dib_is_packed(block->dib, block->dib_size, block->bits_offset)) {
        copy_to_clipboard(owner, block->dib, block->dib_size, CF_DIB);
        return;
    }
    DWORD size = 0;
    BYTE *packed = pack_dib(block->dib, block->dib_size, block->bits_offset, &size);
    if (!packed) {
        show_message(owner, MESSAGE_ERROR_DEFAULT, "Can't allocate memory for clipboard");
        return;
    }
    copy_to_clipboard(owner, packed, size, CF_DIB);
    GlobalFree(packed);
}

} // namespace

/* The file's pixels (take_file_pixels), not the display's. */
void copy_image(HWND owner)
{
    if (!viewer.dib)
        return;
    FileBlock block;
    if (take_file_pixels(&block))
        copy_block(owner, &block);
    else
        show_message(owner, MESSAGE_ERROR_DEFAULT, "Can't read file");
    release_file_pixels(&block);
}
