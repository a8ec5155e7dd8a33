// Small fixtures for the GDI suites: a surface DC over a pixel array, and
// packed DIBs built in global memory blocks of exactly their size (so that
// a read past a block is a read past a heap allocation).
#ifndef GLIMMERBOX_TEST_GDI_SUPPORT_H
#define GLIMMERBOX_TEST_GDI_SUPPORT_H

#include <windows.h>

#include "dib_builder.h"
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

struct PackedDib {
    BYTE *block;                // GlobalFree it
    BITMAPINFO *info;
    BYTE *bits;
};

// spec's packed DIB in a global memory block of exactly its size.
inline PackedDib make_packed_dib(const DibSpec &spec)
{
    std::vector<uint8_t> dib = build_dib(spec);
    BYTE *block = (BYTE *)GlobalAlloc(GMEM_FIXED, dib.size());
    memcpy(block, dib.data(), dib.size());
    return PackedDib{block, (BITMAPINFO *)block, block + dib_bits_offset(spec)};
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
