// Helpers shared by the fuzz cases: reporting a broken rule, global blocks
// of an exact size, a private temporary file, a small paint surface.
#ifndef GLIMMERBOX_FUZZ_SUPPORT_H
#define GLIMMERBOX_FUZZ_SUPPORT_H

#include <windows.h>

#include "fuzz_cases.h"
#include "gdi_surface.h"

// Records the first broken rule only; gives false so that a check can end
// with `return fuzz_fail(...)`.
bool fuzz_fail(FuzzOutcome *outcome, const char *format, ...) __attribute__((format(printf, 2, 3)));

bool fuzz_failed(const FuzzOutcome *outcome);

// A fixed global block holding a copy of `size` bytes. Under AddressSanitizer
// the bytes past `size` that the heap rounds up to are made unreadable, so
// that reading one byte too far is caught. Release with fuzz_global_free.
void *fuzz_global_copy(const void *data, size_t size);
void *fuzz_global_zeroed(size_t size);
void fuzz_global_free(void *block, size_t size);

// A path in /tmp that belongs to this process ("<tag>" in its name), removed
// when the process exits normally.
const char *fuzz_temp_path(const char *tag);

bool fuzz_write_file(const char *path, const uint8_t *data, size_t size);

// A failed call's message: not empty, terminated within ERROR_TEXT_SIZE.
bool fuzz_check_error_text(FuzzOutcome *outcome, const char *where, int result, const char *text);

// A surface of width x height pixels in a heap block of exactly its size.
struct FuzzSurface {
    GdiSurface surface;
    HDC dc;
};

bool fuzz_open_surface(FuzzSurface *target, int width, int height, const RECT *clip);
void fuzz_close_surface(FuzzSurface *target);

// Little-endian reads from a byte array.
uint32_t fuzz_u32(const uint8_t *p);
uint16_t fuzz_u16(const uint8_t *p);

// Whether a bitmap is RLE-compressed with a size whose expansion (which
// the encoder makes whatever the data holds) would pass `limit` bytes; such
// inputs are not run, to keep each run short and small.
bool fuzz_rle_expansion_exceeds(const uint8_t *dib, size_t size, uint64_t limit);

// Gives every whole chunk after a PNG's signature its right CRC, so that
// mutations reach what reads the chunks instead of stopping at the CRC check.
void fuzz_repair_png_crcs(uint8_t *png, size_t size);

// Row stride of a bitmap row, in 64 bits so that nothing wraps.
uint64_t fuzz_row_bytes(uint64_t width, unsigned bit_count);

#endif
