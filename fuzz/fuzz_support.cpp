#include "fuzz_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <zlib.h>

#include "tavlin.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang announces the sanitizer through __has_feature, GCC through __SANITIZE_ADDRESS__ below. The
// nested test keeps compilers without __has_feature from having to parse it.
#define FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_ASAN 1
#endif
#ifdef FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {


#define FUZZ_PATH_SIZE 128
#define FUZZ_MAX_TEMP_PATHS 4

// Entries below count are filled in and stay put, so pointers to them remain valid for the life of
// the process.
struct TempPaths {
    char paths[FUZZ_MAX_TEMP_PATHS][FUZZ_PATH_SIZE];
    int count;
};

TempPaths temp_paths;

void remove_temp_paths()
{
    for (int i = 0; i < temp_paths.count; i++)
        std::remove(temp_paths.paths[i]);
}

#ifdef FUZZ_ASAN
// Global memory gives small blocks from the C heap in multiples of this.
constexpr size_t HEAP_GRAIN = 16;
// From here on blocks are page mappings, which the sanitizer doesn't see.
constexpr size_t LARGE_BLOCK = (size_t)1 << 20;

// Bytes between the requested size and the next multiple of 16: 20 gives 12, 32 gives 0, and an
// empty block counts as a whole grain of 16.
size_t heap_slack(size_t size)
{
    if (size >= LARGE_BLOCK)
        return 0;
    size_t rounded = size == 0 ? HEAP_GRAIN : (size + HEAP_GRAIN - 1) / HEAP_GRAIN * HEAP_GRAIN;
    return rounded - size;
}
#endif

// Makes the heap's rounding past `size` unreadable under the sanitizer.
void *fence_block(BYTE *block, size_t size)
{
    if (block == nullptr)
        return nullptr;
#ifdef FUZZ_ASAN
    ASAN_POISON_MEMORY_REGION(block + size, heap_slack(size));
#else
    (void)size;
#endif
    return block;
}

} // namespace

bool fuzz_fail(FuzzOutcome *outcome, const char *format, ...)
{
    // Later failures often follow from the first, so its message is kept.
    if (outcome->problem[0] != '\0')
        return false;
    va_list args;
    va_start(args, format);
    std::vsnprintf(outcome->problem, sizeof outcome->problem, format, args);
    va_end(args);
    return false;
}

bool fuzz_failed(const FuzzOutcome *outcome)
{
    return outcome->problem[0] != '\0';
}

void *fuzz_global_copy(const void *data, size_t size)
{
    BYTE *block = (BYTE *)GlobalAlloc(GMEM_FIXED, size);
    if (block == nullptr)
        return nullptr;
    // An empty copy may come with a null pointer, which memcpy must not be given.
    if (size > 0)
        std::memcpy(block, data, size);
    return fence_block(block, size);
}

void *fuzz_global_zeroed(size_t size)
{
    return fence_block((BYTE *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size), size);
}

void fuzz_global_free(void *block, size_t size)
{
    if (block == nullptr)
        return;
#ifdef FUZZ_ASAN
    // The fence has to go before the block returns to the heap, which may use or hand out those
    // bytes again.
    ASAN_UNPOISON_MEMORY_REGION((BYTE *)block + size, heap_slack(size));
#else
    (void)size;
#endif
    GlobalFree(block);
}

// The tag is searched for in the whole path, so no tag may be part of another's path. Null means
// that all four slots are taken by other tags.
const char *fuzz_temp_path(const char *tag)
{
    for (int i = 0; i < temp_paths.count; i++)
        if (std::strstr(temp_paths.paths[i], tag) != nullptr)
            return temp_paths.paths[i];
    if (temp_paths.count == FUZZ_MAX_TEMP_PATHS)
        return nullptr;
    char *path = temp_paths.paths[temp_paths.count++];
    std::snprintf(path, FUZZ_PATH_SIZE, "/tmp/glimmerbox-fuzz-%s-%ld.tmp", tag, (long)getpid());
    // Registered with the first path only; the handler goes through whatever the table holds at
    // exit.
    if (temp_paths.count == 1)
        std::atexit(remove_temp_paths);
    return path;
}

