// StretchDIBits and GetDIBits: every DIB layout drawn one to one and
// compared pixel by pixel, RLE8/RLE4 escape codes, row order and source
// rectangles, nearest-neighbour stretching, DIB section destinations, the
// index-exact RLE expansion, and hostile bitmaps that must be refused or
// cut short without reading outside their memory.
#include <windows.h>

#include "gdi_surface.h"
#include "gdi_test_support.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string>

namespace {

using Bytes = std::vector<BYTE>;
using Colors = std::vector<DWORD>;

Bytes le16(std::initializer_list<WORD> values)
{
    Bytes out;
    for (WORD v : values) {
        out.push_back((BYTE)v);
        out.push_back((BYTE)(v >> 8));
    }
    return out;
}

Bytes le32(std::initializer_list<DWORD> values)
{
    Bytes out;
    for (DWORD v : values)
        for (int i = 0; i < 4; i++)
            out.push_back((BYTE)(v >> (8 * i)));
    return out;
}

// Rows given top first, padded to whole words, stored in the bitmap's order.
Bytes stored_rows(const std::vector<Bytes> &top_first, size_t stride, bool top_down)
{
    Bytes out;
    for (size_t k = 0; k < top_first.size(); k++) {
        const Bytes &row = top_first[top_down ? k : top_first.size() - 1 - k];
        Bytes padded = row;
        padded.resize(stride, 0);
        out.insert(out.end(), padded.begin(), padded.end());
    }
    return out;
}

Colors with_zeros(Colors table, size_t size)
{
    table.resize(size, 0);
    return table;
}

Colors grey_steps(int count)
{
    Colors table;
    for (int i = 0; i < count; i++)
        table.push_back((DWORD)i * 0x111111);
    return table;
}

struct LayoutCase {
    const char *name;
    DWORD header_size;
    WORD bit_count;
    DWORD compression;
    Colors table;
    DWORD colors_used;
    bool top_down;
    std::vector<Bytes> rows; // top first, unpadded
    Colors expected;         // 3 x 2, top row first
};

// A 3 x 2 picture in every layout GDI reads.
TEST(DibDrawing, EveryLayoutDrawnOneToOne)
{
    const LayoutCase cases[] = {
        {"1 bit", 40, 1, BI_RGB, {0x102030, 0xA0B0C0}, 0, false, {{0xA0}, {0x60}},
         {0xA0B0C0, 0x102030, 0xA0B0C0, 0x102030, 0xA0B0C0, 0xA0B0C0}},
        {"4 bits, 3 colours used", 40, 4, BI_RGB, {0x111111, 0x222222, 0x333333}, 3, false,
         {{0x20, 0x10}, {0x11, 0x20}}, {0x333333, 0x111111, 0x222222, 0x222222, 0x222222, 0x333333}},
        {"8 bits, index past the table is black", 40, 8, BI_RGB, {0xFF0000, 0x00FF00}, 2, false,
         {{0, 1, 5}, {1, 0, 0}}, {0xFF0000, 0x00FF00, 0x000000, 0x00FF00, 0xFF0000, 0xFF0000}},
        {"8 bits, core header", 12, 8, BI_RGB, with_zeros({0x0000FF, 0x00FF00, 0xFF0000}, 256), 0, false,
         {{0, 1, 2}, {2, 2, 1}}, {0x0000FF, 0x00FF00, 0xFF0000, 0xFF0000, 0xFF0000, 0x00FF00}},
        {"8 bits, 124-byte header", 124, 8, BI_RGB, {0xABCDEF, 0x123456}, 2, true, {{0, 1, 0}, {1, 1, 0}},
         {0xABCDEF, 0x123456, 0xABCDEF, 0x123456, 0x123456, 0xABCDEF}},
        {"16 bits 5-5-5", 40, 16, BI_RGB, {}, 0, false,
         {le16({0x7C00, 0x03E0, 0x001F}), le16({0x7FFF, 0x4210, 0x8000})},
         {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x848484, 0x000000}},
        {"16 bits 5-6-5 masks", 40, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0, false,
         {le16({0xF800, 0x07E0, 0xFFFF}), le16({0x0020, 0x0800, 0x0001})},
         {0xFF0000, 0x00FF00, 0xFFFFFF, 0x000400, 0x080000, 0x000008}},
        {"16 bits, blue in the high bits", 40, 16, BI_BITFIELDS, {0x001F, 0x03E0, 0x7C00}, 0, false,
         {le16({0x001F, 0x7C00, 0x03E0}), le16({0x0000, 0x7FFF, 0x0001})},
         {0xFF0000, 0x0000FF, 0x00FF00, 0x000000, 0xFFFFFF, 0x080000}},
        {"16 bits 5-6-5 masks in a 108-byte header", 108, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0, false,
         {le16({0xF800, 0x07E0, 0xFFFF}), le16({0x0020, 0x0800, 0x0001})},
         {0xFF0000, 0x00FF00, 0xFFFFFF, 0x000400, 0x080000, 0x000008}},
        {"24 bits", 40, 24, BI_RGB, {}, 0, false,
         {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90}},
         {0x030201, 0x060504, 0x090807, 0x302010, 0x605040, 0x908070}},
        {"24 bits top-down", 40, 24, BI_RGB, {}, 0, true,
         {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90}},
         {0x030201, 0x060504, 0x090807, 0x302010, 0x605040, 0x908070}},
        {"24 bits, core header", 12, 24, BI_RGB, {}, 0, false,
         {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90}},
         {0x030201, 0x060504, 0x090807, 0x302010, 0x605040, 0x908070}},
        {"32 bits, fourth byte ignored", 40, 32, BI_RGB, {}, 0, false,
         {le32({0xFF112233, 0x00445566, 0x12778899}), le32({0x00000000, 0xAAFFFFFF, 0x00ABCDEF})},
         {0x112233, 0x445566, 0x778899, 0x000000, 0xFFFFFF, 0xABCDEF}},
        {"32 bits, 10-bit masks", 40, 32, BI_BITFIELDS, {0x3FF00000, 0x000FFC00, 0x000003FF}, 0, false,
         {le32({0x3FF80001, 0x3FFFFFFF, 0}), le32({0x000FFC00, 0x000003FF, 0x3FF00000})},
         {0xFF8000, 0xFFFFFF, 0x000000, 0x00FF00, 0x0000FF, 0xFF0000}},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        size_t stride = ((3 * c.bit_count + 31) / 32) * 4;
        DibSpec spec = {.header_size = c.header_size, .width = 3, .height = c.top_down ? -2 : 2,
                        .bit_count = c.bit_count, .compression = c.compression,
                        .bits = stored_rows(c.rows, stride, c.top_down)};
        (c.compression == BI_BITFIELDS ? spec.masks : spec.palette) = c.table;
        if (c.colors_used != 0)
            spec.colors_used = c.colors_used;
        PackedDib dib = make_packed_dib(spec);
        TestSurface s;
        open_surface(&s, 5, 4);
        EXPECT_EQ(draw_whole(s.dc, dib, 1, 1), 2);
        Colors expected(20, UNTOUCHED);
        for (int i = 0; i < 6; i++)
            expected[(1 + i / 3) * 5 + 1 + i % 3] = c.expected[i];
        EXPECT_EQ(surface_rgb(s), expected);
        EXPECT_EQ(s.pixels[6] >> 24, 0xFFu); // drawn pixels have their unused byte set
        close_surface(&s);
        GlobalFree(dib.block);
    }
}

