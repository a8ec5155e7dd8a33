// The library's layout reader against the platform's own reader of the
// same bitmap, and the viewer's clipboard copy of it read back by the
// platform: wherever both readers take a bitmap they must find its parts in
// the same places, and the copy must hold the same pixels.
#include <cstring>

#include "fuzz_support.h"
#include "gdi_dib.h"
#include "tavlin_layout.h"
#include "viewer_core.h"

namespace {

constexpr size_t MAX_INPUT_BYTES = 1 << 16;

bool is_compressed(uint32_t compression)
{
    return compression == BI_RLE8 || compression == BI_RLE4;
}

bool same_parts(FuzzOutcome *outcome, const tavlin_dib_layout *ours, const DibHeader *gdi)
{
    if (ours->header_size != gdi->header_size || (ours->core != 0) != gdi->core ||
        (ours->top_down != 0) != gdi->top_down || ours->compression != gdi->compression)
        return fuzz_fail(outcome, "layout: header fields differ (size %u/%u, compression %u/%u)", ours->header_size,
                         gdi->header_size, ours->compression, gdi->compression);
    if (ours->mask_bytes != gdi->mask_bytes || ours->masks_offset != gdi->masks_offset ||
        ours->table_offset != gdi->table_offset)
        return fuzz_fail(outcome, "layout: masks differ (%u bytes at %u / %u bytes at %u)", ours->mask_bytes,
                         ours->masks_offset, gdi->mask_bytes, gdi->masks_offset);
    if (ours->table_entries != gdi->table_entries || ours->entry_size != gdi->entry_size ||
        ours->bits_offset != gdi->bits_offset)
        return fuzz_fail(outcome, "layout: tables differ (%u entries, rows at %llu / %u entries, rows at %llu)",
                         ours->table_entries, (unsigned long long)ours->bits_offset, gdi->table_entries,
                         (unsigned long long)gdi->bits_offset);
    return true;
}

// Only for the dimensions the platform takes (it zeroes the others).
bool same_rows(FuzzOutcome *outcome, const tavlin_dib_layout *ours, const DibHeader *gdi)
{
    if (gdi->width == 0)
        return true;
    if (ours->width != gdi->width || ours->height != gdi->height || ours->stride != gdi->stride)
        return fuzz_fail(outcome, "layout: rows differ (%d x %lld, stride %llu / %d x %d, stride %llu)", ours->width,
                         (long long)ours->height, (unsigned long long)ours->stride, (int)gdi->width,
                         (int)gdi->height, (unsigned long long)gdi->stride);
    // The platform lets the last row go without its padding.
    if (!is_compressed(ours->compression) &&
        (gdi->bits_needed > ours->rows_bytes || ours->rows_bytes - gdi->bits_needed >= ours->stride + 1))
        return fuzz_fail(outcome, "layout: %llu bytes of rows against the platform's %llu",
                         (unsigned long long)ours->rows_bytes, (unsigned long long)gdi->bits_needed);
    return true;
}

bool same_colours(FuzzOutcome *outcome, const tavlin_dib_layout *ours, const DibHeader *gdi, const uint8_t *dib)
{
    const PixelFormat *format = &gdi->format;
    bool indexed = ours->bit_count >= 1 && ours->bit_count <= 8;
    if (indexed) {
        if ((uint32_t)format->color_count != ours->indexed_entries)
            return fuzz_fail(outcome, "layout: %u entries indexed against the platform's %d", ours->indexed_entries,
                             format->color_count);
        for (uint32_t i = 0; i < ours->indexed_entries; i++) {
            const uint8_t *entry = dib + ours->table_offset + (size_t)i * ours->entry_size;
            DWORD bgrx = entry[0] | (DWORD)entry[1] << 8 | (DWORD)entry[2] << 16;
            if (format->colors[i] != bgrx)
                return fuzz_fail(outcome, "layout: colour %u differs", i);
        }
    }
    // Up to 8 bits the pixels index the table: no one takes the masks.
    if (ours->mask_count != 0 && !indexed)
        for (int i = 0; i < 3; i++)
            if (ours->masks[i] != format->masks[i])
                return fuzz_fail(outcome, "layout: mask %d is %08x, the platform's %08x", i, ours->masks[i],
                                 format->masks[i]);
    return true;
}

// What the platform draws of a bitmap: its depth, size, masks and colours.
bool same_picture(const DibHeader *a, const DibHeader *b)
{
    const PixelFormat *fa = &a->format, *fb = &b->format;
    return a->width == b->width && a->height == b->height && a->top_down == b->top_down &&
           fa->bit_count == fb->bit_count && std::memcmp(fa->masks, fb->masks, sizeof fa->masks) == 0 &&
           fa->color_count == fb->color_count &&
           std::memcmp(fa->colors, fb->colors, sizeof(DWORD) * (size_t)fa->color_count) == 0;
}

// The viewer's clipboard copy of a bitmap whose rows follow its table, read
// back by the platform: the same picture, the same pixels after its table.
bool copy_reads_alike(FuzzOutcome *outcome, const uint8_t *dib, size_t size, const tavlin_dib_layout *ours)
{
    DibHeader original;
    if (!gdi_read_packed_dib(dib, size, &original) || !original.drawable)
        return true; /* nothing shown */
    DWORD bits_offset = (DWORD)ours->bits_offset;
    DWORD packed_size = 0;
    BYTE *packed = pack_dib(dib, (DWORD)size, bits_offset, &packed_size);
    if (packed == nullptr)
        return true; /* out of memory */
    DibHeader copy;
    bool ok = true;
    if (!gdi_read_packed_dib(packed, packed_size, &copy) || !copy.drawable)
        ok = fuzz_fail(outcome, "copy: the platform refuses the clipboard copy");
    else if (!same_picture(&original, &copy))
        ok = fuzz_fail(outcome, "copy: the clipboard copy is another picture");
    else if (copy.bits_offset + (size - bits_offset) != packed_size ||
             std::memcmp(packed + copy.bits_offset, dib + bits_offset, size - bits_offset) != 0)
        ok = fuzz_fail(outcome, "copy: the clipboard copy's rows are elsewhere");
    GlobalFree(packed);
    return ok;
}

} // namespace

FuzzOutcome fuzz_layout_agree_input(const uint8_t *data, size_t size)
{
    FuzzOutcome outcome = {};
    if (size > MAX_INPUT_BYTES) {
        outcome.skipped = true;
        return outcome;
    }
    uint8_t *dib = (uint8_t *)fuzz_global_copy(data, size);
    if (dib == nullptr && size != 0) {
        outcome.skipped = true;
        return outcome;
    }
    tavlin_dib_layout ours;
    DibHeader gdi;
    bool ours_ok = tavlin_read_dib_layout(dib, size, &ours) == TAVLIN_LAYOUT_OK;
    bool gdi_ok = gdi_read_dib(dib, size, &gdi) != FALSE;
    outcome.result = ours_ok && gdi_ok;
    if (outcome.result && same_parts(&outcome, &ours, &gdi) && same_rows(&outcome, &ours, &gdi) &&
        same_colours(&outcome, &ours, &gdi, dib))
        copy_reads_alike(&outcome, dib, size, &ours);
    fuzz_global_free(dib, size);
    return outcome;
}
