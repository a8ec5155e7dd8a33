/* The display's colour profile, for the decodes that convert to it: read
   on the user-interface thread at start and again when the display
   changes; a load's worker copies it under the lock before its decode, so
   that a change while a worker decodes frees nothing the worker reads. */
#include "viewer.h"

#include "tavlin_colour.h"

#include <mutex>
#include <string.h>

namespace {

struct DisplayProfile {
    std::mutex lock;
    BYTE *bytes; /* a fixed global block, or null: sRGB */
    DWORD size;
};

DisplayProfile display_profile;

/* The profile file's bytes, or null when it can't be read whole or is
   larger than the library takes. */
BYTE *read_profile_file(const char *path, DWORD *size)
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    DWORD high = 0, low = GetFileSize(file, &high);
    BYTE *bytes = NULL;
    if (low != INVALID_FILE_SIZE && high == 0 && low != 0 && low <= TAVLIN_MAX_PROFILE_BYTES)
        bytes = (BYTE *)GlobalAlloc(GMEM_FIXED, low);
    DWORD read = 0;
    if (bytes && (!ReadFile(file, bytes, low, &read, NULL) || read != low)) {
        GlobalFree(bytes);
        bytes = NULL;
    }
    CloseHandle(file);
    *size = bytes ? low : 0;
    return bytes;
}

int same_bytes(const BYTE *a, DWORD a_size, const BYTE *b, DWORD b_size)
{
    return a_size == b_size && (a_size == 0 || memcmp(a, b, a_size) == 0);
}

} // namespace

int read_display_profile(void)
{
    char name[MAX_PATH];
    DWORD length = sizeof name;
    HDC dc = CreateCompatibleDC(NULL);
    BOOL named = dc && GetICMProfileA(dc, &length, name);
    if (dc)
        DeleteDC(dc);
    DWORD size = 0;
    BYTE *bytes = named ? read_profile_file(name, &size) : NULL;
    std::lock_guard<std::mutex> hold(display_profile.lock);
    if (same_bytes(bytes, size, display_profile.bytes, display_profile.size)) {
        if (bytes)
            GlobalFree(bytes);
        return 0;
    }
    if (display_profile.bytes)
        GlobalFree(display_profile.bytes);
    display_profile.bytes = bytes;
    display_profile.size = size;
    return 1;
}

void forget_display_profile(void)
{
    std::lock_guard<std::mutex> hold(display_profile.lock);
    if (display_profile.bytes)
        GlobalFree(display_profile.bytes);
    display_profile.bytes = NULL;
    display_profile.size = 0;
}

BYTE *copy_display_profile(DWORD *size)
{
    std::lock_guard<std::mutex> hold(display_profile.lock);
    BYTE *copy = display_profile.bytes ? (BYTE *)GlobalAlloc(GMEM_FIXED, display_profile.size) : NULL;
    if (copy)
        memcpy(copy, display_profile.bytes, display_profile.size);
    *size = copy ? display_profile.size : 0;
    return copy;
}

void on_display_change(HWND window)
{
    if (!read_display_profile())
        return;
    viewer.decode.display_generation++;
    if (viewer.decode.colour_management)
        reload_image(window);
}
