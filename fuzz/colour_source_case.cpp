// The source colour space read from fuzzed bytes, as a PNG stream and as a
// packed bitmap, and a profile built from each record; the bitmap then
// converted from it in place for an sRGB display, within its block.
#include <cstdlib>
#include <cstring>

#include "colour_profile.h"
#include "fuzz_support.h"
#include "tavlin_colour.h"
#include "tavlin_display.h"
#include "tavlin_layout.h"

namespace {

constexpr size_t MAX_INPUT_BYTES = 1 << 16;
constexpr uint8_t REPAIR_CRC_BIT = 0x80;
constexpr uint8_t PIECE_BITS = 0x0F;

// A memory source that hands out at most `piece` bytes a call.
struct PieceSource {
    TavlinMemorySource memory;
    size_t piece;
};

int read_pieces(void *user, void *buffer, size_t size, size_t *got)
{
    PieceSource *source = static_cast<PieceSource *>(user);
    return tavlin_read_memory(&source->memory, buffer, size < source->piece ? size : source->piece, got);
}

uint32_t be32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The record's rules: a kind and intent of the lists, a profile only for
// the ICC kind, whole and of its own size, and a profile for every record.
bool check_record(FuzzOutcome *outcome, const char *where, const tavlin_colour_source *source)
{
    if (source->kind < TAVLIN_COLOUR_ASSUMED_SRGB || source->kind > TAVLIN_COLOUR_CICP)
        return fuzz_fail(outcome, "%s: kind %d", where, source->kind);
    if (source->intent < TAVLIN_INTENT_NONE || source->intent > TAVLIN_INTENT_ABSOLUTE)
        return fuzz_fail(outcome, "%s: intent %d", where, source->intent);
    bool icc = source->kind == TAVLIN_COLOUR_ICC;
    if (icc != (source->profile != NULL))
        return fuzz_fail(outcome, "%s: kind %d with a profile of %p", where, source->kind, source->profile);
    if (icc && (source->profile_size > TAVLIN_MAX_PROFILE_BYTES || source->profile_size < 132 ||
                be32(static_cast<const uint8_t *>(source->profile)) != source->profile_size))
        return fuzz_fail(outcome, "%s: a profile of %u bytes taken", where, source->profile_size);
    cmsHPROFILE profile = tavlin_build_source_profile(source);
    if (profile == NULL)
        return fuzz_fail(outcome, "%s: no profile for kind %d", where, source->kind);
    cmsCloseProfile(profile);
    return true;
}

void read_as_png(FuzzOutcome *outcome, const uint8_t *data, size_t size, uint8_t control)
{
    uint8_t *png = static_cast<uint8_t *>(std::malloc(size + 1));
    if (png == nullptr) {
        fuzz_fail(outcome, "png: no memory");
        return;
    }
    std::memcpy(png, data, size);
    if (control & REPAIR_CRC_BIT)
        fuzz_repair_png_crcs(png, size);
    size_t piece = (control & PIECE_BITS) == 0 ? size + 1 : (control & PIECE_BITS);
    PieceSource source = {{png, size, 0}, piece};
    tavlin_colour_source colour;
    int result = tavlin_read_png_colour_source(read_pieces, &source, &colour);
    if (result != TAVLIN_READ_OK)
        fuzz_fail(outcome, "png: read result %d", result);
    else if (source.memory.offset > size)
        fuzz_fail(outcome, "png: read to %zu of %zu bytes", source.memory.offset, size);
    else
        check_record(outcome, "png", &colour);
    outcome->result = colour.kind;
    tavlin_release_colour_source(&colour);
    std::free(png);
}

// The bitmap in a block of exactly its size; an embedded profile taken is
// the bytes the header points at.
void read_as_dib(FuzzOutcome *outcome, const uint8_t *data, size_t size)
{
    void *dib = fuzz_global_copy(data, size);
    if (dib == nullptr) {
        fuzz_fail(outcome, "dib: no memory");
        return;
    }
    tavlin_colour_source colour;
    if (tavlin_read_dib_colour_source(dib, size, &colour) != 1)
        fuzz_fail(outcome, "dib: out of memory for a profile");
    else if (check_record(outcome, "dib", &colour) && colour.kind == TAVLIN_COLOUR_ICC) {
        uint32_t offset = fuzz_u32(data + TAVLIN_DIB_PROFILE_DATA_OFFSET);
        if (std::memcmp(colour.profile, data + offset, colour.profile_size) != 0)
            fuzz_fail(outcome, "dib: the profile is not the bytes at %u", offset);
    }
    tavlin_dib_layout layout;
    if (!fuzz_failed(outcome) && tavlin_read_dib_layout(dib, size, &layout) == TAVLIN_LAYOUT_OK)
        tavlin_convert_dib_for_display(dib, size, layout.bits_offset, &colour, NULL);
    tavlin_release_colour_source(&colour);
    fuzz_global_free(dib, size);
}

} // namespace

// Byte 0: bits 0-3 the most bytes each read hands out (0: all), bit 7
// repair the PNG's chunk CRCs; the rest is read both as a PNG and as a
// packed bitmap.
FuzzOutcome fuzz_colour_source_input(const uint8_t *data, size_t size)
{
    FuzzOutcome outcome = {};
    if (size < 1 || size > MAX_INPUT_BYTES) {
        outcome.skipped = true;
        return outcome;
    }
    read_as_png(&outcome, data + 1, size - 1, data[0]);
    if (!fuzz_failed(&outcome) && size > 1)
        read_as_dib(&outcome, data + 1, size - 1);
    return outcome;
}
