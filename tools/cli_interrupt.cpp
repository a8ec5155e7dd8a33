/* Temporary files that an interrupt removes. Whoever makes a temporary
   file (an output's, or the copy of a PNG file that came down a pipe)
   takes a record for it and keeps its name there until the file is gone or
   renamed; SIGINT, SIGTERM or SIGHUP remove every recorded file and end the
   process by the same signal, so that the shell sees the usual status of
   an interrupted program and no target is touched.

   A record changes only between begin_temp_change and end_temp_change (the
   file is made, renamed or removed meanwhile). A signal that comes while a
   record changes can't know whether its file exists yet, so it leaves the
   removal to the worker that changes it: at end_temp_change that worker
   sees the interrupt and finishes it. The handler only reads the name of a
   record it has claimed, and a worker never writes a claimed record again:
   it waits for the end instead. Everything here is async-signal-safe. */
#include "cli.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

enum TempState {
    TEMP_NONE,      /* no file */
    TEMP_CHANGING,  /* the worker makes, renames or removes its file */
    TEMP_RECORDED,  /* path names the worker's file */
    TEMP_CLAIMED,   /* an interrupt removes path; the worker keeps off */
};

struct TempRecord {
    std::atomic<int> state;
    char path[CLI_PATH_SIZE];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

/* Each worker holds at most two at a time: its output's and its input's. */
const int TEMP_RECORD_COUNT = 2 * CLI_MAX_JOBS;
TempRecord temp_records[TEMP_RECORD_COUNT];
/* The signal that interrupted the run, or 0. */
std::atomic<int> interrupt_signal{0};

#ifndef _WIN32
const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
#else
/* Ctrl+C and Ctrl+Break, which the C run-time calls SIGINT and SIGBREAK. */
const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGBREAK};
#endif

/* Claims and removes every recorded file; false while some record is
   still changing. A claimed file is removed again: a library call under
   way may have opened its name anew. */
bool remove_recorded_temps(void)
{
    bool settled = true;
    for (TempRecord &record : temp_records) {
        int state = TEMP_RECORDED;
        if (record.state.compare_exchange_strong(state, TEMP_CLAIMED) || state == TEMP_CLAIMED)
            unlink(record.path);
        else if (state == TEMP_CHANGING)
            settled = false;
    }
    return settled;
}

/* Ends the process by sig, its default action restored. From the handler
   the signal is taken as soon as the handler returns. */
void end_by_signal(int sig)
{
#ifndef _WIN32
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, NULL);
#else
    signal(sig, SIG_DFL);
#endif
    raise(sig);
}

void finish_interrupt(void)
{
    if (remove_recorded_temps())
        end_by_signal(interrupt_signal.load());
}

void on_interrupt(int sig)
{
    int none = 0;
    interrupt_signal.compare_exchange_strong(none, sig);
    finish_interrupt();
#ifdef _WIN32
    signal(sig, on_interrupt); /* the C run-time resets the handler before the call */
#endif
}

/* A worker that meets an interrupt waits for the process to end. */
[[noreturn]] void wait_for_the_end(void)
{
    for (;;) {
#ifndef _WIN32
        pause();
#else
        Sleep(INFINITE);
#endif
    }
}

} // namespace

void install_interrupt_cleanup(void)
{
#ifndef _WIN32
    struct sigaction action = {};
    action.sa_handler = on_interrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : CLEANUP_SIGNALS)
        sigaddset(&action.sa_mask, sig);
    for (int sig : CLEANUP_SIGNALS)
        sigaction(sig, &action, NULL);
#else
    for (int sig : CLEANUP_SIGNALS)
        signal(sig, on_interrupt);
#endif
}

bool interrupted(void)
{
    return interrupt_signal.load() != 0;
}

int begin_new_temp(void)
{
    for (;;) {
        for (int record = 0; record < TEMP_RECORD_COUNT; record++) {
            if (interrupted())
                wait_for_the_end();
            int state = TEMP_NONE;
            if (temp_records[record].state.compare_exchange_strong(state, TEMP_CHANGING))
                return record;
        }
        std::this_thread::yield();
    }
}

void begin_temp_change(int record)
{
    TempRecord &temp = temp_records[record];
    int state = temp.state.load();
    if (interrupted() || state == TEMP_CLAIMED)
        wait_for_the_end();
    if (!temp.state.compare_exchange_strong(state, TEMP_CHANGING))
        wait_for_the_end(); /* claimed meanwhile */
}

void end_temp_change(int record, const char *path)
{
    TempRecord &temp = temp_records[record];
    if (path)
        snprintf(temp.path, sizeof temp.path, "%s", path);
    temp.state.store(path ? TEMP_RECORDED : TEMP_NONE);
    if (interrupted()) {
        finish_interrupt();
        wait_for_the_end();
    }
}

int create_guarded_temp(const char *target, char *temp, int *record, char *message)
{
    *record = begin_new_temp();
    int made = create_temp_beside(target, temp, message);
    end_temp_change(*record, made ? temp : NULL);
    return made;
}

int replace_guarded_temp(int record, const char *temp, const char *target, char *message)
{
    begin_temp_change(record);
    int replaced = replace_with_temp(temp, target, message);
    end_temp_change(record, NULL);
    return replaced;
}

void remove_guarded_temp(int record, const char *temp)
{
    begin_temp_change(record);
    unlink(temp);
    end_temp_change(record, NULL);
}

void hold_temp(const char *temp, HeldTemp *held)
{
    held->descriptor = -1;
#ifndef _WIN32
    held->descriptor = open(temp, O_WRONLY | O_CLOEXEC);
    if (held->descriptor >= 0) {
        snprintf(held->name, sizeof held->name, "/proc/self/fd/%d", held->descriptor);
        if (access(held->name, W_OK) == 0)
            return;
    }
#endif
    snprintf(held->name, sizeof held->name, "%s", temp);
}

void release_temp(HeldTemp *held)
{
    if (held->descriptor >= 0)
        close(held->descriptor);
    held->descriptor = -1;
}
