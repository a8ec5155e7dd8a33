// The clipboard: Windows' open/empty/set/close rules, ownership of the
// block, and what other programs are offered (PNG first, BMP second) for
// bitmaps of every layout, the PNG decoded by libpng and compared with the
// pixels each test bitmap was built from.
#include <windows.h>
#include <win32_testing.h>

#include <gtest/gtest.h>

#include "dib_builder.h"

#include <png.h>
#include <string.h>

#include <algorithm>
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

// The packed DIB of `spec` at 72 dpi.
std::vector<BYTE> dib_of(DibSpec spec)
{
    spec.x_pels_per_meter = 2835;
    spec.y_pels_per_meter = 2835;
    return build_dib(spec);
}

std::vector<uint32_t> palette(const std::vector<Rgb> &colors)
{
    std::vector<uint32_t> values;
    for (const Rgb &c : colors)
        values.push_back((uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b);
    return values;
}

// What a BMP file of `dib` holds when its rows start `bits_offset` bytes in.
std::vector<BYTE> bmp_file(const std::vector<BYTE> &dib, DWORD bits_offset)
{
    std::vector<BYTE> bmp(14, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    put_le(bmp, 2, 14 + dib.size(), 4);
    put_le(bmp, 10, 14 + bits_offset, 4);
    bmp.insert(bmp.end(), dib.begin(), dib.end());
    return bmp;
}

const Rgb RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255}, WHITE{255, 255, 255}, BLACK{0, 0, 0},
    DIM{10, 20, 30}, ORANGE{200, 100, 50};
const std::vector<uint32_t> MASKS_565 = {0xF800, 0x07E0, 0x001F};
const std::vector<uint32_t> MASKS_888 = {0xFF0000, 0xFF00, 0xFF};

std::vector<DibCase> dib_cases()
{
    std::vector<Rgb> core_table;
    for (int i = 0; i < 256; i++)
        core_table.push_back(i == 0 ? ORANGE : i == 255 ? DIM : Rgb{(BYTE)i, (BYTE)i, (BYTE)i});
    std::vector<Rgb> long_table(256, BLACK);
    long_table[7] = ORANGE;
    std::vector<Rgb> mono_pixels;
    for (int bit : {1, 0, 1, 0, 0, 1, 1, 1, 0, 0})
        mono_pixels.push_back(bit ? ORANGE : DIM);
    return {
        {"24-bit, bottom-up",
         dib_of({.width = 3, .height = 2,
                 .bits = {255, 255, 255, 0, 0, 0, 30, 20, 10, 0, 0, 0,   // bottom row first, padded to 12
                          0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}}),
         40, 3, 2, {RED, GREEN, BLUE, WHITE, BLACK, DIM}},
        {"8-bit, top-down, 4 colours",
         dib_of({.width = 2, .height = -2, .bit_count = 8, .palette = palette({BLACK, ORANGE, DIM, WHITE}),
                 .bits = {1, 2, 0, 0, 3, 1, 0, 0}}),
         56, 2, 2, {ORANGE, DIM, WHITE, ORANGE}},
        {"1-bit, full table",
         dib_of({.width = 10, .bit_count = 1, .colors_used = 0, .palette = palette({DIM, ORANGE}),
                 .bits = {0xA7, 0x00, 0, 0}}), // 1010 0111 00
         48, 10, 1, mono_pixels},
        {"4-bit, 5 colours used",
         dib_of({.width = 3, .bit_count = 4, .palette = palette({RED, GREEN, BLUE, BLACK, WHITE}), .bits = {0x40, 0x20, 0, 0}}),
         60, 3, 1, {WHITE, RED, BLUE}},
        {"32-bit bit fields",
         dib_of({.width = 2, .bit_count = 32, .compression = BI_BITFIELDS, .masks = MASKS_888,
                 .bits = {50, 100, 200, 0xAB, 30, 20, 10, 0xCD}}), // the top byte means nothing
         52, 2, 1, {ORANGE, DIM}},
        {"16-bit, 5-5-5", dib_of({.width = 2, .bit_count = 16, .bits = {0x00, 0x7C, 0x1F, 0x00}}), 40, 2, 1, {RED, BLUE}},
        {"core header, 8-bit",
         dib_of({.header_size = CORE_HEADER, .width = 2, .bit_count = 8, .palette = palette(core_table),
                 .bits = {0, 255, 0, 0}}),
         12 + 3 * 256, 2, 1, {ORANGE, DIM}},
        {"RLE8",
         dib_of({.width = 4, .height = 2, .bit_count = 8, .compression = BI_RLE8,
                 .palette = palette({RED, GREEN, BLUE, WHITE}),
                 .bits = {4, 1, 0, 0,             // bottom row: four of colour 1, end of line
                          0, 4, 0, 1, 2, 3, 0, 0, // top row: four given literally, end of line
                          0, 1}}),                // end of bitmap
         56, 4, 2, {RED, GREEN, BLUE, WHITE, GREEN, GREEN, GREEN, GREEN}},
        {"24-bit with a 2-colour table", dib_of({.width = 1, .palette = palette({RED, GREEN}), .bits = {30, 20, 10, 0}}), 48,
         1, 1, {DIM}},
        // Where the rows start by the one reading of the header, each drawn
        // from there: masks inside later headers, masks and a table after a
        // 40-byte one, a table cut to 256 entries.
        {"16-bit 5-6-5, masks inside a 108-byte header",
         dib_of({.header_size = V4_HEADER, .width = 2, .bit_count = 16, .compression = BI_BITFIELDS, .masks = MASKS_565,
                 .bits = {0x00, 0xF8, 0x1F, 0x00}}),
         108, 2, 1, {RED, BLUE}},
        {"32-bit, masks inside a 124-byte header, 2-colour table",
         dib_of({.header_size = V5_HEADER, .width = 1, .height = -2, .bit_count = 32, .compression = BI_BITFIELDS,
                 .masks = MASKS_888, .palette = palette({RED, GREEN}), .bits = {50, 100, 200, 0, 30, 20, 10, 0}}), // top-down
         132, 1, 2, {ORANGE, DIM}},
        {"16-bit bit fields after a 40-byte header, then 1 colour",
         dib_of({.width = 1, .bit_count = 16, .compression = BI_BITFIELDS, .masks = MASKS_565, .palette = palette({RED}),
                 .bits = {0xE0, 0x07, 0, 0}}),
         56, 1, 1, {GREEN}},
        {"8-bit, biClrUsed 300: 256 entries",
         dib_of({.width = 1, .bit_count = 8, .colors_used = 300, .palette = palette(long_table), .bits = {7, 0, 0, 0}}),
         40 + 1024, 1, 1, {ORANGE}},
    };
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
    for (int i = 0; i < test_clipboard_format_count(); i++)
        if (test_clipboard_format(i, name, sizeof name))
            formats.push_back(name);
    return formats;
}

std::vector<BYTE> offered(const char *type)
{
    std::vector<BYTE> bytes(test_clipboard_data(type, NULL, 0));
    test_clipboard_data(type, bytes.data(), bytes.size());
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
    EXPECT_EQ(SetClipboardData(CF_BITMAP, block), (HANDLE)NULL); // a format we don't have
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
    EXPECT_EQ(SetClipboardData(CF_DIB, NULL), (HANDLE)NULL); // delayed rendering
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
    int not_a_block = 0;
    EXPECT_EQ(SetClipboardData(CF_DIB, (HANDLE)&not_a_block), (HANDLE)NULL);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(test_clipboard_format_count(), 0); // emptied, nothing set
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

        EXPECT_TRUE(offered("image/bmp") == bmp_file(c.dib, c.bits_offset)) << c.what;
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
    EXPECT_EQ(test_clipboard_format_count(), 0);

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
    std::vector<BYTE> cut_header = dib_of({.header_size = V5_HEADER});
    cut_header.resize(100);
    const OfferCase cases[] = {
        {"40-byte header, compression 6: four masks after it",
         dib_of({.bit_count = 32, .compression = 6, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .bits = {1, 2, 3, 4}}),
         true, 56},
        {"top-down RLE8",
         dib_of({.width = 2, .height = -1, .bit_count = 8, .compression = BI_RLE8, .palette = palette({RED, GREEN}),
                 .bits = {2, 1, 0, 1}}),
         true, 48},
        {"24-bit, rows cut short", dib_of({.width = 2, .height = 2, .bits = {1, 2, 3, 4, 5, 6, 0, 0}}), true, 40},
        {"a 124-byte header in 100 bytes", cut_header, false, 0},
        {"8-bit, 10 of 256 entries",
         dib_of({.bit_count = 8, .colors_used = 0, .palette = palette(std::vector<Rgb>(10, ORANGE))}), false, 0},
        {"24-bit, its 2-colour table past the end", dib_of({.colors_used = 2, .bits = {1, 2, 3, 0}}), false, 0},
        {"bit fields, masks past the end",
         dib_of({.bit_count = 16, .compression = BI_BITFIELDS, .masks = {0xF800, 0x07E0}}), false, 0},
    };

    for (const OfferCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(copy_dib(c.dib)); // the clipboard takes any block
        if (!c.offered) {
            EXPECT_EQ(test_clipboard_format_count(), 0);
            continue;
        }
        EXPECT_EQ(offered_formats(), std::vector<std::string>{"image/bmp"});
        EXPECT_TRUE(offered("image/bmp") == bmp_file(c.dib, c.bits_offset));
    }
}

TEST_F(Clipboard, ABitmapGdiCannotDrawIsOfferedAsBmpOnly)
{
    ASSERT_TRUE(copy_dib(dib_of({.width = 0}))); // no width
    EXPECT_EQ(offered_formats(), std::vector<std::string>{"image/bmp"});
    ASSERT_TRUE(copy_dib({40, 0, 0})); // not even a header: nothing to offer
    EXPECT_EQ(test_clipboard_format_count(), 0);
}

} // namespace

