// Small fixtures for the GDI suites: a surface DC over a pixel array, and
// packed DIBs built in global memory blocks of exactly their size (so that
// a read past a block is a read past a heap allocation).
#ifndef GLIMMERBOX_TEST_GDI_SUPPORT_H
#define GLIMMERBOX_TEST_GDI_SUPPORT_H

#include <windows.h>

#include "gdi_surface.h"

#include <string.h>
#include <vector>

// Colours in tests are written 0xRRGGBB, which is also how a 32-bit BGRX
// pixel reads as a little-endian word.
constexpr DWORD UNTOUCHED = 0x5A5A5A;

struct TestSurface {
    std::vector<DWORD> pixels;
    GdiSurface surface;
    HDC dc;
};

inline void open_surface(TestSurface *s, int width, int height, const RECT *clip = nullptr)
{
    s->pixels.assign((size_t)width * height, UNTOUCHED);
    s->surface = GdiSurface{(BYTE *)s->pixels.data(), width, height, width * 4};
    s->dc = gdi_create_surface_dc(&s->surface, clip);
}

inline void close_surface(TestSurface *s)
{
    gdi_release_surface_dc(s->dc);
}

inline DWORD rgb_at(const TestSurface &s, int x, int y)
{
    return s.pixels[(size_t)y * s.surface.width + x] & 0xFFFFFF;
}

// All pixels, top row first, as 0xRRGGBB.
inline std::vector<DWORD> surface_rgb(const TestSurface &s)
{
    std::vector<DWORD> out;
    for (DWORD p : s.pixels)
        out.push_back(p & 0xFFFFFF);
    return out;
}

struct DibSpec {
    DWORD header_size;          // 12, 40 or larger
    LONG width;
    LONG height;
    WORD bit_count;
    DWORD compression;
    std::vector<DWORD> table;   // colours 0xRRGGBB, or the three masks for BI_BITFIELDS
    std::vector<BYTE> bits;     // as stored
    DWORD size_image = 0;
    DWORD colors_used = 0;      // 0: the size of `table` (info headers with a table)
};

struct PackedDib {
    BYTE *block;                // GlobalFree it
    BITMAPINFO *info;
    BYTE *bits;
};

inline PackedDib make_packed_dib(const DibSpec &spec)
{
    bool core = spec.header_size == 12;
    bool masks_in_header = spec.compression == BI_BITFIELDS && spec.header_size >= 52;
    size_t entry = core ? 3 : 4;
    size_t table_bytes = masks_in_header ? 0 : spec.table.size() * entry;
    size_t total = spec.header_size + table_bytes + spec.bits.size();
    BYTE *block = (BYTE *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, total);
    if (core) {
        BITMAPCOREHEADER h = {12, (WORD)spec.width, (WORD)spec.height, 1, spec.bit_count};
        memcpy(block, &h, sizeof h);
    } else {
        DWORD used = spec.colors_used;
        if (used == 0 && spec.compression != BI_BITFIELDS)
            used = (DWORD)spec.table.size();
        BITMAPINFOHEADER h = {spec.header_size, spec.width, spec.height, 1, spec.bit_count, spec.compression,
                              spec.size_image, 0, 0, used, 0};
        memcpy(block, &h, sizeof h);
    }
    BYTE *table = block + (masks_in_header ? 40 : spec.header_size);
    for (size_t i = 0; i < spec.table.size(); i++) {
        DWORD c = spec.table[i];
        if (spec.compression == BI_BITFIELDS)
            memcpy(table + 4 * i, &c, 4);
        else
            memcpy(table + entry * i, &c, entry);
    }
    BYTE *bits = block + spec.header_size + table_bytes;
    if (!spec.bits.empty())
        memcpy(bits, spec.bits.data(), spec.bits.size());
    return PackedDib{block, (BITMAPINFO *)block, bits};
}

// Draws the whole DIB one to one at (x, y).
inline int draw_whole(HDC dc, const PackedDib &dib, int x = 0, int y = 0)
{
    LONG width = dib.info->bmiHeader.biWidth, height = dib.info->bmiHeader.biHeight;
    if (dib.info->bmiHeader.biSize == 12) {
        width = ((BITMAPCOREHEADER *)dib.info)->bcWidth;
        height = ((BITMAPCOREHEADER *)dib.info)->bcHeight;
    }
    if (height < 0)
        height = -height;
    return StretchDIBits(dc, x, y, width, height, 0, 0, width, height, dib.bits, dib.info, DIB_RGB_COLORS, SRCCOPY);
}

// A BITMAPINFO with room for a full colour table, on the caller's side.
struct InfoWithTable {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

inline InfoWithTable make_info(LONG width, LONG height, WORD bit_count, const std::vector<DWORD> &table = {},
                               DWORD compression = BI_RGB)
{
    InfoWithTable info = {};
    DWORD used = compression == BI_BITFIELDS ? 0 : (DWORD)table.size();
    info.header = BITMAPINFOHEADER{40, width, height, 1, bit_count, compression, 0, 0, 0, used, 0};
    for (size_t i = 0; i < table.size() && i < 256; i++)
        memcpy(&info.colors[i], &table[i], 4);
    return info;
}

#endif
