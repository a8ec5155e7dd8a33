/* GDI objects and device contexts: brushes, fonts (stock only), DIB
   sections, memory DCs and the paint DCs that draw on a window's surface.

   Every live handle is recorded in one registry, so that a stale or foreign
   handle is refused instead of followed. Objects themselves are used by one
   thread at a time, as GDI objects are. */
#include <windows.h>

#include "gdi_internal.h"

#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// Makes, selects and destroys the brushes, fonts, bitmaps and device contexts behind GDI handles.
// A handle is the address of its record, and the public calls look it up in the registry before
// casting it. A DC starts out with stock objects; SelectObject swaps others in and counts the DCs
// that hold each one, and this count decides whether DeleteObject destroys at once, waits or
// refuses. Drawing code gets its pixels from gdi_dc_target, which gives window surfaces and
// selected bitmaps one common form.
struct GdiRegistry {
    // Guards the map only, and is released before a looked-up record is used.
    std::mutex lock;
    std::unordered_map<const void *, int> live; /* handle -> GdiKind */
};

GdiRegistry &registry()
{
    // Allocated on first use and never freed, so handles can still be looked up while other static
    // objects are being destroyed at exit.
    static GdiRegistry *instance = new GdiRegistry;
    return *instance;
}

void register_handle(const void *handle, int kind)
{
    GdiRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.live[handle] = kind;
}

void unregister_handle(const void *handle)
{
    GdiRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.live.erase(handle);
}

// Compares the address without reading through it, so a stale pointer can be asked about. 0 means
// not live, which is distinct because GdiKind starts at 1.
int handle_kind(const void *handle)
{
    GdiRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Uses find because operator[] would add an entry for every unknown handle asked about.
    auto found = r.live.find(handle);
    return found == r.live.end() ? 0 : found->second;
}

// Slots of the stock table. The first ones equal the Windows indices WHITE_BRUSH ... NULL_BRUSH,
// so GetStockObject can use its argument as a slot directly.
enum {
    STOCK_BRUSH_COUNT = NULL_BRUSH + 1,
    SYS_BRUSH_WINDOW,
    SYS_BRUSH_WINDOWTEXT,
    SYS_BRUSH_BTNFACE,
    STOCK_SYSTEM_FONT,
    STOCK_GUI_FONT,
    STOCK_DEFAULT_BITMAP,
    STOCK_COUNT
};

/* The brightest colours of the stock brushes, WHITE_BRUSH ... BLACK_BRUSH. */
const COLORREF STOCK_BRUSH_COLORS[BLACK_BRUSH + 1] = {
    RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64), RGB(0, 0, 0)};

// Expects a zeroed table. It must not call stock_object, whose static initialiser is running this
// very function.
GdiObject *make_stock(GdiObject *table)
{
    for (int i = 0; i < STOCK_COUNT; i++) {
        table[i].stock = true;
        table[i].kind = GDI_KIND_BRUSH;
    }
    for (int i = WHITE_BRUSH; i <= BLACK_BRUSH; i++)
        table[i].brush_color = STOCK_BRUSH_COLORS[i];
    table[NULL_BRUSH].hollow = true;
    table[SYS_BRUSH_WINDOW].brush_color = GetSysColor(COLOR_WINDOW);
    table[SYS_BRUSH_WINDOWTEXT].brush_color = GetSysColor(COLOR_WINDOWTEXT);
    table[SYS_BRUSH_BTNFACE].brush_color = GetSysColor(COLOR_BTNFACE);
    table[STOCK_SYSTEM_FONT].kind = GDI_KIND_FONT;
    table[STOCK_GUI_FONT].kind = GDI_KIND_FONT;
    /* A memory DC starts with this 1x1 monochrome bitmap selected. */
    static BYTE default_bits[4];
    GdiObject *bitmap = &table[STOCK_DEFAULT_BITMAP];
    bitmap->kind = GDI_KIND_BITMAP;
    // One pixel of 1 bit fills a 32-bit word, hence stride 4 and four bytes. Index 0 stays black
    // from the zeroed format, and index 1 is made white below.
    bitmap->bitmap = GdiBitmap{1, 1, false, 4, default_bits, NULL, PixelFormat{}};
    bitmap->bitmap.format.bit_count = 1;
    bitmap->bitmap.format.color_count = 2;
    bitmap->bitmap.format.colors[1] = 0xFFFFFF;
    // Comes last because the registry stores its own copy of the kind, so fonts and the bitmap
    // must already have theirs.
    for (int i = 0; i < STOCK_COUNT; i++)
        register_handle(&table[i], table[i].kind);
    return table;
}

