/* A packed bitmap's layout as the library reads it, which the check of a
   BMP file, the image's size and properties, the turning and the packing
   of its pixels for the clipboard all take. Every size is formed in 64
   bits so that no product wraps. */
#include "viewer_core.h"

#include <stdint.h>
#include <string.h>

int read_dib_header(const BYTE *dib, DWORD size, tavlin_dib_layout *header)
{
    return tavlin_read_dib_layout(dib, size, header) == TAVLIN_LAYOUT_OK;
}

DibDimensions dib_dimensions(const BYTE *dib, DWORD size)
{
    DibDimensions dimensions = {0, 0};
    tavlin_dib_layout header;
    if (!read_dib_header(dib, size, &header))
        return dimensions;
    dimensions.width = header.width;
    /* A height of INT32_MIN has no positive twin; the loaders refuse it. */
    dimensions.height = header.height > INT32_MAX ? INT32_MAX : (int)header.height;
    return dimensions;
}

namespace {

constexpr size_t SIZE_FIELD_AT = 0;
constexpr size_t COLORS_USED_AT = 32;

/* How a bitmap is packed for any GDI to read it as we show it. */
struct PackPlan {
    DWORD header_bytes; /* of the header kept */
    DWORD colors_used;  /* the copy's biClrUsed */
    uint64_t table_bytes;
    uint64_t front;     /* header, masks and table of the copy */
    bool same_front;    /* the block's own header, masks and table are that */
};

PackPlan plan_packing(const tavlin_dib_layout *h)
{
    PackPlan plan = {};
    /* A header of 41 to 51 bytes is no version any reader knows: its first
       40 bytes are the whole of the copy's, the masks right after them. */
    bool odd_header = h->header_kind == TAVLIN_HEADER_INFO && h->header_size != TAVLIN_INFO_HEADER_SIZE;
    plan.header_bytes = odd_header ? TAVLIN_INFO_HEADER_SIZE : h->header_size;
    /* Windows reads at most 256 entries whatever the count says; above 8
       bits a table is for palette devices, and readers disagree on it. */
    bool indexed = h->bit_count >= 1 && h->bit_count <= 8;
    DWORD entries = indexed ? h->table_entries : 0;
    plan.colors_used = h->core ? 0 : indexed && h->colors_used != 0 ? entries : 0;
    plan.table_bytes = (uint64_t)entries * h->entry_size;
    plan.front = plan.header_bytes + h->mask_bytes + plan.table_bytes;
    plan.same_front = !odd_header && plan.colors_used == h->colors_used && plan.front == h->bits_offset;
    return plan;
}

} // namespace

int dib_is_packed(const BYTE *dib, DWORD dib_size, DWORD bits_offset)
{
    tavlin_dib_layout header;
    if (!read_dib_header(dib, dib_size, &header))
        return 1; /* nothing to move */
    PackPlan plan = plan_packing(&header);
    return plan.same_front && plan.front == bits_offset;
}

BYTE *pack_dib(const BYTE *dib, DWORD dib_size, DWORD bits_offset, DWORD *packed_size)
{
    tavlin_dib_layout header;
    if (!read_dib_header(dib, dib_size, &header) || bits_offset > dib_size)
        return NULL;
    PackPlan plan = plan_packing(&header);
    uint64_t total = plan.front + (dib_size - bits_offset);
    if (total > 0xFFFFFFFFu)
        return NULL;
    BYTE *packed = (BYTE *)GlobalAlloc(GMEM_FIXED, (SIZE_T)total);
    if (!packed)
        return NULL;
    BYTE *at = packed;
    memcpy(at, dib, plan.header_bytes);
    at += plan.header_bytes;
    memcpy(at, dib + header.header_size, header.mask_bytes);
    at += header.mask_bytes;
    memcpy(at, dib + header.table_offset, (size_t)plan.table_bytes);
    at += plan.table_bytes;
    memcpy(at, dib + bits_offset, dib_size - bits_offset);
    if (!header.core) {
        memcpy(packed + SIZE_FIELD_AT, &plan.header_bytes, sizeof(DWORD));
        memcpy(packed + COLORS_USED_AT, &plan.colors_used, sizeof(DWORD));
    }
    *packed_size = (DWORD)total;
    return packed;
}
