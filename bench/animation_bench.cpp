// Animated PNGs in the library: a frame prepared (its stream rebuilt, read
// through libpng, composed onto the canvas and shown as a packed DIB) at
// 640 x 480 (goal: at most 2 ms) and at 1920 x 1080 (goal: within the
// frame's own delay, 33 ms at 30 frames a second); the still default image
// decoded as any PNG is, and what the animation costs before its first
// frame can be asked for (the walk and the view's tables: the default image
// on display is frame 0 meanwhile; goal: at most 2 ms beyond the still).
// The files are generated: photograph-like frames (gradients and noise),
// every other one blended OVER with partial alpha.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "apng_writer.h"
#include "bench_report.h"
#include "colour_fixtures.h"
#include "tavlin.h"
#include "tavlin_animation.h"
#include "tavlin_display.h"
#include "tavlin_source.h"

namespace {

constexpr double PREPARE_640_GOAL_MS = 2.0;
constexpr double FRAME_1080_DELAY_MS = 1000.0 / 30.0;
constexpr double FIRST_FRAME_EXTRA_GOAL_MS = 2.0;
constexpr int FRAMES = 30;

// With `noise` 0, the smooth frames of a screen recording or a sticker.
std::vector<uint8_t> photo_frame(uint32_t w, uint32_t h, int n, uint8_t alpha, uint32_t noise = 7)
{
    std::vector<uint8_t> p((size_t)w * h * 4);
    uint32_t x = 12345u + (uint32_t)n;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t i = 0; i < w; i++) {
            x = x * 1103515245u + 12345u;
            uint8_t *px = &p[((size_t)y * w + i) * 4];
            px[0] = (uint8_t)((i + 3 * n) * 255 / w + ((x >> 16) & noise));
            px[1] = (uint8_t)(y * 255 / h + ((x >> 20) & noise));
            px[2] = (uint8_t)((i + y + 5 * n) / 4 + ((x >> 24) & noise));
            px[3] = alpha;
        }
    return p;
}

std::vector<uint8_t> make_animation(uint32_t w, uint32_t h, uint32_t noise = 7, const std::vector<uint8_t> &iccp = {})
{
    ApngSpec spec;
    spec.width = w;
    spec.height = h;
    spec.iccp = iccp;
    for (int n = 0; n < FRAMES; n++) {
        bool over = n % 2 == 1;
        spec.frames.push_back({w, h, 0, 0, 1, 30, 0, (uint8_t)(over ? 1 : 0), photo_frame(w, h, n, over ? 160 : 255, noise)});
    }
    return write_apng(spec);
}

// One frame of the animation (an OVER one, with partial alpha) as a
// still PNG: the decoder's own time for the pixels a frame holds.
std::vector<uint8_t> make_frame_png(uint32_t w, uint32_t h)
{
    ApngSpec spec;
    spec.width = w;
    spec.height = h;
    spec.actl = false;
    spec.frames.push_back({w, h, 0, 0, 1, 30, 0, 0, photo_frame(w, h, 1, 160)});
    return write_apng(spec);
}

// The 640 x 480 animation with a Display P3 profile.
const std::vector<uint8_t> &p3_animation_file()
{
    static std::vector<uint8_t> file = make_animation(640, 480, 7, display_p3_bytes());
    return file;
}

const std::vector<uint8_t> &animation_file(uint32_t w, uint32_t h)
{
    static std::vector<uint8_t> small = make_animation(640, 480);
    static std::vector<uint8_t> smooth = make_animation(640, 481, 0);
    static std::vector<uint8_t> large = make_animation(1920, 1080);
    return w == 640 ? (h == 480 ? small : smooth) : large;
}

DecodeRequest request_for(uint32_t flags)
{
    DecodeRequest request = {};
    request.struct_size = DECODE_FULL_SIZE;
    request.flags = flags;
    request.bg_red = 240, request.bg_green = 230, request.bg_blue = 240;
    return request;
}

