/* Checks of a packed bitmap read from a BMP file, so that nothing that
   reads the bitmap later (painting, saving, copying) goes past its data.
   The layout is read by read_dib_header; every size is formed in 64 bits
   so that no product wraps. */
#include "bmp_check.h"

#include "viewer_core.h"

namespace {

/* The codes of an RLE stream that begin with a zero byte (an escape). */
constexpr unsigned char RLE_END_OF_LINE = 0;
constexpr unsigned char RLE_END_OF_BITMAP = 1;
constexpr unsigned char RLE_DELTA = 2;

/* Whether height rows fit in the bytes available (a product of a huge
   width, bit count and height could pass 64 bits, a quotient cannot). */
bool rows_fit(const tavlin_dib_layout *header, uint64_t available)
{
    return header->stride == 0 || (uint64_t)header->height <= available / header->stride;
}

bool is_uncompressed(const tavlin_dib_layout *header)
{
    return header->compression == BI_RGB || header->compression == BI_BITFIELDS ||
           header->compression == TAVLIN_ALPHABITFIELDS;
}

/* Of a positive size a bitmap can have. */
bool size_is_usable(const tavlin_dib_layout *header)
{
    return header->width > 0 && header->height > 0 && header->height <= INT32_MAX;
}

/* Whether the RLE stream of `size` bytes holds its end-of-bitmap code:
   runs of two bytes, and escapes (a zero byte and its code) that end a
   line, end the bitmap, move by a delta of two bytes, or bring that many
   pixels as they are, padded to a whole word. */
bool rle_stream_ends(const unsigned char *stream, uint64_t size, bool four_bits)
{
    uint64_t at = 0;
    while (at + 2 <= size) {
        unsigned char count = stream[at], code = stream[at + 1];
        at += 2;
        if (count != 0 || code == RLE_END_OF_LINE)
            continue;
        if (code == RLE_END_OF_BITMAP)
            return true;
        if (code == RLE_DELTA) {
            at += 2;
            continue;
        }
        uint64_t bytes = four_bits ? (code + 1u) / 2 : code;
        at += (bytes + 1) / 2 * 2;
    }
    return false;
}

} // namespace

int bmp_block_is_valid(const unsigned char *block, uint32_t block_size, uint32_t bf_off_bits)
{
    /* A known header, its masks and colour table, all inside the block. */
    tavlin_dib_layout header;
    if (!read_dib_header(block, block_size, &header) || !size_is_usable(&header))
        return 0;
    /* The bits start after the header and inside the data. */
    if (bf_off_bits < BMP_FILE_HEADER_SIZE)
        return 0;
    uint32_t bits_offset = bf_off_bits - BMP_FILE_HEADER_SIZE;
    if (bits_offset < header.header_size || bits_offset >= block_size)
        return 0;
    /* Compressed data is read by its decoder only up to the end of the
       block; uncompressed rows must all be there. */
    if (is_uncompressed(&header) && !rows_fit(&header, block_size - bits_offset))
        return 0;
    return 1;
}

int bmp_block_is_finished(const unsigned char *block, uint32_t block_size, uint32_t bf_size, uint32_t bf_off_bits)
{
    if ((uint64_t)block_size + BMP_FILE_HEADER_SIZE < bf_size)
        return 0;
    tavlin_dib_layout header;
    if (!read_dib_header(block, block_size, &header))
        return 1;
    if (header.compression != BI_RLE8 && header.compression != BI_RLE4)
        return 1;
    uint32_t bits_offset = bf_off_bits - BMP_FILE_HEADER_SIZE;
    return rle_stream_ends(block + bits_offset, block_size - bits_offset, header.compression == BI_RLE4);
}
