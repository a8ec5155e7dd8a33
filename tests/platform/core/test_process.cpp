// Processes: this process's pseudo handle, and its affinity mask as the
// scheduler gives it.
#include <windows.h>

#include <gtest/gtest.h>

#include <sched.h>

#include <bit>

namespace {

// The pseudo handle is a constant, not an opened object, so it needs no CloseHandle.
TEST(Process, TheCurrentProcessIsThePseudoHandle)
{
    EXPECT_EQ(GetCurrentProcess(), (HANDLE)(LONG_PTR)-1);
    EXPECT_EQ(GetCurrentProcess(), GetCurrentProcess());
}

TEST(Process, TheAffinityMaskHoldsTheProcessorsTheSchedulerAllows)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_NE(process, 0u);
    EXPECT_EQ(process & ~system, 0u);
    // A cpu_set_t can name more processors than the mask has bits (64 for an 8-byte DWORD_PTR), so
    // the counts are compared only where they fit.
    if (CPU_COUNT(&before) <= (int)sizeof(DWORD_PTR) * 8) {
        EXPECT_EQ(std::popcount((uint64_t)process), CPU_COUNT(&before));
    }

    // Held to one processor, the process has that one alone.
    int first = 0;
    // Ends because a running thread is allowed at least one processor.
    while (!CPU_ISSET(first, &before))
        first++;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    BOOL held = GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    // Restored before the results are judged, so a failed check doesn't leave later tests pinned
    // to one processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_TRUE(held);
    if (first < (int)sizeof(DWORD_PTR) * 8) {
        // If the first allowed processor is 3, the mask must be exactly 8.
        EXPECT_EQ(process, (DWORD_PTR)1 << first);
    }
}

// Each call has just one bad argument, so the error can be traced to it.
TEST(Process, AnotherHandleOrAMissingMaskIsRefused)
{
    DWORD_PTR process = 0, system = 0;
    SetLastError(0);
    EXPECT_FALSE(GetProcessAffinityMask((HANDLE)(LONG_PTR)0x1234, &process, &system));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(GetProcessAffinityMask(GetCurrentProcess(), NULL, &system));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_FALSE(GetProcessAffinityMask(GetCurrentProcess(), &process, NULL));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

} // namespace