// The frames one after the other, round and round, as the viewer's worker
// prepares them.
void bench_prepare(benchmark::State &state, uint32_t w, uint32_t h, uint32_t flags)
{
    const std::vector<uint8_t> &file = animation_file(w, h);
    TavlinAnimation *animation = tavlin_animation_parse(file.data(), file.size());
    TavlinCanvas *canvas = animation ? tavlin_canvas_create(animation) : nullptr;
    DecodeRequest request = request_for(flags);
    TavlinCanvasView *view = nullptr;
    if (canvas == nullptr || tavlin_canvas_view_create(animation, &request, &view) != CONV_OK) {
        state.SkipWithError("no animation");
        return;
    }
    uint32_t next = 0;
    for (auto _ : state) {
        DecodeRequest shown = request;
        if (tavlin_canvas_compose(canvas, next, nullptr) != CONV_OK ||
            tavlin_canvas_show(view, canvas, &shown) != CONV_OK) {
            state.SkipWithError("a frame failed");
            break;
        }
        benchmark::DoNotOptimize(((BYTE *)shown.dib)[shown.dib_size - 1]);
        GlobalFree(shown.dib);
        next = (next + 1) % FRAMES;
    }
    tavlin_canvas_view_free(view);
    tavlin_canvas_free(canvas);
    tavlin_animation_free(animation);
}

// The P3 animation's frames on an sRGB display, as the viewer's worker
// prepares them with colour management on: the frame in the file's
// colours beside the one converted for the display.
void bench_prepare_p3(benchmark::State &state, uint32_t flags)
{
    const std::vector<uint8_t> &file = p3_animation_file();
    TavlinAnimation *animation = tavlin_animation_parse(file.data(), file.size());
    TavlinCanvas *canvas = animation ? tavlin_canvas_create(animation) : nullptr;
    DecodeRequest request = request_for(flags);
    TavlinMemorySource memory = {file.data(), file.size(), 0};
    tavlin_colour_source source;
    tavlin_read_png_colour_source(tavlin_read_memory, &memory, &source);
    tavlin_display display = {NULL, 0};
    TavlinCanvasView *view = nullptr;
    if (canvas == nullptr ||
        tavlin_canvas_view_create_for_display(animation, &request, &source, &display, &view) != CONV_OK ||
        !tavlin_canvas_view_converts(view)) {
        state.SkipWithError("no converted animation");
        return;
    }
    uint32_t next = 0;
    for (auto _ : state) {
        DecodeRequest shown = request, unconverted = request;
        if (tavlin_canvas_compose(canvas, next, nullptr) != CONV_OK ||
            tavlin_canvas_show_unconverted(view, canvas, &unconverted) != CONV_OK ||
            tavlin_canvas_show(view, canvas, &shown) != CONV_OK) {
            state.SkipWithError("a frame failed");
            break;
        }
        benchmark::DoNotOptimize(((BYTE *)shown.dib)[shown.dib_size - 1]);
        GlobalFree(shown.dib);
        GlobalFree(unconverted.dib);
        next = (next + 1) % FRAMES;
    }
    tavlin_canvas_view_free(view);
    tavlin_canvas_free(canvas);
    tavlin_animation_free(animation);
    tavlin_release_colour_source(&source);
}

// The default image decoded as a still PNG, as the viewer opens it; or
// one frame's pixels as a PNG of their own.
void bench_still(benchmark::State &state, uint32_t w, uint32_t h, bool one_frame)
{
    static std::vector<uint8_t> frame_png = make_frame_png(640, 480);
    const std::vector<uint8_t> &file = one_frame ? frame_png : animation_file(w, h);
    for (auto _ : state) {
        DecodeRequest request = request_for(0);
        TavlinMemorySource source = {file.data(), file.size(), 0};
        if (tavlin_decode_source(&request, tavlin_read_memory, &source) != CONV_OK) {
            state.SkipWithError("the still failed");
            break;
        }
        GlobalFree(request.dib);
    }
}

