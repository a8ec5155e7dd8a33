// tavlin_read_dib_layout: the one reading of a packed bitmap's layout
// (tavlin_layout.h). Every offset and size is formed in 64 bits.
#include <cstring>

#include "tavlin_layout.h"

namespace {

const uint32_t MASK_BYTES = 4;
// Where the fields of the info header and its later versions stand.
const size_t WIDTH_AT = 4;
const size_t HEIGHT_AT = 8;
const size_t BIT_COUNT_AT = 14;
const size_t COMPRESSION_AT = 16;
const size_t SIZE_IMAGE_AT = 20;
const size_t X_PELS_AT = 24;
const size_t Y_PELS_AT = 28;
const size_t COLORS_USED_AT = 32;
// A core header's.
const size_t CORE_WIDTH_AT = 4;
const size_t CORE_HEIGHT_AT = 6;
const size_t CORE_BIT_COUNT_AT = 10;

uint32_t read_u32(const uint8_t *at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

uint16_t read_u16(const uint8_t *at)
{
    uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

int32_t header_kind_of(uint32_t size)
{
    if (size == TAVLIN_CORE_HEADER_SIZE)
        return TAVLIN_HEADER_CORE;
    if (size >= TAVLIN_V5_HEADER_SIZE)
        return TAVLIN_HEADER_V5;
    if (size >= TAVLIN_V4_HEADER_SIZE)
        return TAVLIN_HEADER_V4;
    if (size >= TAVLIN_V3_HEADER_SIZE)
        return TAVLIN_HEADER_V3;
    if (size >= TAVLIN_V2_HEADER_SIZE)
        return TAVLIN_HEADER_V2;
    return TAVLIN_HEADER_INFO;
}

// A core header stands for an info header: 16-bit sizes, never top-down,
// BI_RGB, no resolution, no colour count.
void read_core_fields(const uint8_t *dib, tavlin_dib_layout *layout)
{
    layout->core = 1;
    layout->width = read_u16(dib + CORE_WIDTH_AT);
    layout->height = read_u16(dib + CORE_HEIGHT_AT);
    layout->bit_count = read_u16(dib + CORE_BIT_COUNT_AT);
    layout->compression = BI_RGB;
}

void read_info_fields(const uint8_t *dib, tavlin_dib_layout *layout)
{
    layout->width = (int32_t)read_u32(dib + WIDTH_AT);
    int64_t height = (int32_t)read_u32(dib + HEIGHT_AT);
    layout->top_down = height < 0;
    layout->height = height < 0 ? -height : height;
    layout->bit_count = read_u16(dib + BIT_COUNT_AT);
    layout->compression = read_u32(dib + COMPRESSION_AT);
    layout->size_image = read_u32(dib + SIZE_IMAGE_AT);
    layout->x_pels_per_meter = (int32_t)read_u32(dib + X_PELS_AT);
    layout->y_pels_per_meter = (int32_t)read_u32(dib + Y_PELS_AT);
    layout->colors_used = read_u32(dib + COLORS_USED_AT);
}

// Where each mask stands, and how many bytes of them follow the header.
void place_masks(tavlin_dib_layout *layout)
{
    uint32_t size = layout->header_size;
    layout->mask_count = layout->compression == BI_BITFIELDS ? 3 : layout->compression == TAVLIN_ALPHABITFIELDS ? 4 : 0;
    uint32_t inside = size >= TAVLIN_V3_HEADER_SIZE ? 4 : size >= TAVLIN_V2_HEADER_SIZE ? 3 : 0;
    uint32_t after = layout->mask_count > inside ? layout->mask_count - inside : 0;
    layout->mask_bytes = after * MASK_BYTES;
    layout->masks_offset = inside != 0 ? TAVLIN_INFO_HEADER_SIZE : size;
    if (inside == 4)
        layout->alpha_offset = TAVLIN_INFO_HEADER_SIZE + 3 * MASK_BYTES;
    else if (inside == 3)
        layout->alpha_offset = size; // the first thing after the header
    else
        layout->alpha_offset = size + 3 * MASK_BYTES;
}

// The colour table as Windows counts it (tavlin_layout.h).
void count_table(tavlin_dib_layout *layout)
{
    bool indexed = layout->bit_count >= 1 && layout->bit_count <= 8;
    uint32_t full = indexed ? 1u << layout->bit_count : 0;
    if (layout->colors_used != 0)
        layout->table_entries =
            layout->colors_used < TAVLIN_MAX_TABLE_ENTRIES ? layout->colors_used : TAVLIN_MAX_TABLE_ENTRIES;
    else
        layout->table_entries = full;
    layout->indexed_entries = layout->table_entries < full ? layout->table_entries : full;
    layout->entry_size = layout->core ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD);
}

void measure_rows(tavlin_dib_layout *layout)
{
    if (layout->width < 1)
        return;
    layout->stride = tavlin_dib_row_bytes((uint64_t)layout->width, layout->bit_count);
    uint64_t height = (uint64_t)layout->height;
    layout->rows_bytes = height != 0 && layout->stride > UINT64_MAX / height ? UINT64_MAX : layout->stride * height;
}

// The masks that lie inside `readable`; false when any does not.
bool read_masks(const uint8_t *dib, uint64_t readable, tavlin_dib_layout *layout)
{
    bool all = true;
    for (uint32_t i = 0; i < layout->mask_count; i++) {
        uint64_t at = i < 3 ? (uint64_t)layout->masks_offset + i * MASK_BYTES : layout->alpha_offset;
        if (at + MASK_BYTES > readable) {
            all = false;
            continue;
        }
        layout->masks[i] = read_u32(dib + at);
    }
    return all;
}

}  // namespace

extern "C" int tavlin_read_dib_layout(const void *dib, uint64_t readable, tavlin_dib_layout *layout)
{
    std::memset(layout, 0, sizeof *layout);
    const uint8_t *at = static_cast<const uint8_t *>(dib);
    if (at == nullptr || readable < sizeof(uint32_t))
        return TAVLIN_LAYOUT_NO_HEADER;
    layout->header_size = read_u32(at);
    if (layout->header_size != TAVLIN_CORE_HEADER_SIZE && layout->header_size < TAVLIN_INFO_HEADER_SIZE)
        return TAVLIN_LAYOUT_HEADER_SIZE;
    if (readable < layout->header_size)
        return TAVLIN_LAYOUT_HEADER_CUT;
    layout->header_kind = header_kind_of(layout->header_size);
    if (layout->header_size == TAVLIN_CORE_HEADER_SIZE)
        read_core_fields(at, layout);
    else
        read_info_fields(at, layout);
    place_masks(layout);
    count_table(layout);
    measure_rows(layout);
    layout->table_offset = (uint64_t)layout->header_size + layout->mask_bytes;
    layout->bits_offset = layout->table_offset + (uint64_t)layout->table_entries * layout->entry_size;
    bool masks_read = read_masks(at, readable, layout);
    return masks_read && layout->bits_offset <= readable ? TAVLIN_LAYOUT_OK : TAVLIN_LAYOUT_TABLE_CUT;
}
