// The clipboard: Windows' open/empty/set/close rules, ownership of the
// block, and what other programs are offered (PNG first, BMP second) for
// bitmaps of every layout, the PNG decoded by libpng and compared with the
// pixels each test bitmap was built from.
#include <windows.h>
#include <win32_testing.h>

#include <gtest/gtest.h>

#include <png.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

struct Rgb {
    BYTE r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

// One test bitmap: the packed DIB's bytes and the picture it shows, top
// row first.
struct DibCase {
    const char *what;
    std::vector<BYTE> dib;
    DWORD bits_offset;
    int width, height;
    std::vector<Rgb> pixels;
};

void put_u16(std::vector<BYTE> *out, unsigned value)
{
    out->push_back((BYTE)value);
    out->push_back((BYTE)(value >> 8));
}

void put_u32(std::vector<BYTE> *out, DWORD value)
{
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

std::vector<BYTE> info_header(LONG width, LONG height, WORD bits, DWORD compression, DWORD colors_used,
                              DWORD header_size = 40)
{
    std::vector<BYTE> h;
    put_u32(&h, header_size);
    put_u32(&h, (DWORD)width);
    put_u32(&h, (DWORD)height);
    put_u16(&h, 1);
    put_u16(&h, bits);
    put_u32(&h, compression);
    put_u32(&h, 0);    // biSizeImage
    put_u32(&h, 2835); // 72 dpi
    put_u32(&h, 2835);
    put_u32(&h, colors_used);
    put_u32(&h, 0);
    h.resize(header_size, 0);
    return h;
}

// A later header (52 bytes or more) with its red, green and blue masks.
std::vector<BYTE> header_with_masks(LONG width, LONG height, WORD bits, DWORD colors_used, DWORD header_size,
                                    DWORD red, DWORD green, DWORD blue)
{
    std::vector<BYTE> h = info_header(width, height, bits, BI_BITFIELDS, colors_used, header_size);
    std::vector<BYTE> masks;
    for (DWORD mask : {red, green, blue})
        put_u32(&masks, mask);
    memcpy(h.data() + 40, masks.data(), masks.size());
    return h;
}

void put_quads(std::vector<BYTE> *out, const std::vector<Rgb> &table)
{
    for (const Rgb &c : table) {
        out->push_back(c.b);
        out->push_back(c.g);
        out->push_back(c.r);
        out->push_back(0);
    }
}

void append(std::vector<BYTE> *out, const std::vector<BYTE> &more)
{
    out->insert(out->end(), more.begin(), more.end());
}

const Rgb RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255}, WHITE{255, 255, 255}, BLACK{0, 0, 0},
    DIM{10, 20, 30}, ORANGE{200, 100, 50};

std::vector<DibCase> dib_cases()
{
    std::vector<DibCase> cases;

    DibCase rgb24{"24-bit, bottom-up", info_header(3, 2, 24, BI_RGB, 0), 40, 3, 2,
                  {RED, GREEN, BLUE, WHITE, BLACK, DIM}};
    append(&rgb24.dib, {255, 255, 255, 0, 0, 0, 30, 20, 10, 0, 0, 0}); // bottom row first, padded to 12
    append(&rgb24.dib, {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0});
    cases.push_back(rgb24);

    DibCase top_down{"8-bit, top-down, 4 colours", info_header(2, -2, 8, BI_RGB, 4), 56, 2, 2,
                     {ORANGE, DIM, WHITE, ORANGE}};
    put_quads(&top_down.dib, {BLACK, ORANGE, DIM, WHITE});
    append(&top_down.dib, {1, 2, 0, 0, 3, 1, 0, 0});
    cases.push_back(top_down);

    DibCase mono{"1-bit, full table", info_header(10, 1, 1, BI_RGB, 0), 48, 10, 1, {}};
    put_quads(&mono.dib, {DIM, ORANGE});
    append(&mono.dib, {0xA7, 0x00, 0, 0}); // 1010 0111 00
    for (int bit : {1, 0, 1, 0, 0, 1, 1, 1, 0, 0})
        mono.pixels.push_back(bit ? ORANGE : DIM);
    cases.push_back(mono);

    DibCase short_table{"4-bit, 5 colours used", info_header(3, 1, 4, BI_RGB, 5), 60, 3, 1, {WHITE, RED, BLUE}};
    put_quads(&short_table.dib, {RED, GREEN, BLUE, BLACK, WHITE});
    append(&short_table.dib, {0x40, 0x20, 0, 0});
    cases.push_back(short_table);

    DibCase fields{"32-bit bit fields", info_header(2, 1, 32, BI_BITFIELDS, 0), 52, 2, 1, {ORANGE, DIM}};
    append(&fields.dib, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0}); // red, green, blue masks
    append(&fields.dib, {50, 100, 200, 0xAB, 30, 20, 10, 0xCD});        // the top byte means nothing
    cases.push_back(fields);