TEST(DibDrawing, SurfaceStrideIsHonoured)
{
    Bytes rows = stored_rows({{1, 1, 1, 2, 2, 2}, {3, 3, 3, 4, 4, 4}}, 8, false);
    PackedDib dib = make_packed_dib({.width = 2, .height = 2, .bits = rows});
    std::vector<DWORD> pixels(4 * 3, UNTOUCHED); // 2 pixels wide, 4 pixels per row
    GdiSurface surface = {(BYTE *)pixels.data(), 2, 3, 16};
    HDC dc = gdi_create_surface_dc(&surface, nullptr);
    EXPECT_EQ(draw_whole(dc, dib, 0, 1), 2);
    Colors rgb;
    for (DWORD p : pixels)
        rgb.push_back(p & 0xFFFFFF);
    EXPECT_EQ(rgb, (Colors{UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, 0x010101, 0x020202, UNTOUCHED, UNTOUCHED,
                           0x030303, 0x040404, UNTOUCHED, UNTOUCHED}));
    gdi_release_surface_dc(dc);
    GlobalFree(dib.block);
}

constexpr DWORD U = UNTOUCHED;

// Draws an RLE stream one to one on a surface of the bitmap's size.
Colors draw_rle(WORD bit_count, LONG width, LONG height, const Colors &table, const Bytes &stream, int *result)
{
    DibSpec spec = {.width = width, .height = height, .bit_count = bit_count,
                    .compression = bit_count == 8 ? (DWORD)BI_RLE8 : (DWORD)BI_RLE4, .size_image = (DWORD)stream.size(),
                    .palette = table, .bits = stream};
    PackedDib dib = make_packed_dib(spec);
    TestSurface s;
    open_surface(&s, width, height);
    *result = draw_whole(s.dc, dib);
    Colors out = surface_rgb(s);
    close_surface(&s);
    GlobalFree(dib.block);
    return out;
}

TEST(DibDrawing, Rle8EveryEscapeCode)
{
    const Bytes stream = {
        3, 1, 0, 3, 2, 3, 4, 0, // row 0: encoded run, absolute run of 3 with its pad byte
        0, 0,                   // end of line
        0, 2, 2, 0, 2, 5,       // row 1: delta right by 2, encoded run
        0, 0,                   //
        0, 2, 1, 1,             // row 2: delta up into row 3, leaving row 2 untouched
        0, 4, 6, 7, 8, 9,       // row 3: absolute run of 4, no pad
        0, 1,                   // end of bitmap
        5, 9};                  // after the end: never drawn
    Colors t = grey_steps(16);
    int result = 0;
    Colors drawn = draw_rle(8, 6, 4, t, stream, &result);
    EXPECT_EQ(result, 4);
    EXPECT_EQ(drawn, (Colors{U, t[6], t[7], t[8], t[9], U,     //
                             U, U, U, U, U, U,                 //
                             U, U, t[5], t[5], U, U,           //
                             t[1], t[1], t[1], t[2], t[3], t[4]}));
}

TEST(DibDrawing, Rle4EveryEscapeCode)
{
    const Bytes stream = {
        4, 0x12, 0, 3, 0x34, 0x50, // row 0: encoded run of alternating nibbles, absolute run of 3
        0, 0,                      //
        0, 5, 0x67, 0x89, 0xA0, 0, // row 1: absolute run of 5 (3 bytes and a pad byte)
        0, 2, 1, 1,                // delta: right 1, up 1
        1, 0xB0,                   // row 2: one pixel at x = 6
        0, 0,                      // end of the last line ends the bitmap
        2, 0xCC};                  // past the last row: never drawn
    Colors t = grey_steps(16);
    int result = 0;
    Colors drawn = draw_rle(4, 7, 3, t, stream, &result);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(drawn, (Colors{U, U, U, U, U, U, t[11],                   //
                             t[6], t[7], t[8], t[9], t[10], U, U,       //
                             t[1], t[2], t[1], t[2], t[3], t[4], t[5]}));
}

// The GDI steps of the RLE expansion: a DIB section from a copy of the
// header (uncompressed), the compressed bits drawn into it one to one, the
// rows read back with GetDIBits.
Bytes expand_with_gdi(const PackedDib &dib, DWORD header_and_table_bytes)
{
    const BITMAPINFOHEADER &h = dib.info->bmiHeader;
    size_t stride = ((h.biWidth * h.biBitCount + 31) / 32) * 4;
    Bytes result(stride * h.biHeight, 0);
    BYTE *copy = (BYTE *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, header_and_table_bytes);
    memcpy(copy, dib.block, header_and_table_bytes);
    BITMAPINFO *copy_info = (BITMAPINFO *)copy;
    copy_info->bmiHeader.biCompression = BI_RGB;
    copy_info->bmiHeader.biSizeImage = 0;
    void *section_bits = nullptr;
    HBITMAP section = CreateDIBSection(NULL, copy_info, DIB_RGB_COLORS, &section_bits, NULL, 0);
    HDC dc = CreateCompatibleDC(NULL);
    HGDIOBJ old = SelectObject(dc, section);
    EXPECT_NE(old, nullptr);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, h.biWidth, h.biHeight, 0, 0, h.biWidth, h.biHeight, dib.bits, dib.info,
                            DIB_RGB_COLORS, SRCCOPY),
              h.biHeight);
    EXPECT_EQ(GetDIBits(dc, section, 0, (UINT)h.biHeight, result.data(), copy_info, DIB_RGB_COLORS), h.biHeight);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(section));
    GlobalFree(copy);
    return result;
}