namespace {

// CF_TEXT beside CF_DIB: each format holds its own block, replaced by the
// next of that format; both go to the desktop, the text as text/plain.
TEST_F(Clipboard, TextIsAFormatOfItsOwn)
{
    const char text[] = "x 3, y 4\r\nGray 12";
    std::vector<BYTE> bytes(text, text + sizeof text);
    std::vector<BYTE> dib = dib_cases()[0].dib;
    ASSERT_TRUE(OpenClipboard(clipboard_window()));
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL first = clipboard_block(bytes), second = clipboard_block(bytes), image = clipboard_block(dib);
    EXPECT_EQ(SetClipboardData(CF_TEXT, first), first);
    EXPECT_EQ(SetClipboardData(CF_DIB, image), image);
    EXPECT_EQ(SetClipboardData(CF_TEXT, second), second);
    EXPECT_EQ(GlobalFlags(first), (UINT)GMEM_INVALID_HANDLE) << "replaced and freed";
    EXPECT_EQ(GetClipboardData(CF_TEXT), second);
    EXPECT_EQ(GetClipboardData(CF_DIB), image);
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    std::vector<std::string> formats = offered_formats();
    EXPECT_NE(std::find(formats.begin(), formats.end(), "text/plain"), formats.end());
    EXPECT_NE(std::find(formats.begin(), formats.end(), "image/png"), formats.end());
    std::vector<BYTE> plain = offered("text/plain");
    EXPECT_EQ(std::string(plain.begin(), plain.end()), text);

    ASSERT_TRUE(OpenClipboard(clipboard_window()));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GlobalFlags(second), (UINT)GMEM_INVALID_HANDLE);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(SetClipboardData(CF_TEXT, clipboard_block(bytes)) != NULL, true);
    CloseClipboard();
    EXPECT_EQ(offered_formats(), (std::vector<std::string>{"text/plain"})) << "a text alone";
}

} // namespace