    DibCase rgb555{"16-bit, 5-5-5", info_header(2, 1, 16, BI_RGB, 0), 40, 2, 1, {RED, BLUE}};
    append(&rgb555.dib, {0x00, 0x7C, 0x1F, 0x00});
    cases.push_back(rgb555);

    DibCase core{"core header, 8-bit", {}, 12 + 3 * 256, 2, 1, {ORANGE, DIM}};
    put_u32(&core.dib, 12);
    put_u16(&core.dib, 2);
    put_u16(&core.dib, 1);
    put_u16(&core.dib, 1);
    put_u16(&core.dib, 8);
    for (int i = 0; i < 256; i++) {
        Rgb c = i == 0 ? ORANGE : i == 255 ? DIM : Rgb{(BYTE)i, (BYTE)i, (BYTE)i};
        append(&core.dib, {c.b, c.g, c.r});
    }
    append(&core.dib, {0, 255, 0, 0});
    cases.push_back(core);

    DibCase rle{"RLE8", info_header(4, 2, 8, BI_RLE8, 4), 56, 4, 2, {RED, GREEN, BLUE, WHITE, GREEN, GREEN, GREEN,
                                                                      GREEN}};
    put_quads(&rle.dib, {RED, GREEN, BLUE, WHITE});
    append(&rle.dib, {4, 1, 0, 0,             // bottom row: four of colour 1, end of line
                      0, 4, 0, 1, 2, 3, 0, 0, // top row: four given literally, end of line
                      0, 1});                 // end of bitmap
    cases.push_back(rle);

    DibCase table_above_8{"24-bit with a 2-colour table", info_header(1, 1, 24, BI_RGB, 2), 48, 1, 1, {DIM}};
    put_quads(&table_above_8.dib, {RED, GREEN});
    append(&table_above_8.dib, {30, 20, 10, 0});
    cases.push_back(table_above_8);

    // Where the rows start by the one reading of the header, each drawn
    // from there: masks inside later headers, masks and a table after a
    // 40-byte one, a table cut to 256 entries.
    DibCase v4{"16-bit 5-6-5, masks inside a 108-byte header", header_with_masks(2, 1, 16, 0, 108, 0xF800, 0x07E0,
                                                                                 0x001F),
               108, 2, 1, {RED, BLUE}};
    append(&v4.dib, {0x00, 0xF8, 0x1F, 0x00});
    cases.push_back(v4);

    DibCase v5{"32-bit, masks inside a 124-byte header, 2-colour table", header_with_masks(1, -2, 32, 2, 124,
                                                                                          0xFF0000, 0xFF00, 0xFF),
               132, 1, 2, {ORANGE, DIM}};
    put_quads(&v5.dib, {RED, GREEN});
    append(&v5.dib, {50, 100, 200, 0, 30, 20, 10, 0}); // top-down
    cases.push_back(v5);

