/* What the viewer's timing helpers share: a millisecond clock, the report
   of a run of times as "name value" lines, and a plain decode as the
   viewer asks for it. */
#ifndef GLIMMERBOX_BENCH_TIMING_H
#define GLIMMERBOX_BENCH_TIMING_H

#include "viewer.h"

#include <tavlin.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>

/* A field of /proc/self/status given in kB (VmHWM: the peak resident set
   so far, VmRSS: the resident set now), in bytes. */
inline long status_bytes(const char *field)
{
    FILE *status = fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    size_t length = strlen(field);
    while (status && fgets(line, sizeof line, status))
        if (strncmp(line, field, length) == 0 && line[length] == ':')
            kib = atol(line + length + 1);
    if (status)
        fclose(status);
    return kib * 1024;
}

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

/* One decode as the viewer makes it with its default settings (image's
   background, custom background, gamma correction); gives its time, or a
   negative one on failure. */
inline double time_decode(const char *path)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request;
    memset(&request, 0, sizeof request);
    request.struct_size = DECODE_FULL_SIZE;
    request.flags = DECODE_USE_IMAGE_BG | DECODE_USE_CUSTOM_BG | DECODE_GAMMA_CORRECT;
    request.file_name = path;
    request.bg_red = GetRValue(DEFAULT_BACKGROUND);
    request.bg_green = GetGValue(DEFAULT_BACKGROUND);
    request.bg_blue = GetBValue(DEFAULT_BACKGROUND);
    request.error_text = error_text;
    double start = now_ms();
    int32_t status = decode_png_file(&request);
    double elapsed = now_ms() - start;
    if (status != CONV_OK) {
        fprintf(stderr, "%s: %s\n", path, error_text);
        return -1;
    }
    GlobalFree((HGLOBAL)request.dib);
    return elapsed;
}

#endif
