/* GDI drawing besides StretchDIBits: filling rectangles, reading a pixel,
   text through the screen back end's hook, and reading a DIB section's rows
   back with GetDIBits. */
#include <windows.h>

#include "gdi_internal.h"
#include "memory_internal.h"

#include <atomic>
#include <string.h>

namespace {

std::atomic<GdiTextHook> text_hook{nullptr};
std::atomic<GdiMeasureHook> measure_hook{nullptr};

/* The highest system colour index; FillRect takes index + 1 as a brush. */
constexpr UINT_PTR MAX_SYS_COLOR = 30;

bool brush_color(HBRUSH brush, COLORREF *color, bool *hollow)
{
    UINT_PTR value = (UINT_PTR)brush;
    *hollow = false;
    if (value >= 1 && value <= MAX_SYS_COLOR + 1) {
        /* A system colour index plus one stands for that colour's brush, as
           in a window class's background. */
        *color = GetSysColor((int)(value - 1));
        return true;
    }
    GdiObject *object = gdi_object_from_handle(brush, GDI_KIND_BRUSH);
    if (object == nullptr)
        return false;
    *color = object->brush_color;
    *hollow = object->hollow;
    return true;
}

void fill_area(const PixelTarget *t, const RECT *area, DWORD raw)
{
    for (LONG y = area->top; y < area->bottom; y++) {
        BYTE *row = gdi_target_row(t, y);
        if (t->format->bit_count == 32) {
            DWORD *out = (DWORD *)row;
            DWORD v = raw | t->filler;
            for (LONG x = area->left; x < area->right; x++)
                out[x] = v;
            continue;
        }
        for (LONG x = area->left; x < area->right; x++)
            gdi_store_raw(t, row, x, raw);
    }
}

RECT clipped(const RECT *r, const RECT *clip)
{
    RECT a = {r->left > clip->left ? r->left : clip->left, r->top > clip->top ? r->top : clip->top,
              r->right < clip->right ? r->right : clip->right, r->bottom < clip->bottom ? r->bottom : clip->bottom};
    return a;
}

/* Copies the section's colour table into the caller's header, as many
   entries as that header has room for by its own count. */
void give_color_table(const DibHeader *requested, const GdiBitmap *b, LPBITMAPINFO info)
{
    int count = requested->format.color_count < b->format.color_count ? requested->format.color_count
                                                                       : b->format.color_count;
    BYTE *table = (BYTE *)info + requested->table_offset;
    for (int i = 0; i < count; i++) {
        DWORD c = b->format.colors[i];
        BYTE bytes[4] = {(BYTE)c, (BYTE)(c >> 8), (BYTE)(c >> 16), 0};
        memcpy(table + (SIZE_T)i * requested->entry_size, bytes, requested->entry_size);
    }
}

bool same_layout(const DibHeader *h, const GdiBitmap *b)
{
    if (h->width != b->width || h->format.bit_count != b->format.bit_count || !gdi_uncompressed_format(h))
        return false;
    return h->format.bit_count <= 8 || memcmp(h->format.masks, b->format.masks, sizeof h->format.masks) == 0;
}

/* With no bits, GetDIBits describes the bitmap: the whole header when its
   bit count is 0, else the image size of that format. */
int describe_bitmap(const GdiBitmap *b, LPBITMAPINFO info)
{
    SIZE_T readable;
    if (global_readable_extent(info, &readable) && readable < sizeof(BITMAPINFOHEADER))
        return 0;
    BITMAPINFOHEADER *h = &info->bmiHeader;
    if (h->biSize < sizeof(BITMAPINFOHEADER))
        return 0;
    if (h->biBitCount == 0) {
        h->biWidth = b->width;
        h->biHeight = b->top_down ? -b->height : b->height;
        h->biPlanes = 1;
        h->biBitCount = (WORD)b->format.bit_count;
        h->biCompression = BI_RGB;
        h->biClrUsed = 0;
    }
    uint64_t stride = ((uint64_t)b->width * h->biBitCount + 31) / 32 * 4;
    uint64_t size = stride * (uint64_t)b->height;
    h->biSizeImage = size > 0xFFFFFFFFu ? 0 : (DWORD)size;
    return (int)b->height;
}

int copy_rows(const GdiBitmap *b, UINT start, UINT lines, BYTE *bits, const DibHeader *h)
{
    if (start >= (UINT)b->height)
        return 0;
    UINT count = lines < (UINT)b->height - start ? lines : (UINT)b->height - start;
    SIZE_T writable;
    /* Never write past the end of the caller's block. */
    if (global_readable_extent(bits, &writable) && writable / b->stride < count)
        count = (UINT)(writable / b->stride);
    for (UINT i = 0; i < count; i++) {
        /* Scan lines count from the bottom for bottom-up output. */
        LONG picture_row = h->top_down ? (LONG)(start + i) : b->height - 1 - (LONG)(start + i);
        LONG section_row = b->top_down ? picture_row : b->height - 1 - picture_row;
        memcpy(bits + (SIZE_T)i * b->stride, b->bits + (SIZE_T)section_row * b->stride, b->stride);
    }
    return (int)count;
}

} // namespace

