// Our GDI's DIB reading on fuzzed bitmaps: StretchDIBits onto a small paint
// surface, then the road that RLE bitmaps take through the encoder (a DIB
// section of the same size, the bitmap drawn into it one to one, its rows
// read back with GetDIBits).
#include <cstring>

#include "fuzz_support.h"

namespace {

constexpr size_t CONTROL_BYTES = 6;
constexpr int SURFACE_WIDTH = 48;
constexpr int SURFACE_HEIGHT = 40;
// DIB sections are made only for bitmaps up to this size.
constexpr int64_t MAX_SECTION_SIDE = 2048;
constexpr uint64_t MAX_SECTION_BYTES = (uint64_t)2 << 20;

struct DrawChoice {
    int stretch_mode;
    UINT usage;
    bool clipped;
    bool raw_offset;
    int x_dest, y_dest, dest_width, dest_height;
    int x_src, y_src, src_width, src_height;
    size_t bits_offset;
};

// What the fuzz case reads of the header for itself.
struct DibShape {
    bool known;
    bool core;
    uint32_t header_size;
    int64_t width;
    int64_t height; // as stored: negative for top-down
    unsigned bit_count;
    uint32_t compression;
    uint64_t table_bytes;
};

DibShape read_shape(const uint8_t *dib, size_t size)
{
    DibShape s = {};
    if (size < 12)
        return s;
    s.header_size = fuzz_u32(dib);
    s.core = s.header_size == 12;
    if (!s.core && (s.header_size < 40 || size < 40))
        return s;
    s.known = true;
    s.width = s.core ? fuzz_u16(dib + 4) : (int32_t)fuzz_u32(dib + 4);
    s.height = s.core ? fuzz_u16(dib + 6) : (int32_t)fuzz_u32(dib + 8);
    s.bit_count = s.core ? fuzz_u16(dib + 10) : fuzz_u16(dib + 14);
    s.compression = s.core ? BI_RGB : fuzz_u32(dib + 16);
    uint32_t used = s.core ? 0 : fuzz_u32(dib + 32);
    uint64_t count = s.bit_count > 8 ? 0 : used != 0 && used < (1u << s.bit_count) ? used : 1u << s.bit_count;
    s.table_bytes = count * (s.core ? 3 : 4);
    if (s.compression == BI_BITFIELDS && s.header_size < 52)
        s.table_bytes = 12;
    return s;
}

int clamp_int(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int)v;
}

DrawChoice choose_drawing(const uint8_t *c, const DibShape *shape, size_t dib_size)
{
    DrawChoice d = {};
    d.stretch_mode = (c[0] & 3) + 1;
    d.usage = (c[0] & 0x04) ? DIB_PAL_COLORS : DIB_RGB_COLORS;
    d.raw_offset = (c[0] & 0x08) != 0;
    d.clipped = (c[0] & 0x10) != 0;
    int w = shape->known ? clamp_int(shape->width) : 8;
    int h = shape->known ? clamp_int(shape->height < 0 ? -shape->height : shape->height) : 8;
    d.dest_width = (int8_t)c[1] != 0 ? (int8_t)c[1] : w;
    d.dest_height = (int8_t)c[2] != 0 ? (int8_t)c[2] : h;
    d.x_dest = (c[3] & 0x0F) - 4;
    d.y_dest = (c[3] >> 4) - 4;
    d.src_width = w;
    d.src_height = h;
    if (c[4] != 0) {
        d.x_src = (c[4] & 0x07) - 2;
        d.y_src = ((c[4] >> 3) & 0x07) - 2;
        if (c[4] & 0x40)
            d.src_width = clamp_int(-(int64_t)d.src_width);
        if (c[4] & 0x80)
            d.src_height = clamp_int((int64_t)h + 3);
    }
    uint64_t standard = shape->known ? shape->header_size + shape->table_bytes : 0;
    uint64_t offset = d.raw_offset ? (uint64_t)c[5] * 4 : standard;
    d.bits_offset = offset < dib_size ? (size_t)offset : dib_size;
    return d;
}

void draw_on_surface(FuzzOutcome *outcome, const DrawChoice *d, const BYTE *dib)
{
    RECT clip = {5, 3, 30, 33};
    FuzzSurface target;
    if (!fuzz_open_surface(&target, SURFACE_WIDTH, SURFACE_HEIGHT, d->clipped ? &clip : nullptr)) {
        fuzz_close_surface(&target);
        fuzz_fail(outcome, "gdi: no surface device context");
        return;
    }
    SetStretchBltMode(target.dc, d->stretch_mode);
    outcome->result = StretchDIBits(target.dc, d->x_dest, d->y_dest, d->dest_width, d->dest_height, d->x_src,
                                    d->y_src, d->src_width, d->src_height, dib + d->bits_offset,
                                    (const BITMAPINFO *)dib, d->usage, SRCCOPY);
    fuzz_close_surface(&target);
}

bool section_wanted(const DibShape *s, size_t dib_size)
{
    int64_t h = s->height < 0 ? -s->height : s->height;
    if (!s->known || s->width < 1 || s->width > MAX_SECTION_SIDE || h < 1 || h > MAX_SECTION_SIDE)
        return false;
    if (s->header_size + s->table_bytes > dib_size)
        return false;
    return fuzz_row_bytes((uint64_t)s->width, s->bit_count) * (uint64_t)h <= MAX_SECTION_BYTES;
}

