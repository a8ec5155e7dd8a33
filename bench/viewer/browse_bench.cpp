/* The browsing benchmark's timing helper, run by bench/viewer/browse.sh:

     browse_bench steps FOLDER RUNS
       the viewer's main window (1920 x 1080 client area) opens the first
       image of FOLDER (five images at least) and steps: RUNS times to the
       next image once it was decoded ahead; RUNS times back and forth,
       each step back to the image just left; RUNS times back from the
       third image just opened, so that the step finds its image neither
       decoded ahead nor kept; and then RUNS plain decodes of such an
       image in the same process. Each time runs from the key's message to
       the end of the paint that shows the new image. Then the peak memory
       of the process over a baseline taken with the window up.
     browse_bench burst FOLDER RUNS
       from the first image of FOLDER (six images at least, none decoded
       ahead but the second), RUNS times: five Next commands posted 80 ms
       apart by another thread, as a user's key presses come, the time from
       the first to the end of the paint of the sixth image.
     browse_bench walk-back FOLDER RUNS
       RUNS times: opens the first image of FOLDER (its first two images
       small, then thousands of files that are no images), steps to the
       second (the way forward), opens it again (nothing kept) and at once
       steps back, while the worker decoding ahead still walks the rest:
       the time of that step back.
     browse_bench first-step FOLDER
       opens the first image of FOLDER and steps at once: the time of that
       first step, the folder listed and the next image found and decoded,
       and that time less a plain decode of the image, made just after.
     browse_bench zoom FILE RUNS
       repaints of FILE zoomed to each step from 1/16 to 32 about the
       middle of a 1920 x 1080 client area, and moves of a drag.
     browse_bench checker FILE RUNS
       the same with View > Show Transparency on: an image with alpha
       painted over the checkerboard.
     browse_bench turn FILE RUNS
       FILE, alone in its folder (nothing decoded ahead), turned RUNS times
       a quarter clockwise by Ctrl+R, each from the key's message to the
       end of the paint; then the peak memory over a baseline taken with
       the image up, and the block's size.
     browse_bench trash FOLDER RUNS
       from the first image of FOLDER (RUNS * 2 + 1 images at least; the
       trash under $XDG_DATA_HOME, on the same file system): RUNS times
       Delete, answered Yes, to the end of the paint of the next image,
       decoded ahead; and between them RUNS plain steps to an image
       decoded ahead, for the comparison.

   Each result is one "name value" line on standard output, times in
   milliseconds, memory in bytes. The exit status is 0 when everything ran. */
#include "viewer.h"

#include "resource.h"

#include "bench_timing.h"

#include <win32_testing.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace {

constexpr int MAX_RUNS = 1000;
constexpr int CLIENT_WIDTH = 1920;
constexpr int CLIENT_HEIGHT = 1080;

HACCEL accelerators;

/* The viewer as WinMain brings it up, with no file, and a client area of
   1920 x 1080. */
HWND make_viewer(void)
{
    test_user_reset();
    HWND window = start_viewer(GetModuleHandleA(NULL), "", &accelerators);
    if (!window)
        return NULL;
    test_pump_messages(window, accelerators);
    if (!test_set_client_size(window, CLIENT_WIDTH, CLIENT_HEIGHT)) {
        DestroyWindow(window);
        return NULL;
    }
    return window;
}

void pump(HWND window)
{
    test_pump_messages(window, accelerators);
}

void wait_for_preload(HWND window)
{
    pump(window);
    while (preload_busy()) {
        usleep(500);
        pump(window);
    }
}

int open_or_fail(HWND window, const char *path)
{
    open_image_file(window, path);
    pump(window);
    if (!viewer.dib || test_message_box_count() != 0 || strcmp(viewer.file_path, path) != 0) {
        fprintf(stderr, "browse_bench: %s did not open\n", path);
        return 0;
    }
    return 1;
}

/* Key to the end of its paint: the key's messages and everything they
   lead to, the paint of the new image included, handled. */
