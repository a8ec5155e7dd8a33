// Global memory: results, last-error values and the meaning of each flag,
// and the block extents that GDI relies on.
#include <windows.h>

#include "memory_internal.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>
#include <thread>

namespace {

// Stops at the first byte that differs. With n = 0 the loop body doesn't run, so the answer is
// true and p isn't read.
bool all_bytes(const BYTE *p, SIZE_T n, BYTE value)
{
    for (SIZE_T i = 0; i < n; i++)
        if (p[i] != value)
            return false;
    return true;
}

// For fixed memory the handle is the data address, so locking hands back the handle itself and
// GlobalHandle maps it to itself. Unlocking reports TRUE although there is no count to lower.
TEST(GlobalMemory, FixedBlockIsItsOwnHandle)
{
    HGLOBAL mem = GlobalAlloc(GMEM_FIXED, 100);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(GlobalLock(mem), mem);
    EXPECT_EQ(GlobalHandle(mem), mem);
    EXPECT_EQ(GlobalSize(mem), 100u);
    EXPECT_EQ(GlobalFlags(mem), 0u); // fixed memory counts no locks
    EXPECT_TRUE(GlobalUnlock(mem));
    EXPECT_EQ(GlobalFree(mem), nullptr);
}

// The count goes 0, 1, 2 and back to 0. Both locks must give the same address, since a block may
// not move while it is locked.
TEST(GlobalMemory, MoveableHandleCountsLocks)
{
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 64);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(GlobalFlags(mem) & GMEM_LOCKCOUNT, 0u);
    BYTE *p = (BYTE *)GlobalLock(mem);
    ASSERT_NE(p, nullptr);
    EXPECT_NE((void *)p, mem);
    EXPECT_EQ(GlobalLock(mem), p);
    EXPECT_EQ(GlobalFlags(mem) & GMEM_LOCKCOUNT, 2u);
    EXPECT_EQ(GlobalHandle(p), mem);
    EXPECT_EQ(GlobalSize(mem), 64u);

    EXPECT_TRUE(GlobalUnlock(mem)); // still locked once
    // FALSE from GlobalUnlock means either "now unlocked" or "failed", and only the last error
    // tells them apart. The odd starting value proves that the successful last unlock writes
    // NO_ERROR itself.
    SetLastError(12345);
    EXPECT_FALSE(GlobalUnlock(mem)); // the last unlock
    EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
    EXPECT_FALSE(GlobalUnlock(mem)); // not locked any more
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_LOCKED);
    EXPECT_EQ(GlobalFree(mem), nullptr);
}

TEST(GlobalMemory, DiscardableFlagIsReported)
{
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 8);
    ASSERT_NE(mem, nullptr);
    // The whole word is compared, not just one bit: a block that was never locked must also show a
    // lock count of 0.
    EXPECT_EQ(GlobalFlags(mem), (UINT)GMEM_DISCARDABLE);
    GlobalFree(mem);
}

// Small blocks come from the heap, large ones from fresh pages: both must be
// zero when asked, even where a dirty block was just freed.
TEST(GlobalMemory, ZeroInitReallyZeroFills)
{
    // The sizes fall on both sides of 1 MiB: 1048575 and 1048576 differ by one byte, and the last
    // is 3145733, which isn't a multiple of the page size.
    const SIZE_T sizes[] = {1, 48, 4096, ((SIZE_T)1 << 20) - 1, (SIZE_T)1 << 20, ((SIZE_T)3 << 20) + 5};
    for (SIZE_T size : sizes) {
        SCOPED_TRACE(size);
        for (UINT kind : {(UINT)GMEM_FIXED, (UINT)GMEM_MOVEABLE}) {
            HGLOBAL dirty = GlobalAlloc(kind, size);
            ASSERT_NE(dirty, nullptr);
            // Memory fresh from the system is often zero already, which would hide a missing fill.
            // A nonzero pattern written before the free shows up if the next allocation reuses the
            // block.
            memset(GlobalLock(dirty), 0xA5, size);
            GlobalUnlock(dirty);
            GlobalFree(dirty);
            HGLOBAL clean = GlobalAlloc(kind | GMEM_ZEROINIT, size);
            ASSERT_NE(clean, nullptr);
            EXPECT_TRUE(all_bytes((const BYTE *)GlobalLock(clean), size, 0));
            GlobalUnlock(clean);
            GlobalFree(clean);
        }
    }
}

TEST(GlobalMemory, BlocksAreAlignedTo16Bytes)
{
    const SIZE_T sizes[] = {0, 1, 3, 17, 1000, (SIZE_T)2 << 20};
    for (SIZE_T size : sizes) {
        HGLOBAL mem = GlobalAlloc(GMEM_FIXED, size);
        ASSERT_NE(mem, nullptr);
        // The handle can be tested directly because a fixed handle is the address. Size 0 is held
        // to the same alignment as the rest.
        EXPECT_EQ((uintptr_t)mem % 16, 0u) << size;
        GlobalFree(mem);
    }
}

TEST(GlobalMemory, ShareFlagsAreAcceptedOthersOutsideValidFlagsRefused)
{
    // The clipboard's block: moveable, zeroed, shareable.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, 32);
    ASSERT_NE(mem, nullptr);
    EXPECT_TRUE(all_bytes((const BYTE *)GlobalLock(mem), 32, 0));
    GlobalUnlock(mem);
    GlobalFree(mem);

    // GMEM_MODIFY belongs to GlobalReAlloc, not to GlobalAlloc. GMEM_FIXED is 0, so the last case
    // comes down to bit 16 alone.
    for (UINT flags : {(UINT)GMEM_MODIFY, (UINT)0x8000, (UINT)0x0001, (UINT)(GMEM_FIXED | 0x10000)}) {
        SetLastError(0);
        EXPECT_EQ(GlobalAlloc(flags, 16), nullptr) << flags;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER) << flags;
    }
}

