/* The one reading of a packed bitmap's header, which the check of a BMP
   file, the image's size and properties, and the packing of its pixels for
   the clipboard all take. Every size is formed in 64 bits so that no
   product wraps. */
#include "viewer_core.h"

#include <stdint.h>
#include <string.h>

namespace {

/* The bit-field masks that follow a 40-byte header: three, or four with
   an alpha mask. */
constexpr uint64_t BITFIELDS_MASK_BYTES = 12;
constexpr uint64_t ALPHABITFIELDS_MASK_BYTES = 16;

void read_core_fields(const BYTE *dib, DibHeader *header)
{
    header->core = 1;
    header->width = read_le16(dib + 4);
    header->height = read_le16(dib + 6);
    header->bit_count = read_le16(dib + 10);
    header->compression = BI_RGB;
    header->colors_used = 0;
    header->x_per_meter = 0;
    header->y_per_meter = 0;
    header->color_count = header->bit_count <= 8 ? (DWORD)1 << header->bit_count : 0;
}

void read_info_fields(const BYTE *dib, DibHeader *header)
{
    header->core = 0;
    header->width = (LONG)read_le32(dib + 4);
    int64_t height = (LONG)read_le32(dib + 8);
    header->height = height < 0 ? -height : height;
    header->top_down = height < 0;
    header->bit_count = read_le16(dib + 14);
    header->compression = read_le32(dib + 16);
    header->x_per_meter = (LONG)read_le32(dib + 24);
    header->y_per_meter = (LONG)read_le32(dib + 28);
    header->colors_used = read_le32(dib + 32);
    DWORD implied = header->bit_count <= 8 ? (DWORD)1 << header->bit_count : 0;
    header->color_count = header->bit_count > 8 ? 0 : header->colors_used != 0 ? header->colors_used : implied;
}

/* The colour table (bit counts 1 to 8) or the masks that follow a 40-byte
   header; later headers hold their masks inside. */
uint64_t table_bytes_of(const DibHeader *header)
{
    if (header->header_size == DIB_INFO_HEADER_SIZE && header->compression == BI_BITFIELDS)
        return BITFIELDS_MASK_BYTES;
    if (header->header_size == DIB_INFO_HEADER_SIZE && header->compression == DIB_ALPHABITFIELDS)
        return ALPHABITFIELDS_MASK_BYTES;
    if (header->bit_count < 1 || header->bit_count > 8)
        return 0;
    return (uint64_t)header->color_count * (header->core ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD));
}

} // namespace

int read_dib_header(const BYTE *dib, DWORD size, DibHeader *header)
{
    memset(header, 0, sizeof *header);
    if (!dib || size < sizeof(DWORD))
        return 0;
    header->header_size = read_le32(dib);
    if (header->header_size < DIB_INFO_HEADER_SIZE) {
        if (size < DIB_CORE_HEADER_SIZE)
            return 0;
        read_core_fields(dib, header);
    } else {
        if (size < DIB_INFO_HEADER_SIZE)
            return 0;
        read_info_fields(dib, header);
    }
    header->table_bytes = table_bytes_of(header);
    return 1;
}

DibDimensions dib_dimensions(const BYTE *dib, DWORD size)
{
    DibDimensions dimensions = {0, 0};
    DibHeader header;
    if (!read_dib_header(dib, size, &header))
        return dimensions;
    dimensions.width = header.width;
    /* A height of INT32_MIN has no positive twin; the loaders refuse it. */
    dimensions.height = header.height > INT32_MAX ? INT32_MAX : (int)header.height;
    return dimensions;
}

namespace {

/* A colour count in a header of more than 8 bits per pixel. We take no
   table there, but a clipboard reader takes that many entries before the
   pixels: the packed copy says 0, so that both find the pixels alike. */
int has_unused_color_count(const DibHeader *header)
{
    return !header->core && header->bit_count > 8 && header->colors_used != 0;
}

} // namespace

int dib_is_packed(const BYTE *dib, DWORD dib_size, DWORD bits_offset)
{
    DibHeader header;
    if (!read_dib_header(dib, dib_size, &header))
        return 1; /* nothing to move */
    return (uint64_t)header.header_size + header.table_bytes == bits_offset && !has_unused_color_count(&header);
}

BYTE *pack_dib(const BYTE *dib, DWORD dib_size, DWORD bits_offset, DWORD *packed_size)
{
    DibHeader header;
    if (!read_dib_header(dib, dib_size, &header) || bits_offset > dib_size)
        return NULL;
    uint64_t front = (uint64_t)header.header_size + header.table_bytes;
    if (front > dib_size)
        return NULL;
    uint64_t total = front + (dib_size - bits_offset);
    if (total > 0xFFFFFFFFu)
        return NULL;
    BYTE *packed = (BYTE *)GlobalAlloc(GMEM_FIXED, (SIZE_T)total);
    if (!packed)
        return NULL;
    memcpy(packed, dib, (size_t)front);
    memcpy(packed + front, dib + bits_offset, dib_size - bits_offset);
    if (has_unused_color_count(&header))
        memset(packed + 32, 0, sizeof(DWORD)); /* biClrUsed */
    *packed_size = (DWORD)total;
    return packed;
}
