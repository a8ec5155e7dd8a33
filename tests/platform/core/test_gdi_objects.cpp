// GDI objects and device contexts: stock and created brushes, DIB sections,
// selection and deletion rules, DC attributes, FillRect, GetPixel, TextOutA.
#include <windows.h>

#include "gdi_surface.h"
#include "gdi_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the rules of GDI handles and device contexts by drawing into small surfaces and DIB
// sections and reading the pixels back. Paint DCs come from open_surface and end with
// close_surface, while memory DCs come from CreateCompatibleDC and end with DeleteDC. A section is
// built here from a header and colour table, selected into a memory DC, and has to be released
// from it before it can be deleted. The text test is the one that uses shared state: a global hook
// writes its arguments to a global record.
HBITMAP make_section(LONG width, LONG height, WORD bit_count, const std::vector<DWORD> &table = {},
                     void **bits = nullptr, DWORD compression = BI_RGB)
{
    InfoWithTable info = make_info(width, height, bit_count, table, compression);
    void *ignored;
    // A caller that doesn't need the pixels passes no pointer, and the address goes to a local
    // instead. A refusal comes back as null for the caller to check.
    return CreateDIBSection(NULL, (BITMAPINFO *)&info, DIB_RGB_COLORS, bits ? bits : &ignored, NULL, 0);
}

TEST(GdiObjects, StockObjectsSurviveDeleteObject)
{
    for (int index : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH, SYSTEM_FONT,
                      DEFAULT_GUI_FONT}) {
        HGDIOBJ stock = GetStockObject(index);
        ASSERT_NE(stock, nullptr) << index;
        EXPECT_EQ(GetStockObject(index), stock);
        // Deleting a stock object reports success but has no effect, which the fill with
        // GRAY_BRUSH below confirms.
        EXPECT_TRUE(DeleteObject(stock));
    }
    EXPECT_EQ(GetStockObject(99), nullptr);

    TestSurface s;
    open_surface(&s, 2, 1);
    RECT r = {0, 0, 2, 1};
    EXPECT_TRUE(FillRect(s.dc, &r, (HBRUSH)GetStockObject(GRAY_BRUSH))); // still usable
    EXPECT_EQ(rgb_at(s, 0, 0), 0x808080u);
    EXPECT_TRUE(FillRect(s.dc, &r, (HBRUSH)GetStockObject(NULL_BRUSH))); // paints nothing
    // The grey from the previous fill must still be there, since a null brush succeeds without
    // writing.
    EXPECT_EQ(rgb_at(s, 1, 0), 0x808080u);
    close_surface(&s);
}

TEST(GdiObjects, SystemWindowBrushIsWhiteAndNeverDeleted)
{
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), (DWORD)RGB(255, 255, 255));
    HBRUSH brush = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(GetSysColorBrush(COLOR_WINDOW), brush);
    EXPECT_TRUE(DeleteObject(brush));

    TestSurface s;
    open_surface(&s, 3, 1);
    RECT r = {0, 0, 1, 1};
    EXPECT_TRUE(FillRect(s.dc, &r, brush));
    EXPECT_EQ(rgb_at(s, 0, 0), 0xFFFFFFu);
    // A system colour index plus one also stands for its brush.
    r = {1, 0, 2, 1};
    // The handle is really a small integer here. Adding one keeps colour index 0 from looking like
    // a null brush.
    EXPECT_TRUE(FillRect(s.dc, &r, (HBRUSH)(UINT_PTR)(COLOR_BTNFACE + 1)));
    EXPECT_EQ(rgb_at(s, 1, 0), 0xF0F0F0u);
    close_surface(&s);
}

TEST(GdiObjects, SelectObjectReturnsThePreviousObject)
{
    HDC dc = CreateCompatibleDC(NULL);
    ASSERT_NE(dc, nullptr);
    // A new memory DC holds a 1x1 monochrome bitmap, black.
    EXPECT_EQ(GetPixel(dc, 0, 0), (COLORREF)RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), (COLORREF)CLR_INVALID);

    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // A new DC starts with the white stock brush, so that is the first object handed back.
    EXPECT_EQ(SelectObject(dc, red), GetStockObject(WHITE_BRUSH));
    // Selecting another brush releases the red one, which lets the DeleteObject at the end remove
    // it at once.
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), (HGDIOBJ)red);

    HBITMAP section = make_section(2, 2, 24);
    // Bitmaps and brushes are selected separately, so this returns the DC's original bitmap and
    // not the black brush.
    HGDIOBJ default_bitmap = SelectObject(dc, section);
    ASSERT_NE(default_bitmap, nullptr);
    EXPECT_EQ(SelectObject(dc, default_bitmap), (HGDIOBJ)section);
    EXPECT_EQ(GetPixel(dc, 0, 0), (COLORREF)RGB(0, 0, 0));

    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(section));
    EXPECT_TRUE(DeleteObject(red));
}

