/* launch_timer NAME ROUNDS PROGRAM [ARGUMENT...]: bench/viewer/run.sh's
   clock for launches. Starts the program two times to warm up, then ROUNDS
   times, one after the other, its output thrown away, and measures each
   round from just before the fork to the program's first paint (which the
   program notes itself through paint_clock.h) and to its exit. Prints
   "NAME.exit.median", ".min" and ".max" lines in milliseconds, and the
   same for NAME.paint when the program noted a paint in every round. Exit
   status 0 when every round ended with status 0. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "launch_report.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int WARMUP_ROUNDS = 2;
constexpr int MAX_ROUNDS = 1000;

double now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

/* One round: the program's exit time in ms, or a negative one when it
   could not be started or failed. */
double run_once(char **program, const char *log)
{
    double start = now_ns();
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        char launched[64];
        snprintf(launched, sizeof launched, "%.0f", start);
        setenv("GLIMMERBOX_LAUNCH_NS", launched, 1);
        setenv("GLIMMERBOX_PAINT_LOG", log, 1);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execv(program[0], program);
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    double ms = (now_ns() - start) / 1e6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

std::vector<double> read_paints(const char *log)
{
    std::vector<double> paints;
    FILE *file = fopen(log, "r");
    double ms;
    while (file != nullptr && fscanf(file, "%lf", &ms) == 1)
        paints.push_back(ms);
    if (file != nullptr)
        fclose(file);
    return paints;
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = argc >= 4 ? atoi(argv[2]) : 0;
    if (rounds < 1 || rounds > MAX_ROUNDS) {
        fprintf(stderr, "usage: launch_timer NAME ROUNDS PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    char log[] = "/tmp/glimmerbox-launch-XXXXXX";
    int fd = mkstemp(log);
    if (fd < 0) {
        perror("launch_timer");
        return 1;
    }
    close(fd);
    std::vector<double> exits;
    bool ok = true;
    for (int i = 0; i < WARMUP_ROUNDS + rounds && ok; i++) {
        FILE *emptied = i == WARMUP_ROUNDS ? fopen(log, "w") : nullptr; /* the warm-up's paints don't count */
        if (emptied != nullptr)
            fclose(emptied);
        double ms = run_once(argv + 3, log);
        ok = ms >= 0;
        if (i >= WARMUP_ROUNDS)
            exits.push_back(ms);
    }
    std::vector<double> paints = read_paints(log);
    unlink(log);
    if (!ok) {
        fprintf(stderr, "launch_timer: %s failed\n", argv[3]);
        return 1;
    }
    report_launch_times(argv[1], "exit", exits);
    if (paints.size() == exits.size())
        report_launch_times(argv[1], "paint", paints);
    return 0;
}
