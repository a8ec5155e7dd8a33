// encode_png_file on fuzzed bitmaps; whatever it writes is decoded again and,
// for uncompressed bitmaps, compared pixel by pixel with the source.
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "fuzz_support.h"
#include "tavlin.h"

namespace {

// These control bits go into the request's flags at the positions they already have, so each flag
// named here must fit in one byte.
constexpr uint8_t ENCODE_FLAG_BITS = ENCODE_INTERLACE | ENCODE_NO_SRGB;
constexpr uint8_t SEPARATE_BITS_BIT = 0x04;
constexpr uint8_t NO_SOFTWARE_BIT = 0x08;
// An RLE bitmap is expanded to its full size whatever its data; inputs that
// would expand past this are not run, to keep each run short.
constexpr uint64_t MAX_EXPANDED_BYTES = (uint64_t)1 << 20;

// What the fuzz case knows of the bitmap, from its own reading of the header.
struct SourceShape {
    uint32_t header_size;
    bool core;
    int64_t width;
    int64_t height; // positive
    bool top_down;
    unsigned bit_count;
    uint32_t compression;
    uint64_t table_bytes;
    uint64_t entry_size;
    uint64_t mask_offset; // where the bit-field masks are, from the header's start
};

// Reads 12 bytes, so the caller must have checked that they lie inside the block. 16-bit bitmaps
// may be 5-5-5 or 5-6-5; any other depth is held to the 8-8-8 set.
bool masks_accepted(const uint8_t *masks, unsigned bit_count)
{
    uint32_t r = fuzz_u32(masks), g = fuzz_u32(masks + 4), b = fuzz_u32(masks + 8);
    if (bit_count == 16)
        return (r == 0x7C00 && g == 0x03E0 && b == 0x001F) || (r == 0xF800 && g == 0x07E0 && b == 0x001F);
    return r == 0x00FF0000 && g == 0x0000FF00 && b == 0x000000FF;
}

// Headers of 52 bytes and more hold their own masks; masks after the header
// still count first when they are an accepted set.
void place_masks(const uint8_t *dib, size_t size, SourceShape *shape)
{
    shape->mask_offset = shape->header_size;
    // A header size past the end of the data would make the subtraction below wrap. Passing this
    // test also means that the 12 bytes at offset 40 are inside the block.
    if (shape->header_size < 52 || shape->header_size > size)
        return;
    // The masks after the header win, so table_bytes stays 12 and the pixels begin behind them.
    if (size - shape->header_size >= 12 && masks_accepted(dib + shape->header_size, shape->bit_count))
        return;
    if (masks_accepted(dib + 40, shape->bit_count)) {
        shape->mask_offset = 40;
        // With the masks inside the header nothing stands between header and pixels, so the bits
        // start at header_size itself.
        shape->table_bytes = 0;
    }
}

// Gives false when the size field is neither 12 nor at least 40, or the fields would run past the
// data. The shape is then only partly filled and must not be used.
bool read_shape(const uint8_t *dib, size_t size, SourceShape *shape)
{
    if (size < 12)
        return false;
    shape->header_size = fuzz_u32(dib);
    shape->core = shape->header_size == 12;
    if (!shape->core && (shape->header_size < 40 || size < 40))
        return false;
    // Core headers hold unsigned 16-bit sizes, the longer ones signed 32-bit sizes. The 64-bit
    // fields take both, and let the lowest 32-bit height be negated without overflow.
    shape->width = shape->core ? fuzz_u16(dib + 4) : (int32_t)fuzz_u32(dib + 4);
    int64_t height = shape->core ? fuzz_u16(dib + 6) : (int32_t)fuzz_u32(dib + 8);
    shape->top_down = height < 0;
    shape->height = height < 0 ? -height : height;
    shape->bit_count = shape->core ? fuzz_u16(dib + 10) : fuzz_u16(dib + 14);
    shape->compression = shape->core ? BI_RGB : fuzz_u32(dib + 16);
    uint32_t used = shape->core ? 0 : fuzz_u32(dib + 32);
    shape->entry_size = shape->core ? 3 : 4;
    // A zero colour count means a full table: a 4-bit bitmap gets 16 entries, which is 64 bytes,
    // or 48 with a core header's 3-byte entries. A nonzero count is taken as it stands, and the
    // 64-bit product cannot wrap.
    uint64_t count = shape->bit_count > 8 ? 0 : used != 0 ? used : (uint64_t)1 << shape->bit_count;
    shape->table_bytes = shape->compression == BI_BITFIELDS ? 12 : count * shape->entry_size;
    shape->mask_offset = shape->header_size;
    if (shape->compression == BI_BITFIELDS)
        place_masks(dib, size, shape);
    return true;
}

bool is_rle(const SourceShape *shape)
{
    return shape->compression == BI_RLE8 || shape->compression == BI_RLE4;
}

// ---------------------------------------------------------------------------
// The pixels a PNG written from the bitmap must give back.

void expected_bgr(const SourceShape *shape, const uint8_t *masks, const uint8_t *source, int64_t x, uint8_t *bgr)
{
    // The first three bytes of a 32-bit pixel are already blue, green and red; the fourth has no
    // place in the 24-bit result.
    if (shape->bit_count == 32) {
        std::memcpy(bgr, source + 4 * x, 3);
        return;
    }
    uint32_t v = source[2 * x] | source[2 * x + 1] << 8;
    // The masks are looked at for bit fields only, because otherwise that offset holds pixel data.
    // Red alone tells the two accepted 16-bit sets apart.
    bool is_565 = shape->compression == BI_BITFIELDS && fuzz_u32(masks) == 0xF800;
    // Channels are widened by shifting, with zeros in the low bits: a 5-bit 31 becomes 0xF8 and a
    // 6-bit 63 becomes 0xFC. An encoder that scaled to 0xFF would fail this comparison.
    bgr[0] = (uint8_t)((v & 0x1F) << 3);
    bgr[1] = is_565 ? (uint8_t)(((v >> 5) & 0x3F) << 2) : (uint8_t)(((v >> 5) & 0x1F) << 3);
    bgr[2] = is_565 ? (uint8_t)(((v >> 11) & 0x1F) << 3) : (uint8_t)(((v >> 10) & 0x1F) << 3);
}

// Compares just the bits that belong to pixels, so row padding may differ. Five 1-bit pixels give
// no whole byte and a rest of 5, and 0xFF00 >> 5 cut to a byte is 0xF8, the five leftmost pixels.
bool compare_packed_row(const SourceShape *shape, const uint8_t *source, const uint8_t *decoded)
{
    uint64_t bits = (uint64_t)shape->width * shape->bit_count;
    uint64_t whole = bits / 8;
    if (std::memcmp(source, decoded, whole) != 0)
        return false;
    unsigned rest = (unsigned)(bits % 8);
    uint8_t mask = (uint8_t)(0xFF00 >> rest);
    // Testing rest first keeps the byte after a row without a partial byte from being read; it may
    // lie past the end of the block.
    return rest == 0 || ((source[whole] ^ decoded[whole]) & mask) == 0;
}

bool compare_row(const SourceShape *shape, const uint8_t *masks, const uint8_t *source, const uint8_t *decoded)
{
    // These depths come back in their own format and can be compared as bytes. 16-bit and 32-bit
    // rows come back as 24-bit ones and need converting pixel by pixel.
    if (shape->bit_count <= 8 || shape->bit_count == 24)
        return compare_packed_row(shape, source, decoded);
    for (int64_t x = 0; x < shape->width; x++) {
        uint8_t bgr[3];
        expected_bgr(shape, masks, source, x, bgr);
        if (std::memcmp(bgr, decoded + 3 * x, 3) != 0)
            return false;
    }
    return true;
}

bool compare_palette(FuzzOutcome *outcome, const SourceShape *shape, const uint8_t *table, const DecodeRequest *r)
{
    // The decoder's count sets how many entries are compared. Source entries are 3 or 4 bytes
    // apart, but both kinds begin with blue, green, red.
    for (int i = 0; i < r->palette_entries; i++) {
        const uint8_t *entry = table + i * shape->entry_size;
        const RGBQUAD *got = &r->palette[i];
        if (got->rgbBlue != entry[0] || got->rgbGreen != entry[1] || got->rgbRed != entry[2])
            return fuzz_fail(outcome, "encode: palette entry %d changed", i);
    }
    return true;
}

bool compare_pixels(FuzzOutcome *outcome, const SourceShape *shape, const uint8_t *table, const uint8_t *bits,
                    const DecodeRequest *r)
{
    unsigned expected_bits = shape->bit_count <= 8 ? shape->bit_count : 24;
    const BITMAPINFOHEADER *h = (const BITMAPINFOHEADER *)r->dib;
    if (h->biBitCount != expected_bits)
        return fuzz_fail(outcome, "encode: %u-bit bitmap came back with %u bits", shape->bit_count, h->biBitCount);
    if (shape->bit_count <= 8 && !compare_palette(outcome, shape, table, r))
        return false;
    // The strides differ when the depth does: a row of five 16-bit pixels takes 12 bytes, its
    // 24-bit counterpart 16.
    uint64_t source_stride = fuzz_row_bytes((uint64_t)shape->width, shape->bit_count);
    uint64_t decoded_stride = fuzz_row_bytes((uint64_t)shape->width, expected_bits);
    for (int64_t y = 0; y < shape->height; y++) {
        // y counts picture rows from the top. In a bottom-up source of height 3, row 0 is stored
        // last, at index 2; a top-down source has it at index 0. The decoded rows are read as
        // bottom-up in either case.
        int64_t source_row = shape->top_down ? y : shape->height - 1 - y;
        const uint8_t *decoded = r->bits + (shape->height - 1 - y) * decoded_stride;
        // Stepping back by header_size from the table reaches the start of the header, from which
        // mask_offset is counted.
        if (!compare_row(shape, table - shape->header_size + shape->mask_offset, bits + source_row * source_stride,
                         decoded))
            return fuzz_fail(outcome, "encode: image row %lld differs after the round trip", (long long)y);
    }
    return true;
}

// The file must be a PNG that decodes to the bitmap's size (and pixels).
bool check_written(FuzzOutcome *outcome, const char *path, const SourceShape *shape, const uint8_t *table,
                   const uint8_t *bits)
{
    char text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request;
    std::memset(&request, 0, sizeof request);
    request.struct_size = DECODE_FULL_SIZE;
    request.file_name = path;
    request.error_text = text;
    int32_t result = decode_png_file(&request);
    if (result != CONV_OK)
        return fuzz_fail(outcome, "encode: the file written does not decode (%d: %.80s)", result, text);
    const BITMAPINFOHEADER *h = (const BITMAPINFOHEADER *)request.dib;
    bool ok = true;
    // shape->height is positive even for top-down sources, so the decoded bitmap must be
    // bottom-up. The pixel comparison relies on this check for its row order and row count.
    if (h->biWidth != shape->width || h->biHeight != shape->height)
        ok = fuzz_fail(outcome, "encode: %lldx%lld bitmap came back as %dx%d", (long long)shape->width,
                       (long long)shape->height, h->biWidth, h->biHeight);
    else if (!is_rle(shape))
        ok = compare_pixels(outcome, shape, table, bits, &request);
    // The header and pixels compared above belong to the decode result, so it is released only
    // now, whether or not they matched.
    GlobalFree(request.dib);
    return ok;
}

// ---------------------------------------------------------------------------

struct EncodeInput {
    uint8_t control;
    // Both pointers look into the fuzzer's own data; encode_blocks copies them before the encoder
    // sees them.
    const uint8_t *dib;
    size_t dib_size;
    const uint8_t *bits; // null: they follow the table
    size_t bits_size;
};

// True means that the encoder kept its rules, which includes failing with one of the listed codes
// and a proper message. Callers must still look at the result before reading the file.
bool check_result(FuzzOutcome *outcome, int result, const char *text)
{
    if (result == CONV_OK) {
        if (text[0] != '\0')
            return fuzz_fail(outcome, "encode: success with message \"%.60s\"", text);
        return true;
    }
    if (result != CONV_ERR_OUT_OF_MEMORY && result != CONV_ERR_UNSUPPORTED_IMAGE && result != CONV_ERR_LIBPNG &&
        result != CONV_ERR_INVALID_BMP && result != CONV_ERR_WRITE_FILE)
        return fuzz_fail(outcome, "encode: result code %d", result);
    return fuzz_check_error_text(outcome, "encode", result, text);
}

void encode_blocks(FuzzOutcome *outcome, const EncodeInput *input, const SourceShape *shape, bool shaped)
{
    const char *path = fuzz_temp_path("encode");
    void *dib = fuzz_global_copy(input->dib, input->dib_size);
    void *bits = input->bits ? fuzz_global_copy(input->bits, input->bits_size) : nullptr;
    // A null bits copy is a failure only if separate bits were asked for.
    if (path == nullptr || dib == nullptr || (input->bits && bits == nullptr)) {
        fuzz_fail(outcome, "encode: no temporary file or memory");
    } else {
        char text[ERROR_TEXT_SIZE];
        // The text starts out filled, so a success that leaves it untouched is caught by
        // check_result as a success with a message.
        std::memset(text, 'x', sizeof text);
        text[sizeof text - 1] = '\0';
        EncodeRequest request;
        std::memset(&request, 0, sizeof request);
        request.struct_size = ENCODE_REQUEST_SIZE;
        // Control bits 5 and 6 move to flag bits 25 and 26: 0x20 becomes 0x02000000.
        request.flags = (input->control & ENCODE_FLAG_BITS) | (uint32_t)(input->control & 0x60) << 20;
        request.file_name = path;
        request.dib = dib;
        // The casts lose nothing, since fuzz_encode_input skips inputs whose bitmap is longer than
        // UINT32_MAX.
        request.dib_size = (uint32_t)input->dib_size;
        request.bits = bits;
        request.bits_size = (uint32_t)input->bits_size;
        request.software = (input->control & NO_SOFTWARE_BIT) ? nullptr : "Glimmerbox";
        request.error_text = text;
        outcome->result = encode_png_file(&request);
        // The untouched fuzz input serves as the reference for the blocks handed to the encoder.
        if (std::memcmp(dib, input->dib, input->dib_size) != 0 ||
            (bits && std::memcmp(bits, input->bits, input->bits_size) != 0))
            fuzz_fail(outcome, "encode: the caller's bitmap was changed");
        // Without a readable header there are no expectations to compare the file with.
        if (check_result(outcome, outcome->result, text) && outcome->result == CONV_OK && shaped) {
            const uint8_t *table = (const uint8_t *)dib + shape->header_size;
            const uint8_t *pixels = bits ? (const uint8_t *)bits : table + shape->table_bytes;
            check_written(outcome, path, shape, table, pixels);
        }
    }
    // Done after failures too, so that no file is carried over into the next input, which gets the
    // same path.
    if (path != nullptr)
        std::remove(path);
    // The sizes must be those the blocks were made with, as they locate the fenced bytes. Null
    // blocks are ignored.
    fuzz_global_free(bits, input->bits_size);
    fuzz_global_free(dib, input->dib_size);
}

} // namespace

