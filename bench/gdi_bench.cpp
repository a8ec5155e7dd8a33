// Painting speed of our GDI: StretchDIBits of a 4000 x 3000 bottom-up bitmap
// into a 1920 x 1080 32-bit DIB section in a memory device context (the
// same drawing as into a window's pixels), the way the viewer paints a
// large image (reduced to fit, centred, COLORONCOLOR), for each kind of
// bitmap the viewer shows: 8-bit with a colour table, 24-bit, 16-bit
// (5-5-5 and 5-6-5 bit fields), 32-bit, plus a one-to-one copy of a
// 1920 x 1080 24-bit bitmap. The goal is 5 ms or less for 8 and 24 bits.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_report.h"

#include <windows.h>

namespace {

constexpr int SURFACE_WIDTH = 1920;
constexpr int SURFACE_HEIGHT = 1080;
constexpr double PAINT_GOAL_MS = 5.0;

// Both pointers lie in one global block that starts at info, so freeing info releases the rows
// too.
struct PaintDib {
    BITMAPINFO *info; // the block: header, table or masks, rows
    BYTE *bits;
};

// previous is the bitmap the device context came with; it has to be selected back before ours can
// be deleted. pixels belongs to the DIB section and is gone once bitmap is deleted.
struct PaintTarget {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
    BYTE *pixels; // top row first, SURFACE_STRIDE bytes a row
};

constexpr size_t SURFACE_STRIDE = (size_t)SURFACE_WIDTH * 4;

// Rounds a row up to whole 32-bit words, as DIB rows require: 5 pixels of 24 bits are 120 bits,
// (120 + 31) / 32 = 4 words, 16 bytes.
uint32_t row_stride(int width, int bit_count)
{
    return (uint32_t)(((uint64_t)width * bit_count + 31) / 32 * 4);
}

// Bytes between header and rows: three DWORD masks for bit fields, else four bytes for each of
// 2^bit_count colours (1024 for 8 bits, 64 for 4), and none above 8 bits. It must agree with what
// fill_table writes, since make_dib places the rows by it.
uint32_t table_bytes(int bit_count, DWORD compression)
{
    if (compression == BI_BITFIELDS)
        return 12;
    return bit_count <= 8 ? 4u << bit_count : 0;
}

void fill_table(BITMAPINFO *info, int bit_count, DWORD compression, const DWORD *masks)
{
    BYTE *table = (BYTE *)info + 40;
    if (compression == BI_BITFIELDS) {
        std::memcpy(table, masks, 12);
        return;
    }
    // With more than 8 bits the loop runs zero times. The green value wraps in its byte: entry 40
    // gives 280, stored as 24.
    for (int i = 0; i < (bit_count <= 8 ? 1 << bit_count : 0); i++)
        info->bmiColors[i] = RGBQUAD{(BYTE)(255 - i), (BYTE)(i * 7), (BYTE)i, 0};
}

// Rows of varied bytes, so that no kind gets an easy constant picture.
void fill_rows(BYTE *bits, size_t bytes)
{
    // The fixed seed gives the same bytes in every run, so times stay comparable.
    uint32_t x = 0x1234567u;
    for (size_t i = 0; i < bytes; i++) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so a higher byte is taken.
        bits[i] = (BYTE)(x >> 16);
    }
}

// Builds header, table or masks, and rows in one block. When memory runs out, info stays null,
// which the caller must check; otherwise the caller frees info with GlobalFree.
PaintDib make_dib(int width, int height, int bit_count, DWORD compression, const DWORD *masks)
{
    PaintDib dib = {};
    uint32_t table = table_bytes(bit_count, compression);
    size_t rows = (size_t)row_stride(width, bit_count) * height;
    // GMEM_FIXED makes the handle the pointer itself. The zero fill also leaves biClrUsed at 0,
    // which stands for the full table of 2^bit_count colours.
    BYTE *block = (BYTE *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 40 + table + rows);
    if (block == nullptr)
        return dib;
    dib.info = (BITMAPINFO *)block;
    BITMAPINFOHEADER *h = &dib.info->bmiHeader;
    h->biSize = 40;
    h->biWidth = width;
    // A positive height means the bottom row comes first in memory.
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = (WORD)bit_count;
    h->biCompression = compression;
    h->biSizeImage = (DWORD)rows;
    fill_table(dib.info, bit_count, compression, masks);
    dib.bits = block + 40 + table;
    fill_rows(dib.bits, rows);
    return dib;
}

