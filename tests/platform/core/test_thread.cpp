// Threads: CreateThread runs the routine with its parameter, the handle is
// waited for and then gives the exit code, closing it early leaves the
// thread running, and the refusals.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Shared by a test and its thread with no lock, so both fields are atomic: the test writes open,
// the thread writes runs.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<int> runs{0};
};

DWORD WINAPI pass_gate(LPVOID parameter)
{
    Gate *gate = static_cast<Gate *>(parameter);
    while (!gate->open.load())
        std::this_thread::yield();
    // Counted after the gate opens, so runs stays 0 while the thread is held back, and 1 shows
    // that the routine got this gate as its parameter.
    gate->runs.fetch_add(1);
    return 7;
}

TEST(Threads, RunWaitAndExitCode)
{
    Gate gate;
    DWORD id = 0;
    HANDLE thread = CreateThread(NULL, 0, pass_gate, &gate, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    DWORD code = 0;
    // The gate is still closed, so the thread can't have ended yet: 259 here and the timeout after
    // 10 ms don't depend on how fast the thread starts.
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 259u); // STILL_ACTIVE
    EXPECT_EQ(WaitForSingleObject(thread, 10), (DWORD)WAIT_TIMEOUT);
    gate.open.store(true);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), (DWORD)WAIT_OBJECT_0);
    EXPECT_EQ(gate.runs.load(), 1);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(WaitForSingleObject(thread, 0), (DWORD)WAIT_OBJECT_0); // stays signalled
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

TEST(Threads, ClosingTheHandleLeavesTheThreadRunning)
{
    static Gate gate; // outlives the test: the thread ends after it
    HANDLE thread = CreateThread(NULL, 0, pass_gate, &gate, 0, NULL);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    gate.open.store(true);
    // With the handle closed there is nothing to wait on, so the counter is polled, up to 2000
    // sleeps of at least 1 ms, about two seconds or more.
    for (int i = 0; i < 2000 && gate.runs.load() == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(gate.runs.load(), 1);
}

TEST(Threads, Refusals)
{
    Gate gate;
    const DWORD CREATE_SUSPENDED_FLAG = 0x4;
    // The TRUE asks for a handle that child processes inherit, which is what gets refused.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    EXPECT_EQ(CreateThread(NULL, 0, NULL, &gate, 0, NULL), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CreateThread(NULL, 0, pass_gate, &gate, CREATE_SUSPENDED_FLAG, NULL), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CreateThread(&inherit, 0, pass_gate, &gate, 0, NULL), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // Its address is a non-null pointer that no call gave out as a handle.
    int not_a_handle = 0;
    EXPECT_FALSE(CloseHandle(&not_a_handle));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_EQ(gate.runs.load(), 0);
}

} // namespace