// The rows of `section` read back in the format `info` gives (width pixels
// of bit_count bits), into a block of exactly the size that format needs.
void read_back(FuzzOutcome *outcome, HDC dc, HBITMAP section, BITMAPINFO *info, int64_t width, unsigned bit_count,
               int64_t rows)
{
    size_t bytes = (size_t)(fuzz_row_bytes((uint64_t)width, bit_count) * (uint64_t)rows);
    void *exact = fuzz_global_zeroed(bytes);
    if (exact == nullptr)
        return;
    int lines = GetDIBits(dc, section, 0, (UINT)rows, exact, info, DIB_RGB_COLORS);
    if (lines > rows)
        fuzz_fail(outcome, "gdi: GetDIBits copied %d lines of %lld", lines, (long long)rows);
    fuzz_global_free(exact, bytes);
}

// The 24-bit form of the same picture, bottom-up.
void read_back_24(FuzzOutcome *outcome, HDC dc, HBITMAP section, LONG width, int64_t rows)
{
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = (LONG)rows;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    read_back(outcome, dc, section, &info, width, 24, rows);
}

// As the encoder expands RLE bitmaps: a plain twin of the header and table,
// a section made from it, the bitmap drawn into it, the rows read back.
void copy_through_section(FuzzOutcome *outcome, const DibShape *s, const BYTE *dib, const BYTE *bits)
{
    size_t table_end = (size_t)(s->header_size + s->table_bytes);
    BITMAPINFO *plain = (BITMAPINFO *)fuzz_global_copy(dib, table_end);
    if (plain == nullptr)
        return;
    if (!s->core && (s->compression == BI_RLE8 || s->compression == BI_RLE4)) {
        plain->bmiHeader.biCompression = BI_RGB;
        plain->bmiHeader.biSizeImage = 0;
    }
    int64_t rows = s->height < 0 ? -s->height : s->height;
    VOID *section_bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, plain, DIB_RGB_COLORS, &section_bits, nullptr, 0);
    if (section != nullptr) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, section);
        int w = (int)s->width, h = (int)rows;
        StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, bits, (const BITMAPINFO *)dib, DIB_RGB_COLORS, SRCCOPY);
        SelectObject(dc, old);
        read_back(outcome, dc, section, plain, s->width, s->bit_count, rows);
        read_back_24(outcome, dc, section, (LONG)s->width, rows);
        DeleteDC(dc);
        DeleteObject(section);
    }
    fuzz_global_free(plain, table_end);
}

// Section formats that a bitmap is also drawn into (byte 0, bits 5-7): none,
// 1, 4 and 8 bits with colour tables (the 8-bit one short), 5-6-5 bit
// fields, 24 and 32 bits, and a top-down 16-bit 5-5-5.
const WORD OTHER_BITS[8] = {0, 1, 4, 8, 16, 24, 32, 16};

// A header and table for that format in a block of exactly their size.
BITMAPINFO *describe_section(int kind, LONG width, LONG height, size_t *bytes)
{
    WORD bits = OTHER_BITS[kind];
    DWORD entries = bits > 8 ? 0 : kind == 3 ? 6 : 1u << bits;
    *bytes = 40 + (kind == 4 ? 12 : 4 * (size_t)entries);
    BITMAPINFO *info = (BITMAPINFO *)fuzz_global_zeroed(*bytes);
    if (info == nullptr)
        return nullptr;
    BITMAPINFOHEADER *h = &info->bmiHeader;
    h->biSize = 40;
    h->biWidth = width;
    h->biHeight = kind == 7 ? -height : height;
    h->biPlanes = 1;
    h->biBitCount = bits;
    h->biCompression = kind == 4 ? BI_BITFIELDS : BI_RGB;
    h->biClrUsed = entries;
    DWORD *table = (DWORD *)((BYTE *)info + 40);
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    if (kind == 4)
        std::memcpy(table, masks, sizeof masks);
    for (DWORD i = 0; i < entries; i++)
        table[i] = (i * 0x3F1B27u) & 0xFFFFFF;
    return info;
}

// The bitmap drawn, reduced to half its width, into a section of another
// format, whose rows are then read back.
void draw_into_other_section(FuzzOutcome *outcome, int kind, const DibShape *s, const BYTE *dib, const BYTE *bits)
{
    int w = (int)s->width, h = (int)(s->height < 0 ? -s->height : s->height);
    size_t info_bytes = 0;
    BITMAPINFO *info = describe_section(kind, w, h, &info_bytes);
    if (info == nullptr)
        return;
    VOID *section_bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &section_bits, nullptr, 0);
    if (section != nullptr) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, section);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, 0, 0, (w + 1) / 2, h, 0, 0, w, h, bits, (const BITMAPINFO *)dib, DIB_RGB_COLORS, SRCCOPY);
        SelectObject(dc, old);
        read_back(outcome, dc, section, info, w, OTHER_BITS[kind], h);
        DeleteDC(dc);
        DeleteObject(section);
    }
    fuzz_global_free(info, info_bytes);
}

} // namespace

FuzzOutcome fuzz_gdi_dib_input(const uint8_t *data, size_t size)
{
    FuzzOutcome outcome = {};
    if (size < CONTROL_BYTES + 4) {
        outcome.skipped = true;
        return outcome;
    }
    const uint8_t *control = data;
    size_t dib_size = size - CONTROL_BYTES;
    BYTE *dib = (BYTE *)fuzz_global_copy(data + CONTROL_BYTES, dib_size);
    if (dib == nullptr) {
        fuzz_fail(&outcome, "gdi: no memory for the bitmap");
        return outcome;
    }
    DibShape shape = read_shape(dib, dib_size);
    DrawChoice choice = choose_drawing(control, &shape, dib_size);
    draw_on_surface(&outcome, &choice, dib);
    if (section_wanted(&shape, dib_size)) {
        copy_through_section(&outcome, &shape, dib, dib + choice.bits_offset);
        if (control[0] >> 5)
            draw_into_other_section(&outcome, control[0] >> 5, &shape, dib, dib + choice.bits_offset);
    }
    fuzz_global_free(dib, dib_size);
    return outcome;
}
