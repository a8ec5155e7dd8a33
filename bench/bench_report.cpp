// Keeps the benchmark times for the comparison lines printed after a run.
// Google Benchmark hands its results to a reporter object; the one class
// here is that hook and nothing more.
#include "bench_report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// GetTimeUnitMultiplier gives units per second, so the division yields seconds: 2500 in
// microseconds is 2500 / 1e6 * 1e3 = 2.5 ms.
double run_milliseconds(double adjusted, benchmark::TimeUnit unit)
{
    return adjusted / benchmark::GetTimeUnitMultiplier(unit) * 1e3;
}

// Finds the entry of that name or appends one. The search comes before the capacity check, so a
// full table still updates names it already holds; only a new name gets null.
BenchTime *time_slot(BenchTimes *times, const char *name)
{
    for (int i = 0; i < times->count; i++)
        if (std::strcmp(times->entries[i].name, name) == 0)
            return &times->entries[i];
    if (times->count == BENCH_MAX_TIMES)
        return nullptr;
    BenchTime *slot = &times->entries[times->count++];
    // The name must fit in BENCH_NAME_SIZE - 1 characters, or later lookups won't match it.
    std::snprintf(slot->name, sizeof slot->name, "%s", name);
    // keep_run reads this flag before it writes the slot, so it can't stay unset.
    slot->from_median = false;
    return slot;
}

// A plain run counts until the median of its repetitions arrives.
void keep_run(BenchTimes *times, const benchmark::BenchmarkReporter::Run &run)
{
    if (run.error_occurred)
        return;
    // The other aggregates, such as mean and standard deviation, are dropped.
    bool median = run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate && !median)
        return;
    // function_name is the registered name without the suffix that UseRealTime adds to the printed
    // one, so the summaries can look it up as registered.
    BenchTime *slot = time_slot(times, run.run_name.function_name.c_str());
    if (slot == nullptr || (slot->from_median && !median))
        return;
    slot->real_ms = run_milliseconds(run.GetAdjustedRealTime(), run.time_unit);
    slot->cpu_ms = run_milliseconds(run.GetAdjustedCPUTime(), run.time_unit);
    slot->from_median = median;
}

struct KeepingReporter : benchmark::ConsoleReporter {
    BenchTimes *times = nullptr;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // The base class prints the usual table; without this call the console would show no
        // results.
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            keep_run(times, run);
    }
};

} // namespace

void run_benchmarks(BenchTimes *times)
{
    times->count = 0;
    KeepingReporter reporter;
    // Must be set before the run starts, since ReportRuns writes through it.
    reporter.times = times;
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

const BenchTime *find_time(const BenchTimes *times, const char *name)
{
    for (int i = 0; i < times->count; i++)
        if (std::strcmp(times->entries[i].name, name) == 0)
            return &times->entries[i];
    return nullptr;
}

double print_ratio(const BenchTimes *times, const char *label, const char *measured, const char *reference,
                   double goal)
{
    const BenchTime *a = find_time(times, measured);
    const BenchTime *b = find_time(times, reference);
    if (a == nullptr || b == nullptr || b->real_ms <= 0) {
        std::printf("%-46s not measured\n", label);
        return 0;
    }
    double ratio = a->real_ms / b->real_ms;
    // The goal is judged on the unrounded real-time ratio: 1.0504 prints as 1.050 and still misses
    // a goal of 1.05. The cpu ratio is only information.
    std::printf("%-46s %9.1f ms / %9.1f ms = %.3f (cpu %.3f; goal <= %.2f: %s)\n", label, a->real_ms, b->real_ms,
                ratio, b->cpu_ms > 0 ? a->cpu_ms / b->cpu_ms : 0.0, goal, ratio <= goal ? "met" : "MISSED");
    return ratio;
}

double print_time_goal(const BenchTimes *times, const char *label, const char *name, double goal_ms)
{
    const BenchTime *t = find_time(times, name);
    if (t == nullptr) {
        std::printf("%-46s not measured\n", label);
        return 0;
    }
    // A goal of 0 means there is none: the time is printed without a verdict.
    if (goal_ms > 0)
        std::printf("%-46s %9.2f ms (goal <= %.0f ms: %s)\n", label, t->real_ms, goal_ms,
                    t->real_ms <= goal_ms ? "met" : "MISSED");
    else
        std::printf("%-46s %9.2f ms\n", label, t->real_ms);
    return t->real_ms;
}
