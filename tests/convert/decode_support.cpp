// Runs decode_png_file and reads pixels out of the returned block.
#include "decode_support.h"

#include <cstring>

#include "png_fixtures.h"
#include "tavlin_display.h"
#include "tavlin_internal.h"

namespace {

int32_t run_decode(DecodeRequest *r, const std::string &path, const DecodeOptions &options)
{
    if (options.for_display) {
        std::vector<unsigned char> bytes = read_file_bytes(path);
        TavlinMemorySource source = {bytes.data(), bytes.size(), 0};
        tavlin_colour_source colour;
        tavlin_read_png_colour_source(tavlin_read_memory, &source, &colour);
        source.offset = 0;
        r->file_name = nullptr;
        int32_t code = decode_for_display_tuned(r, tavlin_read_memory, &source, &colour, options.display,
                                                options.tuning);
        tavlin_release_colour_source(&colour);
        return code;
    }
    if (!options.from_memory)
        return options.tuning != nullptr ? decode_png_file_tuned(r, options.tuning) : decode_png_file(r);
    std::vector<unsigned char> bytes = read_file_bytes(path);
    TavlinMemorySource source = {bytes.data(), bytes.size(), 0};
    r->file_name = nullptr;
    if (options.tuning != nullptr)
        return decode_source_tuned(r, tavlin_read_memory, &source, options.tuning);
    return tavlin_decode_source(r, tavlin_read_memory, &source);
}

}  // namespace

Decoded decode_file(const std::string &path, const DecodeOptions &options)
{
    Decoded decoded;
    char text[ERROR_TEXT_SIZE] = "leftover text";
    DecodeRequest &r = decoded.request;
    r.struct_size = options.short_form ? DECODE_SHORT_SIZE : DECODE_FULL_SIZE;
    r.flags = options.flags;
    r.file_name = path.c_str();
    r.bg_red = (uint8_t)options.custom.red;
    r.bg_green = (uint8_t)options.custom.green;
    r.bg_blue = (uint8_t)options.custom.blue;
    r.error_text = text;
    decoded.code = run_decode(&r, path, options);
    decoded.text = text;
    if (decoded.code == CONV_OK && r.dib != nullptr) {
        const unsigned char *block = static_cast<const unsigned char *>(r.dib);
        decoded.block.assign(block, block + r.dib_size);
        GlobalFree(r.dib);
    }
    r.error_text = nullptr;
    r.file_name = nullptr;
    return decoded;
}

const BITMAPINFOHEADER &dib_header(const Decoded &decoded)
{
    return *reinterpret_cast<const BITMAPINFOHEADER *>(decoded.block.data());
}

uint32_t dib_stride(const Decoded &decoded)
{
    const BITMAPINFOHEADER &h = dib_header(decoded);
    return ((uint32_t)h.biBitCount * (uint32_t)h.biWidth + 31) / 32 * 4;
}

Color table_entry(const Decoded &decoded, int index)
{
    const RGBQUAD *table = reinterpret_cast<const RGBQUAD *>(decoded.block.data() + dib_header(decoded).biSize);
    return Color{table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue};
}

// Rows are stored bottom-up: with height 3, y = 0 is the third row in memory. The table size comes
// from biClrUsed, which must hold the real entry count.
static const unsigned char *pixel_row(const Decoded &decoded, int y)
{
    const BITMAPINFOHEADER &h = dib_header(decoded);
    size_t bits_offset = h.biSize + 4 * (size_t)h.biClrUsed;
    return decoded.block.data() + bits_offset + (size_t)(h.biHeight - 1 - y) * dib_stride(decoded);
}

int pixel_index(const Decoded &decoded, int x, int y)
{
    const unsigned char *row = pixel_row(decoded, y);
    // The leftmost pixel sits in the highest bits: at 1 bit x = 0 is bit 7, at 4 bits an even x is
    // the high half.
    switch (dib_header(decoded).biBitCount) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15;
    default: return row[x];
    }
}

Color pixel_color(const Decoded &decoded, int x, int y)
{
    if (dib_header(decoded).biBitCount == 24) {
        // 24-bit pixels are stored blue, green, red.
        const unsigned char *p = pixel_row(decoded, y) + 3 * (size_t)x;
        return Color{p[2], p[1], p[0]};
    }
    return table_entry(decoded, pixel_index(decoded, x, y));
}