TEST(GdiObjects, BitmapLivesInOneDcAtATime)
{
    HDC first = CreateCompatibleDC(NULL), second = CreateCompatibleDC(NULL);
    HBITMAP section = make_section(4, 4, 8, {0x000000, 0xFFFFFF});
    ASSERT_NE(SelectObject(first, section), nullptr);
    // The section is still held by the first DC, so the second gets null and keeps its own bitmap.
    EXPECT_EQ(SelectObject(second, section), nullptr);
    EXPECT_FALSE(DeleteObject(section)); // still selected
    // Deleting the DC releases the section, and only then can the second DC take it.
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_NE(SelectObject(second, section), nullptr);
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_TRUE(DeleteObject(section));
    EXPECT_FALSE(DeleteObject(section)); // gone
}

TEST(GdiObjects, BitmapsGoIntoMemoryDcsOnly)
{
    TestSurface s;
    open_surface(&s, 2, 2);
    HBITMAP section = make_section(2, 2, 32);
    EXPECT_EQ(SelectObject(s.dc, section), nullptr);
    EXPECT_TRUE(DeleteObject(section));
    EXPECT_FALSE(DeleteDC(s.dc)); // a paint DC goes back to its painter
    close_surface(&s);
}

TEST(GdiObjects, BrushDeletedWhileSelectedGoesWhenReleased)
{
    TestSurface s;
    open_surface(&s, 1, 1);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(s.dc, blue);
    // Unlike a selected bitmap, whose deletion is refused, a selected brush accepts the call and
    // lives on until the DC lets go of it.
    EXPECT_TRUE(DeleteObject(blue));
    EXPECT_EQ(SelectObject(s.dc, old), (HGDIOBJ)blue); // still the DC's until now
    EXPECT_FALSE(DeleteObject(blue));                   // and gone now
    EXPECT_EQ(SelectObject(s.dc, blue), nullptr);
    close_surface(&s);
}

TEST(GdiObjects, UnknownHandlesAreRefused)
{
    // The address of a local is a non-null pointer that no GDI call has handed out, so it serves
    // as an unknown DC and an unknown object.
    int local = 0;
    HDC bogus_dc = (HDC)&local;
    HGDIOBJ bogus = (HGDIOBJ)&local;
    HDC dc = CreateCompatibleDC(NULL);
    RECT r = {0, 0, 1, 1};
    EXPECT_EQ(SelectObject(bogus_dc, GetStockObject(WHITE_BRUSH)), nullptr);
    EXPECT_EQ(SelectObject(dc, bogus), nullptr);
    EXPECT_EQ(SelectObject(dc, (HGDIOBJ)dc), nullptr); // a DC is no object
    EXPECT_FALSE(DeleteObject(bogus));
    EXPECT_FALSE(DeleteObject((HGDIOBJ)dc));
    EXPECT_FALSE(DeleteDC(bogus_dc));
    EXPECT_EQ(CreateCompatibleDC(bogus_dc), nullptr);
    EXPECT_EQ(FillRect(bogus_dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH)), 0);
    EXPECT_EQ(FillRect(dc, &r, (HBRUSH)bogus), 0);
    // Colour calls fail with CLR_INVALID because 0 is a real colour, black. The mode calls can
    // fail with 0, which is not a valid mode.
    EXPECT_EQ(GetPixel(bogus_dc, 0, 0), (COLORREF)CLR_INVALID);
    EXPECT_EQ(SetTextColor(bogus_dc, 0), (COLORREF)CLR_INVALID);
    EXPECT_EQ(SetBkColor(bogus_dc, 0), (COLORREF)CLR_INVALID);
    EXPECT_EQ(SetBkMode(bogus_dc, OPAQUE), 0);
    EXPECT_EQ(SetStretchBltMode(bogus_dc, COLORONCOLOR), 0);
    EXPECT_EQ(GetStretchBltMode(bogus_dc), 0);
    EXPECT_TRUE(DeleteDC(dc));
    // The handle was valid until the line above, so a second deletion must be refused like any
    // unknown handle.
    EXPECT_FALSE(DeleteDC(dc));
}

