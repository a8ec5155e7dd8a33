/* The clipboard (user32) on Qt's clipboard, for device-independent bitmaps.

   The calls keep Windows' rules: OpenClipboard fails while the clipboard is
   open (by this process: other programs never hold it open here); only the
   opener that emptied it may set data, and only when it opened it with a
   window, which EmptyClipboard makes the owner; SetClipboardData(CF_DIB,
   block) hands the block to the clipboard, which frees it at the next
   EmptyClipboard (or when a later CF_DIB replaces it); GetClipboardData and
   IsClipboardFormatAvailable see the block while it is still on the
   clipboard, which ends when another program takes the clipboard over.
   CF_DIB and CF_TEXT (narrow text up to its NUL, UTF-8 as the subset's
   ANSI code page) are the formats; others, and delayed rendering (a null
   block), are refused with ERROR_NOT_SUPPORTED. Each format holds one
   block, replaced by the next block of that format.

   At CloseClipboard the bitmap goes to the desktop's clipboard, where other
   programs paste it. It is offered as image/png first (browsers and most
   programs take only that) and as image/bmp second (a 14-byte file header
   before the DIB, bfOffBits where GDI's reading of the packed DIB puts the
   rows: after the header, its masks and its colour table). The offer keeps
   a copy of the DIB in a global block of its own, so that GDI draws it
   within that block's bounds, and produces the bytes when a program asks:
   the PNG holds the pixels that GDI draws from the DIB (StretchDIBits onto
   a surface), 8-bit RGB, written with libpng, once, on the first request.
   A bitmap that GDI cannot draw is offered as BMP only. A text is offered
   as text/plain beside it, or alone. */
#include <windows.h>

#include "gdi_dib.h"
#include "gdi_surface.h"
#include "qt_backend.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QStringList>

#include <png.h>

#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

const char PNG_TYPE[] = "image/png";
const char BMP_TYPE[] = "image/bmp";
constexpr DWORD BMP_FILE_HEADER_SIZE = 14;
/* The largest bitmap offered as PNG: its 32-bit surface stays below 1 GiB. */
constexpr uint64_t MAX_PNG_PIXELS = (uint64_t)1 << 28;

bool png_possible(const DibHeader &header)
{
    return header.drawable && (uint64_t)header.width * (uint64_t)header.height <= MAX_PNG_PIXELS;
}

/* --- PNG writing --- */

void append_png_bytes(png_structp png, png_bytep data, png_size_t length)
{
    std::vector<BYTE> *out = (std::vector<BYTE> *)png_get_io_ptr(png);
    out->insert(out->end(), data, data + length);
}

void flush_png(png_structp)
{
}

void png_failed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp)
{
}

/* Writes 32-bit BGRX rows, top row first, as an 8-bit RGB PNG into `out`.
   No object with a destructor lives in this frame: libpng's errors leave
   it by longjmp. */
bool write_png(const BYTE *bgrx, int width, int height, std::vector<BYTE> *out)
{
    png_structp volatile png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, png_failed, png_warned);
    png_infop volatile info = png != NULL ? png_create_info_struct(png) : NULL;
    if (png == NULL || info == NULL) {
        png_structp p = png;
        png_infop i = info;
        png_destroy_write_struct(&p, &i);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_structp p = png;
        png_infop i = info;
        png_destroy_write_struct(&p, &i);
        return false;
    }
    png_set_write_fn(png, out, append_png_bytes, flush_png);
    /* A paste waits for this: zlib's fastest level, with libpng's choice of
       filter per row, writes a 12-megapixel photograph in about a second,
       2.5 times as fast as the default level, for 13% more bytes. */
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER); /* the X byte of each pixel is dropped */
    for (int y = 0; y < height; y++)
        png_write_row(png, (png_const_bytep)(bgrx + (size_t)y * (size_t)width * 4));
    png_write_end(png, info);
    png_structp p = png;
    png_infop i = info;
    png_destroy_write_struct(&p, &i);
    return true;
}