void gdi_set_text_hook(GdiTextHook hook)
{
    text_hook.store(hook);
}

void gdi_set_measure_hook(GdiMeasureHook hook)
{
    measure_hook.store(hook);
}

int WINAPI FillRect(HDC dc, CONST RECT *rect, HBRUSH brush)
{
    PixelTarget target;
    COLORREF color;
    bool hollow;
    if (!gdi_dc_target(dc, &target) || rect == nullptr || !brush_color(brush, &color, &hollow)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (hollow)
        return 1; /* the hollow brush paints nothing */
    RECT area = clipped(rect, &target.clip);
    fill_area(&target, &area, gdi_bgrx_to_raw(target.format, gdi_bgrx_from_colorref(color)));
    return 1;
}

COLORREF WINAPI GetPixel(HDC dc, int x, int y)
{
    PixelTarget target;
    if (!gdi_dc_target(dc, &target))
        return CLR_INVALID;
    if (x < target.clip.left || x >= target.clip.right || y < target.clip.top || y >= target.clip.bottom)
        return CLR_INVALID;
    DWORD raw = gdi_load_raw(target.format, gdi_target_row(&target, y), x);
    return gdi_colorref_from_bgrx(gdi_raw_to_bgrx(target.format, raw));
}

BOOL WINAPI TextOutA(HDC handle, int x, int y, LPCSTR text, int length)
{
    GdiDc *dc = gdi_dc_from_handle(handle);
    GdiTextHook hook = text_hook.load();
    if (dc == nullptr || dc->surface == nullptr || hook == nullptr || (text == nullptr && length != 0) ||
        length < 0)
        return FALSE;
    return hook(dc->surface, &dc->clip, x, y, text, length, &dc->text);
}

/* Any device context measures, a memory one too, as on Windows. */
BOOL WINAPI GetTextExtentPoint32A(HDC handle, LPCSTR text, int length, LPSIZE size)
{
    GdiMeasureHook hook = measure_hook.load();
    if (gdi_dc_from_handle(handle) == nullptr || hook == nullptr || size == nullptr ||
        (text == nullptr && length != 0) || length < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (length == 0) {
        size->cx = 0;
        return hook("", 0, size); /* the font's height, no width */
    }
    return hook(text, length, size);
}

int WINAPI GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage)
{
    GdiObject *object = gdi_object_from_handle(bitmap, GDI_KIND_BITMAP);
    if (gdi_dc_from_handle(dc) == nullptr || object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (usage != DIB_RGB_COLORS || info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const GdiBitmap *b = &object->bitmap;
    if (bits == nullptr)
        return describe_bitmap(b, info);
    /* Rows are handed out in the section's own layout only. */
    DibHeader requested;
    if (!gdi_read_dib_header(info, &requested) || !same_layout(&requested, b)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (b->format.bit_count <= 8)
        give_color_table(&requested, b, info);
    return copy_rows(b, start, lines, (BYTE *)bits, &requested);
}