TEST(DibDrawing, RleExpansionKeepsIndicesExactly)
{
    // Entries 1 and 2 are the same colour: their indices must stay apart.
    const Colors table8 = {0x000000, 0x123456, 0x123456, 0xFFFFFF};
    const Bytes rle8 = {2, 1, 2, 2, 0, 0, 1, 3, 0, 2, 2, 0, 1, 2, 0, 1};
    DibSpec spec8 = {.width = 4, .height = 2, .bit_count = 8, .compression = BI_RLE8, .size_image = (DWORD)rle8.size(),
                     .colors_used = 4, .palette = table8, .bits = rle8};
    PackedDib dib8 = make_packed_dib(spec8);
    EXPECT_EQ(expand_with_gdi(dib8, 40 + 4 * 4), (Bytes{1, 1, 2, 2, 3, 0, 0, 2}));
    GlobalFree(dib8.block);

    Colors table4 = grey_steps(16);
    table4[9] = table4[5];
    const Bytes rle4 = {5, 0x59, 0, 0, 0, 3, 0x95, 0x90, 0, 1};
    DibSpec spec4 = {.width = 5, .height = 2, .bit_count = 4, .compression = BI_RLE4, .size_image = (DWORD)rle4.size(),
                     .palette = table4, .bits = rle4};
    PackedDib dib4 = make_packed_dib(spec4);
    EXPECT_EQ(expand_with_gdi(dib4, 40 + 16 * 4), (Bytes{0x59, 0x59, 0x50, 0, 0x95, 0x90, 0, 0}));
    GlobalFree(dib4.block);
}

HBITMAP make_section(const InfoWithTable &info, void **bits)
{
    return CreateDIBSection(NULL, (const BITMAPINFO *)&info, DIB_RGB_COLORS, bits, NULL, 0);
}

TEST(DibDrawing, GetDibitsRowOrderAndRange)
{
    // A top-down 8-bit section, rows 10, 20, 30 from the top.
    InfoWithTable info = make_info(2, -3, 8, grey_steps(4));
    void *bits = nullptr;
    HBITMAP section = make_section(info, &bits);
    ASSERT_NE(section, nullptr);
    BYTE *rows = (BYTE *)bits;
    for (int y = 0; y < 3; y++)
        rows[y * 4] = rows[y * 4 + 1] = (BYTE)(10 * (y + 1));
    HDC dc = CreateCompatibleDC(NULL);

    InfoWithTable bottom_up = make_info(2, 3, 8, grey_steps(4));
    Bytes out(12, 0xEE);
    EXPECT_EQ(GetDIBits(dc, section, 0, 3, out.data(), (BITMAPINFO *)&bottom_up, DIB_RGB_COLORS), 3);
    EXPECT_EQ(out, (Bytes{30, 30, 0, 0, 20, 20, 0, 0, 10, 10, 0, 0}));

    InfoWithTable top_down = make_info(2, -3, 8, grey_steps(4));
    out.assign(12, 0xEE);
    EXPECT_EQ(GetDIBits(dc, section, 1, 9, out.data(), (BITMAPINFO *)&top_down, DIB_RGB_COLORS), 2);
    EXPECT_EQ(out, (Bytes{20, 20, 0, 0, 30, 30, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));

    // Scan lines of bottom-up output count from the bottom.
    out.assign(12, 0xEE);
    EXPECT_EQ(GetDIBits(dc, section, 2, 1, out.data(), (BITMAPINFO *)&bottom_up, DIB_RGB_COLORS), 1);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(GetDIBits(dc, section, 3, 1, out.data(), (BITMAPINFO *)&bottom_up, DIB_RGB_COLORS), 0);

    InfoWithTable other_depth = make_info(2, 3, 24);
    EXPECT_EQ(GetDIBits(dc, section, 0, 3, out.data(), (BITMAPINFO *)&other_depth, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(dc, section, 0, 3, out.data(), (BITMAPINFO *)&bottom_up, DIB_PAL_COLORS), 0);
    EXPECT_EQ(GetDIBits(NULL, section, 0, 3, out.data(), (BITMAPINFO *)&bottom_up, DIB_RGB_COLORS), 0);

    // No bits: the header is described.
    InfoWithTable query = {};
    query.header.biSize = 40;
    EXPECT_NE(GetDIBits(dc, section, 0, 3, nullptr, (BITMAPINFO *)&query, DIB_RGB_COLORS), 0);
    EXPECT_EQ(query.header.biWidth, 2);
    EXPECT_EQ(query.header.biHeight, -3);
    EXPECT_EQ(query.header.biBitCount, 8);
    EXPECT_EQ(query.header.biSizeImage, 12u);
    DeleteDC(dc);
    DeleteObject(section);
}

TEST(DibDrawing, GetDibitsNeverWritesPastTheCallersBlock)
{
    InfoWithTable info = make_info(4, 4, 32);
    void *bits = nullptr;
    HBITMAP section = make_section(info, &bits);
    HDC dc = CreateCompatibleDC(NULL);
    BYTE *small = (BYTE *)GlobalAlloc(GMEM_FIXED, 16 * 2 + 5); // room for two rows
    EXPECT_EQ(GetDIBits(dc, section, 0, 4, small, (BITMAPINFO *)&info, DIB_RGB_COLORS), 2);
    GlobalFree(small);
    DeleteDC(dc);
    DeleteObject(section);
}

// A one-row (or one-column) source whose pixel i has colour_of(i); returns
// which source pixel each destination pixel shows.
DWORD colour_of(int i)
{
    return 0x0A0B0C * (DWORD)(i + 1);
}

std::vector<int> shown_sources(bool rows, int source_size, int x_dest, int dest_size)
{
    Bytes data;
    for (int i = 0; i < source_size; i++) {
        DWORD c = colour_of(rows ? source_size - 1 - i : i); // bottom-up: first stored row is the last
        Bytes px = {(BYTE)c, (BYTE)(c >> 8), (BYTE)(c >> 16)};
        data.insert(data.end(), px.begin(), px.end());
        if (rows)
            data.push_back(0); // each row padded to 4 bytes
    }
    data.resize((data.size() + 3) / 4 * 4, 0);
    LONG w = rows ? 1 : source_size, h = rows ? source_size : 1;
    PackedDib dib = make_packed_dib({.width = w, .height = h, .bits = data});
    int span = dest_size < 0 ? -dest_size : dest_size;
    TestSurface s;
    open_surface(&s, rows ? 1 : span, rows ? span : 1);
    int drawn = rows ? StretchDIBits(s.dc, 0, x_dest, 1, dest_size, 0, 0, 1, source_size, dib.bits, dib.info,
                                     DIB_RGB_COLORS, SRCCOPY)
                     : StretchDIBits(s.dc, x_dest, 0, dest_size, 1, 0, 0, source_size, 1, dib.bits, dib.info,
                                     DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(drawn, rows ? source_size : 1);
    std::vector<int> shown;
    for (int p = 0; p < span; p++) {
        DWORD c = rows ? rgb_at(s, 0, p) : rgb_at(s, p, 0);
        int found = -1;
        for (int i = 0; i < source_size; i++)
            if (colour_of(i) == c)
                found = i;
        shown.push_back(found);
    }
    close_surface(&s);
    GlobalFree(dib.block);
    return shown;
}

// Each destination pixel shows the first source pixel falling to it: rows
// and columns are dropped or repeated, never blended.
TEST(DibDrawing, NearestNeighbourStretching)
{
    struct Case {
        int source;
        int x_dest;
        int dest;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {3, 0, 3, {0, 1, 2}},       {4, 0, 2, {0, 2}},          {5, 0, 3, {0, 1, 3}},
        {4, 0, 1, {0}},             {2, 0, 5, {0, 0, 0, 1, 1}}, {3, 0, 7, {0, 0, 0, 1, 1, 2, 2}},
        {3, 3, -3, {2, 1, 0}}, // a negative destination size mirrors
        {4, 2, -2, {2, 0}},
    };
    for (bool rows : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(rows ? "rows " : "columns ") + std::to_string(c.source) + " -> " +
                         std::to_string(c.dest));
            EXPECT_EQ(shown_sources(rows, c.source, c.x_dest, c.dest), c.shown);
        }
}

// Larger scalings through each kind of source: the screen's fast paths
// (8 and 24 bits) and the general one must agree with the nearest source
// pixel of every destination pixel.
TEST(DibDrawing, ScaledDrawingMatchesTheNearestSourcePixel)
{
    const int W = 40, H = 30;
    auto colour = [](int x, int y) { return (DWORD)((x * 6) << 16 | (y * 8) << 8 | ((x + y) & 0xFF)); };
    auto index = [](int x, int y) { return (x + 3 * y) % 16; };
    Colors table;
    for (int i = 0; i < 16; i++)
        table.push_back(0x0F1F2F * (DWORD)i + 0x010000);
    struct Source {
        WORD bit_count;
        bool top_down;
    };
    for (Source src : {Source{8, false}, Source{8, true}, Source{24, false}, Source{24, true}, Source{4, false},
                       Source{32, false}}) {
        size_t stride = ((W * src.bit_count + 31) / 32) * 4;
        std::vector<Bytes> rows;
        for (int y = 0; y < H; y++) {
            Bytes row(stride, 0);
            for (int x = 0; x < W; x++) {
                DWORD c = colour(x, y);
                switch (src.bit_count) {
                case 4: row[x / 2] |= (BYTE)(index(x, y) << (x % 2 ? 0 : 4)); break;
                case 8: row[x] = (BYTE)index(x, y); break;
                case 24: row[3 * x] = (BYTE)c, row[3 * x + 1] = (BYTE)(c >> 8), row[3 * x + 2] = (BYTE)(c >> 16); break;
                default: memcpy(&row[4 * x], &c, 4);
                }
            }
            rows.push_back(row);
        }
        Colors src_table = src.bit_count <= 8 ? table : Colors{};
        PackedDib dib = make_packed_dib({.width = W, .height = src.top_down ? -H : H, .bit_count = src.bit_count,
                                         .palette = src_table, .bits = stored_rows(rows, stride, src.top_down)});
        for (int dw : {17, 40, 93})
            for (int dh : {13, 71}) {
                SCOPED_TRACE(std::to_string(src.bit_count) + (src.top_down ? " top-down " : " ") + std::to_string(dw) +
                             "x" + std::to_string(dh));
                TestSurface s;
                open_surface(&s, dw, dh);
                SetStretchBltMode(s.dc, COLORONCOLOR);
                EXPECT_EQ(StretchDIBits(s.dc, 0, 0, dw, dh, 0, 0, W, H, dib.bits, dib.info, DIB_RGB_COLORS, SRCCOPY),
                          H);
                int wrong = 0;
                for (int y = 0; y < dh; y++)
                    for (int x = 0; x < dw; x++) {
                        int sx = x * W / dw, sy = y * H / dh;
                        DWORD expected = src.bit_count <= 8 ? table[index(sx, sy)] : colour(sx, sy);
                        wrong += rgb_at(s, x, y) != expected;
                    }
                EXPECT_EQ(wrong, 0);
                close_surface(&s);
            }
        GlobalFree(dib.block);
    }
}

// For a bottom-up DIB, y_src counts from the bottom row.
TEST(DibDrawing, SourceRectangleOrigin)
{
    Colors table = {0x000001, 0x000002, 0x000003, 0x000004};
    for (bool top_down : {false, true}) {
        SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
        // Picture rows from the top: indices 0, 1, 2, 3 in column 0, and 3 in column 1.
        std::vector<Bytes> rows = {{0, 3}, {1, 3}, {2, 3}, {3, 3}};
        PackedDib dib = make_packed_dib(
            {.width = 2, .height = top_down ? -4 : 4, .bit_count = 8, .palette = table, .bits = stored_rows(rows, 4, top_down)});
        TestSurface s;
        open_surface(&s, 1, 2);
        EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 1, 2, 0, 0, 1, 2, dib.bits, dib.info, DIB_RGB_COLORS, SRCCOPY), 2);
        // Top-down: picture rows 0 and 1. Bottom-up: the two rows from the bottom.
        EXPECT_EQ(surface_rgb(s), top_down ? (Colors{0x000001, 0x000002}) : (Colors{0x000003, 0x000004}));
        EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 1, 1, 1, 0, 1, 1, dib.bits, dib.info, DIB_RGB_COLORS, SRCCOPY), 1);
        EXPECT_EQ(rgb_at(s, 0, 0), 0x000004u);
        EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 1, 1, 0, 0, 1, 1, dib.bits, dib.info, DIB_RGB_COLORS, SRCCOPY), 1);
        EXPECT_EQ(rgb_at(s, 0, 0), top_down ? 0x000001u : 0x000004u);
        close_surface(&s);
        GlobalFree(dib.block);
    }
}