/* The DIB's pixels as GDI draws them, one to one on a 32-bit surface. */
bool draw_pixels(const BYTE *dib, const DibHeader &header, std::vector<BYTE> *pixels)
{
    int width = header.width;
    int height = header.height;
    pixels->assign((size_t)width * (size_t)height * 4, 0);
    GdiSurface surface = {pixels->data(), width, height, width * 4};
    HDC dc = gdi_create_surface_dc(&surface, NULL);
    if (dc == NULL)
        return false;
    int lines = StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, dib + header.bits_offset,
                              (const BITMAPINFO *)dib, DIB_RGB_COLORS, SRCCOPY);
    gdi_release_surface_dc(dc);
    return lines != 0;
}

/* What other programs see: the DIB offered as PNG and BMP, produced when
   asked for. Owns its copy of the DIB. */
class DibOffer : public QMimeData {
public:
    DibOffer(HGLOBAL block, SIZE_T size, const DibHeader &header)
        : block(block), size(size), header(header), png_made(false)
    {
    }

    ~DibOffer() override { GlobalFree(block); }

    QStringList formats() const override
    {
        QStringList types;
        if (png_possible(header))
            types << PNG_TYPE;
        types << BMP_TYPE;
        return types + QMimeData::formats(); /* a text set beside the bitmap */
    }

    bool hasFormat(const QString &type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString &type, QMetaType meta) const override
    {
        if (type == PNG_TYPE && png_possible(header))
            return png_bytes();
        if (type == BMP_TYPE)
            return bmp_bytes();
        return QMimeData::retrieveData(type, meta);
    }

private:
    QByteArray png_bytes() const
    {
        if (png_made)
            return png;
        png_made = true;
        std::vector<BYTE> pixels, encoded;
        const BYTE *dib = (const BYTE *)block; /* a fixed block is its own address */
        if (draw_pixels(dib, header, &pixels) && write_png(pixels.data(), header.width, header.height, &encoded))
            png = QByteArray((const char *)encoded.data(), (qsizetype)encoded.size());
        return png;
    }

    QByteArray bmp_bytes() const
    {
        BITMAPFILEHEADER file_header = {0x4D42, (DWORD)(BMP_FILE_HEADER_SIZE + size), 0, 0,
                                        (DWORD)(BMP_FILE_HEADER_SIZE + header.bits_offset)}; /* "BM" */
        static_assert(sizeof file_header == BMP_FILE_HEADER_SIZE, "the file header is 14 bytes");
        QByteArray bytes((const char *)&file_header, sizeof file_header);
        bytes.append((const char *)block, (qsizetype)size);
        return bytes;
    }

    HGLOBAL block;
    SIZE_T size;
    DibHeader header;
    mutable bool png_made;
    mutable QByteArray png;
};

struct ClipboardState {
    bool open;
    HWND opener;          /* the window given to OpenClipboard */
    bool emptied;         /* by the current opener */
    HWND owner;           /* set by EmptyClipboard */
    HGLOBAL dib;          /* the CF_DIB block the clipboard owns */
    HGLOBAL text;         /* the CF_TEXT block */
    bool published;       /* the block went to the desktop at CloseClipboard */
    QPointer<QMimeData> offer;
};

ClipboardState state;

/* The block is still on the clipboard: not yet published, or published and
   not replaced since by another program. */
bool block_is_current(HGLOBAL block)
{
    if (block == NULL)
        return false;
    if (!state.published)
        return true;
    return !state.offer.isNull() && QGuiApplication::clipboard()->mimeData() == state.offer.data();
}

/* The offer of the bitmap, holding a copy of its block; null when no
   other program could read it. */
QMimeData *dib_offer(void)
{
    SIZE_T size = GlobalSize(state.dib);
    const BYTE *source = (const BYTE *)GlobalLock(state.dib);
    DibHeader header;
    HGLOBAL copy = NULL;
    if (source != NULL && gdi_read_packed_dib(source, size, &header)) {
        copy = GlobalAlloc(GMEM_FIXED, size);
        if (copy != NULL)
            memcpy(copy, source, size);
    }
    if (source != NULL)
        GlobalUnlock(state.dib);
    if (copy == NULL)
        return nullptr;
    return new DibOffer(copy, size, header);
}

