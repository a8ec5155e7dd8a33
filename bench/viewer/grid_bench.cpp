/* The thumbnail grid's benchmark helper, run by bench/viewer/grid.sh:

     grid_bench FOLDER
       the viewer's main window (1920 x 1080 client area) opens the first
       image of FOLDER (a small one) and then the grid, with the thumbnail
       cache ($XDG_CACHE_HOME) empty: the time to the first screen of
       tiles made (each on screen made or broken), and to every tile of the
       folder; the same first screen's files decoded plainly (the viewer's
       decode, a BMP read whole) on as many threads as the grid has
       workers, the floor; the grid left and opened again, the time to its
       first screen from the warm cache; the UI thread's time per wheel
       notch (its scroll and paint) down through the grid; the peak memory
       over the window with the grid open and empty of tiles.

   Each result is one "name value" line on standard output, times in
   milliseconds, memory in bytes. The exit status is 0 when everything ran. */
#include "viewer.h"

#include "resource.h"

#include "bench_timing.h"

#include <win32_testing.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int CLIENT_WIDTH = 1920;
constexpr int CLIENT_HEIGHT = 1080;
constexpr int NOTCHES = 60;

HACCEL accelerators;

void pump(HWND window)
{
    test_pump_messages(window, accelerators);
}

/* Until every tile in [first, last) is made or broken. */
double wait_for_tiles(HWND window, int first, int last, double start)
{
    for (;;) {
        pump(window);
        int waiting = 0;
        for (int i = first; i < last && !waiting; i++)
            waiting = grid_tile_state(i) == GRID_TILE_WAITING;
        if (!waiting && grid_tile_count() > 0)
            return now_ms() - start;
        usleep(200);
    }
}

double first_screen(HWND window)
{
    double start = now_ms();
    test_post_command(window, CMD_THUMBNAILS, 0);
    while (grid_tile_count() == 0) {
        pump(window);
        usleep(200);
    }
    int first, last;
    grid_tiles_on_screen(window, &first, &last);
    return wait_for_tiles(window, first, last, start);
}

/* The plain decodes of the files, shared out over `threads` threads. */
double plain_decodes(const std::vector<std::string> &paths, int threads)
{
    std::atomic<size_t> next{0};
    double start = now_ms();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < paths.size();) {
                OpenedFile opened;
                prepare_opened_file(&opened, paths[i].c_str());
                read_opened_file(&opened, NULL);
                free_opened_file(&opened);
            }
        });
    for (std::thread &t : pool)
        t.join();
    return now_ms() - start;
}

int run(const char *folder)
{
    test_user_reset();
    HWND window = start_viewer(GetModuleHandleA(NULL), "", &accelerators);
    if (!window || !test_set_client_size(window, CLIENT_WIDTH, CLIENT_HEIGHT))
        return 1;
    pump(window);
    std::vector<std::string> names;
    DIR *d = opendir(folder);
    for (struct dirent *e; d && (e = readdir(d));)
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    if (d)
        closedir(d);
    std::sort(names.begin(), names.end());
    if (names.empty())
        return 1;
    std::string first_path = std::string(folder) + "/" + names[0];
    open_image_file(window, first_path.c_str());
    pump(window);
    long baseline = status_bytes("VmRSS");

    double cold = first_screen(window);
    int first, last;
    grid_tiles_on_screen(window, &first, &last);
    double start_all = now_ms() - cold;
    while (grid_busy()) { /* every tile the grid keeps (all of a folder of up to a thousand) */
        usleep(200);
        pump(window);
    }
    double every = now_ms() - start_all;
    long peak = status_bytes("VmHWM");
    printf("tiles %d\nfirst_screen_tiles %d\nworkers %d\n", grid_tile_count(), last - first, grid_pool_workers());
    printf("cold_first_screen_ms %.1f\nevery_tile_ms %.1f\n", cold, every);

    std::vector<std::string> screen, all;
    for (int i = 0; i < grid_tile_count(); i++) {
        std::string path = std::string(folder) + "/" + grid_tile_name(i);
        all.push_back(path);
        if (i >= first && i < last)
            screen.push_back(path);
    }
    int workers = grid_pool_workers();

    /* Scrolling: each notch's message, scroll and paint on the UI thread,
       ten notches down, ten up, and so on (each moves half a row). */
    std::vector<double> frames;
    for (int n = 0; n < NOTCHES; n++) {
        test_post_mouse(window, WM_MOUSEWHEEL, 100, 100, 0, n / 10 % 2 ? WHEEL_DELTA : -WHEEL_DELTA);
        double start = now_ms();
        pump(window);
        frames.push_back(now_ms() - start);
        while (grid_busy()) { /* tiles made again off the UI thread's clock */
            usleep(200);
            pump(window);
        }
    }
    report_times("scroll_frame", frames.data(), (int)frames.size());
    printf("peak_over_empty_grid_bytes %ld\n", peak - baseline);

    test_post_command(window, CMD_THUMBNAILS, 0); /* leave */
    pump(window);
    double warm = first_screen(window);
    printf("warm_first_screen_ms %.1f\n", warm);
    test_post_command(window, CMD_THUMBNAILS, 0);
    pump(window);

    double floor_screen = plain_decodes(screen, workers);
    double floor_all = plain_decodes(all, workers);
    printf("plain_first_screen_ms %.1f\nplain_every_ms %.1f\n", floor_screen, floor_all);
    printf("first_screen_over_plain %.2f\nevery_over_plain %.2f\n", cold / floor_screen, every / floor_all);
    DestroyWindow(window);
    pump(window);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: grid_bench FOLDER\n");
        return 2;
    }
    return run(argv[1]);
}
