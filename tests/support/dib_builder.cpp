/*
 * Builds device-independent bitmaps and whole BMP files in memory from a DibSpec. An image is put
 * together in a fixed order: the header, then the masks and colour table, then the bits; a file
 * adds its 14-byte header in front and an optional gap before the bits. The fields go in as given,
 * without being checked against each other, so a spec can describe a malformed image too. The
 * sample and pattern helpers fill specs with bytes computed from their arguments alone, so equal
 * arguments give equal images.
 */
#include "dib_builder.h"

#include <string.h>

#include <algorithm>

namespace {

const uint32_t BITFIELDS = 3;
const size_t FILE_HEADER = 14;
// 40 + 3 * 4 = 52, the first header size that has the masks inside it.
const size_t MASKS_IN_HEADER_FROM = 52;  // room for the three masks after the 40 bytes

// Both build_header and build_tables ask this, so the masks are written in exactly one of the two
// places.
bool masks_in_header(const DibSpec &spec)
{
    return spec.header_size != CORE_HEADER && spec.header_size >= MASKS_IN_HEADER_FROM;
}

// Header bytes only; a header_size that is neither 12 nor 40 or more still
// gets the info fields that fit in 40 bytes, so that refusals can be tested.
std::vector<uint8_t> build_header(const DibSpec &spec)
{
    // The 12-byte header has 16-bit dimensions and no compression, size or colour count, so those
    // fields of the spec have no effect here. A height of -1 is stored as 65535.
    if (spec.header_size == CORE_HEADER) {
        std::vector<uint8_t> header(CORE_HEADER, 0);
        put_le(header, 0, spec.header_size, 4);
        put_le(header, 4, (uint16_t)spec.width, 2);
        put_le(header, 6, (uint16_t)spec.height, 2);
        put_le(header, 8, 1, 2);
        put_le(header, 10, spec.bit_count, 2);
        return header;
    }
    // The size field keeps the requested value even when more bytes are stored: a header_size of
    // 20 gives 40 bytes whose first field says 20.
    size_t stored = std::max<size_t>(spec.header_size, INFO_HEADER);
    std::vector<uint8_t> header(stored, spec.header_filler);
    // The filler remains only past the 40 bytes, so fields of longer headers that aren't set here
    // hold header_filler instead of zero.
    std::fill(header.begin(), header.begin() + INFO_HEADER, 0);
    put_le(header, 0, spec.header_size, 4);
    put_le(header, 4, (uint32_t)spec.width, 4);
    // A negative height, which marks a top-down image, is stored as its two's complement.
    put_le(header, 8, (uint32_t)spec.height, 4);
    put_le(header, 12, 1, 2);
    put_le(header, 14, spec.bit_count, 2);
    put_le(header, 16, spec.compression, 4);
    put_le(header, 20, spec.size_image, 4);
    put_le(header, 24, (uint32_t)spec.x_pels_per_meter, 4);
    put_le(header, 28, (uint32_t)spec.y_pels_per_meter, 4);
    // When colors_used isn't set, the palette's length is written; an explicit 0 is kept as 0.
    // Entries given as raw bytes in `table` aren't counted.
    put_le(header, 32, spec.colors_used.value_or((uint32_t)spec.palette.size()), 4);
    if (masks_in_header(spec))
        for (size_t i = 0; i < spec.masks.size() && INFO_HEADER + 4 * i + 4 <= stored; i++)
            put_le(header, INFO_HEADER + 4 * i, spec.masks[i], 4);
    return header;
}

// Everything between the header and the bits.
std::vector<uint8_t> build_tables(const DibSpec &spec)
{
    std::vector<uint8_t> out;
    // Masks go out low byte first: 0x07E0 becomes E0 07 00 00.
    if (!masks_in_header(spec))
        for (uint32_t mask : spec.masks)
            for (int i = 0; i < 4; i++)
                out.push_back((uint8_t)(mask >> (8 * i)));
    // A colour is held as 0x00RRGGBB, so its low bytes come out as blue, green, red. The 12-byte
    // header uses three bytes per entry, the others add the zero byte.
    int entry = spec.header_size == CORE_HEADER ? 3 : 4;
    for (uint32_t color : spec.palette)
        for (int i = 0; i < entry; i++)
            out.push_back((uint8_t)(color >> (8 * i)));
    out.insert(out.end(), spec.table.begin(), spec.table.end());
    return out;
}

// What sample_bmp_file fills in for the table the header implies.
void fill_sample_table(DibSpec *spec)
{
    // Anything the caller supplied turns the defaults off completely, so the two are not mixed.
    if (!spec->masks.empty() || !spec->palette.empty() || !spec->table.empty())
        return;
    // Header sizes between 40 and 52 get no default masks.
    if (spec->compression == BITFIELDS && (spec->header_size == INFO_HEADER || masks_in_header(*spec))) {
        if (spec->bit_count == 16)
            spec->masks = {0xF800, 0x07E0, 0x001F};
        else
            spec->masks = {0xFF0000, 0xFF00, 0xFF};
        return;
    }
    if (spec->bit_count == 0 || spec->bit_count > 8)
        return;
    bool core = spec->header_size == CORE_HEADER;
    uint32_t used = spec->colors_used.value_or(0);
    // A count of 0 means the full table, 16 entries for 4 bits. The 12-byte header can't store a
    // count, so its table is full whatever colors_used says.
    size_t entries = used != 0 && !core ? used : (size_t)1 << spec->bit_count;
    // Each channel wraps at 256. Entry 10 has red 300 & 0xFF = 44, green 200 and blue 100, which
    // is 0x2CC864.
    for (size_t i = 0; i < entries; i++)
        spec->palette.push_back((uint32_t)(30 * i & 0xFF) << 16 | (uint32_t)(20 * i & 0xFF) << 8 |
                                (uint32_t)(10 * i & 0xFF));
}

}  // namespace