/* The text block's characters, up to its NUL or its end. */
QString text_of(HGLOBAL block)
{
    SIZE_T size = GlobalSize(block);
    const char *text = (const char *)GlobalLock(block);
    if (text == NULL)
        return QString();
    const void *nul = memchr(text, 0, size);
    QString out = QString::fromUtf8(text, nul ? (const char *)nul - text : (qsizetype)size);
    GlobalUnlock(block);
    return out;
}

/* Hands copies of the blocks to the desktop's clipboard. */
void publish(void)
{
    QMimeData *offer = state.dib != NULL ? dib_offer() : nullptr;
    if (state.text != NULL) {
        if (offer == nullptr)
            offer = new QMimeData;
        offer->setText(text_of(state.text));
    }
    if (offer == nullptr)
        return; /* nothing another program could read: the clipboard stays empty */
    QGuiApplication::clipboard()->setMimeData(offer); /* Qt owns the offer now */
    state.offer = offer;
    state.published = true;
}

BOOL refuse(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

} // namespace

BOOL WINAPI OpenClipboard(HWND owner)
{
    if (owner != NULL && qt_widget_of(owner) == nullptr)
        return refuse(ERROR_INVALID_WINDOW_HANDLE);
    if (state.open)
        return refuse(ERROR_ACCESS_DENIED); /* what Windows says while another holds it */
    state.open = true;
    state.opener = owner;
    state.emptied = false;
    return TRUE;
}

BOOL WINAPI EmptyClipboard(void)
{
    if (!state.open)
        return refuse(ERROR_CLIPBOARD_NOT_OPEN);
    qt_ensure_application();
    QGuiApplication::clipboard()->clear(); /* deletes our earlier offer, if it is still there */
    GlobalFree(state.dib);
    GlobalFree(state.text);
    state.dib = NULL;
    state.text = NULL;
    state.published = false;
    state.offer = nullptr;
    state.emptied = true;
    state.owner = state.opener;
    return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT format, HANDLE mem)
{
    if (!state.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return NULL;
    }
    if (!state.emptied) { /* only the opener that emptied the clipboard owns it */
        SetLastError(ERROR_ACCESS_DENIED);
        return NULL;
    }
    /* Windows' quirk: after OpenClipboard(NULL), EmptyClipboard leaves the
       clipboard with no owner, and SetClipboardData then fails as though it
       had not been opened. */
    if (state.owner == NULL) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return NULL;
    }
    if ((format != CF_DIB && format != CF_TEXT) || mem == NULL) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return NULL;
    }
    if (GlobalLock(mem) == NULL) {
        SetLastError(ERROR_INVALID_HANDLE);
        return NULL;
    }
    GlobalUnlock(mem);
    HGLOBAL *slot = format == CF_DIB ? &state.dib : &state.text;
    if (*slot != NULL && *slot != mem)
        GlobalFree(*slot); /* new data for a format replaces and frees the old */
    *slot = mem;
    return mem;
}

HANDLE WINAPI GetClipboardData(UINT format)
{
    if (!state.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return NULL;
    }
    HGLOBAL block = format == CF_DIB ? state.dib : format == CF_TEXT ? state.text : NULL;
    return block_is_current(block) ? block : NULL;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format)
{
    HGLOBAL block = format == CF_DIB ? state.dib : format == CF_TEXT ? state.text : NULL;
    return block_is_current(block) ? TRUE : FALSE;
}

BOOL WINAPI CloseClipboard(void)
{
    if (!state.open)
        return refuse(ERROR_CLIPBOARD_NOT_OPEN);
    if (state.emptied && (state.dib != NULL || state.text != NULL) && !state.published)
        publish();
    state.open = false;
    state.opener = NULL;
    state.emptied = false;
    return TRUE;
}
