/* What the viewer's timing helpers share: a millisecond clock and the
   report of a run of times as "name value" lines. */
#ifndef GLIMMERBOX_BENCH_TIMING_H
#define GLIMMERBOX_BENCH_TIMING_H

#include <stdio.h>
#include <time.h>

#include <algorithm>

inline double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* Sorts the times and prints their median, fastest and slowest under `name`. */
inline void report_times(const char *name, double *times, int count)
{
    std::sort(times, times + count);
    double median = count % 2 ? times[count / 2] : (times[count / 2 - 1] + times[count / 2]) / 2;
    printf("%s_median_ms %.3f\n%s_min_ms %.3f\n%s_max_ms %.3f\n", name, median, name, times[0], name,
           times[count - 1]);
}

#endif