// Overwrites bytes in place and doesn't grow the vector, so at + bytes must not exceed its size.
// Higher bytes of the value are dropped.
void put_le(std::vector<uint8_t> &out, size_t at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out[at + i] = (uint8_t)(value >> (8 * i));
}

// Needs four bytes from `at` on. The casts come before the shifts so that a top byte of 0x80 or
// more doesn't shift into the sign of an int.
uint32_t get_le32(const std::vector<uint8_t> &data, size_t at)
{
    return (uint32_t)data[at] | (uint32_t)data[at + 1] << 8 | (uint32_t)data[at + 2] << 16 |
           (uint32_t)data[at + 3] << 24;
}

std::vector<uint8_t> build_dib(const DibSpec &spec)
{
    std::vector<uint8_t> dib = build_header(spec);
    std::vector<uint8_t> tables = build_tables(spec);
    dib.insert(dib.end(), tables.begin(), tables.end());
    dib.insert(dib.end(), spec.bits.begin(), spec.bits.end());
    return dib;
}

// Measures the real pieces instead of computing sizes, so it can't drift from build_dib. The gap
// isn't included; build_bmp_file adds that itself.
size_t dib_bits_offset(const DibSpec &spec)
{
    return build_header(spec).size() + build_tables(spec).size();
}

