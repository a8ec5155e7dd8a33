/* The message loop (user32): one queue of posted messages for the one user
   interface thread, the quit flag, and WM_PAINT made up when nothing else
   is waiting, all in the order Windows uses: posted messages, then WM_QUIT,
   then WM_PAINT. With nothing to return, GetMessageA waits on Qt's event
   loop, whose events (keys, the close box, menu choices, resizing) post the
   messages. */
#include "qt_backend.h"
#include "seam.h"
#include "user_internal.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <string.h>

#include <mutex>

namespace {

/* Windows refuses to post past 10000 messages; our programs never get near
   this. */
constexpr int QUEUE_SIZE = 4096;

struct QueuedMessage {
    MSG msg;
    BYTE modifiers;
    bool has_modifiers;
};

/* The queue takes posts from any thread, as Windows' does (a worker hands
   its result back with PostMessageA); everything else here belongs to the
   user-interface thread. */
std::mutex queue_lock;
QueuedMessage queue[QUEUE_SIZE];
int queue_head = 0;
int queue_count = 0;
bool quit_pending = false;
int quit_code = 0;
LONG last_message_time = 0;

/* Nothing is waiting: a testing library may have a step to take. */
bool idle_step(void)
{
    return platform_seam != nullptr && platform_seam->idle();
}

QueuedMessage &queued(int i)
{
    return queue[(queue_head + i) % QUEUE_SIZE];
}

bool is_control_of(HWND window, HWND parent)
{
    WindowRecord *record = user_window(window);
    return record != nullptr && record->kind == WINDOW_CONTROL && record->parent == parent;
}

/* The window filter: null for every message, -1 for thread messages only,
   else the window and its controls. */
bool matches(const MSG &m, HWND filter, UINT filter_min, UINT filter_max)
{
    if (filter == reinterpret_cast<HWND>(-1) && m.hwnd != nullptr)
        return false;
    if (filter != nullptr && filter != reinterpret_cast<HWND>(-1) && m.hwnd != filter &&
        !is_control_of(m.hwnd, filter))
        return false;
    return (filter_min == 0 && filter_max == 0) || (m.message >= filter_min && m.message <= filter_max);
}

void remove_at(int index)
{
    for (int i = index; i > 0; i--)
        queued(i) = queued(i - 1);
    queue_head = (queue_head + 1) % QUEUE_SIZE;
    queue_count--;
}

bool take_posted(MSG *msg, HWND filter, UINT filter_min, UINT filter_max, bool remove)
{
    std::lock_guard<std::mutex> guard(queue_lock);
    for (int i = 0; i < queue_count; i++) {
        QueuedMessage &entry = queued(i);
        if (!matches(entry.msg, filter, filter_min, filter_max))
            continue;
        *msg = entry.msg;
        if (remove) {
            user_note_key_message(msg, entry.modifiers, entry.has_modifiers);
            remove_at(i);
        }
        return true;
    }
    return false;
}

bool post_at_front(const MSG &msg)
{
    std::lock_guard<std::mutex> guard(queue_lock);
    if (queue_count == QUEUE_SIZE)
        return false;
    queue_head = (queue_head + QUEUE_SIZE - 1) % QUEUE_SIZE;
    queue_count++;
    queued(0) = {msg, 0, false};
    return true;
}

void flush_deferred_deletes(void)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool valid_filter(HWND window)
{
    return window == nullptr || window == reinterpret_cast<HWND>(-1) || user_window(window) != nullptr;
}

/* A post from another thread wakes the user-interface thread's wait. */
void wake_user_thread(void)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread())
        return;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(application->thread());
    if (dispatcher != nullptr)
        dispatcher->wakeUp();
}

/* The queue's last message is a mouse move of the same window. */
bool replaces_last_move(const MSG &msg)
{
    if (msg.message != WM_MOUSEMOVE || queue_count == 0)
        return false;
    const MSG &last = queued(queue_count - 1).msg;
    return last.message == WM_MOUSEMOVE && last.hwnd == msg.hwnd;
}

/* Posted messages, then WM_QUIT, then WM_PAINT, then WM_TIMER, as Windows
   orders them. */
bool take_message(MSG *msg, HWND window, UINT filter_min, UINT filter_max, bool remove)
{
    if (take_posted(msg, window, filter_min, filter_max, remove))
        return true;
    if (quit_pending) {
        /* WM_QUIT comes whatever the filter, once the posted messages are gone */
        *msg = {nullptr, WM_QUIT, (WPARAM)(INT_PTR)quit_code, 0, user_message_time(), {0, 0}};
        if (remove)
            quit_pending = false;
        return true;
    }
    bool any = filter_min == 0 && filter_max == 0;
    if ((any || (WM_PAINT >= filter_min && WM_PAINT <= filter_max)) && user_next_paint(window, msg))
        return true;
    return (any || (WM_TIMER >= filter_min && WM_TIMER <= filter_max)) && user_next_timer(window, msg, remove);
}

} // namespace