// Expects a zeroed target. On failure it may leave a device context or bitmap behind, so the
// caller runs close_target in either case.
bool open_target(PaintTarget *target)
{
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = SURFACE_WIDTH;
    info.bmiHeader.biHeight = -SURFACE_HEIGHT; // top-down, as a window's pixels
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    target->dc = CreateCompatibleDC(NULL);
    target->bitmap = target->dc != nullptr ? CreateDIBSection(target->dc, &info, DIB_RGB_COLORS, &bits, NULL, 0)
                                           : nullptr;
    if (target->bitmap == nullptr)
        return false;
    target->previous = SelectObject(target->dc, target->bitmap);
    target->pixels = (BYTE *)bits;
    return target->previous != nullptr;
}

// Copes with a partly opened target. The order matters: a bitmap can't be deleted properly while
// it is still selected into a device context.
void close_target(PaintTarget *target)
{
    if (target->previous != nullptr)
        SelectObject(target->dc, target->previous);
    if (target->bitmap != nullptr)
        DeleteObject(target->bitmap);
    if (target->dc != nullptr)
        DeleteDC(target->dc);
}

// The viewer's fit: the whole bitmap reduced (or copied) into the surface,
// centred, with rows and columns dropped.
void bench_paint(benchmark::State &state, int width, int height, int bit_count, DWORD compression,
                 const DWORD *masks)
{
    PaintDib dib = make_dib(width, height, bit_count, compression, masks);
    PaintTarget target = {};
    if (dib.info == nullptr || !open_target(&target)) {
        state.SkipWithError("no memory for the bitmap or the surface");
        close_target(&target);
        GlobalFree(dib.info);
        return;
    }
    double sx = (double)SURFACE_WIDTH / width, sy = (double)SURFACE_HEIGHT / height;
    int dw = width, dh = height;
    // The smaller scale decides the fit. For 4000 x 3000, sx is 0.48 and sy 0.36, so dw = 4000 *
    // 0.36 = 1440 and dh = 1080, drawn at x = 240, y = 0. A bitmap that fits keeps its size, which
    // makes the 1920 x 1080 case a one-to-one copy.
    if (width > SURFACE_WIDTH || height > SURFACE_HEIGHT) {
        dw = sx > sy ? (int)(width * sy) : SURFACE_WIDTH;
        dh = sx > sy ? SURFACE_HEIGHT : (int)(height * sx);
    }
    int x = (SURFACE_WIDTH - dw) / 2, y = (SURFACE_HEIGHT - dh) / 2;
    int previous = SetStretchBltMode(target.dc, COLORONCOLOR);
    // Only this loop is timed; making the bitmap and the surface stays outside it.
    for (auto _ : state) {
        int lines = StretchDIBits(target.dc, x, y, dw, dh, 0, 0, width, height, dib.bits, dib.info,
                                  DIB_RGB_COLORS, SRCCOPY);
        if (lines <= 0) {
            // SkipWithError doesn't leave the loop by itself, hence the break. keep_run ignores
            // the failed run, so the summary says "not measured".
            state.SkipWithError("StretchDIBits drew nothing");
            break;
        }
        benchmark::DoNotOptimize(target.pixels[(size_t)(y + dh / 2) * SURFACE_STRIDE]);
    }
    if (previous != 0)
        SetStretchBltMode(target.dc, previous);
    close_target(&target);
    GlobalFree(dib.info);
}