GdiObject *stock_object(int index)
{
    static GdiObject *table = make_stock(new GdiObject[STOCK_COUNT]());
    return &table[index];
}

// The handle leaves the registry before the memory goes, so a lookup cannot find a freed record.
// For a bitmap this also ends the life of the pixels that CreateDIBSection handed out.
void destroy_object(GdiObject *object)
{
    unregister_handle(object);
    if (object->kind == GDI_KIND_BITMAP)
        GlobalFree(object->bitmap.block);
    delete object;
}

// Stock objects are shared by any number of DCs and never destroyed, so they are not counted.
// release skips them too, which keeps the counts balanced.
void hold(GdiObject *object)
{
    if (object != nullptr && !object->stock)
        object->selections++;
}

/* Lets go of an object a DC held; one whose deletion was asked for while it
   was selected goes now. */
void release(GdiObject *object)
{
    // A paint DC has no bitmap, so free_dc passes null here.
    if (object == nullptr || object->stock)
        return;
    object->selections--;
    if (object->selections == 0 && object->delete_pending)
        destroy_object(object);
}

// A null surface makes a memory DC. The initial objects are all stock, so they need no hold. The
// clip stays empty: gdi_create_surface_dc fills it for a paint DC, and a memory DC is clipped to
// its bitmap instead.
GdiDc *new_dc(GdiSurface *surface)
{
    GdiDc *dc = new (std::nothrow) GdiDc{};
    if (dc == nullptr)
        return nullptr;
    dc->surface = surface;
    dc->bitmap = surface == nullptr ? stock_object(STOCK_DEFAULT_BITMAP) : nullptr;
    dc->brush = stock_object(WHITE_BRUSH);
    dc->font = stock_object(STOCK_SYSTEM_FONT);
    dc->stretch_mode = BLACKONWHITE;
    dc->text = GdiTextState{RGB(0, 0, 0), RGB(255, 255, 255), OPAQUE};
    register_handle(dc, GDI_KIND_DC);
    return dc;
}

// May destroy a brush whose deletion was pending. A bitmap only has its count lowered, since
// DeleteObject never marks one as pending; its creator still has to delete it.
void free_dc(GdiDc *dc)
{
    unregister_handle(dc);
    release(dc->bitmap);
    release(dc->brush);
    release(dc->font);
    delete dc;
}

// Rectangles that do not meet give an empty one, not a negative size: left 10 ... 20 against 0 ...
// 5 gives left 10, right 5, and right is then raised to 10.
RECT intersect(RECT a, RECT b)
{
    RECT r = {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
              a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

HGDIOBJ swap_selection(GdiObject **slot, GdiObject *object)
{
    GdiObject *previous = *slot;
    // Selecting what is already selected leaves the count as it is.
    if (previous == object)
        return object;
    hold(object);
    *slot = object;
    // This may destroy the previous object, so from here on its address is only returned, not read
    // through.
    release(previous);
    return previous;
}

HGDIOBJ select_bitmap(GdiDc *dc, GdiObject *bitmap)
{
    if (dc->surface != nullptr)
        return NULL; /* only memory DCs take bitmaps */
    // Reselecting the DC's own bitmap passes, although its count is already 1. The stock bitmap
    // may sit in many memory DCs at once.
    if (bitmap != dc->bitmap && !bitmap->stock && bitmap->selections > 0)
        return NULL; /* a bitmap lives in one DC at a time */
    return swap_selection(&dc->bitmap, bitmap);
}

} // namespace

GdiDc *gdi_dc_from_handle(HDC dc)
{
    return handle_kind(dc) == GDI_KIND_DC ? (GdiDc *)dc : nullptr;
}

// Kind 0 accepts any object. A DC is refused even then, because its record is a GdiDc and would be
// misread as a GdiObject.
GdiObject *gdi_object_from_handle(HGDIOBJ object, int kind)
{
    int found = handle_kind(object);
    if (found == 0 || found == GDI_KIND_DC || (kind != 0 && found != kind))
        return nullptr;
    return (GdiObject *)object;
}

BOOL gdi_dc_target(HDC handle, PixelTarget *target)
{
    GdiDc *dc = gdi_dc_from_handle(handle);
    if (dc == nullptr)
        return FALSE;
    if (dc->surface != nullptr) {
        // Static because the target keeps a pointer to it after the call returns.
        static const PixelFormat BGRX = {32, {0xFF0000, 0xFF00, 0xFF}, 0, {}};
        GdiSurface *s = dc->surface;
        /* The unused byte is set, so the surface is also valid 0xffRRGGBB words. */
        *target = PixelTarget{s->pixels, s->stride, s->width, s->height, dc->clip, &BGRX, 0xFF000000};
        return TRUE;
    }
    // Never null for a memory DC, which starts with the stock bitmap and only ever swaps it for
    // another. The target points into this record, so it holds only while the bitmap stays
    // selected.
    const GdiBitmap *b = &dc->bitmap->bitmap;
    // Made signed so that it can be negated for bottom-up bitmaps.
    ptrdiff_t stride = (ptrdiff_t)b->stride;
    // The top picture row of a bottom-up bitmap is last in memory. With height 3 and stride 4 it
    // is at bits + 8, and a stride of -4 then leads to bits + 4 and bits.
    BYTE *top = b->top_down ? b->bits : b->bits + (ptrdiff_t)(b->height - 1) * stride;
    *target = PixelTarget{top, b->top_down ? stride : -stride, (int)b->width, (int)b->height,
                          RECT{0, 0, b->width, b->height}, &b->format, 0};
    return TRUE;
}

DWORD WINAPI GetSysColor(int index)
{
    switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    default: return 0; /* Windows answers 0 for an index it does not know */
    }
}

