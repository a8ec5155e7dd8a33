/* Threads (kernel32) on std::thread. A thread handle is the address of a
   ThreadRecord kept in one table (one lock for all threads), so a stale or
   made-up handle is refused with ERROR_INVALID_HANDLE. Closing the handle
   leaves the thread running, as on Windows; its record then goes when the
   thread ends. Supported: no security attributes (or a record that does not
   ask for inheritance), any stack size (the system's own is used), flags 0
   (no CREATE_SUSPENDED). STILL_ACTIVE (259) is the exit code of a thread
   that runs. */
#include <windows.h>

#include "thread_internal.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <thread>

namespace {

constexpr DWORD STILL_RUNNING = 259; /* STILL_ACTIVE */

struct ThreadRecord {
    std::thread thread;
    std::mutex lock;
    std::condition_variable ended;
    bool done;
    bool closed; /* the handle is gone: the thread frees the record */
    DWORD exit_code;
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
};

struct ThreadTable {
    std::mutex lock;
    std::set<ThreadRecord *> live;
};

std::atomic<DWORD> next_id{1};

/* Never destroyed, so that handles may still be closed during exit. */
ThreadTable &thread_table()
{
    static ThreadTable *table = new ThreadTable;
    return *table;
}

ThreadRecord *find_thread(HANDLE object)
{
    ThreadTable &table = thread_table();
    std::lock_guard<std::mutex> guard(table.lock);
    ThreadRecord *record = static_cast<ThreadRecord *>(object);
    return table.live.count(record) != 0 ? record : nullptr;
}

void run(ThreadRecord *record)
{
    DWORD code = record->start(record->parameter);
    bool closed;
    {
        std::lock_guard<std::mutex> guard(record->lock);
        record->done = true;
        record->exit_code = code;
        record->ended.notify_all();
        closed = record->closed;
    }
    if (closed)
        delete record; /* detached when its handle was closed */
}

} // namespace

bool thread_close_handle(HANDLE object)
{
    ThreadTable &table = thread_table();
    ThreadRecord *record = static_cast<ThreadRecord *>(object);
    {
        std::lock_guard<std::mutex> guard(table.lock);
        if (table.live.erase(record) == 0)
            return false;
    }
    {
        std::lock_guard<std::mutex> guard(record->lock);
        if (!record->done) {
            record->closed = true;
            record->thread.detach();
            return true;
        }
    }
    record->thread.join();
    delete record;
    return true;
}

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack_size, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD flags, LPDWORD thread_id)
{
    (void)stack_size;
    if (start == nullptr || flags != 0 || (security != nullptr && security->bInheritHandle)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr; /* CreateThread fails with NULL, not INVALID_HANDLE_VALUE */
    }
    ThreadRecord *record = new (std::nothrow) ThreadRecord;
    if (record == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    record->done = record->closed = false;
    record->exit_code = STILL_RUNNING;
    record->start = start;
    record->parameter = parameter;
    {
        ThreadTable &table = thread_table();
        std::lock_guard<std::mutex> guard(table.lock);
        table.live.insert(record);
    }
    try {
        record->thread = std::thread(run, record);
    } catch (...) {
        thread_close_handle(record);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (thread_id != nullptr)
        *thread_id = next_id.fetch_add(1);
    return record;
}

DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    ThreadRecord *record = find_thread(object);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE); /* only threads are waited for */
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> guard(record->lock);
    if (milliseconds == INFINITE) {
        record->ended.wait(guard, [record] { return record->done; });
        return WAIT_OBJECT_0;
    }
    bool done = record->ended.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                       [record] { return record->done; });
    return done ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exit_code)
{
    ThreadRecord *record = find_thread(thread);
    if (record == nullptr || exit_code == nullptr) {
        SetLastError(record == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(record->lock);
    *exit_code = record->exit_code;
    return TRUE;
}