// Masks go in the order red, green, blue, as BI_BITFIELDS expects. Benchmarks keep only the
// pointer until they run, so the arrays need static lifetime.
const DWORD MASKS_555[3] = {0x7C00, 0x03E0, 0x001F};
const DWORD MASKS_565[3] = {0xF800, 0x07E0, 0x001F};

void register_paints()
{
    // Wall time, not CPU time, decides how many iterations are made and is what the goals are held
    // against.
    auto ms = [](benchmark::internal::Benchmark *b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
    ms(benchmark::RegisterBenchmark("paint/8bit_4000x3000", bench_paint, 4000, 3000, 8, BI_RGB, nullptr));
    ms(benchmark::RegisterBenchmark("paint/24bit_4000x3000", bench_paint, 4000, 3000, 24, BI_RGB, nullptr));
    // 16 bits with BI_RGB is 5-5-5 by definition, so no masks are needed; fill_table reads them
    // only for BI_BITFIELDS.
    ms(benchmark::RegisterBenchmark("paint/16bit_4000x3000", bench_paint, 4000, 3000, 16, BI_RGB, nullptr));
    ms(benchmark::RegisterBenchmark("paint/16bit_565_4000x3000", bench_paint, 4000, 3000, 16, BI_BITFIELDS,
                                    MASKS_565));
    ms(benchmark::RegisterBenchmark("paint/16bit_555_fields_4000x3000", bench_paint, 4000, 3000, 16,
                                    BI_BITFIELDS, MASKS_555));
    ms(benchmark::RegisterBenchmark("paint/32bit_4000x3000", bench_paint, 4000, 3000, 32, BI_RGB, nullptr));
    ms(benchmark::RegisterBenchmark("paint/4bit_4000x3000", bench_paint, 4000, 3000, 4, BI_RGB, nullptr));
    ms(benchmark::RegisterBenchmark("paint/24bit_1920x1080_1to1", bench_paint, 1920, 1080, 24, BI_RGB, nullptr));
    ms(benchmark::RegisterBenchmark("paint/8bit_1920x1080_1to1", bench_paint, 1920, 1080, 8, BI_RGB, nullptr));
}

// The names must match those in register_paints exactly, or a line reads "not measured"; the same
// happens to benchmarks left out by a command-line filter.
void print_paint_summary(const BenchTimes *times)
{
    std::printf("\nStretchDIBits into %dx%d (the viewer's fit, COLORONCOLOR)\n", SURFACE_WIDTH, SURFACE_HEIGHT);
    print_time_goal(times, "8-bit 4000x3000:", "paint/8bit_4000x3000", PAINT_GOAL_MS);
    print_time_goal(times, "24-bit 4000x3000:", "paint/24bit_4000x3000", PAINT_GOAL_MS);
    print_time_goal(times, "16-bit 5-5-5 4000x3000:", "paint/16bit_4000x3000", 0);
    print_time_goal(times, "16-bit 5-6-5 fields 4000x3000:", "paint/16bit_565_4000x3000", 0);
    print_time_goal(times, "16-bit 5-5-5 fields 4000x3000:", "paint/16bit_555_fields_4000x3000", 0);
    print_time_goal(times, "32-bit 4000x3000:", "paint/32bit_4000x3000", 0);
    print_time_goal(times, "4-bit 4000x3000:", "paint/4bit_4000x3000", 0);
    print_time_goal(times, "24-bit 1920x1080 one to one:", "paint/24bit_1920x1080_1to1", 0);
    print_time_goal(times, "8-bit 1920x1080 one to one:", "paint/8bit_1920x1080_1to1", 0);
}

} // namespace

int main(int argc, char **argv)
{
    // Initialize takes the flags it knows out of argv; whatever is left is then reported as
    // unrecognized and ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    register_paints();
    static BenchTimes times;
    run_benchmarks(&times);
    print_paint_summary(&times);
    benchmark::Shutdown();
    return 0;
}
