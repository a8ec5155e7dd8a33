// Small PNG files written with libpng for the tests, into a temporary folder
// that lives as long as the test process.
#ifndef PNG_FIXTURES_H
#define PNG_FIXTURES_H

#include <png.h>

#include <string>
#include <vector>

/* A chunk written byte for byte after the header chunks, before IDAT:
   for what libpng's writer refuses to write (an out-of-range tRNS level,
   a gAMA beside sRGB). */
struct RawChunk {
    std::string name;
    std::vector<unsigned char> data;
};

struct PngFixture {
    int width = 1;
    int height = 1;
    int color_type = PNG_COLOR_TYPE_GRAY;
    int bit_depth = 8;
    bool interlace = false;
    /* Sample values at the bit depth, channel after channel, top row first;
       a palette image's indices. */
    std::vector<unsigned> samples;
    std::vector<png_color> palette;
    std::vector<unsigned char> palette_alpha; /* tRNS of a palette image */
    bool has_trns_color = false;              /* tRNS of a gray or RGB image */
    png_color_16 trns_color = {};
    bool has_bkgd = false;
    png_color_16 bkgd = {};
    double gama = 0.0; /* 0: no gAMA chunk */
    bool srgb = false;
    std::vector<unsigned char> iccp; /* an iCCP chunk's profile, when not empty */
    bool has_phys = false;
    png_uint_32 phys_x = 0;
    png_uint_32 phys_y = 0;
    int phys_unit = PNG_RESOLUTION_UNKNOWN;
    std::vector<RawChunk> raw_chunks;
};

/* Channels per pixel of a PNG colour type. */
int fixture_channels(int color_type);

/* A path in the process's temporary folder. */
std::string fixture_path(const std::string &name);

/* Writes the fixture as a PNG file; false when libpng refused it. */
bool write_png_fixture(const std::string &path, const PngFixture &fixture);

/* Writes the fixture under `name` in the temporary folder; gives its path. */
std::string make_png_fixture(const std::string &name, const PngFixture &fixture);

std::vector<unsigned char> read_file_bytes(const std::string &path);
bool write_file_bytes(const std::string &path, const std::vector<unsigned char> &bytes);

/* A chunk in PNG framing: length, name, data, CRC. */
void append_png_chunk(std::vector<unsigned char> *file, const char *name, const std::vector<unsigned char> &data);

/* The eight signature bytes and an IHDR chunk, nothing after them. */
std::vector<unsigned char> png_signature_and_header(png_uint_32 width, png_uint_32 height, int bit_depth,
                                                    int color_type);

#endif