// The display's pattern: set COLORONCOLOR, draw, put the old mode back.
TEST(GdiObjects, StretchModeDefaultsAndRestores)
{
    HDC dc = CreateCompatibleDC(NULL);
    EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
    int previous = SetStretchBltMode(dc, COLORONCOLOR);
    EXPECT_EQ(previous, BLACKONWHITE);
    EXPECT_EQ(SetStretchBltMode(dc, previous), COLORONCOLOR);
    EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
    // The valid modes run from 1, BLACKONWHITE, to 4, HALFTONE, so 0 and 5 lie just outside each
    // end.
    for (int invalid : {0, 5, -1}) {
        EXPECT_EQ(SetStretchBltMode(dc, invalid), 0) << invalid;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    }
    // The refused calls must leave the mode as it was.
    EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
    EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
    DeleteDC(dc);
}

TEST(GdiObjects, TextAttributesReturnPreviousValues)
{
    HDC dc = CreateCompatibleDC(NULL);
    // Each setter returns the value it replaces, so the first call on a new DC reveals the
    // default: black text, white background, OPAQUE mode.
    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), (COLORREF)RGB(0, 0, 0));
    EXPECT_EQ(SetTextColor(dc, 0), (COLORREF)RGB(1, 2, 3));
    EXPECT_EQ(SetBkColor(dc, RGB(4, 5, 6)), (COLORREF)RGB(255, 255, 255));
    EXPECT_EQ(SetBkColor(dc, 0), (COLORREF)RGB(4, 5, 6));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    // An unknown mode returns 0 and changes nothing, as the next call shows by still returning
    // TRANSPARENT.
    EXPECT_EQ(SetBkMode(dc, 7), 0);
    EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
    DeleteDC(dc);
}

// Copy of the arguments of the latest hook call, with a count that shows whether the hook ran at
// all.
struct TextCall {
    int calls;
    RECT clip;
    int x, y;
    std::string text;
    GdiTextState state;
};
// The hook takes no context argument of the test's own, so its results have to go through a
// global. The test resets it before use.
TextCall last_text;

// Copies what the pointers refer to, so the test can read it after TextOutA returns. The text is
// taken by length and not up to a terminator, so a negative length must never get this far.
BOOL record_text(GdiSurface *, const RECT *clip, int x, int y, LPCSTR text, int length, const GdiTextState *state)
{
    last_text.calls++;
    last_text.clip = *clip;
    last_text.x = x;
    last_text.y = y;
    last_text.text.assign(text, (size_t)length);
    last_text.state = *state;
    return TRUE;
}

TEST(GdiObjects, TextOutGoesThroughTheHookOnPaintDcsOnly)
{
    RECT clip = {1, 1, 5, 4};
    TestSurface s;
    open_surface(&s, 8, 6, &clip);
    HDC memory = CreateCompatibleDC(NULL);
    gdi_set_text_hook(nullptr);
    // Without a hook nothing can draw the text, so even a paint DC reports failure.
    EXPECT_FALSE(TextOutA(s.dc, 0, 0, "GDI ERROR", 9));

    gdi_set_text_hook(record_text);
    last_text = TextCall{};
    SetTextColor(s.dc, RGB(10, 20, 30));
    SetBkMode(s.dc, TRANSPARENT);
    EXPECT_TRUE(TextOutA(s.dc, 2, 3, "GDI ERROR", 9));
    EXPECT_EQ(last_text.calls, 1);
    EXPECT_EQ(last_text.text, "GDI ERROR");
    EXPECT_EQ(last_text.x, 2);
    EXPECT_EQ(last_text.y, 3);
    // The clip given to open_surface must reach the hook unchanged.
    EXPECT_EQ(last_text.clip.left, 1);
    EXPECT_EQ(last_text.clip.bottom, 4);
    EXPECT_EQ(last_text.state.text_color, (COLORREF)RGB(10, 20, 30));
    EXPECT_EQ(last_text.state.background_mode, TRANSPARENT);
    EXPECT_FALSE(TextOutA(memory, 0, 0, "x", 1));
    EXPECT_FALSE(TextOutA(s.dc, 0, 0, "x", -1));
    // Still one call: the memory DC and the negative length were both turned away before the hook.
    EXPECT_EQ(last_text.calls, 1);
    // The hook is global and would stay in place for later tests if it were not removed.
    gdi_set_text_hook(nullptr);
    DeleteDC(memory);
    close_surface(&s);
}

