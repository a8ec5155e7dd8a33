// What the benchmark programs share: a run of all registered benchmarks that
// keeps each one's time (the median when repetitions are made) beside the
// usual console output, and the lines that compare two of them.
#ifndef GLIMMERBOX_BENCH_REPORT_H
#define GLIMMERBOX_BENCH_REPORT_H

#define BENCH_NAME_SIZE 96
#define BENCH_MAX_TIMES 64

struct BenchTime {
    char name[BENCH_NAME_SIZE];
    double real_ms;
    double cpu_ms;
    bool from_median;
};

struct BenchTimes {
    BenchTime entries[BENCH_MAX_TIMES];
    int count;
};

// Runs every benchmark the command line selects; fills `times`.
void run_benchmarks(BenchTimes *times);

// The time kept for a benchmark of that name, or null.
const BenchTime *find_time(const BenchTimes *times, const char *name);

// "label: 512.3 ms / 498.0 ms = 1.029 (goal <= 1.05: met)"; gives the ratio,
// or 0 when either benchmark did not run.
double print_ratio(const BenchTimes *times, const char *label, const char *measured, const char *reference,
                   double goal);

// "label: 3.2 ms (goal <= 5 ms: met)"; gives the time, or 0 when it did not run.
double print_time_goal(const BenchTimes *times, const char *label, const char *name, double goal_ms);

#endif
