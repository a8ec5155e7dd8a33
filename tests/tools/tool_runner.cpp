/*
 * Two thin wrappers hand TAVLIN_PATH to the program helpers, and a reader turns a BMP file into
 * 0xRRGGBB pixels. The reader loads the whole file into a string, checks the header fields and the
 * room for the rows, and only then walks the rows from the top through pixel_at. A failed check
 * returns through refuse, so the caller gets ok false, a reason and no pixels.
 */
#include "tool_runner.h"

#include "temp_dir.h"

namespace {

// Starts at the highest byte, so 30 20 10 (hex) gives 0x102030: blue, green, red in the file
// become 0xRRGGBB. The caller keeps at + count within bytes.
uint32_t le(const std::string &bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; i--)
        value = value << 8 | (uint8_t)bytes[at + i];
    return value;
}

// The index or colour of pixel x in a row.
uint32_t pixel_at(const std::string &bytes, size_t row, int x, int bit_count, size_t table)
{
    if (bit_count == 24) {
        size_t at = row + 3 * (size_t)x;
        return le(bytes, at, 3);
    }
    int per_byte = 8 / bit_count;
    uint8_t byte = (uint8_t)bytes[row + x / per_byte];
    // The leftmost pixel has the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
    int shift = 8 - bit_count * (x % per_byte + 1);
    int index = byte >> shift & ((1 << bit_count) - 1);
    return le(bytes, table + 4 * (size_t)index, 3);
}

BmpPixels refuse(const std::string &why)
{
    BmpPixels pixels;
    pixels.why = why;
    return pixels;
}

} // namespace

RunningProgram start_tavlin(const std::vector<std::string> &args, const RunOptions &options)
{
    return start_program(TAVLIN_PATH, args, options);
}

RunResult run_tavlin(const std::vector<std::string> &args, const RunOptions &options)
{
    return run_program(TAVLIN_PATH, args, options);
}

BmpPixels read_decoded_bmp(const std::string &path)
{
    std::string bytes = read_text_file(path);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return refuse("no BMP file header");
    if (le(bytes, 2, 4) != bytes.size() || le(bytes, 6, 4) != 0 || le(bytes, 14, 4) != 40)
        return refuse("bfSize, the reserved fields or the header size wrong");
    int width = (int)le(bytes, 18, 4);
    int height = (int)le(bytes, 22, 4);
    int bit_count = (int)le(bytes, 28, 2);
    uint32_t colors = le(bytes, 46, 4);
    if (bit_count != 24 && colors == 0)
        colors = 1u << bit_count;
    size_t table = 54;
    size_t bits = table + 4 * (size_t)colors;
    if (le(bytes, 10, 4) != bits || width <= 0 || height == 0)
        return refuse("bfOffBits not right after the colour table");
    size_t stride = ((size_t)width * bit_count + 31) / 32 * 4;
    int rows = height < 0 ? -height : height;
    if (bits + stride * rows > bytes.size())
        return refuse("rows past the end of the file");
    BmpPixels pixels;
    pixels.ok = true;
    pixels.width = width;
    pixels.height = rows;
    for (int y = 0; y < rows; y++) {
        // With a positive height the bottom row is stored first, so y = 0 reads stored row rows -
        // 1.
        size_t row = bits + stride * (size_t)(height < 0 ? y : rows - 1 - y);
        for (int x = 0; x < width; x++)
            pixels.rgb.push_back(pixel_at(bytes, row, x, bit_count, table));
    }
    return pixels;
}