TEST(GdiObjects, DibSectionsOfEveryDepthStartZeroed)
{
    struct Case {
        WORD bit_count;
        LONG height;
        size_t bytes;
    };
    // Rows are padded to a multiple of 4 bytes. Five pixels at 24 bits take 15 bytes, padded to
    // 16, and at 4 bits take 3 bytes, padded to 4. The negative height asks for top-down rows and
    // still means three of them.
    const Case cases[] = {{1, 3, 4 * 3},   {4, 3, 4 * 3},   {8, -3, 8 * 3},
                          {16, 3, 12 * 3}, {24, 3, 16 * 3}, {32, 3, 20 * 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bit_count);
        void *bits = nullptr;
        std::vector<DWORD> table;
        // Depths up to 8 bits store table indices, so zeroed pixels show entry 0. Giving that
        // entry a colour other than black proves the lookup happens.
        if (c.bit_count <= 8)
            table.push_back(0x102030);
        HBITMAP section = make_section(5, c.height, c.bit_count, table, &bits);
        ASSERT_NE(section, nullptr);
        ASSERT_NE(bits, nullptr);
        for (size_t i = 0; i < c.bytes; i++)
            ASSERT_EQ(((BYTE *)bits)[i], 0) << i;
        HDC dc = CreateCompatibleDC(NULL);
        SelectObject(dc, section);
        // The table entry 0x102030 has red in its high byte, while a COLORREF has red in its low
        // byte, so the value is rebuilt with RGB.
        COLORREF zero = c.bit_count <= 8 ? RGB(0x10, 0x20, 0x30) : RGB(0, 0, 0);
        // Column 4 of row 2 is the last pixel of the 5 by 3 section, and column 5 is the first one
        // past the right edge.
        EXPECT_EQ(GetPixel(dc, 4, 2), zero);
        EXPECT_EQ(GetPixel(dc, 5, 0), (COLORREF)CLR_INVALID);
        // The DC goes first, because a section that is still selected cannot be deleted.
        DeleteDC(dc);
        DeleteObject(section);
    }
}