bool fuzz_write_file(const char *path, const uint8_t *data, size_t size)
{
    FILE *file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // because buffered data may fail to reach the disk only then.
    return std::fclose(file) == 0 && ok;
}

bool fuzz_check_error_text(FuzzOutcome *outcome, const char *where, int result, const char *text)
{
    // The terminator is looked for within the buffer's size before anything treats the text as a
    // string.
    if (std::memchr(text, '\0', ERROR_TEXT_SIZE) == nullptr)
        return fuzz_fail(outcome, "%s: result %d with an unterminated message", where, result);
    if (text[0] == '\0')
        return fuzz_fail(outcome, "%s: result %d with an empty message", where, result);
    return true;
}

// After a failure the pixels may still be allocated, so fuzz_close_surface must be called either
// way; dc is set to null early for its sake.
bool fuzz_open_surface(FuzzSurface *target, int width, int height, const RECT *clip)
{
    target->surface.width = width;
    target->surface.height = height;
    target->surface.stride = width * 4;
    target->surface.pixels = (BYTE *)std::malloc((size_t)width * height * 4);
    target->dc = nullptr;
    if (target->surface.pixels == nullptr)
        return false;
    std::memset(target->surface.pixels, 0x5A, (size_t)width * height * 4);
    target->dc = gdi_create_surface_dc(&target->surface, clip);
    return target->dc != nullptr;
}

void fuzz_close_surface(FuzzSurface *target)
{
    // The context draws into the pixels, so it goes before they are freed.
    if (target->dc != nullptr)
        gdi_release_surface_dc(target->dc);
    std::free(target->surface.pixels);
    target->dc = nullptr;
    target->surface.pixels = nullptr;
}

uint32_t fuzz_u32(const uint8_t *p)
{
    // Widening each byte first keeps a top byte of 0x80 or more from shifting into the sign of an
    // int.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint16_t fuzz_u16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

uint64_t fuzz_row_bytes(uint64_t width, unsigned bit_count)
{
    // Rounds up to whole 32-bit units: three 24-bit pixels are 72 bits, hence 3 units or 12 bytes.
    return (width * bit_count + 31) / 32 * 4;
}

bool fuzz_rle_expansion_exceeds(const uint8_t *dib, size_t size, uint64_t limit)
{
    if (size < 40 || fuzz_u32(dib) < 40)
        return false;
    uint32_t compression = fuzz_u32(dib + 16);
    if (compression != BI_RLE8 && compression != BI_RLE4)
        return false;
    int64_t width = (int32_t)fuzz_u32(dib + 4);
    int64_t height = (int32_t)fuzz_u32(dib + 8);
    if (width <= 0 || height <= 0)
        return false;
    // A size equal to the limit still runs: 1024 x 1024 at 8 bits is exactly 1 << 20 bytes.
    return fuzz_row_bytes((uint64_t)width, fuzz_u16(dib + 14)) * (uint64_t)height > limit;
}

void fuzz_repair_png_crcs(uint8_t *png, size_t size)
{
    const size_t signature_size = 8;
    size_t at = signature_size;
    while (at + 12 <= size) {
        uint32_t length = (uint32_t)png[at] << 24 | (uint32_t)png[at + 1] << 16 | (uint32_t)png[at + 2] << 8 |
                          png[at + 3];
        if (length > size - at - 12)
            return;
        uint32_t crc = (uint32_t)crc32(0, png + at + 4, length + 4);
        uint8_t *stored = png + at + 8 + length;
        stored[0] = (uint8_t)(crc >> 24);
        stored[1] = (uint8_t)(crc >> 16);
        stored[2] = (uint8_t)(crc >> 8);
        stored[3] = (uint8_t)crc;
        at += 12 + (size_t)length;
    }
}