TEST(DibDrawing, ClippingAndEmptyRectangles)
{
    Colors t = grey_steps(16);
    PackedDib dib = make_packed_dib({.width = 2, .height = 2, .bit_count = 8, .palette = t, .bits = stored_rows({{1, 2}, {3, 4}}, 4, false)});
    RECT clip = {1, 1, 3, 3};
    TestSurface s;
    open_surface(&s, 3, 3, &clip);
    // Drawn at (0, 0): only the pixel inside the clip shows.
    EXPECT_EQ(draw_whole(s.dc, dib, 0, 0), 2);
    EXPECT_EQ(surface_rgb(s), (Colors{U, U, U, U, t[4], U, U, U, U}));
    // Wholly clipped away: still a success.
    EXPECT_EQ(draw_whole(s.dc, dib, -5, -5), 2);
    // The source rectangle reaching past the bitmap draws only what it has.
    EXPECT_EQ(StretchDIBits(s.dc, 1, 1, 2, 2, 1, 0, 2, 2, dib.bits, dib.info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(surface_rgb(s), (Colors{U, U, U, U, t[2], U, U, t[4], U}));
    // Nothing to draw.
    EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 0, 2, 0, 0, 2, 2, dib.bits, dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 2, 0, 0, 0, 2, 2, dib.bits, dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 2, 2, 0, 0, 0, 2, dib.bits, dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(surface_rgb(s), (Colors{U, U, U, U, t[2], U, U, t[4], U}));
    close_surface(&s);
    GlobalFree(dib.block);
}

// A 24-bit row drawn into sections of every depth; palette sections take
// the nearest entry, 16-bit ones keep the top bits of each channel.
TEST(DibDrawing, DrawingIntoSectionsOfEveryDepth)
{
    PackedDib dib = make_packed_dib({.width = 3, .bits = {0, 0, 0xF0, 0xFF, 0x80, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0}});
    struct Case {
        WORD bit_count;
        Colors table;
        DWORD compression;
        Colors expected;
    };
    const Case cases[] = {
        {1, {0x000000, 0xFFFFFF}, BI_RGB, {0x000000, 0xFFFFFF, 0xFFFFFF}},
        {4, {0x000000, 0xFF0000, 0x0080FF, 0xFFFFFF}, BI_RGB, {0xFF0000, 0x0080FF, 0xFFFFFF}},
        {8, {0xFFFFFF, 0xEE0000, 0x0088EE}, BI_RGB, {0xEE0000, 0x0088EE, 0xFFFFFF}},
        {16, {}, BI_RGB, {0xF70000, 0x0084FF, 0xFFFFFF}},
        {16, {0xF800, 0x07E0, 0x001F}, BI_BITFIELDS, {0xF70000, 0x0082FF, 0xFFFFFF}},
        {24, {}, BI_RGB, {0xF00000, 0x0080FF, 0xFFFFFF}},
        {32, {}, BI_RGB, {0xF00000, 0x0080FF, 0xFFFFFF}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bit_count);
        InfoWithTable info = make_info(3, 1, c.bit_count, c.table, c.compression);
        void *bits = nullptr;
        HBITMAP section = make_section(info, &bits);
        ASSERT_NE(section, nullptr);
        HDC dc = CreateCompatibleDC(NULL);
        SelectObject(dc, section);
        EXPECT_EQ(draw_whole(dc, dib), 1);
        Colors got;
        for (int x = 0; x < 3; x++) {
            COLORREF pixel = GetPixel(dc, x, 0);
            got.push_back((DWORD)GetRValue(pixel) << 16 | (DWORD)GetGValue(pixel) << 8 | GetBValue(pixel));
        }
        EXPECT_EQ(got, c.expected);
        if (c.bit_count == 32) {
            EXPECT_EQ(((BYTE *)bits)[3], 0); // a section's unused byte stays 0
        }
        DeleteDC(dc);
        DeleteObject(section);
    }
    GlobalFree(dib.block);
}

TEST(DibDrawing, PaletteIntoPaletteSection)
{
    // Same depth and table: indices copied, duplicates kept apart.
    Colors dup = {0x000000, 0x445566, 0x445566, 0xFFFFFF};
    PackedDib dib = make_packed_dib({.width = 4, .bit_count = 8, .colors_used = 4, .palette = dup, .bits = {2, 1, 3, 2}});
    InfoWithTable same = make_info(4, 1, 8, dup);
    void *bits = nullptr;
    HBITMAP section = make_section(same, &bits);
    HDC dc = CreateCompatibleDC(NULL);
    SelectObject(dc, section);
    EXPECT_EQ(draw_whole(dc, dib), 1);
    EXPECT_EQ(Bytes((BYTE *)bits, (BYTE *)bits + 4), (Bytes{2, 1, 3, 2}));

    // Another table: each colour goes to its nearest entry.
    InfoWithTable other = make_info(4, 1, 8, {0xFFFFFF, 0x405060, 0x000000});
    void *other_bits = nullptr;
    HBITMAP other_section = make_section(other, &other_bits);
    SelectObject(dc, other_section);
    EXPECT_EQ(draw_whole(dc, dib), 1);
    EXPECT_EQ(Bytes((BYTE *)other_bits, (BYTE *)other_bits + 4), (Bytes{1, 1, 0, 1}));
    DeleteDC(dc);
    DeleteObject(section);
    DeleteObject(other_section);
    GlobalFree(dib.block);
}

// Hostile RLE data: each stream must be cut short at the right place and
// nothing read past its block (the blocks are exactly as long as their
// data, so a sanitizer build catches any stray read).
TEST(DibDrawing, HostileRleStreamsStopCleanly)
{
    Colors t = grey_steps(16);
    const DWORD STREAM = 0xFFFFFFFF;
    struct Case {
        const char *what;
        WORD bit_count;
        Bytes stream;
        DWORD size_image; // STREAM: the stream's length
        Colors expected;  // 4 x 2, top row first
    };
    const Case cases[] = {
        {"biSizeImage beyond the block", 8, {3, 1}, 4096, {U, U, U, U, t[1], t[1], t[1], U}},
        {"biSizeImage 0 in a block: the rest of the block", 8, {1, 2, 0, 0, 1, 3}, 0,
         {t[3], U, U, U, t[2], U, U, U}},
        {"encoded run overrunning the row", 8, {6, 1, 0, 0, 2, 2}, STREAM, {U, U, U, U, t[1], t[1], t[1], t[1]}},
        {"absolute run overrunning the row", 8, {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 1, 7}, STREAM,
         {U, U, U, U, t[1], t[2], t[3], t[4]}},
        {"absolute run cut short by the data", 8, {1, 9, 0, 8, 1, 2, 3}, STREAM, {U, U, U, U, t[9], U, U, U}},
        {"absolute run longer than the data", 8, {0, 4, 1, 2}, STREAM, {U, U, U, U, U, U, U, U}},
        {"delta beyond the last row", 8, {1, 5, 0, 2, 0, 200, 1, 7}, STREAM, {U, U, U, U, t[5], U, U, U}},
        {"delta beyond the row end", 8, {0, 2, 250, 0, 1, 7, 0, 0, 1, 6}, STREAM, {U, U, U, U, U, U, U, U}},
        {"delta cut short", 8, {1, 5, 0, 2, 1}, STREAM, {U, U, U, U, t[5], U, U, U}},
        {"escape cut short", 8, {2, 4, 0}, STREAM, {U, U, U, U, t[4], t[4], U, U}},
        {"RLE4 run overrunning the row", 4, {9, 0x12, 0, 0, 1, 0x30}, STREAM, {U, U, U, U, t[1], t[2], t[1], t[2]}},
        {"RLE4 absolute run cut short", 4, {0, 7, 0x12, 0x34}, STREAM, {U, U, U, U, U, U, U, U}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DWORD size_image = c.size_image == STREAM ? (DWORD)c.stream.size() : c.size_image;
        DibSpec spec = {.width = 4, .height = 2, .bit_count = c.bit_count,
                        .compression = c.bit_count == 8 ? (DWORD)BI_RLE8 : (DWORD)BI_RLE4, .size_image = size_image,
                        .palette = t};
        PackedDib dib = make_packed_dib(spec);
        // The stream in a block of its own, exactly its length.
        BYTE *stream = (BYTE *)GlobalAlloc(GMEM_FIXED, c.stream.size());
        memcpy(stream, c.stream.data(), c.stream.size());
        TestSurface s;
        open_surface(&s, 4, 2);
        EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 4, 2, 0, 0, 4, 2, stream, dib.info, DIB_RGB_COLORS, SRCCOPY), 2);
        EXPECT_EQ(surface_rgb(s), c.expected);
        close_surface(&s);
        GlobalFree(stream);
        GlobalFree(dib.block);
    }
}

TEST(DibDrawing, RleOutsideABlockNeedsItsLength)
{
    Colors t = grey_steps(16);
    BYTE stream[] = {2, 1, 0, 1};
    PackedDib dib = make_packed_dib({.width = 2, .bit_count = 8, .compression = BI_RLE8, .palette = t});
    TestSurface s;
    open_surface(&s, 2, 1);
    EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 2, 1, 0, 0, 2, 1, stream, dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
    dib.info->bmiHeader.biSizeImage = sizeof stream;
    EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 2, 1, 0, 0, 2, 1, stream, dib.info, DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(surface_rgb(s), (Colors{t[1], t[1]}));
    close_surface(&s);
    GlobalFree(dib.block);
}

// A huge RLE bitmap with a tiny stream costs only its stream: nothing is
// sized by the claimed dimensions beyond one row.
TEST(DibDrawing, HugeRleBitmapWithTinyStream)
{
    Colors t = grey_steps(16);
    PackedDib dib = make_packed_dib({.width = 1000000, .height = 1000000, .bit_count = 8, .compression = BI_RLE8,
                                     .size_image = 4, .palette = t, .bits = {3, 7, 0, 1}});
    TestSurface s;
    open_surface(&s, 4, 4);
    EXPECT_EQ(StretchDIBits(s.dc, 0, -999996, 1000000, 1000000, 0, 0, 1000000, 1000000, dib.bits, dib.info,
                            DIB_RGB_COLORS, SRCCOPY),
              1000000);
    EXPECT_EQ(surface_rgb(s), (Colors{U, U, U, U, U, U, U, U, U, U, U, U, t[7], t[7], t[7], U}));
    close_surface(&s);
    GlobalFree(dib.block);
}

// Appends the runs for pixels a ... b - 1 of a row of indices: three or
// more alike as an encoded run, other stretches of three or more as an
// absolute run, anything shorter as encoded runs of one.
void put_runs(Bytes *out, const std::vector<int> &row, int a, int b, bool four)
{
    auto triple = [&](int k) { return k + 2 < b && row[k] == row[k + 1] && row[k] == row[k + 2]; };
    for (int i = a; i < b;) {
        int same = 1;
        while (i + same < b && same < 255 && row[i + same] == row[i])
            same++;
        int j = i;
        while (same < 3 && j < b && j - i < 255 && !triple(j))
            j++;
        if (same >= 3 || j - i < 3) {
            int n = same >= 3 ? same : 1;
            out->push_back((BYTE)n);
            out->push_back((BYTE)(four ? row[i] * 0x11 : row[i]));
            i += n;
            continue;
        }
        out->push_back(0);
        out->push_back((BYTE)(j - i));
        size_t start = out->size();
        for (int k = i; k < j; k += four ? 2 : 1)
            out->push_back((BYTE)(four ? row[k] << 4 | (k + 1 < j ? row[k + 1] : 0) : row[k]));
        if ((out->size() - start) & 1)
            out->push_back(0);
        i = j;
    }
}

// A stream for a W x H picture that leaves pixels unreached in every way:
// a delta's gap in some rows, a row ended at once, and a run overrunning
// row 16 that ends the data, so the rows above it are never reached.
// `reached` gets each pixel's index or -1, rows in memory order.
Bytes reaching_stream(int W, int H, bool four, std::vector<std::vector<int>> *reached)
{
    Bytes out;
    reached->assign(H, std::vector<int>(W, -1));
    for (int r = 0; r < H; r++) {
        std::vector<int> row(W);
        for (int x = 0; x < W; x++)
            row[x] = r % 3 == 0 ? (x * 7 + r) % 16 : ((x / 4) * 5 + r * 3) % 16;
        std::vector<int> &seen = (*reached)[r];
        if (r == 16) {
            put_runs(&out, row, 0, 30, four);
            out.insert(out.end(), {(BYTE)(W - 30 + 4), (BYTE)(four ? row[30] * 0x11 : row[30])});
            for (int x = 0; x < W; x++)
                seen[x] = x < 30 ? row[x] : row[30];
            break;
        }
        if (r % 7 == 3) {
            put_runs(&out, row, 0, 10, four);
            out.insert(out.end(), {0, 2, 8, 0});
            put_runs(&out, row, 18, W, four);
            for (int x = 0; x < W; x++)
                seen[x] = x < 10 || x >= 18 ? row[x] : -1;
        } else if (r != 5) {
            put_runs(&out, row, 0, W, four);
            seen = row;
        }
        out.insert(out.end(), {0, 0});
    }
    return out;
}

// Stretched RLE: GDI only parses the rows that no destination row shows,
// yet every destination pixel must show its nearest source pixel, and
// where the data did not reach that pixel, keep what it had.
TEST(DibDrawing, StretchedRleShowsTheNearestReachedPixel)
{
    const int W = 37, H = 23;
    Colors t;
    for (int i = 0; i < 16; i++)
        t.push_back(0x0F1F2F * (DWORD)i + 0x010000);
    struct Size {
        int width, height; // negative: mirrored
    };
    for (WORD bits : {8, 4}) {
        std::vector<std::vector<int>> reached;
        Bytes stream = reaching_stream(W, H, bits == 4, &reached);
        PackedDib dib = make_packed_dib({.width = W, .height = H, .bit_count = bits,
                                         .compression = bits == 8 ? (DWORD)BI_RLE8 : (DWORD)BI_RLE4,
                                         .size_image = (DWORD)stream.size(), .palette = t, .bits = stream});
        for (Size d : {Size{17, 9}, Size{37, 23}, Size{93, 50}, Size{-40, 23}, Size{11, 60}, Size{37, -7}}) {
            int aw = d.width < 0 ? -d.width : d.width, ah = d.height < 0 ? -d.height : d.height;
            SCOPED_TRACE("RLE" + std::to_string(bits) + " " + std::to_string(d.width) + "x" + std::to_string(d.height));
            TestSurface s;
            open_surface(&s, aw, ah);
            SetStretchBltMode(s.dc, COLORONCOLOR);
            EXPECT_EQ(StretchDIBits(s.dc, d.width < 0 ? aw : 0, d.height < 0 ? ah : 0, d.width, d.height, 0, 0, W, H,
                                    dib.bits, dib.info, DIB_RGB_COLORS, SRCCOPY),
                      H);
            int wrong = 0;
            for (int y = 0; y < ah; y++)
                for (int x = 0; x < aw; x++) {
                    int sx = (d.width < 0 ? aw - 1 - x : x) * W / aw;
                    int top = (d.height < 0 ? ah - 1 - y : y) * H / ah;
                    int index = reached[H - 1 - top][sx];
                    wrong += rgb_at(s, x, y) != (index < 0 ? U : t[index]);
                }
            EXPECT_EQ(wrong, 0);
            close_surface(&s);
        }
        GlobalFree(dib.block);
    }
}

// A 16-bit source drawn over many pixels is read through a table of every
// raw value's colour, one drawn over few pixel by pixel: every one of the
// 65536 values must come out alike both ways, whatever the masks.
TEST(DibDrawing, SixteenBitColoursAlikeDrawnSmallOrLarge)
{
    Bytes bits; // 256 x 256: each raw value once
    for (int v = 0; v < 65536; v++) {
        bits.push_back((BYTE)v);
        bits.push_back((BYTE)(v >> 8));
    }
    struct Masks {
        const char *name;
        DWORD compression;
        Colors masks;
    };
    const Masks cases[] = {
        {"5-5-5", BI_RGB, {}},
        {"5-6-5", BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
        {"4-4-4 in the high bits", BI_BITFIELDS, {0xF000, 0x0F00, 0x00F0}},
        {"blue wider than 8 bits", BI_BITFIELDS, {0x8000, 0x7C00, 0x03FF}},
        {"one bit each", BI_BITFIELDS, {0x0001, 0x0002, 0x0004}},
        {"no red", BI_BITFIELDS, {0, 0xFF00, 0x00FF}},
    };
    for (const Masks &c : cases) {
        SCOPED_TRACE(c.name);
        PackedDib dib = make_packed_dib(
            {.width = 256, .height = 256, .bit_count = 16, .compression = c.compression, .masks = c.masks, .bits = bits});
        TestSurface small, large;
        open_surface(&small, 256, 256);
        open_surface(&large, 512, 512);
        EXPECT_EQ(draw_whole(small.dc, dib), 256);
        EXPECT_EQ(StretchDIBits(large.dc, 0, 0, 512, 512, 0, 0, 256, 256, dib.bits, dib.info, DIB_RGB_COLORS, SRCCOPY),
                  256);
        int wrong = 0;
        for (int y = 0; y < 512; y++)
            for (int x = 0; x < 512; x++)
                wrong += rgb_at(large, x, y) != rgb_at(small, x / 2, y / 2);
        EXPECT_EQ(wrong, 0);
        close_surface(&small);
        close_surface(&large);
        GlobalFree(dib.block);
    }
}

TEST(DibDrawing, TruncatedUncompressedBitsAreRefused)
{
    // Four rows claimed, three in the block.
    Colors t = grey_steps(16);
    std::vector<Bytes> rows = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}};
    Bytes stored = stored_rows(rows, 4, false);
    stored.resize(12); // drops the top row, the last in memory
    PackedDib dib = make_packed_dib({.width = 4, .height = 4, .bit_count = 8, .palette = t, .bits = stored});
    TestSurface s;
    open_surface(&s, 4, 4);
    EXPECT_EQ(draw_whole(s.dc, dib), 0);
    EXPECT_EQ(surface_rgb(s), Colors(16, U));
    // The three rows that are there can be drawn on their own: from the bottom.
    EXPECT_EQ(StretchDIBits(s.dc, 0, 1, 4, 3, 0, 0, 4, 3, dib.bits, dib.info, DIB_RGB_COLORS, SRCCOPY), 3);
    EXPECT_EQ(rgb_at(s, 0, 1), t[2]);
    EXPECT_EQ(rgb_at(s, 3, 3), t[4]);
    EXPECT_EQ(rgb_at(s, 0, 0), U);
    // A last row short of its padding is still whole.
    PackedDib tight = make_packed_dib({.width = 3, .height = 2, .bit_count = 8, .palette = t, .bits = {5, 5, 5, 0, 6, 6, 6}});
    EXPECT_EQ(draw_whole(s.dc, tight), 2);
    EXPECT_EQ(rgb_at(s, 2, 0), t[6]);
    close_surface(&s);
    GlobalFree(dib.block);
    GlobalFree(tight.block);
}

