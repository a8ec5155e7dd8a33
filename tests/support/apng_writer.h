// Animated PNGs written for tests: frames given as 8-bit RGBA, stored in the
// file's own pixel format (RGBA or RGB at 8 or 16 bits, gray with alpha,
// a palette with tRNS), each frame's data deflated by zlib and cut into as
// many IDAT or fdAT chunks as asked, every chunk with its CRC. The chunk
// list comes out before it is joined, so that a test can break it.
#ifndef GLIMMERBOX_TESTS_APNG_WRITER_H
#define GLIMMERBOX_TESTS_APNG_WRITER_H

#include <stdint.h>

#include <string>
#include <vector>

struct ApngFrameSpec {
    uint32_t width;
    uint32_t height;
    uint32_t x_offset;
    uint32_t y_offset;
    uint16_t delay_num;
    uint16_t delay_den;
    uint8_t dispose_op;
    uint8_t blend_op;
    std::vector<uint8_t> rgba; // width x height pixels, top row first
    int pieces = 1;            // data chunks the frame's data is cut into
};

struct ApngSpec {
    uint32_t width;
    uint32_t height;
    int color_type = 6; // 2, 3, 4 or 6
    int bit_depth = 8;  // 8, or 16 for types 2, 4 and 6
    int interlace = 0;
    uint32_t plays = 0;
    // true: an fcTL before IDAT makes frames[0] the default image; false:
    // the default image is `still`, outside the animation.
    bool default_is_frame = true;
    std::vector<uint8_t> still; // width x height RGBA, when !default_is_frame
    std::vector<ApngFrameSpec> frames;
    std::vector<uint8_t> palette; // RGBA entries, for type 3
    std::vector<uint8_t> bkgd;    // bKGD's data as stored, when not empty
    uint32_t gama = 0;            // gAMA x 100000, when not 0
    std::vector<uint8_t> iccp;    // an ICC profile, stored as iCCP after IHDR, when not empty
    bool actl = true;             // false: a still PNG (no acTL, fcTL, fdAT)
};

struct ApngChunk {
    std::string type;
    std::vector<uint8_t> data;
    bool bad_crc = false;
};

std::vector<ApngChunk> apng_chunks(const ApngSpec &spec);
std::vector<uint8_t> join_apng_chunks(const std::vector<ApngChunk> &chunks);
std::vector<uint8_t> write_apng(const ApngSpec &spec);

// A frame's fields in an fcTL's data, and a chunk's sequence number.
void put_be32(std::vector<uint8_t> &data, size_t at, uint32_t value);
uint32_t get_be32(const std::vector<uint8_t> &data, size_t at);

#endif
