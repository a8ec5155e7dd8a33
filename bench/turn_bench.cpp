// Turning speed: a quarter turn and a flip of a 4000 x 3000 bitmap as the
// viewer holds it, into a new block, on every core and on one; the goal is
// 60 ms or less for a quarter turn at 24 bits. The new block is freed in
// the loop, as the viewer frees the old image after installing the new one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "bench_report.h"
#include "turn.h"

#include <windows.h>

namespace {

constexpr double TURN_GOAL_MS = 60.0;

// A packed DIB in one GlobalAlloc block: header, colour table if there is one, then pixels from
// bits_offset on. Whoever calls make_source frees the block; a null block means the allocation
// failed.
struct SourceDib {
    BYTE *block;
    DWORD size;
    DWORD bits_offset;
};

SourceDib make_source(int width, int height, int bit_count)
{
    // Four bytes for each of the 2^bit_count colours: 64 at 4 bits, 1024 at 8 bits, none above
    // that.
    DWORD table = bit_count <= 8 ? 4u << bit_count : 0;
    // Rows are padded to whole 32-bit words: 4000 pixels at 24 bits are 96000 bits, so 3000 words
    // or 12000 bytes.
    DWORD stride = (DWORD)(((uint64_t)width * bit_count + 31) / 32 * 4);
    DWORD size = 40 + table + stride * (DWORD)height;
    BYTE *block = (BYTE *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
    if (block == nullptr)
        return SourceDib{};
    // A positive height means bottom-up rows. A colour count of 0 stands for the full table at 8
    // bits or fewer, which agrees with the size reserved above.
    BITMAPINFOHEADER h = {40, width, height, 1, (WORD)bit_count, BI_RGB, 0, 2835, 2835, 0, 0};
    std::memcpy(block, &h, sizeof h);
    uint32_t x = 1;
    // Noise from a fixed seed, so every run turns the same data. It starts right after the header
    // and so fills the colour table too. Bits 16 to 23 are used because the low bits of such a
    // generator repeat quickly.
    for (DWORD i = 40; i < size; i++) {
        x = x * 1103515245u + 12345u;
        block[i] = (BYTE)(x >> 16);
    }
    return SourceDib{block, size, 40 + table};
}

// The source is built once, outside the timed loop, and every iteration reads the same block.
void bench_turn(benchmark::State &state, int width, int height, int bit_count, int turn, int bands)
{
    SourceDib source = make_source(width, height, bit_count);
    if (source.block == nullptr) {
        state.SkipWithError("no memory for the bitmap");
        return;
    }
    for (auto _ : state) {
        TurnedDib turned;
        if (turn_dib_in_bands(source.block, source.size, source.bits_offset, turn, bands, &turned) != TURN_OK) {
            state.SkipWithError("the turn failed");
            // Leaves the loop, not the function, so that the source is still freed below.
            break;
        }
        benchmark::DoNotOptimize(turned.dib[turned.dib_size - 1]);
        GlobalFree(turned.dib);
    }
    GlobalFree(source.block);
}

void register_turns()
{
    // Wall-clock time, since CPU time of the calling thread alone would miss work done on other
    // threads.
    auto ms = [](benchmark::internal::Benchmark *b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
    ms(benchmark::RegisterBenchmark("turn/24bit_4000x3000_right", bench_turn, 4000, 3000, 24, TURN_RIGHT,
                                    TURN_BANDS_AUTO));
    ms(benchmark::RegisterBenchmark("turn/24bit_4000x3000_left", bench_turn, 4000, 3000, 24, TURN_LEFT,
                                    TURN_BANDS_AUTO));
    ms(benchmark::RegisterBenchmark("turn/24bit_4000x3000_flip", bench_turn, 4000, 3000, 24,
                                    TURN_FLIP_HORIZONTAL, TURN_BANDS_AUTO));
    ms(benchmark::RegisterBenchmark("turn/24bit_4000x3000_right_one_band", bench_turn, 4000, 3000, 24, TURN_RIGHT,
                                    1));
    ms(benchmark::RegisterBenchmark("turn/32bit_4000x3000_right", bench_turn, 4000, 3000, 32, TURN_RIGHT,
                                    TURN_BANDS_AUTO));
    ms(benchmark::RegisterBenchmark("turn/8bit_4000x3000_right", bench_turn, 4000, 3000, 8, TURN_RIGHT,
                                    TURN_BANDS_AUTO));
    ms(benchmark::RegisterBenchmark("turn/4bit_4000x3000_right", bench_turn, 4000, 3000, 4, TURN_RIGHT,
                                    TURN_BANDS_AUTO));
}

void print_turn_summary(const BenchTimes *times)
{
    std::printf("\nTurning a 4000x3000 bitmap into a new block\n");
    // The names repeat those given in register_turns; change both together.
    print_time_goal(times, "24-bit quarter turn right:", "turn/24bit_4000x3000_right", TURN_GOAL_MS);
    print_time_goal(times, "24-bit quarter turn left:", "turn/24bit_4000x3000_left", TURN_GOAL_MS);
    print_time_goal(times, "24-bit flip:", "turn/24bit_4000x3000_flip", 0);
    print_time_goal(times, "24-bit quarter turn, one band:", "turn/24bit_4000x3000_right_one_band", 0);
    print_time_goal(times, "32-bit quarter turn:", "turn/32bit_4000x3000_right", 0);
    print_time_goal(times, "8-bit quarter turn:", "turn/8bit_4000x3000_right", 0);
    print_time_goal(times, "4-bit quarter turn:", "turn/4bit_4000x3000_right", 0);
}

} // namespace

int main(int argc, char **argv)
{
    // Takes the library's own flags out of argv first, so that whatever remains is reported as
    // unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    register_turns();
    static BenchTimes times;
    run_benchmarks(&times);
    print_turn_summary(&times);
    benchmark::Shutdown();
    return 0;
}