    DibCase fields_and_table{"16-bit bit fields after a 40-byte header, then 1 colour",
                             info_header(1, 1, 16, BI_BITFIELDS, 1), 56, 1, 1, {GREEN}};
    append(&fields_and_table.dib, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0});
    put_quads(&fields_and_table.dib, {RED});
    append(&fields_and_table.dib, {0xE0, 0x07, 0, 0});
    cases.push_back(fields_and_table);

    DibCase long_table{"8-bit, biClrUsed 300: 256 entries", info_header(1, 1, 8, BI_RGB, 300), 40 + 1024, 1, 1,
                       {ORANGE}};
    std::vector<Rgb> table(256, BLACK);
    table[7] = ORANGE;
    put_quads(&long_table.dib, table);
    append(&long_table.dib, {7, 0, 0, 0});
    cases.push_back(long_table);
    return cases;
}

// A window to open the clipboard with: only an opener with a window may
// put data on it.
HWND clipboard_window(void)
{
    static HWND window = NULL;
    if (window == NULL) {
        WNDCLASSA wc;
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "svc_clipboard_owner";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "svc_clipboard_owner", "clipboard owner", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 100, 100, NULL, NULL, NULL, NULL);
    }
    return window;
}

HGLOBAL clipboard_block(const std::vector<BYTE> &bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, bytes.size());
    BYTE *at = (BYTE *)GlobalLock(block);
    memcpy(at, bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// What copy_to_clipboard does: open, empty, set, close.
bool copy_dib(const std::vector<BYTE> &dib, HGLOBAL *block_out = nullptr)
{
    if (!OpenClipboard(clipboard_window()))
        return false;
    bool set = false;
    if (EmptyClipboard()) {
        HGLOBAL block = clipboard_block(dib);
        set = SetClipboardData(CF_DIB, block) == block;
        if (block_out != nullptr)
            *block_out = block;
    }
    CloseClipboard();
    return set;
}

std::vector<std::string> offered_formats()
{
    std::vector<std::string> formats;
    char name[64];
    for (int i = 0; i < testing_clipboard_format_count(); i++)
        if (testing_clipboard_format(i, name, sizeof name))
            formats.push_back(name);
    return formats;
}

std::vector<BYTE> offered(const char *type)
{
    std::vector<BYTE> bytes(testing_clipboard_data(type, NULL, 0));
    testing_clipboard_data(type, bytes.data(), bytes.size());
    return bytes;
}

// libpng's own reading of the offered PNG, as 8-bit RGB.
bool decode_png(const std::vector<BYTE> &png, int *width, int *height, std::vector<Rgb> *pixels)
{
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return false;
    image.format = PNG_FORMAT_RGB;
    pixels->resize((size_t)image.width * image.height);
    bool ok = png_image_finish_read(&image, NULL, pixels->data(), 0, NULL) != 0;
    *width = (int)image.width;
    *height = (int)image.height;
    png_image_free(&image);
    return ok;
}

class Clipboard : public ::testing::Test {
protected:
    void TearDown() override { CloseClipboard(); }
};

TEST_F(Clipboard, OpenCloseFollowWindowsRules)
{
    ASSERT_TRUE(OpenClipboard(NULL));
    SetLastError(0);
    EXPECT_FALSE(OpenClipboard(NULL)); // held open already
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLIPBOARD_NOT_OPEN);

    HGLOBAL block = clipboard_block(dib_cases()[0].dib);
    EXPECT_EQ(SetClipboardData(CF_DIB, block), (HANDLE)NULL); // not open
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_EQ(GetClipboardData(CF_DIB), (HANDLE)NULL);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLIPBOARD_NOT_OPEN);
    ASSERT_TRUE(OpenClipboard(clipboard_window()));
    EXPECT_EQ(SetClipboardData(CF_DIB, block), (HANDLE)NULL); // open, but not emptied by us
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), (HANDLE)NULL);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
    EXPECT_EQ(SetClipboardData(CF_DIB, NULL), (HANDLE)NULL); // delayed rendering
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
    int not_a_block = 0;
    EXPECT_EQ(SetClipboardData(CF_DIB, (HANDLE)&not_a_block), (HANDLE)NULL);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(testing_clipboard_format_count(), 0); // emptied, nothing set
    EXPECT_EQ(GlobalFree(block), (HGLOBAL)NULL);    // refused blocks stay the caller's
}