double time_key(HWND window, UINT key)
{
    char before[MAX_PATH];
    copy_text(before, sizeof before, viewer.file_path);
    double start = now_ms();
    test_post_key(window, key, 0);
    pump(window);
    double elapsed = now_ms() - start;
    return strcmp(before, viewer.file_path) != 0 ? elapsed : -1;
}

std::string first_image(const char *folder)
{
    std::string from = std::string(folder) + "/";
    char found[MAX_PATH];
    if (!find_image_beside(from.c_str(), STEP_FIRST, &viewer.folder_order, found, sizeof found, NULL))
        return "";
    return found;
}

int run_steps(const char *folder, int runs)
{
    static double times[MAX_RUNS];
    HWND window = make_viewer();
    std::string first = first_image(folder);
    if (!window || first.empty() || !open_or_fail(window, first.c_str()))
        return 1;
    long baseline = status_bytes("VmRSS");
    long block = (long)viewer.dib_size;
    for (int i = 0; i < runs; i++) {
        if (i > 0 && i % 4 == 0 && !open_or_fail(window, first.c_str())) /* back to the start */
            return 1;
        wait_for_preload(window);
        times[i] = time_key(window, VK_NEXT);
        if (times[i] < 0) {
            fprintf(stderr, "browse_bench: the step went nowhere\n");
            return 1;
        }
    }
    report_times("step_preloaded", times, runs);
    open_or_fail(window, first.c_str());
    wait_for_preload(window);
    time_key(window, VK_NEXT);
    for (int i = 0; i < runs; i++) {
        wait_for_preload(window); /* ahead is the other way: the image just left is the one kept */
        times[i] = time_key(window, i % 2 ? VK_NEXT : VK_PRIOR);
        if (times[i] < 0)
            return 1;
    }
    report_times("step_back", times, runs);
    char third[MAX_PATH];
    find_image_beside(first.c_str(), STEP_NEXT, &viewer.folder_order, third, sizeof third, NULL);
    find_image_beside(std::string(third).c_str(), STEP_NEXT, &viewer.folder_order, third, sizeof third, NULL);
    for (int i = 0; i < runs; i++) {
        if (!open_or_fail(window, third)) /* an open keeps nothing; ahead is the next */
            return 1;
        wait_for_preload(window);
        times[i] = time_key(window, VK_PRIOR);
        if (times[i] < 0)
            return 1;
    }
    report_times("step_not_preloaded", times, runs);
    printf("block_bytes %ld\nbaseline_rss_bytes %ld\npeak_rss_bytes %ld\n", block, baseline, status_bytes("VmHWM"));
    /* the same files decoded plainly in this process, after the steps (a
       third block now: the memory figure is taken above) */
    wait_for_preload(window);
    for (int i = 0; i < runs; i++) {
        times[i] = time_decode(viewer.file_path);
        if (times[i] < 0)
            return 1;
    }
    report_times("beside_decode", times, runs);
    DestroyWindow(window);
    test_pump_messages(NULL, NULL);
    return 0;
}

/* Five Next commands, 80 ms apart, from another thread: a burst of key
   presses as they come while the window is busy. */
void post_burst(HWND window, std::atomic<bool> *done)
{
    for (int i = 0; i < 5; i++) {
        if (i > 0)
            usleep(80 * 1000);
        PostMessageA(window, WM_COMMAND, CMD_NEXT_IMAGE, 0);
    }
    done->store(true);
}

