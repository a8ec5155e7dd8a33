/* Reading folders and file attributes (kernel32): FindFirstFileA,
   FindNextFileA and FindClose on POSIX directory streams, and
   GetFileAttributesExA on stat(2).

   A find handle is the address of a FindState record; every live record is
   kept in one table (one lock for all threads), so that a stale or made-up
   handle is refused with ERROR_INVALID_HANDLE. The pattern is a folder and
   a last part that may hold the wildcards '*' and '?', matched without
   regard to case as on Windows; a pattern without a folder names the
   current one. Attributes: FILE_ATTRIBUTE_DIRECTORY for folders,
   FILE_ATTRIBUTE_DEVICE for anything that is neither a folder nor a regular
   file, FILE_ATTRIBUTE_READONLY when the owner may not write, and
   FILE_ATTRIBUTE_HIDDEN for a name that starts with '.', the hidden files of
   this system; FILE_ATTRIBUTE_NORMAL when none of these applies. Times are
   FILETIMEs: 100-nanosecond intervals since 1 January 1601 (UTC). */
#include <windows.h>

#include "file_internal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string.h>
#include <sys/stat.h>

#include <mutex>
#include <new>
#include <set>
#include <string>

namespace {

/* Seconds from 1601-01-01 to 1970-01-01. */
constexpr uint64_t EPOCH_DIFFERENCE = 11644473600ULL;

struct FindState {
    DIR *stream;
    std::string folder;  /* with its trailing '/', or empty for the current folder */
    std::string pattern; /* the last part of the pattern */
};

struct FindTable {
    std::mutex lock;
    std::set<FindState *> live;
};

/* Never destroyed, so that handles may still be closed during exit. */
FindTable &find_table()
{
    static FindTable *table = new FindTable;
    return *table;
}

DWORD attributes_of(const char *name, const struct stat &info)
{
    DWORD attributes = 0;
    if (S_ISDIR(info.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(info.st_mode))
        attributes |= FILE_ATTRIBUTE_DEVICE;
    if ((info.st_mode & S_IWUSR) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
        attributes |= FILE_ATTRIBUTE_HIDDEN; /* as Wine shows dot files */
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

void fill_attribute_data(const char *name, const struct stat &info, WIN32_FILE_ATTRIBUTE_DATA *data)
{
    memset(data, 0, sizeof *data);
    data->dwFileAttributes = attributes_of(name, info);
    data->ftCreationTime = filetime_of(info.st_ctim); /* the closest this system keeps */
    data->ftLastAccessTime = filetime_of(info.st_atim);
    data->ftLastWriteTime = filetime_of(info.st_mtim);
    uint64_t size = S_ISDIR(info.st_mode) ? 0 : (uint64_t)info.st_size;
    data->nFileSizeHigh = (DWORD)(size >> 32);
    data->nFileSizeLow = (DWORD)size;
}

/* The last part of a path: after its last '/'. */
const char *last_part(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

DWORD error_of(int error)
{
    switch (error) {
    case ENOENT: return ERROR_PATH_NOT_FOUND;
    case ENOTDIR: return ERROR_DIRECTORY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EACCES: case EPERM: return ERROR_ACCESS_DENIED;
    case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
    }
}

/* The next entry of the stream that matches the pattern, into data; false
   at the end (ERROR_NO_MORE_FILES). An entry that vanished between the
   listing and its stat is passed over. */
bool next_match(FindState *state, WIN32_FIND_DATAA *data)
{
    for (;;) {
        errno = 0;
        struct dirent *entry = readdir(state->stream);
        if (entry == nullptr) {
            SetLastError(errno != 0 ? error_of(errno) : ERROR_NO_MORE_FILES);
            return false;
        }
        if (fnmatch(state->pattern.c_str(), entry->d_name, FNM_CASEFOLD) != 0)
            continue;
        if (strlen(entry->d_name) >= sizeof data->cFileName)
            continue; /* no longer than a Windows name can be */
        struct stat info;
        if (fstatat(dirfd(state->stream), entry->d_name, &info, 0) != 0 &&
            fstatat(dirfd(state->stream), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        fill_attribute_data(entry->d_name, info, &attributes);
        memset(data, 0, sizeof *data);
        /* the record starts with the fields of WIN32_FILE_ATTRIBUTE_DATA */
        memcpy(data, &attributes, sizeof attributes);
        memcpy(data->cFileName, entry->d_name, strlen(entry->d_name) + 1);
        return true;
    }
}

FindState *find_state(HANDLE find)
{
    FindTable &table = find_table();
    std::lock_guard<std::mutex> guard(table.lock);
    FindState *state = static_cast<FindState *>(find);
    return table.live.count(state) != 0 ? state : nullptr;
}

} // namespace

FILETIME filetime_of(const struct timespec &t)
{
    uint64_t ticks = ((uint64_t)t.tv_sec + EPOCH_DIFFERENCE) * 10000000ULL + (uint64_t)t.tv_nsec / 100;
    FILETIME result = {(DWORD)ticks, (DWORD)(ticks >> 32)};
    return result;
}

HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data)
{
    if (pattern == nullptr || data == nullptr || pattern[0] == '\0' || *last_part(pattern) == '\0') {
        SetLastError(pattern != nullptr && pattern[0] != '\0' ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    FindState *state = new (std::nothrow) FindState;
    if (state == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    const char *name = last_part(pattern);
    state->folder.assign(pattern, (size_t)(name - pattern));
    state->pattern = name;
    state->stream = opendir(state->folder.empty() ? "." : state->folder.c_str());
    if (state->stream == nullptr) {
        SetLastError(error_of(errno));
        delete state;
        return INVALID_HANDLE_VALUE;
    }
    if (!next_match(state, data)) {
        if (GetLastError() == ERROR_NO_MORE_FILES)
            SetLastError(ERROR_FILE_NOT_FOUND); /* nothing matched at all */
        closedir(state->stream);
        delete state;
        return INVALID_HANDLE_VALUE;
    }
    FindTable &table = find_table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.live.insert(state);
    return state;
}

BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data)
{
    FindState *state = find_state(find);
    if (state == nullptr || data == nullptr) {
        SetLastError(state == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return next_match(state, data) ? TRUE : FALSE;
}

BOOL WINAPI FindClose(HANDLE find)
{
    FindTable &table = find_table();
    FindState *state = static_cast<FindState *>(find);
    {
        std::lock_guard<std::mutex> guard(table.lock);
        if (table.live.erase(state) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    closedir(state->stream);
    delete state;
    return TRUE;
}

BOOL WINAPI GetFileAttributesExA(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID information)
{
    if (name == nullptr || information == nullptr || level != GetFileExInfoStandard) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat info;
    if (stat(name, &info) != 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : error_of(errno));
        return FALSE;
    }
    fill_attribute_data(last_part(name), info, static_cast<WIN32_FILE_ATTRIBUTE_DATA *>(information));
    return TRUE;
}
