// The encoder run on bitmaps built in memory, and the PNG files it writes
// read back with plain libpng and by walking their chunks.
#ifndef GLIMMERBOX_TESTS_ENCODE_CHECK_H
#define GLIMMERBOX_TESTS_ENCODE_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

#include "tavlin.h"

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
