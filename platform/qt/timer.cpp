/* Timers (user32): SetTimer and KillTimer for a window's timers, each a Qt
   timer on the user-interface thread. A timer that has elapsed is due; the
   message loop makes WM_TIMER of it when nothing else is waiting (after
   WM_PAINT, as on Windows), and a due timer gives one WM_TIMER however
   often it elapsed meanwhile. Timers that call a TIMERPROC and thread
   timers (no window) are not supported. */
#include "qt_backend.h"
#include "seam.h"
#include "user_internal.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

constexpr int MAX_TIMERS = 64;
/* Windows' USER_TIMER_MINIMUM and USER_TIMER_MAXIMUM. */
constexpr UINT TIMER_MINIMUM = 0x0000000A;
constexpr UINT TIMER_MAXIMUM = 0x7FFFFFFF;

struct TimerRecord {
    HWND window; /* null: the slot is free */
    UINT_PTR id;
    QTimer *timer;
    bool due;
};

TimerRecord timers[MAX_TIMERS];

TimerRecord *find_timer(HWND window, UINT_PTR id)
{
    for (TimerRecord &t : timers)
        if (t.window != nullptr && t.window == window && t.id == id)
            return &t;
    return nullptr;
}

TimerRecord *free_timer(void)
{
    for (TimerRecord &t : timers)
        if (t.window == nullptr)
            return &t;
    return nullptr;
}

void release(TimerRecord *t)
{
    delete t->timer;
    *t = TimerRecord{};
}

} // namespace

bool user_next_timer(HWND filter, MSG *msg, bool remove)
{
    for (TimerRecord &t : timers) {
        if (t.window == nullptr || !t.due || (filter != nullptr && filter != t.window))
            continue;
        *msg = {t.window, WM_TIMER, (WPARAM)t.id, 0, user_message_time(), {0, 0}};
        if (remove)
            t.due = false;
        return true;
    }
    return false;
}

void user_kill_timers_of(HWND window)
{
    for (TimerRecord &t : timers)
        if (t.window != nullptr && t.window == window)
            release(&t);
}

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure)
{
    if (window == nullptr || procedure != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER); /* thread timers and timer procedures are not supported */
        return 0;
    }
    if (user_window(window) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    /* as on Windows, a period out of range is brought into it */
    elapse = elapse < TIMER_MINIMUM ? TIMER_MINIMUM : elapse > TIMER_MAXIMUM ? TIMER_MAXIMUM : elapse;
    TimerRecord *t = find_timer(window, id);
    if (t == nullptr) { /* the same id again replaces the timer */
        t = free_timer();
        if (t == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        qt_ensure_application();
        t->window = window;
        t->id = id;
        t->timer = new QTimer;
        QObject::connect(t->timer, &QTimer::timeout, [window, id] {
            TimerRecord *fired = find_timer(window, id);
            bool taken = platform_seam != nullptr && platform_seam->timer_elapsed != nullptr &&
                         platform_seam->timer_elapsed(window, id);
            if (fired != nullptr && !taken)
                fired->due = true;
        });
    }
    t->due = false;
    t->timer->start((int)elapse);
    return 1; /* nonzero for a window's timer */
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id)
{
    TimerRecord *t = find_timer(window, id);
    if (t == nullptr) {
        SetLastError(user_window(window) == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    release(t); /* a WM_TIMER not yet taken goes too */
    return TRUE;
}

int user_make_timers_due(HWND window)
{
    int fired = 0;
    for (TimerRecord &t : timers)
        if (t.window != nullptr && t.window == window) {
            t.due = true;
            fired++;
        }
    return fired;
}
