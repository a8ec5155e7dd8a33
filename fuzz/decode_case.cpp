// decode_png_file on fuzzed files, each decoded bitmap painted as the viewer
// paints it.
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "tavlin.h"

namespace {

constexpr uint8_t FLAG_BITS = 0x07;
constexpr uint8_t SHORT_FORM_BIT = 0x08;
constexpr int COLOUR_SHIFT = 4;
constexpr uint8_t REPAIR_CRC_BIT = 0x80;
constexpr uint32_t RESULT_FLAGS = DECODE_GOT_BG | DECODE_GOT_RESOLUTION | DECODE_GOT_GAMMA;

// Custom colours: the viewer's default, a gray, a colour, black.
const uint8_t CUSTOM_COLOURS[4][3] = {{0xF0, 0xE6, 0xF0}, {90, 90, 90}, {200, 10, 10}, {0, 0, 0}};

bool check_header(FuzzOutcome *outcome, const DecodeRequest *r, const BITMAPINFOHEADER *h)
{
    if (h->biSize != 40 || h->biPlanes != 1 || h->biCompression != BI_RGB || h->biClrImportant != 0)
        return fuzz_fail(outcome, "decode: header size %u planes %u compression %u", h->biSize, h->biPlanes,
                         h->biCompression);
    if (h->biBitCount != 1 && h->biBitCount != 4 && h->biBitCount != 8 && h->biBitCount != 24)
        return fuzz_fail(outcome, "decode: bit count %u", h->biBitCount);
    // A negative height would mean a top-down bitmap, which isn't accepted here. Positive values
    // also make the casts to uint64_t in check_block valid.
    if (h->biWidth <= 0 || h->biHeight <= 0)
        return fuzz_fail(outcome, "decode: dimensions %dx%d", h->biWidth, h->biHeight);
    // A colour table must exist exactly when the pixels are indices: none at 24 bits, 1 to 256
    // entries at the other depths.
    if (h->biClrUsed != (DWORD)r->palette_entries || r->palette_entries < 0 || r->palette_entries > 256 ||
        (h->biBitCount == 24) != (r->palette_entries == 0))
        return fuzz_fail(outcome, "decode: %d colour-table entries, biClrUsed %u, %u bits", r->palette_entries,
                         h->biClrUsed, h->biBitCount);
    return true;
}

// The block's layout as promised: header, table and rows back to back,
// dib_size bytes, all of them readable.
bool check_block(FuzzOutcome *outcome, const DecodeRequest *r)
{
    const BYTE *block = (const BYTE *)r->dib;
    const BITMAPINFOHEADER *h = (const BITMAPINFOHEADER *)block;
    if (!check_header(outcome, r, h))
        return false;
    uint64_t stride = fuzz_row_bytes((uint64_t)h->biWidth, h->biBitCount);
    // Worked out in 64 bits so that a huge bitmap can't wrap round to a matching dib_size. With
    // 256 entries, a stride of 12 and 3 rows it is 40 + 1024 + 36 = 1100, of which biSizeImage
    // counts only the 36.
    uint64_t size = 40 + 4 * (uint64_t)r->palette_entries + stride * (uint64_t)h->biHeight;
    if (r->dib_size != size || h->biSizeImage != stride * (uint64_t)h->biHeight)
        return fuzz_fail(outcome, "decode: dib_size %u, biSizeImage %u, expected %llu", r->dib_size,
                         h->biSizeImage, (unsigned long long)size);
    if (r->header_size != 40 || r->bits_offset != 40 + 4 * (uint32_t)r->palette_entries ||
        (const BYTE *)r->palette != block + 40 || r->bits != block + r->bits_offset)
        return fuzz_fail(outcome, "decode: header_size %u bits_offset %u or pointers off", r->header_size,
                         r->bits_offset);
    // GlobalSize may report more than was asked for, so only a smaller block is an error.
    if (GlobalSize(r->dib) < r->dib_size)
        return fuzz_fail(outcome, "decode: block of %zu bytes for dib_size %u", (size_t)GlobalSize(r->dib),
                         r->dib_size);
    unsigned sum = 0;
    for (uint32_t i = 0; i < r->dib_size; i++)
        sum += block[i];
    volatile unsigned sink = sum; // every byte read, under the sanitizer's eye
    (void)sink;
    return true;
}

// Draws the bitmap the way the viewer's paint does, reduced into 40 x 30.
bool paint_decoded(FuzzOutcome *outcome, const DecodeRequest *r)
{
    FuzzSurface target;
    if (!fuzz_open_surface(&target, 40, 30, nullptr)) {
        fuzz_close_surface(&target);
        return fuzz_fail(outcome, "decode: no surface device context");
    }
    const BITMAPINFOHEADER *h = (const BITMAPINFOHEADER *)r->dib;
    SetStretchBltMode(target.dc, COLORONCOLOR);
    int lines = StretchDIBits(target.dc, 0, 0, 40, 30, 0, 0, h->biWidth, h->biHeight, r->bits,
                              (const BITMAPINFO *)r->dib, DIB_RGB_COLORS, SRCCOPY);
    fuzz_close_surface(&target);
    // StretchDIBits returns the number of scan lines copied, and 0 when it fails.
    if (lines <= 0)
        return fuzz_fail(outcome, "decode: StretchDIBits refused a decoded %dx%d %u-bit bitmap (%d)", h->biWidth,
                         h->biHeight, h->biBitCount, lines);
    return true;
}

bool check_success(FuzzOutcome *outcome, const DecodeRequest *r, uint32_t flags, const char *text)
{
    if (text[0] != '\0')
        return fuzz_fail(outcome, "decode: success with message \"%.60s\"", text);
    if (r->dib == nullptr)
        return fuzz_fail(outcome, "decode: success without a block");
    // The decoder may add result flags, but the request bits must come back unchanged.
    if ((r->flags & ~RESULT_FLAGS) != flags)
        return fuzz_fail(outcome, "decode: request flags %#x came back as %#x", flags, r->flags);
    // The short record ends before the resolution and gamma fields, so these flags would announce
    // values with nowhere to go. The background colour lies within it, so DECODE_GOT_BG is
    // allowed.
    if (r->struct_size == DECODE_SHORT_SIZE && (r->flags & (DECODE_GOT_RESOLUTION | DECODE_GOT_GAMMA)) != 0)
        return fuzz_fail(outcome, "decode: short form got result flags %#x", r->flags);
    // Painting comes second because it hands GDI the dimensions and pointers that check_block has
    // just verified.
    return check_block(outcome, r) && paint_decoded(outcome, r);
}

void decode_once(FuzzOutcome *outcome, const char *path, uint32_t flags, bool short_form, const uint8_t *colour)
{
    char text[ERROR_TEXT_SIZE];
    std::memset(text, 'x', sizeof text); // leftover text that the call must clear
    // Keeps the text a valid string even if the call never touches it.
    text[sizeof text - 1] = '\0';
    DecodeRequest request;
    std::memset(&request, 0, sizeof request);
    request.struct_size = short_form ? DECODE_SHORT_SIZE : DECODE_FULL_SIZE;
    request.flags = flags;
    request.file_name = path;
    request.bg_red = colour[0];
    request.bg_green = colour[1];
    request.bg_blue = colour[2];
    request.error_text = text;
    int32_t result = decode_png_file(&request);
    // The second run overwrites this, so the outcome ends up with the result code of the last
    // decode.
    outcome->result = result;
    if (result == CONV_OK) {
        // The return value can be dropped because failures are recorded in the outcome, and the
        // block is freed either way.
        check_success(outcome, &request, flags, text);
        GlobalFree(request.dib);
        return;
    }
    if (result != CONV_ERR_OUT_OF_MEMORY && result != CONV_ERR_READ_FILE && result != CONV_ERR_LIBPNG &&
        result != CONV_ERR_INVALID_PNG) {
        fuzz_fail(outcome, "decode: result code %d", result);
        return;
    }
    fuzz_check_error_text(outcome, "decode", result, text);
}

} // namespace

FuzzOutcome fuzz_decode_input(const uint8_t *data, size_t size)
{
    FuzzOutcome outcome = {};
    if (size < 1) {
        outcome.skipped = true;
        return outcome;
    }
    uint8_t control = data[0];
    const char *path = fuzz_temp_path("decode");
    uint8_t *png = (uint8_t *)std::malloc(size - 1 + 1);
    if (path == nullptr || png == nullptr) {
        std::free(png);
        fuzz_fail(&outcome, "decode: no temporary file or memory");
        return outcome;
    }
    std::memcpy(png, data + 1, size - 1);
    if (control & REPAIR_CRC_BIT)
        fuzz_repair_png_crcs(png, size - 1);
    bool written = fuzz_write_file(path, png, size - 1);
    std::free(png);
    if (!written) {
        fuzz_fail(&outcome, "decode: could not write %s", path);
        return outcome;
    }
    const uint8_t *colour = CUSTOM_COLOURS[(control >> COLOUR_SHIFT) & 3];
    decode_once(&outcome, path, control & FLAG_BITS, (control & SHORT_FORM_BIT) != 0, colour);
    decode_once(&outcome, path, ~control & FLAG_BITS, false, colour);
    return outcome;
}
