// The byte sources a decode reads: the caller's read function under
// libpng's read callback, bytes in memory, and a file that stops once a
// flag is set.
#include <cstring>

#include "tavlin_internal.h"

void read_source_bytes(png_structp png, png_bytep data, size_t length)
{
    const DecodeSource *source = static_cast<const DecodeSource *>(png_get_io_ptr(png));
    while (length > 0) {
        size_t got = 0;
        int result = source->read(source->user, data, length, &got);
        if (result == TAVLIN_READ_CANCELLED)
            png_error(png, "Decoding cancelled");
        /* A failed read, the stream's end or a reader that claims more than
           it was asked for: the words of libpng's own file reader. */
        if (result != TAVLIN_READ_OK || got == 0 || got > length)
            png_error(png, "Read Error");
        data += got;
        length -= got;
    }
}

extern "C" int tavlin_read_memory(void *user, void *buffer, size_t size, size_t *got)
{
    TavlinMemorySource *source = static_cast<TavlinMemorySource *>(user);
    *got = 0;
    if (source == NULL || (source->data == NULL && source->size != 0))
        return TAVLIN_READ_FAILED;
    size_t left = source->offset < source->size ? source->size - source->offset : 0;
    size_t taken = size < left ? size : left;
    if (taken > 0)
        std::memcpy(buffer, static_cast<const unsigned char *>(source->data) + source->offset, taken);
    source->offset += taken;
    *got = taken;
    return TAVLIN_READ_OK;
}

int read_cancellable_file(void *user, void *buffer, size_t size, size_t *got)
{
    CancellableFile *input = static_cast<CancellableFile *>(user);
    *got = 0;
    if (input->cancel != NULL && input->cancel->load(std::memory_order_relaxed))
        return TAVLIN_READ_CANCELLED;
    *got = std::fread(buffer, 1, size, input->file);
    return *got < size && std::ferror(input->file) ? TAVLIN_READ_FAILED : TAVLIN_READ_OK;
}
