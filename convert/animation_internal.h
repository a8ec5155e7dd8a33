/* What the chunk walker leaves for the canvas and its view (tavlin_animation.h):
   where the parts of the file lie, by offset into the caller's bytes. */
#ifndef ANIMATION_INTERNAL_H
#define ANIMATION_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "tavlin_animation.h"

/* A stretch of the file: a chunk as a whole (length, type, data, CRC), or
   a frame's compressed data. */
struct FileSpan {
    size_t offset;
    uint32_t length;
};

/* PLTE, tRNS, gAMA, cHRM, sRGB, iCCP and sBIT: the chunks before IDAT that
   a frame's stream carries. */
#define ANIMATION_DECODING_CHUNKS 7

struct TavlinAnimation {
    const uint8_t *bytes;
    size_t size;
    uint32_t width;
    uint32_t height;
    uint8_t bit_depth;
    uint8_t color_type;
    uint8_t interlace;
    uint32_t frame_count;
    uint32_t plays;
    int default_is_frame;
    TavlinFrame *frames;
    FileSpan *data; /* every frame's data chunks, in order */
    uint32_t data_count;
    FileSpan decoding[ANIMATION_DECODING_CHUNKS]; /* whole chunks; length 0: absent */
    FileSpan background;                          /* bKGD's data; length 0: absent */
    FileSpan resolution;                          /* pHYs's data */
    FileSpan gamma;                               /* gAMA's data */
    FileSpan srgb;                                /* sRGB's data */
    size_t largest_stream; /* bytes of the largest frame's PNG stream */
};

/* The animation a canvas composes. */
const TavlinAnimation *canvas_animation(const TavlinCanvas *canvas);

/* Chunk lengths and types, as the file stores them. */
inline uint32_t read_be32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

inline void write_be32(uint8_t *p, uint32_t value)
{
    p[0] = (uint8_t)(value >> 24);
    p[1] = (uint8_t)(value >> 16);
    p[2] = (uint8_t)(value >> 8);
    p[3] = (uint8_t)value;
}

/* Appends one chunk at out (length, type, data, a CRC made anew) and gives
   the byte after it. */
uint8_t *put_png_chunk(uint8_t *out, const char *type, const uint8_t *data, uint32_t length);

#define PNG_SIGNATURE_BYTES 8
#define PNG_CHUNK_OVERHEAD 12
#define PNG_IHDR_LENGTH 13
extern const uint8_t PNG_SIGNATURE[PNG_SIGNATURE_BYTES];

#endif