TEST_F(Clipboard, TheClipboardOwnsTheBlockUntilTheNextEmpty)
{
    // (Each block is checked as freed before anything else is allocated, so
    // that no new block can have taken its handle.)
    std::vector<BYTE> dib = dib_cases()[0].dib;
    HGLOBAL first = nullptr;
    ASSERT_TRUE(copy_dib(dib, &first));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(clipboard_window()));
    EXPECT_EQ(GetClipboardData(CF_DIB), first); // our own data back
    EXPECT_EQ(GetClipboardData(CF_TEXT), (HANDLE)NULL);
    EXPECT_EQ(GlobalSize(first), dib.size());
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GlobalFlags(first), (UINT)GMEM_INVALID_HANDLE); // freed by the next EmptyClipboard
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));

    // A second CF_DIB within one opening replaces and frees the first.
    HGLOBAL a = clipboard_block(dib), b = clipboard_block(dib);
    EXPECT_EQ(SetClipboardData(CF_DIB, a), a);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB)); // ours even before it is closed
    EXPECT_EQ(SetClipboardData(CF_DIB, b), b);
    EXPECT_EQ(GlobalFlags(a), (UINT)GMEM_INVALID_HANDLE);
    EXPECT_EQ(GetClipboardData(CF_DIB), b);
    CloseClipboard();

    ASSERT_TRUE(OpenClipboard(clipboard_window()));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GlobalFlags(b), (UINT)GMEM_INVALID_HANDLE);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    CloseClipboard();
}

TEST_F(Clipboard, OffersPngThenBmpWithTheDibsPixels)
{
    for (const DibCase &c : dib_cases()) {
        ASSERT_TRUE(copy_dib(c.dib)) << c.what;
        EXPECT_EQ(offered_formats(), (std::vector<std::string>{"image/png", "image/bmp"})) << c.what;

        std::vector<BYTE> png = offered("image/png");
        ASSERT_GT(png.size(), 33u) << c.what;
        EXPECT_EQ(png[24], 8) << c.what; // 8 bits a sample
        EXPECT_EQ(png[25], 2) << c.what; // RGB
        int width = 0, height = 0;
        std::vector<Rgb> pixels;
        ASSERT_TRUE(decode_png(png, &width, &height, &pixels)) << c.what;
        EXPECT_EQ(width, c.width) << c.what;
        EXPECT_EQ(height, c.height) << c.what;
        EXPECT_TRUE(pixels == c.pixels) << c.what;

        std::vector<BYTE> bmp;
        bmp.push_back('B');
        bmp.push_back('M');
        put_u32(&bmp, (DWORD)(14 + c.dib.size()));
        put_u32(&bmp, 0);
        put_u32(&bmp, 14 + c.bits_offset);
        append(&bmp, c.dib);
        EXPECT_TRUE(offered("image/bmp") == bmp) << c.what;
    }
}

// Windows leaves the clipboard without an owner when it was opened with no
// window and emptied; SetClipboardData then fails.
TEST_F(Clipboard, AnOpenerWithoutAWindowCannotSetData)
{
    const std::vector<BYTE> dib = dib_cases()[0].dib;
    ASSERT_TRUE(copy_dib(dib));
    HGLOBAL block = clipboard_block(dib);
    ASSERT_TRUE(OpenClipboard(NULL));
    ASSERT_TRUE(EmptyClipboard());
    SetLastError(0);
    EXPECT_EQ(SetClipboardData(CF_DIB, block), (HANDLE)NULL);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB)); // the emptying did happen
    EXPECT_EQ(testing_clipboard_format_count(), 0);

    // The same block from an opener with a window is taken; an opener
    // without one that empties the clipboard after it owns nothing again.
    ASSERT_TRUE(OpenClipboard(clipboard_window()));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(CF_DIB, block), block);
    EXPECT_TRUE(CloseClipboard());
    HGLOBAL other = clipboard_block(dib);
    ASSERT_TRUE(OpenClipboard(NULL));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(CF_DIB, other), (HANDLE)NULL);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GlobalFree(other), (HGLOBAL)NULL); // refused blocks stay the caller's
}