// Every header form read alike by drawing, DIB sections and GetDIBits: the
// rows taken from where the one reading of the packed DIB puts them (the
// clipboard's offers put them there too), drawn, made into a section of
// the header's own format, and read back unchanged.
TEST(DibDrawing, EveryHeaderFormReadAlikeByEveryCall)
{
    struct Case {
        const char *what;
        DibSpec spec;      // header, masks and table
        Bytes rows;        // as stored, padded
        int height;        // rows; the width is always 2
        bool drawable;
        Colors expected;   // top row first
    };
    const Colors mask565 = {0xF800, 0x07E0, 0x001F};
    const Colors swapped = {0x0000FF, 0x00FF00, 0xFF0000}; // red in the low byte
    const Case cases[] = {
        {"core header, 1 bit", {.header_size = CORE_HEADER, .width = 2, .bit_count = 1, .palette = {0x102030, 0xA0B0C0}},
         {0x40, 0, 0, 0}, 1, true, {0x102030, 0xA0B0C0}},
        {"24 bits with a 2-colour table", {.width = 2, .palette = {0xFF0000, 0x00FF00}}, {1, 2, 3, 4, 5, 6, 0, 0}, 1,
         true, {0x030201, 0x060504}},
        {"5-6-5 masks after a 40-byte header, then 1 colour",
         {.width = 2, .bit_count = 16, .compression = BI_BITFIELDS, .masks = mask565, .palette = {0xFF0000}},
         le16({0xF800, 0x001F}), 1, true, {0xFF0000, 0x0000FF}},
        {"masks inside a 108-byte header",
         {.header_size = V4_HEADER, .width = 2, .bit_count = 32, .compression = BI_BITFIELDS, .masks = swapped},
         le32({0x0000FF, 0x332211}), 1, true, {0xFF0000, 0x112233}},
        {"124-byte header, 4 bits, 3 colours",
         {.header_size = V5_HEADER, .width = 2, .bit_count = 4, .palette = {0, 0x0000FF, 0xABCDEF}}, {0x21, 0, 0, 0}, 1,
         true, {0xABCDEF, 0x0000FF}},
        {"4 bits, 20 colours: 16 indexed, 20 laid out",
         {.width = 2, .bit_count = 4, .palette = with_zeros({0, 0x445566}, 20)}, {0x10, 0, 0, 0}, 1, true,
         {0x445566, 0x000000}},
        {"8 bits top-down", {.width = 2, .height = -2, .bit_count = 8, .palette = {0x111111, 0x222222}},
         {0, 1, 0, 0, 1, 1, 0, 0}, 2, true, {0x111111, 0x222222, 0x222222, 0x222222}},
        {"compression 6: four masks after a 40-byte header, not drawn",
         {.width = 2, .bit_count = 32, .compression = 6, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}}, le32({1, 2}),
         1, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DibSpec spec = c.spec;
        spec.bits = c.rows;
        Bytes packed = build_dib(spec);
        BYTE *block = (BYTE *)GlobalAlloc(GMEM_FIXED, packed.size());
        memcpy(block, packed.data(), packed.size());
        const BITMAPINFO *info = (const BITMAPINFO *)block;
        BYTE *bits = block + dib_bits_offset(spec);

        TestSurface s;
        open_surface(&s, 2, c.height);
        SetLastError(0);
        int drawn = StretchDIBits(s.dc, 0, 0, 2, c.height, 0, 0, 2, c.height, bits, info, DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(drawn, c.drawable ? c.height : 0);
        EXPECT_EQ(surface_rgb(s), c.drawable ? c.expected : Colors(2 * (size_t)c.height, U));
        close_surface(&s);

        void *section_bits = nullptr;
        HBITMAP section = CreateDIBSection(NULL, info, DIB_RGB_COLORS, &section_bits, NULL, 0);
        EXPECT_EQ(section != NULL, c.drawable);
        if (section != NULL) {
            HDC dc = CreateCompatibleDC(NULL);
            HGDIOBJ old = SelectObject(dc, section);
            EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, c.height, 0, 0, 2, c.height, bits, info, DIB_RGB_COLORS, SRCCOPY),
                      c.height);
            Bytes back(c.rows.size(), 0xEE);
            EXPECT_EQ(GetDIBits(dc, section, 0, (UINT)c.height, back.data(), (BITMAPINFO *)block, DIB_RGB_COLORS),
                      c.height);
            EXPECT_EQ(back, c.rows);
            EXPECT_EQ(Bytes(block, block + packed.size()), packed); // the table given back is the same
            SelectObject(dc, old);
            DeleteDC(dc);
            DeleteObject(section);
        }
        GlobalFree(block);
    }
}

