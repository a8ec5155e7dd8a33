/* Checks of a packed bitmap read from a BMP file, so that nothing that
   reads the bitmap later (painting, saving, copying) goes past its data.
   Every size is formed in 64 bits so that no product wraps. */
#include "bmp_check.h"

namespace {

constexpr uint32_t CORE_HEADER_SIZE = 12;
constexpr uint32_t INFO_HEADER_SIZE = 40;
constexpr uint32_t COMPRESSION_RGB = 0;
constexpr uint32_t COMPRESSION_BITFIELDS = 3;
constexpr uint32_t COMPRESSION_ALPHABITFIELDS = 6;

uint32_t read_u32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint32_t read_u16(const unsigned char *p)
{
    return (uint32_t)(p[0] | p[1] << 8);
}

/* The fields the checks need, from either header layout. */
struct BitmapShape {
    uint32_t header_size;
    int64_t width;
    int64_t height; /* made positive */
    uint32_t bit_count;
    uint32_t compression;
    uint64_t table_bytes; /* colour table or masks after the header */
};

uint64_t row_bytes(int64_t width, uint32_t bit_count)
{
    return ((uint64_t)width * bit_count + 31) / 32 * 4;
}

bool read_core_shape(const unsigned char *block, BitmapShape *shape)
{
    shape->width = read_u16(block + 4);
    shape->height = read_u16(block + 6);
    shape->bit_count = read_u16(block + 10);
    shape->compression = COMPRESSION_RGB;
    shape->table_bytes = shape->bit_count >= 1 && shape->bit_count <= 8 ? (uint64_t)3 << shape->bit_count : 0;
    return shape->width > 0 && shape->height > 0;
}

bool read_info_shape(const unsigned char *block, BitmapShape *shape)
{
    shape->width = (int32_t)read_u32(block + 4);
    shape->height = (int32_t)read_u32(block + 8);
    shape->bit_count = read_u16(block + 14);
    shape->compression = read_u32(block + 16);
    uint32_t colors_used = read_u32(block + 32);
    if (shape->height < 0)
        shape->height = -shape->height;
    if (shape->width <= 0 || shape->height == 0 || shape->height > INT32_MAX)
        return false;
    shape->table_bytes = 0;
    if (shape->bit_count >= 1 && shape->bit_count <= 8)
        shape->table_bytes = 4 * (colors_used != 0 ? (uint64_t)colors_used : (uint64_t)1 << shape->bit_count);
    /* The masks follow a 40-byte header; later headers hold them inside. */
    if (shape->header_size == INFO_HEADER_SIZE && shape->compression == COMPRESSION_BITFIELDS)
        shape->table_bytes = 12;
    if (shape->header_size == INFO_HEADER_SIZE && shape->compression == COMPRESSION_ALPHABITFIELDS)
        shape->table_bytes = 16;
    return true;
}

/* Whether height rows fit in the bytes available (a product of a huge
   width, bit count and height could pass 64 bits, a quotient cannot). */
bool rows_fit(const BitmapShape *shape, uint64_t available)
{
    uint64_t stride = row_bytes(shape->width, shape->bit_count);
    return stride == 0 || (uint64_t)shape->height <= available / stride;
}

bool is_uncompressed(const BitmapShape *shape)
{
    return shape->compression == COMPRESSION_RGB || shape->compression == COMPRESSION_BITFIELDS ||
           shape->compression == COMPRESSION_ALPHABITFIELDS;
}

} // namespace

int bmp_block_is_valid(const unsigned char *block, uint32_t block_size, uint32_t bf_off_bits)
{
    if (block_size < 4)
        return 0;
    BitmapShape shape;
    shape.header_size = read_u32(block);
    if (shape.header_size != CORE_HEADER_SIZE && shape.header_size < INFO_HEADER_SIZE)
        return 0;
    if (shape.header_size > block_size)
        return 0;
    bool readable = shape.header_size == CORE_HEADER_SIZE ? read_core_shape(block, &shape)
                                                          : read_info_shape(block, &shape);
    if (!readable)
        return 0;
    if ((uint64_t)shape.header_size + shape.table_bytes > block_size)
        return 0;
    /* The bits start after the header and inside the data. */
    if (bf_off_bits < BMP_FILE_HEADER_SIZE)
        return 0;
    uint32_t bits_offset = bf_off_bits - BMP_FILE_HEADER_SIZE;
    if (bits_offset < shape.header_size || bits_offset >= block_size)
        return 0;
    /* Compressed data is read by its decoder only up to the end of the
       block; uncompressed rows must all be there. */
    if (is_uncompressed(&shape) && !rows_fit(&shape, block_size - bits_offset))
        return 0;
    return 1;
}
