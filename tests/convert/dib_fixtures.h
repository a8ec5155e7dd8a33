// Bitmaps built in memory for the encoder's tests, the encoder run on them,
// and the PNG files it writes read back with plain libpng and by walking
// their chunks.
#ifndef GLIMMERBOX_TESTS_DIB_FIXTURES_H
#define GLIMMERBOX_TESTS_DIB_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "tavlin.h"

// A bitmap as stored: header (zero-padded to header_size), table, bits.
struct DibSpec {
    uint32_t header_size = 40;  // 12 for a BITMAPCOREHEADER
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bit_count = 24;
    uint32_t compression = BI_RGB;
    uint32_t size_image = 0;
    int32_t x_pels_per_meter = 0;
    int32_t y_pels_per_meter = 0;
    uint32_t colors_used = 0;
    std::vector<uint8_t> table;  // colour table or bit-field masks
    std::vector<uint8_t> bits;
};

std::vector<uint8_t> build_dib(const DibSpec &spec);
size_t dib_bits_offset(const DibSpec &spec);
uint32_t dib_stride(int width, int bit_count);

// `count` distinct entries of 3 or 4 bytes (blue, green, red, reserved),
// the reserved byte non-zero so that a reader that takes it shows.
std::vector<uint8_t> make_color_table(int count, int entry_size);
std::vector<uint8_t> make_masks(uint32_t red, uint32_t green, uint32_t blue);
// Repeatable pseudo-random bytes.
std::vector<uint8_t> pattern_bytes(size_t count, uint32_t seed);
// The same rows in the opposite order.
std::vector<uint8_t> reverse_rows(const std::vector<uint8_t> &bits, size_t stride, int height);
// A spec of the given kind filled with pattern bits and, up to 8 bits, a
// full distinct colour table.
DibSpec patterned_spec(uint32_t header_size, int width, int height, int bit_count, uint32_t seed);

struct PngChunk {
    std::string type;
    std::vector<uint8_t> data;
};

// A PNG read back: its chunks as they stand in the file, and its pixels as
// libpng decodes them untransformed (palette indices unpacked to one byte,
// RGB as three), rows top first.
struct PngImage {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    int bit_depth = 0;
    int color_type = 0;
    int interlace = 0;
    size_t stride = 0;
    std::vector<uint8_t> pixels;
    std::vector<PngChunk> chunks;
};

struct Rgb {
    uint8_t red, green, blue;
    bool operator==(const Rgb &other) const = default;
};

std::vector<uint8_t> read_whole_file(const std::string &path);
PngImage read_png(const std::string &path);
std::vector<std::string> chunk_types(const PngImage &image);
// The chunk's data, or null when the file has none of that type.
const std::vector<uint8_t> *find_chunk(const PngImage &image, const char *type);
// The chunk's data; empty when the file has none of that type.
std::vector<uint8_t> chunk_data(const PngImage &image, const char *type);
uint32_t big_endian_32(const uint8_t *bytes);
uint8_t png_index(const PngImage &image, uint32_t x, uint32_t y);
Rgb png_rgb(const PngImage &image, uint32_t x, uint32_t y);

// A path in the temporary folder unique to the running test and `tag`.
std::string output_path(const std::string &tag);
bool file_exists(const std::string &path);

// A request for `dib` written to `path`, Software "Glimmerbox", no sizes.
EncodeRequest make_request(const void *dib, const char *path, char *error_text);

// One encoder run and its file read back; the file is removed afterwards.
struct EncodeOutcome {
    int result = -1;
    std::string text;
    std::vector<uint8_t> file;
    PngImage image;
};

// Runs the encoder on `request`, writing to a path of its own whatever
// request.file_name says; request.error_text is supplied when null.
EncodeOutcome run_encode(EncodeRequest request, const std::string &tag = "out");
// The shorthand: `dib` contiguous, no sizes, the given flags.
EncodeOutcome encode_dib(const std::vector<uint8_t> &dib, uint32_t flags = 0, const std::string &tag = "out");

#endif
