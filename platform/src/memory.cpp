/* Global memory (kernel32): fixed and moveable blocks.

   A fixed block's handle is its address. A moveable block's handle is the
   address of its record; its memory never actually moves, GlobalLock only
   counts. Every live block is kept in a registry (one lock for all threads),
   so that global_readable_extent can tell GDI how far it may read from any
   address inside a block.

   Small blocks come from the C heap (16-byte aligned on this platform).
   Large blocks, from LARGE_BLOCK bytes on, are fresh anonymous mappings:
   their pages are zero already, so GMEM_ZEROINIT costs nothing for them, and
   huge pages are requested to make the first touch of a large bitmap fast.

   Flags inside GMEM_VALID_FLAGS other than GMEM_MOVEABLE and GMEM_ZEROINIT
   ask for properties every block here has anyway: GMEM_DDESHARE/GMEM_SHARE
   (memory is shared by the whole process, there is nothing else to share
   it with), GMEM_NOCOMPACT and GMEM_NODISCARD (blocks are never compacted or
   discarded), GMEM_NOT_BANKED and GMEM_NOTIFY (meaningless since 32-bit
   Windows, ignored there too). GMEM_DISCARDABLE is recorded and reported
   by GlobalFlags, but a block is never discarded. Anything outside
   GMEM_VALID_FLAGS (GMEM_MODIFY among them, which belongs to
   GlobalReAlloc) is refused with ERROR_INVALID_PARAMETER. */
#include <windows.h>

#include "memory_internal.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <map>
#include <mutex>
#include <iterator>
#include <new>

/* malloc aligns every block for any type: 16 bytes on this platform. */
static_assert(alignof(std::max_align_t) >= 16, "heap blocks must be 16-byte aligned");

