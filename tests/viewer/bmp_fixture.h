// Builds BMP files in memory for the viewer's tests: any header size, bit
// count, compression and colour count, with a recognisable pixel pattern.
#ifndef GLIMMERBOX_TESTS_BMP_FIXTURE_H
#define GLIMMERBOX_TESTS_BMP_FIXTURE_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

struct BmpSpec {
    uint32_t header_size = 40;
    int32_t width = 4;
    int32_t height = 2;
    uint16_t bit_count = 24;
    uint32_t compression = 0;
    uint32_t colors_used = 0;
    int32_t x_per_meter = 0;
    int32_t y_per_meter = 0;
    uint32_t size_image = 0;
    // Set: these bytes stand for the pixel data (RLE data, say).
    std::vector<uint8_t> bits;
};

inline void put_le(std::vector<uint8_t> &out, size_t at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out[at + i] = (uint8_t)(value >> (8 * i));
}

inline uint32_t get_le32(const std::vector<uint8_t> &data, size_t at)
{
    return (uint32_t)data[at] | (uint32_t)data[at + 1] << 8 | (uint32_t)data[at + 2] << 16 |
           (uint32_t)data[at + 3] << 24;
}

inline uint32_t bmp_row_bytes(int32_t width, int bit_count)
{
    return (uint32_t)(((uint64_t)(width < 0 ? 0 : width) * bit_count + 31) / 32 * 4);
}

// Entries of the colour table that the header implies: 3 bytes each after a core
// header, 4 after an info header; bit-field masks count as 12 (or 16) bytes.
inline size_t bmp_table_bytes(const BmpSpec &spec)
{
    bool core = spec.header_size == 12;
    if (spec.header_size == 40 && spec.compression == 3)
        return 12;
    if (spec.bit_count > 8 || spec.bit_count == 0)
        return 0;
    size_t entries = spec.colors_used != 0 && !core ? spec.colors_used : (size_t)1 << spec.bit_count;
    return entries * (core ? 3 : 4);
}

// A whole BMP file: file header, bitmap header, colour table (entry i is
// blue 10*i, green 20*i, red 30*i) or masks, and rows whose byte k of row j
// is (j * 31 + k * 7 + 3) & 0xFF.
inline std::vector<uint8_t> make_bmp(const BmpSpec &spec)
{
    size_t table = bmp_table_bytes(spec);
    int32_t rows = spec.height < 0 ? -spec.height : spec.height;
    size_t bits_size = spec.bits.empty() ? (size_t)bmp_row_bytes(spec.width, spec.bit_count) * rows : spec.bits.size();
    size_t off_bits = 14 + spec.header_size + table;
    std::vector<uint8_t> out(off_bits + bits_size, 0);
    out[0] = 'B';
    out[1] = 'M';
    put_le(out, 2, out.size(), 4);
    put_le(out, 10, off_bits, 4);
    size_t h = 14;
    put_le(out, h, spec.header_size, 4);
    if (spec.header_size == 12) {
        put_le(out, h + 4, (uint16_t)spec.width, 2);
        put_le(out, h + 6, (uint16_t)spec.height, 2);
        put_le(out, h + 8, 1, 2);
        put_le(out, h + 10, spec.bit_count, 2);
    } else {
        put_le(out, h + 4, (uint32_t)spec.width, 4);
        put_le(out, h + 8, (uint32_t)spec.height, 4);
        put_le(out, h + 12, 1, 2);
        put_le(out, h + 14, spec.bit_count, 2);
        put_le(out, h + 16, spec.compression, 4);
        put_le(out, h + 20, spec.size_image, 4);
        put_le(out, h + 24, (uint32_t)spec.x_per_meter, 4);
        put_le(out, h + 28, (uint32_t)spec.y_per_meter, 4);
        put_le(out, h + 32, spec.colors_used, 4);
    }
    size_t t = h + spec.header_size;
    bool masks = spec.compression == 3;
    uint32_t mask_set[3] = {spec.bit_count == 16 ? 0xF800u : 0xFF0000u, spec.bit_count == 16 ? 0x07E0u : 0xFF00u,
                            spec.bit_count == 16 ? 0x001Fu : 0xFFu};
    if (masks && spec.header_size == 40) {
        for (int i = 0; i < 3; i++)
            put_le(out, t + 4 * i, mask_set[i], 4);
    } else if (masks && spec.header_size >= 52) {
        for (int i = 0; i < 3; i++)
            put_le(out, h + 40 + 4 * i, mask_set[i], 4);
    } else {
        size_t entry = spec.header_size == 12 ? 3 : 4;
        for (size_t i = 0; i * entry < table; i++) {
            out[t + i * entry] = (uint8_t)(10 * i);
            out[t + i * entry + 1] = (uint8_t)(20 * i);
            out[t + i * entry + 2] = (uint8_t)(30 * i);
        }
    }
    if (!spec.bits.empty()) {
        memcpy(out.data() + off_bits, spec.bits.data(), spec.bits.size());
    } else {
        uint32_t stride = bmp_row_bytes(spec.width, spec.bit_count);
        for (int32_t j = 0; j < rows; j++)
            for (uint32_t k = 0; k < stride; k++)
                out[off_bits + (size_t)j * stride + k] = (uint8_t)((j * 31 + k * 7 + 3) & 0xFF);
    }
    return out;
}

#endif