int run_burst(const char *folder, int runs)
{
    static double times[MAX_RUNS];
    HWND window = make_viewer();
    std::string first = first_image(folder);
    if (!window || first.empty())
        return 1;
    char last[MAX_PATH];
    copy_text(last, sizeof last, first.c_str());
    for (int i = 0; i < 5; i++)
        if (!find_image_beside(std::string(last).c_str(), STEP_NEXT, &viewer.folder_order, last, sizeof last, NULL))
            return 1;
    for (int i = 0; i < runs; i++) {
        if (!open_or_fail(window, first.c_str()))
            return 1;
        wait_for_preload(window);
        std::atomic<bool> done(false);
        double start = now_ms();
        std::thread presses(post_burst, window, &done);
        while ((!done.load() || strcmp(viewer.file_path, last) != 0) && now_ms() - start < 10000) {
            pump(window);
            usleep(200);
        }
        pump(window); /* the paint of the last image */
        times[i] = now_ms() - start;
        presses.join();
        if (test_message_box_count() != 0 || strcmp(viewer.file_path, last) != 0) {
            fprintf(stderr, "browse_bench: the burst did not end on the sixth image\n");
            return 1;
        }
    }
    report_times("burst", times, runs);
    DestroyWindow(window);
    test_pump_messages(NULL, NULL);
    return 0;
}

int run_walk_back(const char *folder, int runs)
{
    static double times[MAX_RUNS];
    HWND window = make_viewer();
    std::string first = first_image(folder);
    char second[MAX_PATH];
    if (!window || first.empty() ||
        !find_image_beside(first.c_str(), STEP_NEXT, &viewer.folder_order, second, sizeof second, NULL))
        return 1;
    for (int i = 0; i < runs; i++) {
        if (!open_or_fail(window, first.c_str()) || time_key(window, VK_NEXT) < 0 ||
            !open_or_fail(window, second)) /* the worker now walks the files ahead */
            return 1;
        times[i] = time_key(window, VK_PRIOR);
        if (times[i] < 0)
            return 1;
        wait_for_preload(window);
    }
    report_times("walk_back", times, runs);
    DestroyWindow(window);
    test_pump_messages(NULL, NULL);
    return 0;
}

int run_first_step(const char *folder)
{
    HWND window = make_viewer();
    std::string first = first_image(folder);
    if (!window || first.empty() || !open_or_fail(window, first.c_str()))
        return 1;
    double elapsed = time_key(window, VK_NEXT);
    wait_for_preload(window);
    double decode = time_decode(viewer.file_path);
    if (elapsed < 0 || decode < 0)
        return 1;
    printf("first_step_ms %.3f\nfirst_step_over_decode_ms %.3f\n", elapsed, elapsed - decode);
    DestroyWindow(window);
    test_pump_messages(NULL, NULL);
    return 0;
}

double time_paint(HWND window)
{
    double start = now_ms();
    test_paint_window(window);
    return now_ms() - start;
}

int run_zoom(const char *path, int runs, int checkered)
{
    static double times[MAX_RUNS];
    HWND window = make_viewer();
    viewer.decode.show_transparency = checkered;
    if (!window || !open_or_fail(window, path))
        return 1;
    if (checkered && !shows_checkerboard()) {
        fprintf(stderr, "browse_bench: %s has no alpha to show\n", path);
        return 1;
    }
    double worst = 0;
    for (int i = 0; i < 20; i++)
        test_post_key(window, VK_OEM_MINUS, TEST_KEY_CONTROL);
    pump(window);
    for (int step = 0; step < 19; step++) {
        for (int i = 0; i < runs; i++)
            times[i] = time_paint(window);
        std::sort(times, times + runs);
        double median = times[runs / 2];
        worst = std::max(worst, median);
        test_post_key(window, VK_OEM_PLUS, TEST_KEY_CONTROL);
        pump(window);
    }
    printf("zoomed_paint_worst_median_ms %.3f\n", worst);
    /* at 2: a drag across the window, one move at a time */
    test_post_command(window, CMD_FIT_TO_WINDOW, 0);
    test_post_command(window, CMD_ZOOM_IN, 0);
    test_post_command(window, CMD_ZOOM_IN, 0);
    pump(window);
    test_post_mouse(window, WM_LBUTTONDOWN, 1800, 1000, MK_LBUTTON, 0);
    pump(window);
    for (int i = 0; i < runs; i++) {
        double start = now_ms();
        test_post_mouse(window, WM_MOUSEMOVE, 1800 - 8 * (i + 1), 1000 - 4 * (i + 1), MK_LBUTTON, 0);
        pump(window);
        times[i] = now_ms() - start;
    }
    test_post_mouse(window, WM_LBUTTONUP, 0, 0, 0, 0);
    pump(window);
    report_times("drag_move", times, runs);
    DestroyWindow(window);
    test_pump_messages(NULL, NULL);
    return 0;
}