DWORD user_message_time(void)
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return (DWORD)clock.elapsed();
}

bool user_post(HWND window, UINT message, WPARAM wparam, LPARAM lparam, BYTE modifiers, bool has_modifiers)
{
    MSG msg = {window, message, wparam, lparam, user_message_time(), {0, 0}};
    {
        std::lock_guard<std::mutex> guard(queue_lock);
        if (replaces_last_move(msg)) {
            queued(queue_count - 1) = {msg, modifiers, has_modifiers}; /* Windows keeps only the newest move */
            return true;
        }
        if (queue_count == QUEUE_SIZE) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return false;
        }
        queued(queue_count++) = {msg, modifiers, has_modifiers};
    }
    wake_user_thread();
    return true;
}

/* A destroyed window's messages go with it. */
void user_purge_messages(HWND window)
{
    std::lock_guard<std::mutex> guard(queue_lock);
    for (int i = queue_count - 1; i >= 0; i--)
        if (queued(i).msg.hwnd == window)
            remove_at(i);
}

bool user_take_message(MSG *msg, HWND window, UINT filter_min, UINT filter_max, bool remove)
{
    bool taken = take_message(msg, window, filter_min, filter_max, remove);
    if (taken && remove)
        last_message_time = (LONG)msg->time;
    return taken;
}

void user_wait_for_events(void)
{
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    flush_deferred_deletes();
}

bool user_run_modal(bool (*done)(void *context), void *context)
{
    for (;;) {
        if (done(context))
            return true;
        flush_deferred_deletes();
        MSG msg;
        if (user_take_message(&msg, nullptr, 0, 0, true)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage((int)msg.wParam); /* for the loop outside */
                return false;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        if (!idle_step())
            user_wait_for_events();
    }
}

bool user_quit_pending(int *exit_code)
{
    if (quit_pending && exit_code != nullptr)
        *exit_code = quit_code;
    return quit_pending;
}

void user_clear_quit(void)
{
    quit_pending = false;
    quit_code = 0;
}

void user_clear_queue(void)
{
    std::lock_guard<std::mutex> guard(queue_lock);
    queue_head = queue_count = 0;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filter_min, UINT filter_max)
{
    if (msg == nullptr || !valid_filter(window)) {
        SetLastError(msg == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    qt_ensure_application();
    for (;;) {
        flush_deferred_deletes();
        if (user_take_message(msg, window, filter_min, filter_max, true))
            return msg->message != WM_QUIT;
        if (!idle_step())
            user_wait_for_events();
    }
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filter_min, UINT filter_max, UINT remove)
{
    if (msg == nullptr || (remove & ~(UINT)(PM_REMOVE | 0x0002)) != 0 || !valid_filter(window)) {
        SetLastError(valid_filter(window) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE; /* only PM_REMOVE and PM_NOYIELD are understood */
    }
    qt_ensure_application();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    flush_deferred_deletes();
    return user_take_message(msg, window, filter_min, filter_max, (remove & PM_REMOVE) != 0);
}

LONG WINAPI GetMessageTime(void)
{
    return last_message_time;
}

BOOL WINAPI TranslateMessage(CONST MSG *msg)
{
    if (msg == nullptr)
        return FALSE;
    bool down = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool key = down || msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
    char c;
    if (down && user_key_char((UINT)msg->wParam, user_modifiers_now(), &c)) {
        UINT message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
        /* the character comes next, before any key that followed */
        post_at_front({msg->hwnd, message, (WPARAM)(unsigned char)c, msg->lParam, msg->time, msg->pt});
    }
    return key;
}

LRESULT WINAPI DispatchMessageA(CONST MSG *msg)
{
    if (msg == nullptr || msg->hwnd == nullptr)
        return 0;
    WindowRecord *record = user_window(msg->hwnd);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return user_call(record, msg->message, msg->wParam, msg->lParam);
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (window != nullptr && user_window(window) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE); /* HWND_BROADCAST included */
        return FALSE;
    }
    return user_post(window, message, wparam, lparam, 0, false);
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return user_call(record, message, wparam, lparam);
}

VOID WINAPI PostQuitMessage(int exit_code)
{
    quit_pending = true;
    quit_code = exit_code;
}
