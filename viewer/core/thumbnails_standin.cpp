/* A plain stand-in for the thumbnail maker until the cached, reduced one
   is here: the whole file decoded (tavlin) or read (BMP), then drawn
   smaller through GDI into the tile. */
#include "thumbnails.h"

#include "bmp_file.h"
#include "tavlin.h"
#include "tavlin_layout.h"

#include <stdlib.h>
#include <string.h>

namespace {

int stop_asked(const volatile LONG *cancel)
{
    return cancel && *cancel != 0;
}

/* The file's bitmap: a fixed global block, its rows at *bits_offset. */
BYTE *read_picture(const char *path, DWORD *size, DWORD *bits_offset)
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    BYTE signature[2];
    int kind = read_file_signature(file, signature) ? file_kind(signature) : FILE_KIND_OTHER;
    if (kind == FILE_KIND_BMP) {
        BmpBlock bmp;
        int result = read_bmp_file_data(file, &bmp);
        CloseHandle(file);
        if (result != BMP_READ_OK)
            return NULL;
        *size = bmp.dib_size;
        *bits_offset = bmp.bits_offset;
        return bmp.block;
    }
    CloseHandle(file);
    if (kind != FILE_KIND_PNG)
        return NULL;
    char error_text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request;
    memset(&request, 0, sizeof request);
    request.struct_size = DECODE_SHORT_SIZE;
    request.file_name = path;
    request.error_text = error_text;
    if (decode_png_file(&request) != CONV_OK)
        return NULL;
    *size = request.dib_size;
    *bits_offset = request.bits_offset;
    return (BYTE *)request.dib;
}

int draw_reduced(const BYTE *dib, DWORD size, DWORD bits_offset, int tile_px, ThumbnailTile *out)
{
    tavlin_dib_layout layout;
    if (tavlin_read_dib_layout(dib, size, &layout) != TAVLIN_LAYOUT_OK || layout.width <= 0 || layout.height <= 0)
        return 0;
    int w = layout.width, h = (int)layout.height;
    int tw = w, th = h;
    if (w > tile_px || h > tile_px) {
        tw = w >= h ? tile_px : (int)((long long)w * tile_px / h);
        th = w >= h ? (int)((long long)h * tile_px / w) : tile_px;
        tw = tw > 0 ? tw : 1;
        th = th > 0 ? th : 1;
    }
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = tw;
    info.bmiHeader.biHeight = -th;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = NULL;
    HBITMAP section = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    HDC dc = CreateCompatibleDC(NULL);
    int done = 0;
    if (section && dc) {
        HGDIOBJ previous = SelectObject(dc, section);
        SetStretchBltMode(dc, COLORONCOLOR);
        if (StretchDIBits(dc, 0, 0, tw, th, 0, 0, w, h, dib + bits_offset, (const BITMAPINFO *)dib, DIB_RGB_COLORS,
                          SRCCOPY) > 0) {
            out->pixels = (unsigned char *)malloc((size_t)tw * th * 4);
            if (out->pixels) {
                memcpy(out->pixels, bits, (size_t)tw * th * 4);
                for (size_t i = 0; i < (size_t)tw * th; i++)
                    out->pixels[i * 4 + 3] = 255;
                out->width = tw;
                out->height = th;
                done = 1;
            }
        }
        SelectObject(dc, previous);
    }
    if (dc)
        DeleteDC(dc);
    if (section)
        DeleteObject(section);
    return done;
}

} // namespace

ThumbnailOutcome thumbnail_for_file(const char *path, int tile_px, const volatile LONG *cancel, ThumbnailTile *out)
{
    memset(out, 0, sizeof *out);
    if (stop_asked(cancel))
        return THUMBNAIL_CANCELLED;
    DWORD size = 0, bits_offset = 0;
    BYTE *dib = read_picture(path, &size, &bits_offset);
    if (!dib)
        return stop_asked(cancel) ? THUMBNAIL_CANCELLED : THUMBNAIL_FAILED;
    int made = !stop_asked(cancel) && draw_reduced(dib, size, bits_offset, tile_px, out);
    GlobalFree(dib);
    if (stop_asked(cancel)) {
        release_thumbnail(out);
        return THUMBNAIL_CANCELLED;
    }
    return made ? THUMBNAIL_MADE : THUMBNAIL_FAILED;
}

void release_thumbnail(ThumbnailTile *tile)
{
    free(tile->pixels);
    memset(tile, 0, sizeof *tile);
}