namespace {

constexpr SIZE_T LARGE_BLOCK = (SIZE_T)1 << 20;
/* A terabyte: more than any bitmap this platform can draw. Larger requests
   fail at once, whatever the system's overcommit policy would allow, and the
   page rounding below cannot overflow. */
constexpr SIZE_T MAX_BLOCK = (SIZE_T)1 << 40;
constexpr UINT MAX_LOCKS = 255;

struct GlobalBlock {
    BYTE *data;      /* null: a discarded block (moveable, size 0) */
    SIZE_T size;     /* bytes asked for */
    SIZE_T mapped;   /* length of the mapping, 0 when from the heap */
    bool moveable;
    bool discardable;
    UINT locks;
};

struct GlobalRegistry {
    std::mutex lock;
    std::map<uintptr_t, GlobalBlock *> by_address; /* every block with data */
    std::map<uintptr_t, GlobalBlock *> by_handle;  /* moveable blocks */
};

/* Never destroyed, so that blocks may still be freed during exit. */
GlobalRegistry &registry()
{
    static GlobalRegistry *instance = new GlobalRegistry;
    return *instance;
}

BYTE *map_zero_pages(SIZE_T bytes, SIZE_T *mapped)
{
    SIZE_T page = (SIZE_T)sysconf(_SC_PAGESIZE);
    SIZE_T length = (bytes + page - 1) / page * page;
    void *pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return nullptr;
    madvise(pages, length, MADV_HUGEPAGE); /* a request only: refusal is harmless */
    *mapped = length;
    return (BYTE *)pages;
}

/* bytes == 0 still gets a minimal block of its own, as fixed blocks do on
   Windows. Heap blocks are asked for at their exact size, so that a memory
   checker sees any access past a block's end. */
BYTE *allocate_data(SIZE_T bytes, bool zero, SIZE_T *mapped)
{
    *mapped = 0;
    if (bytes >= LARGE_BLOCK)
        return map_zero_pages(bytes, mapped);
    SIZE_T length = bytes == 0 ? 1 : bytes;
    return (BYTE *)(zero ? calloc(1, length) : malloc(length));
}

void release_block(GlobalBlock *block)
{
    if (block->mapped != 0)
        munmap(block->data, block->mapped);
    else
        free(block->data);
    delete block;
}

HGLOBAL handle_of(const GlobalBlock *block)
{
    return block->moveable ? (HGLOBAL)block : (HGLOBAL)block->data;
}

void register_block(GlobalBlock *block)
{
    GlobalRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (block->data != nullptr)
        r.by_address[(uintptr_t)block->data] = block;
    if (block->moveable)
        r.by_handle[(uintptr_t)block] = block;
}

/* The block whose handle is `mem`, or null; the registry lock is held. */
GlobalBlock *find_block(GlobalRegistry &r, HGLOBAL mem)
{
    auto moveable = r.by_handle.find((uintptr_t)mem);
    if (moveable != r.by_handle.end())
        return moveable->second;
    auto fixed = r.by_address.find((uintptr_t)mem);
    if (fixed != r.by_address.end() && !fixed->second->moveable)
        return fixed->second;
    return nullptr;
}

/* find_block, saying ERROR_INVALID_HANDLE when there is no such block. */
GlobalBlock *find_or_refuse(GlobalRegistry &r, HGLOBAL mem)
{
    GlobalBlock *block = find_block(r, mem);
    if (block == nullptr)
        SetLastError(ERROR_INVALID_HANDLE);
    return block;
}

GlobalBlock *unregister_block(HGLOBAL mem)
{
    GlobalRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    GlobalBlock *block = find_block(r, mem);
    if (block == nullptr)
        return nullptr;
    if (block->data != nullptr)
        r.by_address.erase((uintptr_t)block->data);
    if (block->moveable)
        r.by_handle.erase((uintptr_t)block);
    return block;
}

HGLOBAL refuse_allocation(DWORD error)
{
    SetLastError(error);
    return NULL;
}

} // namespace

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes)
{
    if ((flags & ~(UINT)GMEM_VALID_FLAGS) != 0)
        return refuse_allocation(ERROR_INVALID_PARAMETER);
    if (bytes > MAX_BLOCK)
        return refuse_allocation(ERROR_NOT_ENOUGH_MEMORY);
    bool moveable = (flags & GMEM_MOVEABLE) != 0;
    GlobalBlock *block = new (std::nothrow) GlobalBlock{nullptr, bytes, 0, moveable,
                                                        moveable && (flags & GMEM_DISCARDABLE) != 0, 0};
    if (block == nullptr)
        return refuse_allocation(ERROR_NOT_ENOUGH_MEMORY);
    /* A moveable block of size 0 is born discarded, as on Windows: a valid
       handle whose GlobalLock gives no memory. */
    if (!(moveable && bytes == 0)) {
        block->data = allocate_data(bytes, (flags & GMEM_ZEROINIT) != 0, &block->mapped);
        if (block->data == nullptr) {
            delete block;
            return refuse_allocation(ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    register_block(block);
    return handle_of(block);
}

HGLOBAL WINAPI GlobalFree(HGLOBAL mem)
{
    if (mem == NULL)
        return NULL;
    /* A block still locked is freed all the same, as Windows does. */
    GlobalBlock *block = unregister_block(mem);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return mem; /* failure hands the handle back */
    }
    release_block(block);
    return NULL;
}

LPVOID WINAPI GlobalLock(HGLOBAL mem)
{
    GlobalRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    GlobalBlock *block = find_or_refuse(r, mem);
    if (block == nullptr)
        return nullptr;
    if (!block->moveable)
        return block->data; /* fixed memory is not counted */
    if (block->data == nullptr) {
        SetLastError(ERROR_DISCARDED);
        return nullptr;
    }
    if (block->locks < MAX_LOCKS) /* the count saturates, as on Windows */
        block->locks++;
    return block->data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL mem)
{
    GlobalRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    GlobalBlock *block = find_or_refuse(r, mem);
    if (block == nullptr)
        return FALSE;
    if (!block->moveable)
        return TRUE; /* Windows answers TRUE for fixed memory */
    if (block->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    block->locks--;
    if (block->locks > 0)
        return TRUE;
    /* The last unlock returns FALSE and says so with NO_ERROR. */
    SetLastError(NO_ERROR);
    return FALSE;
}

SIZE_T WINAPI GlobalSize(HGLOBAL mem)
{
    GlobalRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    GlobalBlock *block = find_or_refuse(r, mem);
    if (block == nullptr)
        return 0;
    return block->data == nullptr ? 0 : block->size;
}

UINT WINAPI GlobalFlags(HGLOBAL mem)
{
    GlobalRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    GlobalBlock *block = find_or_refuse(r, mem);
    if (block == nullptr)
        return GMEM_INVALID_HANDLE;
    if (!block->moveable)
        return 0;
    UINT flags = block->locks & GMEM_LOCKCOUNT;
    if (block->discardable)
        flags |= GMEM_DISCARDABLE;
    if (block->data == nullptr)
        flags |= GMEM_DISCARDED;
    return flags;
}

HGLOBAL WINAPI GlobalHandle(LPCVOID mem)
{
    GlobalRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto found = r.by_address.find((uintptr_t)mem);
    if (found == r.by_address.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return NULL;
    }
    return handle_of(found->second);
}

/* An address just past the end of a block counts as inside it with nothing
   readable, so that bits placed at the very end of a block are refused
   rather than trusted. */
BOOL global_readable_extent(LPCVOID address, SIZE_T *readable)
{
    GlobalRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    uintptr_t at = (uintptr_t)address;
    auto next = r.by_address.upper_bound(at);
    if (next == r.by_address.begin())
        return FALSE;
    const GlobalBlock *block = std::prev(next)->second;
    uintptr_t start = (uintptr_t)block->data;
    if (at - start > block->size)
        return FALSE;
    if (block->moveable && block->locks == 0)
        return FALSE; /* an unlocked moveable block has no address to read */
    *readable = block->size - (at - start);
    return TRUE;
}