TEST(GdiObjects, CreateDibSectionRefusals)
{
    struct Case {
        const char *what;
        InfoWithTable info;
        UINT usage;
        HANDLE mapping;
    };
    int mapping = 0;
    // Every entry has one fault. The size limit is one million either way, so 1000001 and -1000001
    // are just beyond it. The green mask 0x0F0F has a gap in its bits and overlaps both of its
    // neighbours.
    Case cases[] = {
        {"palette indices", make_info(2, 2, 8, {0}), DIB_PAL_COLORS, NULL},
        {"file mapping", make_info(2, 2, 24), DIB_RGB_COLORS, (HANDLE)&mapping},
        {"compressed", make_info(2, 2, 8, {0}, BI_RLE8), DIB_RGB_COLORS, NULL},
        {"2 bits", make_info(2, 2, 2, {0}), DIB_RGB_COLORS, NULL},
        {"width 0", make_info(0, 2, 24), DIB_RGB_COLORS, NULL},
        {"height 0", make_info(2, 0, 24), DIB_RGB_COLORS, NULL},
        {"too wide", make_info(1000001, 1, 24), DIB_RGB_COLORS, NULL},
        {"too tall", make_info(1, -1000001, 24), DIB_RGB_COLORS, NULL},
        {"broken masks", make_info(2, 2, 16, {0x7C00, 0x0F0F, 0x001F}, BI_BITFIELDS), DIB_RGB_COLORS, NULL},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as a non-null pointer, so the check below proves that a refused call sets it to
        // null.
        void *bits = (void *)&mapping;
        SetLastError(0);
        EXPECT_EQ(CreateDIBSection(NULL, (BITMAPINFO *)&c.info, c.usage, &bits, c.mapping, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    }
    // Too large to allocate.
    InfoWithTable huge = make_info(1000000, 1000000, 32);
    void *bits = nullptr;
    // Both sides are within the limit, so the parameters pass. The pixels would need 4000000 bytes
    // a row times 1000000 rows, about 4 terabytes, hence the different error.
    EXPECT_EQ(CreateDIBSection(NULL, (BITMAPINFO *)&huge, DIB_RGB_COLORS, &bits, NULL, 0), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
}

TEST(GdiObjects, FillRectIsClippedToThePaintClip)
{
    RECT clip = {1, 1, 4, 3};
    TestSurface s;
    open_surface(&s, 5, 4, &clip);
    HBRUSH brush = CreateSolidBrush(RGB(0x11, 0x22, 0x33));
    // Reaches past the surface on all four sides, so the clip alone decides what is painted.
    RECT r = {-10, -10, 100, 100};
    EXPECT_TRUE(FillRect(s.dc, &r, brush));
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++) {
            // Right and bottom are exclusive: columns 1 to 3 of rows 1 and 2 are painted, six
            // pixels in all.
            bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
            EXPECT_EQ(rgb_at(s, x, y), inside ? 0x112233u : UNTOUCHED) << x << "," << y;
        }
    EXPECT_EQ(s.pixels[1 * 5 + 1] >> 24, 0xFFu); // the unused byte is set
    EXPECT_EQ(GetPixel(s.dc, 0, 0), (COLORREF)CLR_INVALID); // outside the clip
    EXPECT_EQ(GetPixel(s.dc, 3, 2), (COLORREF)RGB(0x11, 0x22, 0x33));
    // Left is greater than right and top greater than bottom. Pixel 2,2 lies between the corners,
    // so it would turn black if the edges were swapped into order.
    RECT inverted = {3, 3, 1, 1};
    EXPECT_TRUE(FillRect(s.dc, &inverted, (HBRUSH)GetStockObject(BLACK_BRUSH))); // paints nothing
    EXPECT_EQ(rgb_at(s, 2, 2), 0x112233u);
    DeleteObject(brush);
    close_surface(&s);
}

// Each depth stores the brush colour its own way; palette sections take the
// nearest entry.
TEST(GdiObjects, FillRectOnSectionsOfEveryDepth)
{
    // The table holds palette colours up to 8 bits, and the red, green and blue masks for
    // BI_BITFIELDS.
    struct Case {
        WORD bit_count;
        DWORD compression;
        std::vector<DWORD> table;
        COLORREF brush;
        COLORREF expected;
    };
    // Plain 16-bit pixels keep five bits per channel, so green 128 becomes level 16 of 31 and
    // reads back as 132. With the mask 0x07E0 green has six bits, and 130 becomes level 32 of 63
    // and reads back as 130.
    const Case cases[] = {
        {1, BI_RGB, {0x000000, 0xFFFFFF}, RGB(200, 200, 200), RGB(255, 255, 255)},
        {4, BI_RGB, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, RGB(10, 220, 30), RGB(0, 255, 0)},
        {8, BI_RGB, {0x000000, 0x808080, 0xFF8000}, RGB(250, 120, 10), RGB(255, 128, 0)},
        {16, BI_RGB, {}, RGB(255, 128, 8), RGB(255, 132, 8)},
        {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, RGB(255, 130, 8), RGB(255, 130, 8)},
        {24, BI_RGB, {}, RGB(1, 2, 3), RGB(1, 2, 3)},
        {32, BI_RGB, {}, RGB(4, 5, 6), RGB(4, 5, 6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bit_count);
        HBITMAP section = make_section(9, 3, c.bit_count, c.table, nullptr, c.compression);
        ASSERT_NE(section, nullptr);
        HDC dc = CreateCompatibleDC(NULL);
        SelectObject(dc, section);
        HBRUSH brush = CreateSolidBrush(c.brush);
        // Covers columns 1 to 7 of row 1. At 1 and 4 bits, column 0 shares a byte with column 1,
        // so the fill has to keep the neighbouring bits.
        RECT r = {1, 1, 8, 2};
        EXPECT_TRUE(FillRect(dc, &r, brush));
        EXPECT_EQ(GetPixel(dc, 1, 1), c.expected);
        EXPECT_EQ(GetPixel(dc, 7, 1), c.expected);
        // Unpainted pixels are still zero, which reads as black in every case, and no expected
        // colour is black.
        EXPECT_NE(GetPixel(dc, 0, 1), c.expected);
        EXPECT_NE(GetPixel(dc, 8, 1), c.expected);
        EXPECT_NE(GetPixel(dc, 1, 0), c.expected);
        DeleteDC(dc);
        DeleteObject(section);
        DeleteObject(brush);
    }
}

} // namespace
