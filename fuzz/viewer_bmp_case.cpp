// The viewer's road for a BMP file: read, checked, painted, saved as PNG.
#include <cstdio>
#include <cstring>

#include "bmp_check.h"
#include "fuzz_support.h"
#include "tavlin.h"
#include "viewer.h"

namespace {

// Larger RLE bitmaps are painted but not saved (see fuzz_support.h).
constexpr uint64_t MAX_EXPANDED_BYTES = (uint64_t)1 << 20;

struct ClientFit {
    int width, height; // the client area
    int dest_width, dest_height, x, y;
};

// The viewer's fit for a bitmap without a resolution: reduced when larger
// than the client area, enlarged too with Stretch, centred.
ClientFit fit_client(const uint8_t *file_header, DibDimensions size)
{
    ClientFit f = {16 + file_header[7] % 64, 16 + file_header[8] % 64, size.width, size.height, 0, 0};
    bool stretch = (file_header[6] & 1) != 0;
    if (stretch || size.width > f.width || size.height > f.height) {
        double sx = (double)f.width / size.width, sy = (double)f.height / size.height;
        f.dest_width = sx > sy ? (int)(size.width * sy) : f.width;
        f.dest_height = sx > sy ? f.height : (int)(size.height * sx);
    }
    f.x = f.width > f.dest_width ? (f.width - f.dest_width) / 2 : 0;
    f.y = f.height > f.dest_height ? (f.height - f.dest_height) / 2 : 0;
    return f;
}

// draw_image in the viewer's display: COLORONCOLOR, the whole bitmap.
void paint(FuzzOutcome *outcome, const uint8_t *file_header, const BYTE *block, const BYTE *bits)
{
    DibDimensions size = dib_dimensions(block);
    if (size.width <= 0 || size.height <= 0)
        return;
    ClientFit fit = fit_client(file_header, size);
    FuzzSurface target;
    if (!fuzz_open_surface(&target, fit.width, fit.height, nullptr)) {
        fuzz_close_surface(&target);
        fuzz_fail(outcome, "viewer: no surface device context");
        return;
    }
    int previous = SetStretchBltMode(target.dc, COLORONCOLOR);
    outcome->result = StretchDIBits(target.dc, fit.x, fit.y, fit.dest_width, fit.dest_height, 0, 0, size.width,
                                    size.height, bits, (const BITMAPINFO *)block, DIB_RGB_COLORS, SRCCOPY);
    if (previous != 0)
        SetStretchBltMode(target.dc, previous);
    fuzz_close_surface(&target);
}

// encode_to in the viewer's saving: the block and its true size, no bits.
void save(FuzzOutcome *outcome, const BYTE *block, DWORD dib_size)
{
    const char *path = fuzz_temp_path("viewer");
    if (path == nullptr) {
        fuzz_fail(outcome, "viewer: no temporary file");
        return;
    }
    char text[ERROR_TEXT_SIZE] = "";
    EncodeRequest request;
    std::memset(&request, 0, sizeof request);
    request.struct_size = ENCODE_REQUEST_SIZE;
    request.file_name = path;
    request.dib = block;
    request.dib_size = dib_size;
    request.software = "Glimmerbox";
    request.error_text = text;
    int result = encode_png_file(&request);
    std::remove(path);
    if (result == CONV_OK && text[0] != '\0')
        fuzz_fail(outcome, "viewer: saved with message \"%.60s\"", text);
    else if (result != CONV_OK)
        fuzz_check_error_text(outcome, "viewer: save", result, text);
}

} // namespace

FuzzOutcome fuzz_viewer_bmp_input(const uint8_t *data, size_t size)
{
    FuzzOutcome outcome = {};
    if (size < BMP_FILE_HEADER_SIZE || size > UINT32_MAX) {
        outcome.skipped = true;
        return outcome;
    }
    // The block is as large as the whole file; its last 14 bytes stay 0.
    BYTE *block = (BYTE *)fuzz_global_zeroed(size);
    if (block == nullptr) {
        fuzz_fail(&outcome, "viewer: no memory for the block");
        return outcome;
    }
    DWORD dib_size = (DWORD)(size - BMP_FILE_HEADER_SIZE);
    std::memcpy(block, data + BMP_FILE_HEADER_SIZE, dib_size);
    DWORD off_bits = fuzz_u32(data + 10);
    if (bmp_block_is_valid(block, dib_size, off_bits)) {
        paint(&outcome, data, block, block + (off_bits - BMP_FILE_HEADER_SIZE));
        if (!fuzz_rle_expansion_exceeds(block, dib_size, MAX_EXPANDED_BYTES))
            save(&outcome, block, dib_size);
    }
    fuzz_global_free(block, size);
    return outcome;
}