FuzzOutcome fuzz_encode_input(const uint8_t *data, size_t size)
{
    FuzzOutcome outcome = {};
    // One control byte and at least one bitmap byte are needed; testing this first also keeps size
    // - 1 from wrapping.
    if (size < 2 || size - 1 > UINT32_MAX) {
        outcome.skipped = true;
        return outcome;
    }
    EncodeInput input = {data[0], data + 1, size - 1, nullptr, 0};
    SourceShape shape = {};
    bool shaped = read_shape(input.dib, input.dib_size, &shape);
    if (fuzz_rle_expansion_exceeds(input.dib, input.dib_size, MAX_EXPANDED_BYTES)) {
        outcome.skipped = true;
        return outcome;
    }
    // The bits in a block of their own, with their true size; never an
    // empty one, whose size 0 would mean "not given".
    uint64_t table_end = shaped ? shape.header_size + shape.table_bytes : 0;
    // For a 40-byte header with 256 four-byte entries the split falls at 1064.
    if ((input.control & SEPARATE_BITS_BIT) && shaped && table_end < input.dib_size) {
        input.bits = input.dib + table_end;
        input.bits_size = input.dib_size - table_end;
        // Shortened last, because bits_size is worked out from the full size.
        input.dib_size = table_end;
    }
    encode_blocks(&outcome, &input, &shape, shaped);
    return outcome;
}
