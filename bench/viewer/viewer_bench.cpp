/* The viewer benchmark's timing helper, run by bench/viewer/run.sh:

     viewer_bench decode FILE.png RUNS
       decode_png_file on the file with the viewer's default settings, RUNS
       times; the median and the fastest time.
     viewer_bench repaint FILE RUNS [WIDTH HEIGHT]
       the viewer's main window, brought up as WinMain brings it up, opens
       the file, gets a client area of WIDTH x HEIGHT (default 1920 x 1080)
       and is repainted RUNS times through the testing seam: first the
       WM_PAINT handler alone (painting into the window's pixels), then the
       handler and Qt's update of the screen.

   Each result is one "name value" line on standard output, times in
   milliseconds. The exit status is 0 when everything ran. */
#include "viewer.h"

#include "bench_timing.h"

#include <tavlin.h>
#include <win32_testing.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>

namespace {

constexpr int MAX_RUNS = 1000;
constexpr int DEFAULT_CLIENT_WIDTH = 1920;
constexpr int DEFAULT_CLIENT_HEIGHT = 1080;

int run_decode(const char *path, int runs)
{
    static double times[MAX_RUNS];
    for (int i = 0; i < runs; i++) {
        times[i] = time_decode(path);
        if (times[i] < 0)
            return 1;
    }
    report_times("decode", times, runs);
    return 0;
}

/* The main window as WinMain makes it, with the file open; null on
   failure (the strict testing seam answers any message box at once). */
HWND open_viewer(const char *path)
{
    test_user_reset();
    HACCEL accelerators = NULL;
    HWND window = start_viewer(GetModuleHandleA(NULL), path, &accelerators);
    if (!window)
        return NULL;
    if (!viewer.dib || test_message_box_count() != 0) {
        TestMessageBoxRecord box;
        if (test_message_box_record(0, &box))
            fprintf(stderr, "viewer_bench: %s: %s\n", path, box.text);
        DestroyWindow(window);
        return NULL;
    }
    test_pump_messages(window, NULL);
    return window;
}

/* RUNS repaints, each with (flush != 0) or without Qt's update of the
   screen that follows it. */
int time_repaints(HWND window, int runs, int flush, double *times)
{
    for (int i = 0; i < runs; i++) {
        double start = now_ms();
        if (!test_paint_window(window))
            return 0;
        if (flush)
            test_pump_messages(window, NULL);
        times[i] = now_ms() - start;
    }
    return 1;
}

int run_repaint(const char *path, int runs, int width, int height)
{
    static double times[MAX_RUNS];
    HWND window = open_viewer(path);
    if (!window)
        return 1;
    int status = 1;
    if (!test_set_client_size(window, width, height)) {
        fprintf(stderr, "viewer_bench: the client area can't be %d x %d\n", width, height);
    } else if (time_repaints(window, 3, 1, times) && time_repaints(window, runs, 0, times)) {
        printf("client %dx%d\ndrawn_from %s\n", width, height, "block");
        report_times("paint", times, runs);
        if (time_repaints(window, runs, 1, times)) {
            report_times("paint_and_flush", times, runs);
            status = 0;
        }
    }
    DestroyWindow(window);
    test_pump_messages(NULL, NULL);
    return status;
}

int positive_argument(const char *text, int limit)
{
    int value = atoi(text);
    return value > 0 && value <= limit ? value : 0;
}

int usage(void)
{
    fprintf(stderr, "usage: viewer_bench decode FILE.png RUNS\n"
                    "       viewer_bench repaint FILE RUNS [WIDTH HEIGHT]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return usage();
    int runs = positive_argument(argv[3], MAX_RUNS);
    if (runs == 0)
        return usage();
    if (strcmp(argv[1], "decode") == 0 && argc == 4)
        return run_decode(argv[2], runs);
    if (strcmp(argv[1], "repaint") != 0 || (argc != 4 && argc != 6))
        return usage();
    int width = argc == 6 ? positive_argument(argv[4], 16384) : DEFAULT_CLIENT_WIDTH;
    int height = argc == 6 ? positive_argument(argv[5], 16384) : DEFAULT_CLIENT_HEIGHT;
    if (width == 0 || height == 0)
        return usage();
    return run_repaint(argv[2], runs, width, height);
}
