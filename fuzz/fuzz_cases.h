// One fuzz input through one entry point of Glimmerbox. The libFuzzer
// targets (fuzz_*.cpp) and the regression tests (tests/fuzz_regressions)
// run inputs through these same functions.
//
// Each function feeds the bytes to its entry point, checks what came back
// against the rules the entry point promises (result codes, messages,
// bitmap layout, nothing written into the caller's data) and reports the
// first broken rule in `problem`. A crash or an out-of-bounds access is
// left to the sanitizers.
#ifndef GLIMMERBOX_FUZZ_CASES_H
#define GLIMMERBOX_FUZZ_CASES_H

#include <stddef.h>
#include <stdint.h>

#define FUZZ_PROBLEM_SIZE 200

struct FuzzOutcome {
    int result;                      // the last result code (or GDI result) seen
    bool skipped;                    // the input was not run (too large, too short)
    char problem[FUZZ_PROBLEM_SIZE]; // empty while every rule held
};

// Byte 0 chooses the flags (bits 0-2: DECODE_USE_IMAGE_BG, _USE_CUSTOM_BG,
// _GAMMA_CORRECT; bit 3: the short request form; bits 4-5: the custom
// colour; bit 7: repair the chunk CRCs first); the rest is the PNG file.
// The file is decoded with those flags and again with the complementary
// ones, and each decoded bitmap is painted.
FuzzOutcome fuzz_decode_input(const uint8_t *data, size_t size);

// Byte 0: bit 0 ENCODE_INTERLACE, bit 1 ENCODE_NO_SRGB, bit 2 the pixel
// bits in a block of their own (with bits_size), bit 3 no Software text; the
// rest is a packed bitmap (header, table, bits) in a block of exactly its
// size. A file written is decoded again.
FuzzOutcome fuzz_encode_input(const uint8_t *data, size_t size);

// Bytes 0-5 choose the drawing (stretch mode, colour use, destination and
// source rectangles, clipping, where the bits begin); the rest is a packed
// bitmap in a block of exactly its size. It is drawn with StretchDIBits on
// a small surface and copied, as RLE bitmaps are expanded, through a DIB
// section and GetDIBits; with byte 0's bits 5-7 set, also drawn into a
// section of another format.
FuzzOutcome fuzz_gdi_dib_input(const uint8_t *data, size_t size);

// A whole BMP file read as the viewer reads it (the bitmap after the 14-byte
// file header, in a zero-filled block of the file's size), checked with the
// viewer's bmp_block_is_valid, painted the way the viewer's paint calls
// StretchDIBits, and saved as PNG the way Save As PNG calls the encoder.
// The file header's reserved bytes 6-8 choose the client size and Stretch.
FuzzOutcome fuzz_viewer_bmp_input(const uint8_t *data, size_t size);

// A packed bitmap in a block of exactly its size, read by the library's
// layout reader and by the platform's own: wherever both take it they must
// agree on its header, masks, colour table, rows and colours, and the
// viewer's clipboard copy of it (rows right after the table) must be read
// by the platform as the same picture with the same pixels. The result is
// 1 when both readers took it, else 0.
FuzzOutcome fuzz_layout_agree_input(const uint8_t *data, size_t size);

// Byte 0: bits 0-3 the most bytes each read of the stream hands out (0:
// all at once), bit 7 repair the chunk CRCs first; the rest is read as a
// PNG's colour chunks and again as a packed bitmap (in a block of exactly
// its size) for its colour space, and a profile is built from each record.
// The result is the bitmap's kind of colour source.
FuzzOutcome fuzz_colour_source_input(const uint8_t *data, size_t size);

// Byte 0: bits 0-2 the decode flags the canvases are shown with, bit 7
// repair the chunk CRCs first; the rest is a PNG file, walked for its
// animation. Every frame of one (on a canvas of at most 2^18 pixels, the
// first 32 frames) is composed and shown, and the last composed again on a
// fresh canvas, which must come out the same. The result is 1 for an
// animation, else 0 (or the code of a frame that failed).
FuzzOutcome fuzz_animation_input(const uint8_t *data, size_t size);

#endif