// Gives shared stock brushes, which DeleteObject leaves alone. A new colour needs a case here and
// in GetSysColor, a slot in the enum and its colour set in make_stock.
HBRUSH WINAPI GetSysColorBrush(int index)
{
    switch (index) {
    case COLOR_WINDOW: return (HBRUSH)stock_object(SYS_BRUSH_WINDOW);
    case COLOR_WINDOWTEXT: return (HBRUSH)stock_object(SYS_BRUSH_WINDOWTEXT);
    case COLOR_BTNFACE: return (HBRUSH)stock_object(SYS_BRUSH_BTNFACE);
    default: return NULL;
    }
}

HGDIOBJ WINAPI GetStockObject(int index)
{
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH)
        return stock_object(index);
    if (index == SYSTEM_FONT)
        return stock_object(STOCK_SYSTEM_FONT);
    if (index == DEFAULT_GUI_FONT)
        return stock_object(STOCK_GUI_FONT);
    return NULL;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color)
{
    GdiObject *brush = new (std::nothrow) GdiObject{};
    if (brush == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    brush->kind = GDI_KIND_BRUSH;
    // Keeps the three colour bytes and drops the top one: 0x02112233 is stored as 0x00112233.
    brush->brush_color = color & 0xFFFFFF;
    register_handle(brush, GDI_KIND_BRUSH);
    return (HBRUSH)brush;
}

HBITMAP WINAPI CreateDIBSection(HDC, CONST BITMAPINFO *info, UINT usage, VOID **bits, HANDLE section,
                                DWORD)
{
    // Cleared first, so every failure below leaves the caller with a null pointer.
    if (bits != nullptr)
        *bits = nullptr;
    DibHeader header;
    /* Colour tables of palette indices and file mappings are not supported. */
    if (usage != DIB_RGB_COLORS || section != NULL || !gdi_read_dib_header(info, &header) ||
        !gdi_uncompressed_format(&header)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    GdiObject *object = new (std::nothrow) GdiObject{};
    // GMEM_FIXED makes the handle the address of the memory itself, so block serves as the pixel
    // pointer too. The zero fill matters to RLE drawing, where pixels the data skips keep what the
    // section held.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, header.stride * (SIZE_T)header.height);
    if (object == nullptr || block == NULL) {
        delete object;
        GlobalFree(block);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    object->kind = GDI_KIND_BITMAP;
    object->bitmap = GdiBitmap{header.width, header.height, header.top_down, header.stride,
                               (BYTE *)block, block, header.format};
    register_handle(object, GDI_KIND_BITMAP);
    if (bits != nullptr)
        *bits = block;
    return (HBITMAP)object;
}

HGDIOBJ WINAPI SelectObject(HDC handle, HGDIOBJ object)
{
    GdiDc *dc = gdi_dc_from_handle(handle);
    GdiObject *o = gdi_object_from_handle(object, 0);
    if (dc == nullptr || o == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return NULL;
    }
    // Kind 0 above has already refused DCs, so the default case can only be a bitmap.
    switch (o->kind) {
    case GDI_KIND_BRUSH: return swap_selection(&dc->brush, o);
    case GDI_KIND_FONT: return swap_selection(&dc->font, o);
    default: return select_bitmap(dc, o);
    }
}

BOOL WINAPI DeleteObject(HGDIOBJ handle)
{
    GdiObject *object = gdi_object_from_handle(handle, 0);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->stock)
        return TRUE; /* stock and system objects are left alone, with success */
    if (object->selections > 0) {
        /* Windows refuses to delete a bitmap that a DC holds; a brush or a
           font goes once the DC lets go of it. */
        if (object->kind == GDI_KIND_BITMAP)
            return FALSE;
        // The handle stays registered and usable until release lets go of the last selection.
        object->delete_pending = true;
        return TRUE;
    }
    destroy_object(object);
    return TRUE;
}

// The reference DC is only checked; nothing is taken from it.
HDC WINAPI CreateCompatibleDC(HDC reference)
{
    if (reference != NULL && gdi_dc_from_handle(reference) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return NULL;
    }
    GdiDc *dc = new_dc(nullptr);
    if (dc == nullptr)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return (HDC)dc;
}

BOOL WINAPI DeleteDC(HDC handle)
{
    GdiDc *dc = gdi_dc_from_handle(handle);
    /* A paint DC belongs to its painter and goes with gdi_release_surface_dc. */
    if (dc == nullptr || dc->surface != nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    free_dc(dc);
    return TRUE;
}

// The DC borrows the surface, which must outlive it, and free_dc does not free it. A 100x50
// surface with the clip 80, 10, 120, 40 gets 80, 10, 100, 40; a null clip means the whole surface.
HDC gdi_create_surface_dc(GdiSurface *surface, const RECT *clip)
{
    if (surface == nullptr || surface->pixels == nullptr || surface->width < 0 || surface->height < 0)
        return NULL;
    GdiDc *dc = new_dc(surface);
    if (dc == nullptr)
        return NULL;
    RECT whole = {0, 0, surface->width, surface->height};
    dc->clip = clip != nullptr ? intersect(*clip, whole) : whole;
    return (HDC)dc;
}

// The counterpart of DeleteDC: it frees paint DCs only and ignores any other handle.
void gdi_release_surface_dc(HDC handle)
{
    GdiDc *dc = gdi_dc_from_handle(handle);
    if (dc != nullptr && dc->surface != nullptr)
        free_dc(dc);
}

int WINAPI SetStretchBltMode(HDC handle, int mode)
{
    GdiDc *dc = gdi_dc_from_handle(handle);
    // The modes run without gaps from BLACKONWHITE (1) to HALFTONE (4), so a range test is enough,
    // and 0 is free to mean failure.
    if (dc == nullptr || mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(dc == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return 0;
    }
    int previous = dc->stretch_mode;
    dc->stretch_mode = mode;
    return previous;
}

int WINAPI GetStretchBltMode(HDC handle)
{
    GdiDc *dc = gdi_dc_from_handle(handle);
    return dc == nullptr ? 0 : dc->stretch_mode;
}

/* Sets one colour of a DC's text state and returns the one it replaces. */
static COLORREF swap_text_color(HDC handle, COLORREF GdiTextState::*field, COLORREF color)
{
    GdiDc *dc = gdi_dc_from_handle(handle);
    if (dc == nullptr)
        return CLR_INVALID;
    COLORREF previous = dc->text.*field;
    // Stored as given, without the mask that CreateSolidBrush applies.
    dc->text.*field = color;
    return previous;
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF color)
{
    return swap_text_color(dc, &GdiTextState::text_color, color);
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF color)
{
    return swap_text_color(dc, &GdiTextState::background_color, color);
}

int WINAPI SetBkMode(HDC handle, int mode)
{
    GdiDc *dc = gdi_dc_from_handle(handle);
    if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) {
        SetLastError(dc == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return 0;
    }
    int previous = dc->text.background_mode;
    dc->text.background_mode = mode;
    return previous;
}