std::vector<uint8_t> build_bmp_file(const DibSpec &spec)
{
    std::vector<uint8_t> dib = build_dib(spec);
    size_t bits_at = dib_bits_offset(spec);
    // Must come before the sizes are written, because the file size below counts the gap through
    // dib.size().
    dib.insert(dib.begin() + (long)bits_at, spec.gap, spec.gap_filler);
    std::vector<uint8_t> file(FILE_HEADER, 0);
    file[0] = 'B';
    file[1] = 'M';
    put_le(file, 2, FILE_HEADER + dib.size(), 4);
    // Counted from the start of the file: a 40-byte header without tables gives 14 + 40 = 54, and
    // a gap of 6 makes it 60.
    put_le(file, 10, FILE_HEADER + bits_at + spec.gap, 4);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

uint32_t dib_stride(int32_t width, int bit_count)
{
    // Rows are padded to whole 32-bit units: width 3 at 24 bits is 72 bits, which takes 3 units or
    // 12 bytes. The product is 64-bit so that large widths don't overflow, and a negative width
    // counts as 0.
    return (uint32_t)(((uint64_t)(width < 0 ? 0 : width) * bit_count + 31) / 32 * 4);
}

std::vector<uint8_t> make_color_table(int count, int entry_size)
{
    std::vector<uint8_t> table;
    for (int i = 0; i < count; i++) {
        table.push_back((uint8_t)(i * 7 + 1));    // blue
        table.push_back((uint8_t)(255 - i));      // green
        table.push_back((uint8_t)(i * 13 + 50));  // red
        if (entry_size == 4)
            table.push_back(0xA5);
    }
    return table;
}

std::vector<uint8_t> make_masks(uint32_t red, uint32_t green, uint32_t blue)
{
    std::vector<uint8_t> masks(12, 0);
    put_le(masks, 0, red, 4);
    put_le(masks, 4, green, 4);
    put_le(masks, 8, blue, 4);
    return masks;
}

std::vector<uint8_t> pattern_bytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed * 2654435761u + 12345;
    for (size_t i = 0; i < count; i++) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after a short cycle.
        // Unsigned overflow in the step above is well defined.
        bytes[i] = (uint8_t)(state >> 24);
    }
    return bytes;
}

// `bits` must hold at least height * stride bytes; any beyond that come out as zero.
std::vector<uint8_t> reverse_rows(const std::vector<uint8_t> &bits, size_t stride, int height)
{
    std::vector<uint8_t> reversed(bits.size());
    for (int k = 0; k < height; k++)
        memcpy(&reversed[k * stride], &bits[(height - 1 - k) * stride], stride);
    return reversed;
}

DibSpec sample_spec(uint32_t header_size, int32_t width, int32_t height, uint16_t bit_count, uint32_t compression)
{
    DibSpec spec;
    spec.header_size = header_size;
    spec.width = width;
    spec.height = height;
    spec.bit_count = bit_count;
    spec.compression = compression;
    return spec;
}

DibSpec patterned_spec(uint32_t header_size, int width, int height, int bit_count, uint32_t seed)
{
    DibSpec spec = sample_spec(header_size, width, height, (uint16_t)bit_count);
    spec.colors_used = 0;
    spec.header_filler = 0xEE;
    if (bit_count <= 8)
        spec.table = make_color_table(1 << bit_count, header_size == CORE_HEADER ? 3 : 4);
    // The height is multiplied as an unsigned size, so it must not be negative here, unlike in
    // sample_bmp_file.
    spec.bits = pattern_bytes((size_t)dib_stride(width, bit_count) * height, seed);
    return spec;
}

// Row 1, byte 2 gives 31 + 14 + 3 = 48, so a test can work out any expected byte without keeping
// the image.
uint8_t sample_byte(int row, int k)
{
    return (uint8_t)((row * 31 + k * 7 + 3) & 0xFF);
}

// The spec is taken by value, so filling in the defaults doesn't change the caller's copy.
std::vector<uint8_t> sample_bmp_file(DibSpec spec)
{
    fill_sample_table(&spec);
    // Without this, build_header would write the length of the palette just filled in instead of
    // 0.
    if (!spec.colors_used)
        spec.colors_used = 0;
    if (spec.bits.empty()) {
        // A top-down image has as many rows as its negative height says: -3 gives 3.
        int32_t rows = spec.height < 0 ? -spec.height : spec.height;
        uint32_t stride = dib_stride(spec.width, spec.bit_count);
        spec.bits.resize((size_t)stride * rows);
        for (int32_t j = 0; j < rows; j++)
            for (uint32_t k = 0; k < stride; k++)
                spec.bits[(size_t)j * stride + k] = sample_byte(j, (int)k);
    }
    return build_bmp_file(spec);
}
