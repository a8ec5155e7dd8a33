/* What the launch timers (launch_timer, map_timer) print: a run of times
   in milliseconds as the lines "NAME.WHAT.median", ".min" and ".max". */
#ifndef GLIMMERBOX_LAUNCH_REPORT_H
#define GLIMMERBOX_LAUNCH_REPORT_H

#include <stdio.h>

#include <algorithm>
#include <vector>

inline void report_launch_times(const char *name, const char *what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    size_t n = times.size();
    double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    printf("%s.%s.median %.3f\n%s.%s.min %.3f\n%s.%s.max %.3f\n", name, what, median, name, what, times[0], name,
           what, times[n - 1]);
}

#endif