// Blocks that GDI's reading lays out but does not draw are offered as BMP
// only, the rows where that reading puts them; blocks whose header, masks
// or table reach past their end are not offered at all.
TEST_F(Clipboard, WhatIsOfferedFollowsTheOneReadingOfTheHeader)
{
    struct OfferCase {
        const char *what;
        std::vector<BYTE> dib;
        bool offered;
        DWORD bits_offset;
    };
    std::vector<OfferCase> cases;
    OfferCase alpha{"40-byte header, compression 6: four masks after it", info_header(1, 1, 32, 6, 0), true, 56};
    append(&alpha.dib, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 1, 2, 3, 4});
    cases.push_back(alpha);
    OfferCase rle{"top-down RLE8", info_header(2, -1, 8, BI_RLE8, 2), true, 48};
    put_quads(&rle.dib, {RED, GREEN});
    append(&rle.dib, {2, 1, 0, 1});
    cases.push_back(rle);
    OfferCase short_rows{"24-bit, rows cut short", info_header(2, 2, 24, BI_RGB, 0), true, 40};
    append(&short_rows.dib, {1, 2, 3, 4, 5, 6, 0, 0});
    cases.push_back(short_rows);
    OfferCase cut_header{"a 124-byte header in 100 bytes", info_header(1, 1, 24, BI_RGB, 0, 124), false, 0};
    cut_header.dib.resize(100);
    cases.push_back(cut_header);
    OfferCase cut_table{"8-bit, 10 of 256 entries", info_header(1, 1, 8, BI_RGB, 0), false, 0};
    put_quads(&cut_table.dib, std::vector<Rgb>(10, ORANGE));
    cases.push_back(cut_table);
    OfferCase cut_optional{"24-bit, its 2-colour table past the end", info_header(1, 1, 24, BI_RGB, 2), false, 0};
    append(&cut_optional.dib, {1, 2, 3, 0});
    cases.push_back(cut_optional);
    OfferCase cut_masks{"bit fields, masks past the end", info_header(1, 1, 16, BI_BITFIELDS, 0), false, 0};
    append(&cut_masks.dib, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0});
    cases.push_back(cut_masks);

    for (const OfferCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(copy_dib(c.dib)); // the clipboard takes any block
        if (!c.offered) {
            EXPECT_EQ(testing_clipboard_format_count(), 0);
            continue;
        }
        EXPECT_EQ(offered_formats(), std::vector<std::string>{"image/bmp"});
        std::vector<BYTE> bmp = {'B', 'M'};
        put_u32(&bmp, (DWORD)(14 + c.dib.size()));
        put_u32(&bmp, 0);
        put_u32(&bmp, 14 + c.bits_offset);
        append(&bmp, c.dib);
        EXPECT_TRUE(offered("image/bmp") == bmp);
    }
}

TEST_F(Clipboard, ABitmapGdiCannotDrawIsOfferedAsBmpOnly)
{
    ASSERT_TRUE(copy_dib(info_header(0, 1, 24, BI_RGB, 0))); // no width
    EXPECT_EQ(offered_formats(), std::vector<std::string>{"image/bmp"});
    ASSERT_TRUE(copy_dib({40, 0, 0})); // not even a header: nothing to offer
    EXPECT_EQ(testing_clipboard_format_count(), 0);
}

} // namespace
