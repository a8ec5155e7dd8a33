// RLE8 and RLE4 bitmaps expanded by GDI: the runs are drawn one to one into
// a DIB section of the same size, depth and colour table, then read back as
// plain rows.
#include <cstring>

#include "tavlin_layout.h"

namespace {

// A private copy of the header and colour table with its compression and
// image size replaced; null when memory runs out.
BITMAPINFO *copy_bitmap_info(const BITMAPINFOHEADER *header, DWORD header_and_table_bytes, DWORD compression,
                             DWORD size_image)
{
    BITMAPINFO *copy = static_cast<BITMAPINFO *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, header_and_table_bytes));
    if (!copy)
        return NULL;
    std::memcpy(copy, header, header_and_table_bytes);
    copy->bmiHeader.biCompression = compression;
    copy->bmiHeader.biSizeImage = size_image;
    return copy;
}

// How long GDI is told the compressed stream is. GDI reads an RLE stream up
// to biSizeImage and trusts it, but a header may claim more than the caller
// can actually read: the claim is cut to what is readable, so that a short
// stream expands what is there and nothing past it is read. An unknown
// length with no claim stays 0, and GDI then stops at the end of the global
// block that holds the bits.
uint64_t readable_stream_size(DWORD size_image, uint64_t readable_bytes)
{
    uint64_t claimed = size_image != 0 ? size_image : TAVLIN_READABLE_UNKNOWN;
    uint64_t size = claimed < readable_bytes ? claimed : readable_bytes;
    return size == TAVLIN_READABLE_UNKNOWN ? 0 : size;
}

// Draws the runs into a section described by `plain` and copies its rows
// into `result`. The GDI results are not examined: a step that fails leaves
// the result block zero where nothing was written.
void draw_runs(BITMAPINFO *plain, const BITMAPINFO *runs, const void *compressed_bits, void *result)
{
    LONG width = plain->bmiHeader.biWidth;
    LONG height = plain->bmiHeader.biHeight;
    VOID *section_bits = NULL;
    HBITMAP section = CreateDIBSection(NULL, plain, DIB_RGB_COLORS, &section_bits, NULL, 0);
    HDC dc = CreateCompatibleDC(NULL);
    HGDIOBJ old_bitmap = SelectObject(dc, section);
    StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, compressed_bits, runs, DIB_RGB_COLORS, SRCCOPY);
    // GetDIBits wants the bitmap out of any device context.
    SelectObject(dc, old_bitmap);
    GetDIBits(dc, section, 0, (UINT)height, result, plain, DIB_RGB_COLORS);
    DeleteDC(dc);
    DeleteObject(section);
}

}  // namespace

extern "C" void *tavlin_expand_rle_bitmap(const BITMAPINFOHEADER *header, DWORD header_and_table_bytes,
                                          const void *compressed_bits, uint64_t readable_bytes)
{
    BITMAPINFOHEADER info;
    std::memcpy(&info, header, sizeof info);
    // RLE bitmaps are bottom-up by definition; a top-down one would make the
    // result block's size negative, and fails as if memory had run out.
    if (info.biHeight <= 0)
        return NULL;
    uint64_t result_bytes = (uint64_t)info.biHeight * tavlin_dib_row_bytes((DWORD)info.biWidth, info.biBitCount);
    if (result_bytes > SIZE_MAX)
        return NULL;
    uint64_t stream_size = readable_stream_size(info.biSizeImage, readable_bytes);

    BITMAPINFO *plain = copy_bitmap_info(header, header_and_table_bytes, BI_RGB, 0);
    if (!plain)
        return NULL;
    void *result = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, (SIZE_T)result_bytes);
    BITMAPINFO *runs = NULL;
    if (result)
        runs = copy_bitmap_info(header, header_and_table_bytes, info.biCompression, (DWORD)stream_size);
    // With nothing readable there is nothing to draw, and a biSizeImage of 0
    // would not tell GDI so.
    if (runs && (stream_size != 0 || readable_bytes == TAVLIN_READABLE_UNKNOWN))
        draw_runs(plain, runs, compressed_bits, result);
    if (result && !runs) {
        GlobalFree(result);
        result = NULL;
    }
    GlobalFree(runs);
    GlobalFree(plain);
    return result;
}