// What the worker does before it asks for a frame: the walk (every CRC)
// and the view's tables.
void bench_first_frame_extra(benchmark::State &state, uint32_t w, uint32_t h)
{
    const std::vector<uint8_t> &file = animation_file(w, h);
    for (auto _ : state) {
        TavlinAnimation *animation = tavlin_animation_parse(file.data(), file.size());
        DecodeRequest request = request_for(0);
        TavlinCanvasView *view = nullptr;
        if (animation == nullptr || tavlin_canvas_view_create(animation, &request, &view) != CONV_OK) {
            state.SkipWithError("no animation");
            break;
        }
        tavlin_canvas_view_free(view);
        tavlin_animation_free(animation);
    }
}

void register_all()
{
    auto ms = [](benchmark::internal::Benchmark *b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
    ms(benchmark::RegisterBenchmark("animation/prepare_640x480", bench_prepare, 640, 480, 0));
    ms(benchmark::RegisterBenchmark("animation/prepare_640x480_bkgd_gamma", bench_prepare, 640, 480,
                                    DECODE_USE_CUSTOM_BG | DECODE_GAMMA_CORRECT));
    ms(benchmark::RegisterBenchmark("animation/prepare_640x480_p3_for_srgb", bench_prepare_p3, 0));
    ms(benchmark::RegisterBenchmark("animation/prepare_640x480_p3_for_srgb_bkgd", bench_prepare_p3,
                                    DECODE_USE_CUSTOM_BG | DECODE_GAMMA_CORRECT));
    ms(benchmark::RegisterBenchmark("animation/prepare_640x481_smooth", bench_prepare, 640, 481, 0));
    ms(benchmark::RegisterBenchmark("animation/prepare_1920x1080", bench_prepare, 1920, 1080, 0));
    ms(benchmark::RegisterBenchmark("animation/still_640x480", bench_still, 640, 480, false));
    ms(benchmark::RegisterBenchmark("animation/still_1920x1080", bench_still, 1920, 1080, false));
    ms(benchmark::RegisterBenchmark("animation/one_frame_as_png_640x480", bench_still, 640, 480, true));
    ms(benchmark::RegisterBenchmark("animation/before_first_frame_640x480", bench_first_frame_extra, 640, 480));
    ms(benchmark::RegisterBenchmark("animation/before_first_frame_1920x1080", bench_first_frame_extra, 1920, 1080));
}

void print_summary(const BenchTimes *times)
{
    std::printf("\nAnimated PNGs, %d photograph-like frames, every other one OVER with partial alpha\n", FRAMES);
    print_time_goal(times, "640x480 frame prepared:", "animation/prepare_640x480", PREPARE_640_GOAL_MS);
    print_time_goal(times, "640x480 frame prepared, custom background and gamma:",
                    "animation/prepare_640x480_bkgd_gamma", PREPARE_640_GOAL_MS);
    print_time_goal(times, "640x480 Display P3 frame prepared for an sRGB display (and kept in P3):",
                    "animation/prepare_640x480_p3_for_srgb", 0);
    print_time_goal(times, "the same, custom background:", "animation/prepare_640x480_p3_for_srgb_bkgd", 0);
    print_time_goal(times, "640x481 smooth frame (no noise) prepared:", "animation/prepare_640x481_smooth",
                    PREPARE_640_GOAL_MS);
    print_time_goal(times, "1920x1080 frame prepared (within its 33 ms):", "animation/prepare_1920x1080",
                    FRAME_1080_DELAY_MS);
    print_time_goal(times, "640x480 default image as a still:", "animation/still_640x480", 0);
    print_time_goal(times, "1920x1080 default image as a still:", "animation/still_1920x1080", 0);
    print_time_goal(times, "640x480 frame's pixels as a PNG of their own, decoded:",
                    "animation/one_frame_as_png_640x480", 0);
    print_time_goal(times, "640x480 walk and view before the first frame:", "animation/before_first_frame_640x480",
                    FIRST_FRAME_EXTRA_GOAL_MS);
    print_time_goal(times, "1920x1080 walk and view before the first frame:",
                    "animation/before_first_frame_1920x1080", FIRST_FRAME_EXTRA_GOAL_MS);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    register_all();
    static BenchTimes times;
    run_benchmarks(&times);
    print_summary(&times);
    benchmark::Shutdown();
    return 0;
}