TEST(GlobalMemory, ImpossibleSizesReturnNull)
{
    // The first two sizes wrap round if the allocator adds to them unchecked: SIZE_MAX + 15
    // becomes 14, and SIZE_MAX - 15 + 16 becomes 0. The other two don't wrap that way but are more
    // than an address space can supply.
    const SIZE_T sizes[] = {SIZE_MAX, SIZE_MAX - 15, SIZE_MAX / 2, (SIZE_T)1 << 62};
    for (SIZE_T size : sizes) {
        for (UINT flags : {(UINT)GMEM_FIXED, (UINT)GHND}) {
            SetLastError(0);
            EXPECT_EQ(GlobalAlloc(flags, size), nullptr) << size;
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY) << size;
        }
    }
}

TEST(GlobalMemory, SizeZero)
{
    // Fixed: a valid block of its own. Moveable: born discarded.
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(GlobalSize(fixed), 0u);
    EXPECT_EQ(GlobalFree(fixed), nullptr);

    HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(moveable, nullptr);
    EXPECT_EQ(GlobalLock(moveable), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISCARDED);
    // The failed lock above must not have been counted, or the low bits would make this word
    // differ from GMEM_DISCARDED.
    EXPECT_EQ(GlobalFlags(moveable), (UINT)GMEM_DISCARDED);
    EXPECT_EQ(GlobalSize(moveable), 0u);
    EXPECT_EQ(GlobalFree(moveable), nullptr);
}

TEST(GlobalMemory, UnknownHandlesAreRefused)
{
    int local = 0;
    HGLOBAL freed = GlobalAlloc(GMEM_FIXED, 8);
    ASSERT_EQ(GlobalFree(freed), nullptr);
    // One address was never allocated and the other was, but is freed. No GlobalAlloc runs in
    // between, so the freed address can't have become a valid handle again.
    for (HGLOBAL bogus : {(HGLOBAL)&local, freed}) {
        SetLastError(0);
        EXPECT_EQ(GlobalFree(bogus), bogus); // failure hands the handle back
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_EQ(GlobalLock(bogus), nullptr);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
        EXPECT_EQ(GlobalSize(bogus), 0u);
        EXPECT_EQ(GlobalFlags(bogus), (UINT)GMEM_INVALID_HANDLE);
        EXPECT_FALSE(GlobalUnlock(bogus));
        EXPECT_EQ(GlobalHandle(bogus), nullptr);
    }
    // Freeing NULL counts as success. The result is NULL either way, so it can't be told from a
    // handle given back.
    EXPECT_EQ(GlobalFree(NULL), nullptr);
}

TEST(GlobalMemory, MoveablePointerIsNotItsHandle)
{
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 16);
    void *p = GlobalLock(mem);
    // A refused free must leave the block as it was: the unlock and the free through the real
    // handle below still work.
    EXPECT_EQ(GlobalFree(p), p); // the data pointer is no handle
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    GlobalUnlock(mem);
    EXPECT_EQ(GlobalFree(mem), nullptr);
}

// The extent runs from the given address to the end of the size asked for, not of a rounded-up
// block. For 100 bytes, p gives 100, p + 40 gives 60 and p + 100 gives 0, still with TRUE because
// the end address counts as part of the block.
TEST(GlobalMemory, ReadableExtentFromAnyAddressInABlock)
{
    for (SIZE_T size : {(SIZE_T)100, ((SIZE_T)1 << 20) + 10}) {
        BYTE *p = (BYTE *)GlobalAlloc(GMEM_FIXED, size);
        ASSERT_NE(p, nullptr);
        SIZE_T readable = 0;
        EXPECT_TRUE(global_readable_extent(p, &readable));
        EXPECT_EQ(readable, size);
        EXPECT_TRUE(global_readable_extent(p + 40, &readable));
        EXPECT_EQ(readable, size - 40);
        EXPECT_TRUE(global_readable_extent(p + size, &readable)); // just past: nothing readable
        EXPECT_EQ(readable, 0u);
        GlobalFree(p);
        EXPECT_FALSE(global_readable_extent(p, &readable));
    }
    int local = 0;
    SIZE_T readable = 0;
    EXPECT_FALSE(global_readable_extent(&local, &readable));
}

// Locked, address 10 of 50 has 40 bytes left. Once unlocked the block may move, so its old data
// address is no longer recognised although the memory is still allocated.
TEST(GlobalMemory, ReadableExtentOfMoveableBlockOnlyWhileLocked)
{
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 50);
    BYTE *p = (BYTE *)GlobalLock(mem);
    SIZE_T readable = 0;
    EXPECT_TRUE(global_readable_extent(p + 10, &readable));
    EXPECT_EQ(readable, 40u);
    GlobalUnlock(mem);
    EXPECT_FALSE(global_readable_extent(p + 10, &readable));
    GlobalFree(mem);
}

TEST(LastError, BelongsToTheThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    // Starts at 1 so that the 0 expected below must come from the new thread, whose last error
    // begins at ERROR_SUCCESS.
    DWORD seen = 1;
    std::thread other([&seen] {
        seen = GetLastError();
        SetLastError(ERROR_BADKEY);
    });
    // The join must come before both checks: it makes reading seen free of a race and ensures the
    // other thread has already set its own error.
    other.join();
    EXPECT_EQ(seen, (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}

} // namespace
