// Plain libpng, the reference the benchmarks hold the library and the
// viewer against: a PNG read into a bottom-up buffer of 4-byte aligned rows,
// blue first, with no transform but the channel order.
#ifndef GLIMMERBOX_BENCH_PLAIN_PNG_H
#define GLIMMERBOX_BENCH_PLAIN_PNG_H

// Where the plain decoder's buffer comes from: the C heap (calloc), or a
// zero-filled global block as tavlin's own bitmaps (for large blocks fresh
// pages, asked for as huge pages: far fewer page faults).
enum PlainBuffer { PLAIN_CALLOC, PLAIN_GLOBAL };

// Decodes the file and frees the pixels again; false when it can't.
bool plain_decode(const char *path, PlainBuffer kind);

#endif
