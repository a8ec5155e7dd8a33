/* See paint_clock.h. */
#include "paint_clock.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

void note_first_paint(void)
{
    static bool noted = false;
    const char *log = getenv("GLIMMERBOX_PAINT_LOG");
    const char *launched = getenv("GLIMMERBOX_LAUNCH_NS");
    if (noted || log == nullptr || launched == nullptr)
        return;
    // Set before the log is opened, so a failed open isn't retried by later paints.
    noted = true;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Both moments are in nanoseconds: a launch at 5000000000 and a clock of 5 s and 250000000 ns
    // give 250.000 ms.
    double ms = ((double)now.tv_sec * 1e9 + (double)now.tv_nsec - strtod(launched, nullptr)) / 1e6;
    FILE *file = fopen(log, "a");
    if (file != nullptr) {
        fprintf(file, "%.3f\n", ms);
        fclose(file);
    }
}
