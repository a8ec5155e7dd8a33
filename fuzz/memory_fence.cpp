// Exact bounds for every fixed global block in the fuzz targets.
//
// Global memory rounds small blocks up to 16 bytes and takes large ones as
// whole pages, so AddressSanitizer alone would let a read or write a few
// bytes past a block's end go unseen. The fuzz targets are linked with
// --wrap=GlobalAlloc,--wrap=GlobalFree: every call from the library, GDI or
// the fuzz cases comes here, and the bytes between the size asked for and
// the end of what was really given are made unreadable until the block is
// freed.
#include <windows.h>

#include <sanitizer/asan_interface.h>
#include <unistd.h>

extern "C" HGLOBAL __real_GlobalAlloc(UINT flags, SIZE_T bytes);
extern "C" HGLOBAL __real_GlobalFree(HGLOBAL mem);

namespace {

// As global memory gives them: heap blocks in multiples of 16 bytes, blocks
// from 1 MiB on as whole pages.
constexpr SIZE_T HEAP_GRAIN = 16;
constexpr SIZE_T LARGE_BLOCK = (SIZE_T)1 << 20;

SIZE_T given_bytes(SIZE_T size)
{
    if (size >= LARGE_BLOCK) {
        SIZE_T page = (SIZE_T)sysconf(_SC_PAGESIZE);
        return (size + page - 1) / page * page;
    }
    return size == 0 ? HEAP_GRAIN : (size + HEAP_GRAIN - 1) / HEAP_GRAIN * HEAP_GRAIN;
}

// A fixed block's handle is its address, and global memory knows it as one.
bool is_fixed_block(HGLOBAL mem)
{
    return mem != NULL && GlobalHandle(mem) == mem;
}

} // namespace

extern "C" HGLOBAL __wrap_GlobalAlloc(UINT flags, SIZE_T bytes)
{
    HGLOBAL mem = __real_GlobalAlloc(flags, bytes);
    if (mem != NULL && (flags & GMEM_MOVEABLE) == 0)
        ASAN_POISON_MEMORY_REGION((BYTE *)mem + bytes, given_bytes(bytes) - bytes);
    return mem;
}

extern "C" HGLOBAL __wrap_GlobalFree(HGLOBAL mem)
{
    if (is_fixed_block(mem)) {
        SIZE_T bytes = GlobalSize(mem);
        ASAN_UNPOISON_MEMORY_REGION((BYTE *)mem + bytes, given_bytes(bytes) - bytes);
    }
    return __real_GlobalFree(mem);
}
