// The viewer's road for a BMP file: checked, installed with its properties,
// painted and saved as PNG, through the viewer's own code.
#include <cstdio>
#include <cstring>

#include "bmp_check.h"
#include "fuzz_support.h"
#include "tavlin.h"
#include "viewer_core.h"

namespace {

// Larger RLE bitmaps are painted but not saved (see fuzz_support.h).
constexpr uint64_t MAX_EXPANDED_BYTES = (uint64_t)1 << 20;

// The viewer's own paint of the image on display into a client area of a
// size the input chooses, Stretch on or off, then its own Save As PNG.
void paint(FuzzOutcome *outcome, const uint8_t *file_header)
{
    int client_width = 16 + file_header[7] % 64, client_height = 16 + file_header[8] % 64;
    viewer.stretchmode = file_header[6] & 1;
    FuzzSurface target;
    if (!fuzz_open_surface(&target, client_width, client_height, nullptr)) {
        fuzz_close_surface(&target);
        fuzz_fail(outcome, "viewer: no surface device context");
        return;
    }
    HBRUSH brush = CreateSolidBrush(viewer.decode.custom_bg);
    outcome->result = draw_image(target.dc, client_width, client_height, brush);
    DeleteObject(brush);
    fuzz_close_surface(&target);
}

void save(FuzzOutcome *outcome)
{
    const char *path = fuzz_temp_path("viewer");
    if (path == nullptr) {
        fuzz_fail(outcome, "viewer: no temporary file");
        return;
    }
    char text[ERROR_TEXT_SIZE] = "";
    int result = encode_current_image(path, text);
    std::remove(path);
    if (result == CONV_OK && text[0] != '\0')
        fuzz_fail(outcome, "viewer: saved with message \"%.60s\"", text);
    else if (result != CONV_OK)
        fuzz_check_error_text(outcome, "viewer: save", result, text);
}

// The block as the viewer's BMP loader installs it, with its properties.
void install(BYTE *block, DWORD dib_size, DWORD bits_offset)
{
    set_default_settings();
    viewer.dib = block;
    viewer.dib_size = dib_size;
    viewer.bits_offset = bits_offset;
    viewer.bits = block + bits_offset;
    record_bmp_properties(block, dib_size);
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
        install(block, dib_size, off_bits - BMP_FILE_HEADER_SIZE);
        paint(&outcome, data);
        if (!fuzz_rle_expansion_exceeds(block, dib_size, MAX_EXPANDED_BYTES))
            save(&outcome);
        viewer.dib = nullptr; /* the block is the fuzzer's own */
        viewer.bits = nullptr;
    }
    fuzz_global_free(block, size);
    return outcome;
}
