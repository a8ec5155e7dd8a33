// Animated PNGs from fuzzed files: the chunk walker, then every frame
// composed and shown, and the last frame composed again on a fresh canvas
// (a replay from frame 0 must give the same canvas as the play).
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "tavlin.h"
#include "tavlin_animation.h"

namespace {

constexpr uint8_t FLAG_BITS = 0x07;
constexpr uint8_t REPAIR_CRC_BIT = 0x80;
// Larger canvases and longer animations are not run, to keep each run short.
constexpr uint64_t MAX_CANVAS_PIXELS = 1 << 18;
constexpr uint32_t MAX_FRAMES = 32;

bool check_frames(FuzzOutcome *outcome, const TavlinAnimation *animation)
{
    uint32_t width = tavlin_animation_width(animation), height = tavlin_animation_height(animation);
    for (uint32_t i = 0; i < tavlin_animation_frame_count(animation); i++) {
        const TavlinFrame *f = tavlin_animation_frame(animation, i);
        if (f == nullptr || f->width == 0 || f->height == 0 || (uint64_t)f->x_offset + f->width > width ||
            (uint64_t)f->y_offset + f->height > height || f->dispose_op > 2 || f->blend_op > 1 || f->data_count == 0)
            return fuzz_fail(outcome, "animation: frame %u taken out of the rules", i);
        if (i == 0 && (f->x_offset != 0 || f->y_offset != 0 || f->width != width || f->height != height))
            return fuzz_fail(outcome, "animation: a first frame of %ux%u at %u,%u", f->width, f->height,
                             f->x_offset, f->y_offset);
    }
    return true;
}

bool check_shown(FuzzOutcome *outcome, const TavlinAnimation *animation, const DecodeRequest *shown)
{
    uint64_t stride = fuzz_row_bytes(tavlin_animation_width(animation), 24);
    uint64_t size = 40 + stride * tavlin_animation_height(animation);
    const BITMAPINFOHEADER *h = (const BITMAPINFOHEADER *)shown->dib;
    if (shown->dib_size != size || shown->bits_offset != 40 || h->biBitCount != 24 ||
        h->biWidth != (LONG)tavlin_animation_width(animation))
        return fuzz_fail(outcome, "animation: a canvas shown in %u bytes, %u bits", shown->dib_size, h->biBitCount);
    if (GlobalSize(shown->dib) < shown->dib_size)
        return fuzz_fail(outcome, "animation: block of %zu bytes for %u", (size_t)GlobalSize(shown->dib),
                         shown->dib_size);
    return true;
}

// Every frame composed and shown; gives the last frame composed, or
// UINT32_MAX when a frame failed (its message checked).
uint32_t play_once(FuzzOutcome *outcome, const TavlinAnimation *animation, TavlinCanvas *canvas,
                   const TavlinCanvasView *view)
{
    uint32_t count = tavlin_animation_frame_count(animation);
    for (uint32_t i = 0; i < count && i < MAX_FRAMES; i++) {
        char text[ERROR_TEXT_SIZE];
        std::memset(text, 'x', sizeof text);
        int32_t code = tavlin_canvas_compose(canvas, i, text);
        if (code != CONV_OK) {
            outcome->result = code;
            fuzz_check_error_text(outcome, "animation compose", code, text);
            return UINT32_MAX;
        }
        DecodeRequest shown = {};
        shown.struct_size = DECODE_FULL_SIZE;
        code = tavlin_canvas_show(view, canvas, &shown);
        if (code != CONV_OK) {
            outcome->result = code;
            return UINT32_MAX;
        }
        bool fine = check_shown(outcome, animation, &shown);
        GlobalFree(shown.dib);
        if (!fine)
            return UINT32_MAX;
    }
    return (count < MAX_FRAMES ? count : MAX_FRAMES) - 1;
}

void replay_agrees(FuzzOutcome *outcome, const TavlinAnimation *animation, const TavlinCanvas *played,
                   uint32_t last)
{
    TavlinCanvas *fresh = tavlin_canvas_create(animation);
    if (fresh == nullptr)
        return;
    size_t bytes = (size_t)tavlin_animation_width(animation) * tavlin_animation_height(animation) * 4;
    if (tavlin_canvas_compose(fresh, last, nullptr) != CONV_OK)
        fuzz_fail(outcome, "animation: frame %u composed in the play, not in a replay", last);
    else if (std::memcmp(tavlin_canvas_pixels(fresh), tavlin_canvas_pixels(played), bytes) != 0)
        fuzz_fail(outcome, "animation: a replay to frame %u gives another canvas", last);
    tavlin_canvas_free(fresh);
}

void run_animation(FuzzOutcome *outcome, const TavlinAnimation *animation, uint32_t flags)
{
    if ((uint64_t)tavlin_animation_width(animation) * tavlin_animation_height(animation) > MAX_CANVAS_PIXELS) {
        outcome->skipped = true;
        return;
    }
    TavlinCanvas *canvas = tavlin_canvas_create(animation);
    DecodeRequest request = {};
    request.struct_size = DECODE_FULL_SIZE;
    request.flags = flags;
    request.bg_red = 200;
    char text[ERROR_TEXT_SIZE] = "";
    request.error_text = text;
    TavlinCanvasView *view = nullptr;
    int32_t made = canvas != nullptr ? tavlin_canvas_view_create(animation, &request, &view) : CONV_ERR_OUT_OF_MEMORY;
    if (made == CONV_OK) {
        uint32_t last = play_once(outcome, animation, canvas, view);
        if (last != UINT32_MAX && !fuzz_failed(outcome))
            replay_agrees(outcome, animation, canvas, last);
    } else if (canvas != nullptr) {
        fuzz_check_error_text(outcome, "animation view", made, text);
    }
    tavlin_canvas_view_free(view);
    tavlin_canvas_free(canvas);
}

} // namespace

FuzzOutcome fuzz_animation_input(const uint8_t *data, size_t size)
{
    FuzzOutcome outcome = {};
    if (size < 2) {
        outcome.skipped = true;
        return outcome;
    }
    uint8_t control = data[0];
    uint8_t *png = (uint8_t *)fuzz_global_copy(data + 1, size - 1);
    if (png == nullptr) {
        fuzz_fail(&outcome, "animation: no memory");
        return outcome;
    }
    if (control & REPAIR_CRC_BIT)
        fuzz_repair_png_crcs(png, size - 1);
    TavlinAnimation *animation = tavlin_animation_parse(png, size - 1);
    outcome.result = animation != nullptr;
    if (animation != nullptr && check_frames(&outcome, animation))
        run_animation(&outcome, animation, control & FLAG_BITS);
    tavlin_animation_free(animation);
    fuzz_global_free(png, size - 1);
    return outcome;
}
