/* map_timer NAME ROUNDS PROGRAM [ARGUMENT...]: bench/viewer/peers.sh's
   clock for a viewer seen from outside, the same for ours and for other
   programs. On the display of $DISPLAY, with no window manager: starts the
   program two times to warm up, then ROUNDS times, its output thrown away,
   and measures each round from just before the fork to the map of its
   first top-level window ("NAME.map") and to the last drawing on the
   screen before it has been still for QUIET_MS ("NAME.drawn", seen through
   the DAMAGE extension on the root window); then ends the program. Prints
   "NAME.map.median", ".min" and ".max" in milliseconds, and the same for
   NAME.drawn. Exit status 0 when every round mapped a window. */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "launch_report.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int WARMUP_ROUNDS = 2;
constexpr int MAX_ROUNDS = 1000;
constexpr double QUIET_MS = 400;
constexpr double GIVE_UP_MS = 20000;

double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

struct Round {
    double map_ms;   /* negative: no window mapped */
    double drawn_ms; /* the last drawing before the quiet spell */
};

struct Watch {
    Display *display;
    int damage_event;
    Damage damage;
};

pid_t start(char **program)
{
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execvp(program[0], program);
        _exit(127);
    }
    return child;
}

/* Waits up to ms for the next event; true when one is there. */
bool next_event(Display *display, double ms, XEvent *event)
{
    if (XPending(display) == 0) {
        XFlush(display);
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        if (poll(&fd, 1, ms < 1 ? 1 : (int)ms) <= 0 || XPending(display) == 0)
            return false;
    }
    XNextEvent(display, event);
    return true;
}

Round run_once(Watch *screen, char **program)
{
    Round round = {-1, -1};
    XDamageSubtract(screen->display, screen->damage, None, None);
    XSync(screen->display, True); /* what earlier rounds left is not this one's */
    double start_ms = now_ms();
    pid_t child = start(program);
    if (child < 0)
        return round;
    double last_ms = start_ms;
    bool exited = false;
    while (!exited) {
        double now = now_ms();
        if (now - start_ms > GIVE_UP_MS || (round.map_ms >= 0 && now - last_ms > QUIET_MS))
            break;
        XEvent event;
        double wait = round.map_ms >= 0 ? QUIET_MS - (now - last_ms) : 50;
        if (next_event(screen->display, wait, &event)) {
            double at = now_ms() - start_ms;
            if (event.type == MapNotify && !event.xmap.override_redirect && round.map_ms < 0) {
                round.map_ms = round.drawn_ms = at;
                last_ms = now_ms();
            } else if (event.type == screen->damage_event + XDamageNotify) {
                XDamageSubtract(screen->display, screen->damage, None, None);
                if (round.map_ms >= 0) {
                    round.drawn_ms = at;
                    last_ms = now_ms();
                }
            }
        }
        exited = waitpid(child, nullptr, WNOHANG) == child;
    }
    if (!exited) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    return round;
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = argc >= 4 ? atoi(argv[2]) : 0;
    if (rounds < 1 || rounds > MAX_ROUNDS) {
        fprintf(stderr, "usage: map_timer NAME ROUNDS PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    Watch screen = {XOpenDisplay(nullptr), 0, 0};
    int error_base;
    if (screen.display == nullptr || !XDamageQueryExtension(screen.display, &screen.damage_event, &error_base)) {
        fprintf(stderr, "map_timer: no display with the DAMAGE extension\n");
        return 1;
    }
    Window root = DefaultRootWindow(screen.display);
    XSelectInput(screen.display, root, SubstructureNotifyMask);
    screen.damage = XDamageCreate(screen.display, root, XDamageReportNonEmpty);
    std::vector<double> maps, drawn;
    for (int i = 0; i < WARMUP_ROUNDS + rounds; i++) {
        Round round = run_once(&screen, argv + 3);
        if (round.map_ms < 0) {
            fprintf(stderr, "map_timer: %s mapped no window\n", argv[3]);
            return 1;
        }
        if (i >= WARMUP_ROUNDS) {
            maps.push_back(round.map_ms);
            drawn.push_back(round.drawn_ms);
        }
    }
    report_launch_times(argv[1], "map", maps);
    report_launch_times(argv[1], "drawn", drawn);
    XCloseDisplay(screen.display);
    return 0;
}