// Headers that must be refused with 0, with nothing drawn.
TEST(DibDrawing, BadHeadersAreRefused)
{
    struct Case {
        const char *what;
        DibSpec spec;
        size_t block_size; // 0: as built; else the block is cut to this size
    };
    const Colors t = grey_steps(16);
    const Bytes some = Bytes(64, 1);
    const Case cases[] = {
        {"width over a million", {.width = 1000001, .bit_count = 8, .palette = t, .bits = some}, 0},
        {"width 0", {.width = 0, .bit_count = 8, .palette = t, .bits = some}, 0},
        {"negative width", {.width = -4, .bit_count = 8, .palette = t, .bits = some}, 0},
        {"height 0", {.width = 4, .height = 0, .bit_count = 8, .palette = t, .bits = some}, 0},
        {"height under minus a million", {.width = 4, .height = -1000001, .bit_count = 8, .palette = t, .bits = some}, 0},
        {"most negative height", {.width = 4, .height = INT32_MIN, .bit_count = 8, .palette = t, .bits = some}, 0},
        {"2 bits", {.width = 4, .bit_count = 2, .palette = t, .bits = some}, 0},
        {"RLE8 of 4 bits", {.width = 4, .bit_count = 4, .compression = BI_RLE8, .palette = t, .bits = some}, 0},
        {"RLE4 of 8 bits", {.width = 4, .bit_count = 8, .compression = BI_RLE4, .palette = t, .bits = some}, 0},
        {"top-down RLE", {.width = 4, .height = -1, .bit_count = 8, .compression = BI_RLE8, .size_image = 64, .palette = t, .bits = some}, 0},
        {"bit fields of 24 bits", {.width = 4, .compression = BI_BITFIELDS, .masks = {0xFF0000, 0xFF00, 0xFF}, .bits = some}, 0},
        {"scattered mask", {.width = 4, .bit_count = 32, .compression = BI_BITFIELDS, .masks = {0xFF00FF, 0xFF00, 0xFF}, .bits = some}, 0},
        {"16-bit mask past 16 bits", {.width = 4, .bit_count = 16, .compression = BI_BITFIELDS, .masks = {0x1F0000, 0x07E0, 0x1F}, .bits = some}, 0},
        {"JPEG", {.width = 4, .compression = BI_JPEG, .bits = some}, 0},
        {"header size 16", {.header_size = 16, .width = 4, .bit_count = 8, .bits = some}, 0},
        {"header size 39", {.header_size = 39, .width = 4, .bit_count = 8, .bits = some}, 0},
        {"header cut short by its block", {.width = 4}, 20},
        {"colour table cut short by its block", {.width = 4, .bit_count = 8, .colors_used = 200, .palette = t}, 40 + 16 * 4},
        {"masks cut short by their block", {.width = 4, .bit_count = 16, .compression = BI_BITFIELDS, .masks = {0xF800, 0x07E0, 0x1F}}, 48},
        {"a 124-byte header cut short by its block", {.header_size = V5_HEADER, .width = 4}, 100},
        {"compression 6", {.width = 4, .bit_count = 32, .compression = 6, .masks = {0xFF0000, 0xFF00, 0xFF, 0}, .bits = some}, 0},
        {"top-down compression 6",
         {.width = 4, .height = -1, .bit_count = 32, .compression = 6, .masks = {0xFF0000, 0xFF00, 0xFF, 0}, .bits = some},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PackedDib dib = make_packed_dib(c.spec);
        BYTE *block = dib.block;
        if (c.block_size != 0) { // move the start into a block of that size
            block = (BYTE *)GlobalAlloc(GMEM_FIXED, c.block_size);
            memcpy(block, dib.block, c.block_size);
        }
        TestSurface s;
        open_surface(&s, 4, 1);
        BYTE bits[64] = {1};
        SetLastError(0);
        EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 4, 1, 0, 0, 4, 1, bits, (BITMAPINFO *)block, DIB_RGB_COLORS, SRCCOPY), 0);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
        EXPECT_EQ(surface_rgb(s), Colors(4, U));
        close_surface(&s);
        if (block != dib.block)
            GlobalFree(block);
        GlobalFree(dib.block);
    }
}

TEST(DibDrawing, UnsupportedCallsAreRefused)
{
    Colors t = grey_steps(16);
    PackedDib dib = make_packed_dib({.width = 2, .bit_count = 8, .palette = t, .bits = {1, 1, 0, 0}});
    TestSurface s;
    open_surface(&s, 2, 1);
    int local = 0;
    EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 2, 1, 0, 0, 2, 1, dib.bits, dib.info, DIB_PAL_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 2, 1, 0, 0, 2, 1, dib.bits, dib.info, DIB_RGB_COLORS, 0x00EE0086), 0);
    EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 2, 1, 0, 0, 2, 1, nullptr, dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 2, 1, 0, 0, 2, 1, dib.bits, nullptr, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits((HDC)&local, 0, 0, 2, 1, 0, 0, 2, 1, dib.bits, dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_EQ(surface_rgb(s), Colors(2, U));
    close_surface(&s);
    GlobalFree(dib.block);
}

} // namespace
