// Bitmaps for every suite, described once: a record of the header's fields,
// the bit-field masks, the colour table and the bits, and the packed DIB and
// the BMP file built from it. Odd and broken bitmaps are the same record
// with odd values, or its bytes edited afterwards.
#ifndef GLIMMERBOX_TESTS_DIB_BUILDER_H
#define GLIMMERBOX_TESTS_DIB_BUILDER_H

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <vector>

// Header sizes of the four kinds: BITMAPCOREHEADER, BITMAPINFOHEADER,
// BITMAPV4HEADER, BITMAPV5HEADER. Any other size is stored too.
constexpr uint32_t CORE_HEADER = 12;
constexpr uint32_t INFO_HEADER = 40;
constexpr uint32_t V4_HEADER = 108;
constexpr uint32_t V5_HEADER = 124;

// A bitmap as stored: the header (12 bytes for a core header, otherwise at
// least 40, the fields past the 40th byte `header_filler`), the masks, the
// colour table, the raw table bytes, then the bits. A BMP file adds its file
// header and `gap` bytes before the bits.
struct DibSpec {
    uint32_t header_size = INFO_HEADER;
    int32_t width = 1;
    int32_t height = 1;                   // negative: rows stored top-down
    uint16_t bit_count = 24;
    uint32_t compression = 0;             // BI_RGB
    uint32_t size_image = 0;
    int32_t x_pels_per_meter = 0;
    int32_t y_pels_per_meter = 0;
    std::optional<uint32_t> colors_used = std::nullopt;  // unset: the number of `palette` entries
    // Bit-field masks, red, green, blue (and alpha): after a header shorter
    // than 52 bytes, in the header's own fields from its 40th byte otherwise.
    std::vector<uint32_t> masks = {};
    // The colour table as 0xRRGGBB: entries of 3 bytes after a core header,
    // of 4 after the others.
    std::vector<uint32_t> palette = {};
    // Bytes after the masks and the palette, as they stand: a table of the
    // test's own making, masks where no reader should look for them...
    std::vector<uint8_t> table = {};
    std::vector<uint8_t> bits = {};       // as stored: rows or an RLE stream
    uint8_t header_filler = 0;
    size_t gap = 0;                       // BMP file only: bytes between the table and the bits
    uint8_t gap_filler = 0x5A;
};

// The packed DIB: header, masks, table, bits.
std::vector<uint8_t> build_dib(const DibSpec &spec);
// Where the bits start in the packed DIB.
size_t dib_bits_offset(const DibSpec &spec);
// The BMP file: file header (bfSize the file's length, bfOffBits past the
// gap), then the packed DIB with the gap before its bits.
std::vector<uint8_t> build_bmp_file(const DibSpec &spec);

// Bytes in a row of `width` pixels, padded to 4 bytes; 0 for a negative width.
uint32_t dib_stride(int32_t width, int bit_count);

void put_le(std::vector<uint8_t> &out, size_t at, uint64_t value, int bytes);
uint32_t get_le32(const std::vector<uint8_t> &data, size_t at);

// `count` distinct entries of 3 or 4 bytes (blue, green, red, reserved),
// the reserved byte non-zero so that a reader that takes it shows.
std::vector<uint8_t> make_color_table(int count, int entry_size);
// The three masks as the 12 bytes that follow a 40-byte header.
std::vector<uint8_t> make_masks(uint32_t red, uint32_t green, uint32_t blue);
// Repeatable pseudo-random bytes.
std::vector<uint8_t> pattern_bytes(size_t count, uint32_t seed);
// The same rows in the opposite order.
std::vector<uint8_t> reverse_rows(const std::vector<uint8_t> &bits, size_t stride, int height);
// A bitmap of the given kind filled with pattern bits and, up to 8 bits, a
// full distinct colour table of make_color_table's as raw bytes; the header
// fields past 40 bytes hold 0xEE, which no reader should take for a table or
// masks.
DibSpec patterned_spec(uint32_t header_size, int width, int height, int bit_count, uint32_t seed);

// The header fields alone, for a sample bitmap.
DibSpec sample_spec(uint32_t header_size = INFO_HEADER, int32_t width = 4, int32_t height = 2,
                    uint16_t bit_count = 24, uint32_t compression = 0);
// The BMP file of `spec` with what it leaves empty filled in: the masks of
// bit fields (5-6-5 at 16 bits, 8-8-8 otherwise), or up to 8 bits the colour
// table the header implies (colors_used entries, or all 2^bit_count; entry i
// is blue 10*i, green 20*i, red 30*i, biClrUsed as given or 0); and rows
// whose byte k of row j (in storage order) is sample_byte(j, k).
std::vector<uint8_t> sample_bmp_file(DibSpec spec);
uint8_t sample_byte(int row, int k);

#endif
