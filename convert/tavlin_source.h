/* tavlin: decoding a PNG stream from the caller's own byte source.

   tavlin_decode_source is decode_png_file with the bytes coming from a read
   function instead of a named file; decode_png_file is this same decode
   with the file as its source. Everything else is decode_png_file's: the
   request record and its size check (CONV_ERR_LIBRARY_VERSION before
   anything else is read or written), the flags, the outputs, the result
   codes and the message in the caller's buffer of ERROR_TEXT_SIZE chars.
   The same bytes give the same bitmap, the same fields and the same
   message. The request's file_name is not read: it may be null, or any
   label the caller keeps for itself.

   The read function is called on the calling thread, any number of times,
   each time for the next bytes of the stream, until the decode has what it
   needs; nothing is read after the call returns, and the library keeps no
   state between calls. Each call puts up to `size` bytes into `buffer`,
   sets *got to their number and returns TAVLIN_READ_OK; fewer than `size`
   bytes are fine (the library asks again for the rest), and *got of 0 means
   the stream has ended. A stream that ends before the decode has what it
   needs fails as a file that ends early does: CONV_ERR_LIBPNG with
   "[libpng] Read Error". Any other result ends the decode, having freed
   everything: TAVLIN_READ_CANCELLED with "[libpng] Decoding cancelled",
   anything else (TAVLIN_READ_FAILED, say) as a failed read of a file, with
   "[libpng] Read Error"; both with CONV_ERR_LIBPNG. A *got larger than
   `size` is taken for a failed read. A read function is never called with
   a size of 0, and a decode that succeeds has read the stream up to the
   end of its IEND chunk and not a byte further.

   Bytes already in memory need no reader of their own: point a
   TavlinMemorySource at them and pass tavlin_read_memory with it.

       TavlinMemorySource source = {bytes, byte_count, 0};
       int32_t code = tavlin_decode_source(&request, tavlin_read_memory, &source); */
#ifndef TAVLIN_SOURCE_H
#define TAVLIN_SOURCE_H

#include <stddef.h>
#include <stdint.h>

#include "tavlin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a read function returns. */
#define TAVLIN_READ_OK 0
#define TAVLIN_READ_FAILED 1
#define TAVLIN_READ_CANCELLED 2

typedef int (*tavlin_read_fn)(void *user, void *buffer, size_t size, size_t *got);

/* A null request gives CONV_ERR_LIBRARY_VERSION, as a request of the wrong
   size does; a null read function, once the size is accepted, gives
   CONV_ERR_READ_FILE with "Unable to read file", as a file that can't be
   opened does. */
int32_t tavlin_decode_source(DecodeRequest *request, tavlin_read_fn read, void *user);

/* Bytes in memory as a source: `offset` is where the next read starts
   (0 for the first), moved on by each read; the bytes themselves are only
   read, and must stay in place until the decode returns. */
typedef struct TavlinMemorySource {
    const void *data;
    size_t size;
    size_t offset;
} TavlinMemorySource;

/* The read function of a TavlinMemorySource passed as `user`. */
int tavlin_read_memory(void *user, void *buffer, size_t size, size_t *got);

#ifdef __cplusplus
}
#endif

#endif
