/* An animated PNG played by the viewer on its real timers (the testing
   seam's timers left to elapse), each frame's paint timed:

     animation_play_bench drift LOOPS
       a 64 x 48 animation of three frames, 20, 30 and 50 ms, played LOOPS
       times round: how late each frame is painted against its due time
       (the first frame's paint plus the delays before it). Goal: every
       frame within one timer tick (10 ms), the last as well as the first.
     animation_play_bench rate SECONDS
       a 1920 x 1080 animation of 30 frames at 30 a second, played for
       SECONDS: frames painted per second, and the user-interface thread's
       processor time per frame (its work: taking the prepared block and
       painting it; nothing is decoded there).

   The files are generated in a folder of the system's temporary folder,
   removed at the end. Each result is one "name value" line; the exit
   status is 0 when everything ran. */
#include "viewer.h"

#include "apng_writer.h"
#include "bench_timing.h"
#include "temp_dir.h"

#include <win32_testing.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr double TICK_MS = 10.0;
constexpr int MAX_PAINTS = 100000;

struct Paint {
    double at_ms;
    uint32_t frame;
};

Paint paints[MAX_PAINTS];
int paint_count = 0;
uint32_t last_frame_painted = UINT32_MAX;

/* A paint of a frame other than the one painted last. */
void note_paint(HWND)
{
    uint32_t frame = animation_frame_shown();
    if (frame == last_frame_painted || paint_count >= MAX_PAINTS)
        return;
    last_frame_painted = frame;
    paints[paint_count++] = Paint{now_ms(), frame};
}

double thread_cpu_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

std::vector<uint8_t> frame_pixels(uint32_t w, uint32_t h, int n)
{
    std::vector<uint8_t> p((size_t)w * h * 4);
    uint32_t x = 777u + (uint32_t)n;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t i = 0; i < w; i++) {
            x = x * 1103515245u + 12345u;
            uint8_t *px = &p[((size_t)y * w + i) * 4];
            px[0] = (uint8_t)((i + 9 * n) * 255 / w + ((x >> 16) & 7));
            px[1] = (uint8_t)(y * 255 / h + ((x >> 20) & 7));
            px[2] = (uint8_t)(40 * n);
            px[3] = 255;
        }
    return p;
}

std::string write_animation(const char *folder, const char *name, uint32_t w, uint32_t h,
                            const std::vector<uint16_t> &delays_ms)
{
    ApngSpec spec;
    spec.width = w;
    spec.height = h;
    spec.color_type = 2;
    for (size_t n = 0; n < delays_ms.size(); n++)
        spec.frames.push_back({w, h, 0, 0, delays_ms[n], 1000, 0, 0, frame_pixels(w, h, (int)n)});
    std::string path = std::string(folder) + "/" + name;
    return write_file(path, write_apng(spec)) ? path : std::string();
}

HWND open_viewer(const char *path)
{
    test_user_reset();
    test_timers_elapse(TRUE);
    HACCEL accelerators = NULL;
    HWND window = start_viewer(GetModuleHandleA(NULL), "", &accelerators);
    if (!window)
        return NULL;
    test_after_paint(note_paint);
    open_image_file(window, path);
    return window;
}

/* The message loop for `ms`, or until `frames` frames were painted. */
void play_for(HWND window, double ms, int frames)
{
    double end = now_ms() + ms;
    while (now_ms() < end && paint_count < frames) {
        test_pump_messages(window, NULL);
        usleep(200);
    }
}

int run_drift(const char *folder, int loops)
{
    const std::vector<uint16_t> delays = {20, 30, 50};
    std::string path = write_animation(folder, "drift.png", 64, 48, delays);
    HWND window = path.empty() ? NULL : open_viewer(path.c_str());
    if (!window)
        return 1;
    int frames = loops * (int)delays.size() + 1;
    play_for(window, loops * 100.0 + 5000.0, frames);
    DestroyWindow(window);
    test_pump_messages(window, NULL);
    if (paint_count < frames) {
        fprintf(stderr, "animation_play_bench: %d frames painted of %d\n", paint_count, frames);
        return 1;
    }
    double due = paints[0].at_ms, worst = 0, last = 0, sum = 0;
    for (int i = 1; i < frames; i++) {
        due += delays[paints[i - 1].frame];
        double late = paints[i].at_ms - due;
        worst = std::max(worst, std::abs(late));
        sum += late;
        last = late;
    }
    printf("drift_frames %d\ndrift_worst_ms %.2f\ndrift_mean_late_ms %.2f\ndrift_last_frame_late_ms %.2f\n",
           frames - 1, worst, sum / (frames - 1), last);
    printf("drift_goal_within_tick %s\n", worst <= TICK_MS ? "met" : "MISSED");
    return 0;
}

int run_rate(const char *folder, double seconds)
{
    std::vector<uint16_t> delays(30, 33);
    std::string path = write_animation(folder, "rate.png", 1920, 1080, delays);
    HWND window = path.empty() ? NULL : open_viewer(path.c_str());
    if (!window)
        return 1;
    play_for(window, 2000, 2); /* the first frames in, the worker started */
    int first = paint_count;
    double start = now_ms(), cpu = thread_cpu_ms();
    play_for(window, seconds * 1000, MAX_PAINTS);
    double wall = now_ms() - start, used = thread_cpu_ms() - cpu;
    int shown = paint_count - first;
    DestroyWindow(window);
    test_pump_messages(window, NULL);
    /* The loop's own 0.2 ms naps and empty pumps count in the thread's time. */
    printf("rate_frames_per_second %.2f\nrate_goal_per_second 30.30\nrate_ui_thread_cpu_ms_per_frame %.2f\n",
           shown * 1000.0 / wall, shown ? used / shown : 0.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || (strcmp(argv[1], "drift") != 0 && strcmp(argv[1], "rate") != 0)) {
        fprintf(stderr, "usage: animation_play_bench drift LOOPS | rate SECONDS\n");
        return 2;
    }
    TempDir folder;
    if (folder.path.empty())
        return 1;
    TempRegistry registry;
    int status = strcmp(argv[1], "drift") == 0 ? run_drift(folder.path.c_str(), atoi(argv[2]))
                                               : run_rate(folder.path.c_str(), atof(argv[2]));
    return status;
}