int run_turn(const char *path, int runs)
{
    static double times[MAX_RUNS];
    HWND window = make_viewer();
    if (!window || !open_or_fail(window, path))
        return 1;
    wait_for_preload(window);
    long baseline = status_bytes("VmRSS");
    long block = (long)viewer.dib_size;
    for (int i = 0; i < runs; i++) {
        double start = now_ms();
        test_post_key(window, 'R', TEST_KEY_CONTROL);
        pump(window);
        times[i] = now_ms() - start;
        if (test_message_box_count() != 0) {
            fprintf(stderr, "browse_bench: the turn failed\n");
            return 1;
        }
    }
    report_times("turn", times, runs);
    printf("block_bytes %ld\nbaseline_rss_bytes %ld\npeak_rss_bytes %ld\n", block, baseline, status_bytes("VmHWM"));
    DestroyWindow(window);
    test_pump_messages(NULL, NULL);
    return 0;
}

int run_trash(const char *folder, int runs)
{
    static double trash_times[MAX_RUNS];
    static double step_times[MAX_RUNS];
    HWND window = make_viewer();
    std::string first = first_image(folder);
    if (!window || first.empty() || !open_or_fail(window, first.c_str()))
        return 1;
    for (int i = 0; i < runs; i++) {
        wait_for_preload(window);
        step_times[i] = time_key(window, VK_NEXT);
        wait_for_preload(window);
        test_answer_message_box(IDYES);
        trash_times[i] = time_key(window, VK_DELETE);
        if (step_times[i] < 0 || trash_times[i] < 0 || test_message_box_count() != i + 1) {
            fprintf(stderr, "browse_bench: a step or a move to the trash went nowhere\n");
            return 1;
        }
    }
    report_times("step_preloaded", step_times, runs);
    report_times("trash_and_step", trash_times, runs);
    DestroyWindow(window);
    test_pump_messages(NULL, NULL);
    return 0;
}

int usage(void)
{
    fprintf(stderr, "usage: browse_bench steps FOLDER RUNS\n"
                    "       browse_bench burst FOLDER RUNS\n"
                    "       browse_bench walk-back FOLDER RUNS\n"
                    "       browse_bench first-step FOLDER\n"
                    "       browse_bench zoom FILE RUNS\n"
                    "       browse_bench checker FILE RUNS\n"
                    "       browse_bench turn FILE RUNS\n"
                    "       browse_bench trash FOLDER RUNS\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "first-step") == 0)
        return run_first_step(argv[2]);
    if (argc != 4)
        return usage();
    int runs = atoi(argv[3]);
    if (runs <= 0 || runs > MAX_RUNS)
        return usage();
    if (strcmp(argv[1], "steps") == 0)
        return run_steps(argv[2], runs);
    if (strcmp(argv[1], "walk-back") == 0)
        return run_walk_back(argv[2], runs);
    if (strcmp(argv[1], "burst") == 0)
        return run_burst(argv[2], runs);
    if (strcmp(argv[1], "zoom") == 0)
        return run_zoom(argv[2], runs, 0);
    if (strcmp(argv[1], "checker") == 0)
        return run_zoom(argv[2], runs, 1);
    if (strcmp(argv[1], "turn") == 0)
        return run_turn(argv[2], runs);
    if (strcmp(argv[1], "trash") == 0)
        return run_trash(argv[2], runs);
    return usage();
}
