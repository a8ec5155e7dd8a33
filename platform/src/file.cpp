/* Kernel file handles (kernel32) on POSIX descriptors.

   A file handle is the address of an OpenFile record; every live record is
   kept in one table, so that a stale or made-up handle is refused with
   ERROR_INVALID_HANDLE instead of being followed. Paths are passed to the
   system as they are: narrow strings in the system's encoding (UTF-8 here),
   '/' separating the folders. A backslash is an ordinary character of a
   file name on this system and is not translated.

   What is supported, and refused with ERROR_INVALID_PARAMETER otherwise:
   - access GENERIC_READ, GENERIC_WRITE or both (no other rights, not 0);
   - any share mode made of FILE_SHARE_READ, FILE_SHARE_WRITE and
     FILE_SHARE_DELETE. The system does not enforce sharing between
     processes, so the share modes are checked, as Windows checks them,
     between the handles of this process only (ERROR_SHARING_VIOLATION);
   - all five dispositions; CREATE_ALWAYS and TRUNCATE_EXISTING empty the
     file and so need GENERIC_WRITE;
   - flags 0, FILE_ATTRIBUTE_NORMAL or FILE_ATTRIBUTE_READONLY (the latter
     makes a file that this call creates read-only; an existing file keeps
     its permissions); no FILE_FLAG_*;
   - no security attributes, or a record without a descriptor that does not
     ask for inheritance; no template file; no overlapped I/O.
   Only regular files open; a folder is refused with ERROR_ACCESS_DENIED, as
   on Windows, and so is any other kind of file (devices, pipes, sockets).

   GetTempFileNameA, MoveFileExA and DeleteFileA replace a file whole: a
   fresh temporary file beside the target, renamed over it once complete.
   Like the share modes, Windows' refusal to delete or move a file that is
   open without FILE_SHARE_DELETE holds between this process's handles. */
#include <windows.h>

#include "file_internal.h"
#include "thread_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

namespace {

constexpr DWORD SUPPORTED_ACCESS = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD SUPPORTED_SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD SUPPORTED_ATTRIBUTES = FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY;
/* A CREATE_ALWAYS or OPEN_ALWAYS open races with others creating or
   deleting the same name; it gives up after this many rounds. */
constexpr int CREATE_ATTEMPTS = 8;
/* The most one read(2) or write(2) moves on Linux. */
constexpr size_t MAX_TRANSFER = 0x7ffff000;
constexpr DWORD SUPPORTED_MOVE_FLAGS = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;
/* GetTempFileNameA: the folder's name must leave room for the file name
   ("pre" + four hex digits + ".TMP" and a separator), as on Windows. */
constexpr size_t TEMP_NAME_ROOM = 14;
constexpr size_t COPY_CHUNK = 1 << 16;

struct OpenFile {
    int fd;
    DWORD access;
    DWORD share;
    dev_t device;
    ino_t inode;
};

struct FileTable {
    std::mutex lock;
    std::map<uintptr_t, OpenFile *> files;
};

/* Never destroyed, so that handles may still be closed during exit. */
FileTable &file_table()
{
    static FileTable *table = new FileTable;
    return *table;
}

} // namespace

DWORD error_from_errno(int error, DWORD fallback)
{
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EACCES: case EPERM: case EISDIR: case EROFS: case ETXTBSY: case ENXIO: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOSPC: case EDQUOT: case EFBIG: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return fallback;
    }
}

namespace {

/* Windows tells a missing file (ERROR_FILE_NOT_FOUND) from a missing
   folder on the way to it (ERROR_PATH_NOT_FOUND); ENOENT covers both. */
bool parent_folder_exists(const char *name)
{
    std::string path(name);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat info;
    return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

DWORD open_error(const char *name, int error)
{
    if (error == ENOENT && !parent_folder_exists(name))
        return ERROR_PATH_NOT_FOUND;
    return error_from_errno(error, ERROR_GEN_FAILURE);
}

bool valid_security(const SECURITY_ATTRIBUTES *security)
{
    if (security == NULL)
        return true;
    return security->nLength == sizeof(SECURITY_ATTRIBUTES) && security->lpSecurityDescriptor == NULL &&
           !security->bInheritHandle;
}

bool empties_file(DWORD disposition)
{
    return disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
}

bool valid_open_request(DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                        DWORD flags, HANDLE template_file)
{
    if (access == 0 || (access & ~SUPPORTED_ACCESS) != 0 || (share & ~SUPPORTED_SHARE) != 0)
        return false;
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING)
        return false;
    if (empties_file(disposition) && (access & GENERIC_WRITE) == 0)
        return false;
    return (flags & ~SUPPORTED_ATTRIBUTES) == 0 && valid_security(security) && template_file == NULL;
}

int open_mode_of(DWORD access)
{
    if (access == (GENERIC_READ | GENERIC_WRITE))
        return O_RDWR;
    return access == GENERIC_WRITE ? O_WRONLY : O_RDONLY;
}

/* Opens `name` as the disposition says, without emptying it yet (that waits
   until the share check passed). Returns the descriptor, or -1 with errno;
   *existed tells whether the file was there before. O_NONBLOCK keeps a
   pipe from blocking the open; only regular files stay open afterwards. */
int open_for_disposition(const char *name, DWORD access, DWORD disposition, DWORD flags, bool *existed)
{
    int base = open_mode_of(access) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    *existed = true;
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)
        return open(name, base);
    *existed = false;
    if (disposition == CREATE_NEW)
        return open(name, base | O_CREAT | O_EXCL, mode);
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; attempt++) {
        int fd = open(name, base);
        if (fd >= 0 || errno != ENOENT) {
            *existed = true;
            return fd;
        }
        fd = open(name, base | O_CREAT | O_EXCL, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1; /* errno is EEXIST from the last round */
}

/* Windows' share rule: every handle's share mode must allow the access of
   every other handle to the same file. The table lock is held. */
bool sharing_conflicts(const FileTable &table, const OpenFile &wanted)
{
    for (const auto &entry : table.files) {
        const OpenFile *open = entry.second;
        if (open->device != wanted.device || open->inode != wanted.inode)
            continue;
        if ((wanted.access & GENERIC_READ) && !(open->share & FILE_SHARE_READ))
            return true;
        if ((wanted.access & GENERIC_WRITE) && !(open->share & FILE_SHARE_WRITE))
            return true;
        if ((open->access & GENERIC_READ) && !(wanted.share & FILE_SHARE_READ))
            return true;
        if ((open->access & GENERIC_WRITE) && !(wanted.share & FILE_SHARE_WRITE))
            return true;
    }
    return false;
}

/* Checks what the descriptor is, applies the share rule, empties the file
   when asked and enters the record in the table; returns 0 or the error. */
DWORD register_file(int fd, DWORD access, DWORD share, bool empty, OpenFile **result)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return error_from_errno(errno, ERROR_GEN_FAILURE);
    if (!S_ISREG(info.st_mode))
        return ERROR_ACCESS_DENIED;
    int status = fcntl(fd, F_GETFL);
    if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1)
        return error_from_errno(errno, ERROR_GEN_FAILURE);
    OpenFile wanted{fd, access, share, info.st_dev, info.st_ino};
    FileTable &table = file_table();
    std::lock_guard<std::mutex> guard(table.lock);
    if (sharing_conflicts(table, wanted))
        return ERROR_SHARING_VIOLATION;
    if (empty && ftruncate(fd, 0) != 0)
        return error_from_errno(errno, ERROR_WRITE_FAULT);
    OpenFile *file = new (std::nothrow) OpenFile(wanted);
    if (file == nullptr)
        return ERROR_NOT_ENOUGH_MEMORY;
    table.files[(uintptr_t)file] = file;
    *result = file;
    return ERROR_SUCCESS;
}

/* The descriptor and access of a live handle, or false. */
bool find_file(HANDLE handle, int *fd, DWORD *access)
{
    FileTable &table = file_table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.files.find((uintptr_t)handle);
    if (found == table.files.end())
        return false;
    *fd = found->second->fd;
    *access = found->second->access;
    return true;
}

/* The descriptor of a live handle; sets the last error and returns -1
   otherwise. */
int live_descriptor(HANDLE handle)
{
    int fd = -1;
    DWORD access = 0;
    if (!find_file(handle, &fd, &access)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return fd;
}

/* The descriptor of a live handle that was opened with `right`; sets the
   last error and returns -1 otherwise. */
int usable_descriptor(HANDLE handle, DWORD right)
{
    int fd = -1;
    DWORD access = 0;
    if (!find_file(handle, &fd, &access)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if ((access & right) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    return fd;
}

BOOL refuse(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

/* Whether one of our handles holds the file `name` open without letting it
   be deleted or renamed. */
bool held_without_delete_share(const char *name)
{
    struct stat info;
    if (stat(name, &info) != 0)
        return false;
    FileTable &table = file_table();
    std::lock_guard<std::mutex> guard(table.lock);
    for (const auto &entry : table.files) {
        const OpenFile *open = entry.second;
        if (open->device == info.st_dev && open->inode == info.st_ino && !(open->share & FILE_SHARE_DELETE))
            return true;
    }
    return false;
}

/* The name of the temporary file `unique` in `path`: the first three
   characters of the prefix, the number in hex, ".TMP". */
void temp_file_name(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR name)
{
    size_t length = strlen(path);
    const char *separator = length > 0 && path[length - 1] == '/' ? "" : "/";
    snprintf(name, MAX_PATH, "%s%s%.3s%X.TMP", path, separator, prefix, unique & 0xFFFF);
}

/* A starting point that differs between calls and processes. */
UINT temp_start_number(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (UINT)(now.tv_nsec ^ now.tv_sec ^ (getpid() << 4));
}

/* Creates the first free temporary file in `path`; returns its number, or
   0 with the last error set. */
UINT create_temp_file(LPCSTR path, LPCSTR prefix, LPSTR name)
{
    UINT start = temp_start_number();
    for (UINT i = 0; i < 0xFFFF; i++) {
        UINT unique = (start + i) % 0xFFFF + 1; /* 1 to 0xFFFF: 0 is no number */
        temp_file_name(path, prefix, unique, name);
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return unique;
        }
        if (errno == EEXIST)
            continue;
        int error = errno;
        SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_DIRECTORY
                                                          : error_from_errno(error, ERROR_GEN_FAILURE));
        return 0;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

bool copy_descriptor(int from, int to)
{
    static thread_local BYTE chunk[COPY_CHUNK];
    for (;;) {
        ssize_t got = read(from, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        for (ssize_t put = 0; put < got;) {
            ssize_t n = write(to, chunk + put, (size_t)(got - put));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            put += n;
        }
    }
}

/* MOVEFILE_COPY_ALLOWED across file systems: a copy, then the source is
   deleted. Returns 0 or the error. */
DWORD copy_then_delete(LPCSTR existing, LPCSTR new_name, DWORD flags)
{
    int from = open(existing, O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return open_error(existing, errno);
    struct stat info;
    int exclusive = (flags & MOVEFILE_REPLACE_EXISTING) ? O_TRUNC : O_EXCL;
    mode_t mode = fstat(from, &info) == 0 ? (info.st_mode & 0777) : 0666;
    int to = open(new_name, O_WRONLY | O_CREAT | O_CLOEXEC | exclusive, mode);
    if (to < 0) {
        DWORD error = errno == EEXIST ? ERROR_ALREADY_EXISTS : open_error(new_name, errno);
        close(from);
        return error;
    }
    bool copied = copy_descriptor(from, to);
    copied = copied && (!(flags & MOVEFILE_WRITE_THROUGH) || fsync(to) == 0);
    int error = errno;
    copied = close(to) == 0 && copied;
    close(from);
    if (!copied) {
        unlink(new_name);
        return error_from_errno(error, ERROR_WRITE_FAULT);
    }
    unlink(existing);
    return ERROR_SUCCESS;
}

/* rename(2), but without MOVEFILE_REPLACE_EXISTING an existing target is
   kept and refused, atomically where the file system can. */
/* On Windows a file moved into a folder takes that folder's security, as
   the file it replaces had; the nearest here is that the replacement keeps
   the replaced file's owner, group and permission bits (as far as this
   process may set them), so saving over a private file doesn't make it
   readable to others, nor another user's file ours. */
void keep_replaced_permissions(LPCSTR existing, LPCSTR new_name)
{
    struct stat target;
    if (stat(new_name, &target) != 0 || !S_ISREG(target.st_mode))
        return;
    /* Owner and group first: a change of owner clears the set-ID bits. A
       process that may not give the file away keeps what it may: the
       group alone, or neither. */
    if (chown(existing, target.st_uid, target.st_gid) != 0)
        (void)!chown(existing, (uid_t)-1, target.st_gid);
    chmod(existing, target.st_mode & 07777);
}

int rename_file(LPCSTR existing, LPCSTR new_name, bool replace)
{
    if (replace) {
        keep_replaced_permissions(existing, new_name);
        return rename(existing, new_name);
    }
    if (renameat2(AT_FDCWD, existing, AT_FDCWD, new_name, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat info; /* a file system without RENAME_NOREPLACE */
    if (lstat(new_name, &info) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(existing, new_name);
}

DWORD rename_error(LPCSTR existing, LPCSTR new_name, int error)
{
    struct stat info;
    if (error == EEXIST || error == ENOTEMPTY)
        return ERROR_ALREADY_EXISTS;
    if (error == ENOENT && lstat(existing, &info) != 0)
        return open_error(existing, error);
    return open_error(new_name, error);
}

} // namespace

/* Makes a rename durable: the folder that holds the new name is synced. */
void sync_folder_of(LPCSTR name)
{
    std::string path(name);
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags_and_attributes, HANDLE template_file)
{
    if (!valid_open_request(access, share_mode, security, disposition, flags_and_attributes, template_file)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (name == NULL || name[0] == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND); /* what Windows says of an empty name */
        return INVALID_HANDLE_VALUE;
    }
    bool existed = false;
    int fd = open_for_disposition(name, access, disposition, flags_and_attributes, &existed);
    if (fd < 0) {
        SetLastError(open_error(name, errno));
        return INVALID_HANDLE_VALUE;
    }
    OpenFile *file = nullptr;
    DWORD error = register_file(fd, access, share_mode, empties_file(disposition), &file);
    if (error != ERROR_SUCCESS) {
        close(fd);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    /* Success still sets the last error: ERROR_ALREADY_EXISTS when
       CREATE_ALWAYS or OPEN_ALWAYS found the file there, 0 otherwise. */
    bool reports_existing = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    SetLastError(reports_existing && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return (HANDLE)file;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD to_read, LPDWORD read_count, LPOVERLAPPED overlapped)
{
    if (read_count != NULL)
        *read_count = 0; /* cleared before any check, as Windows does */
    if (overlapped != NULL || read_count == NULL || (buffer == NULL && to_read > 0))
        return refuse(ERROR_INVALID_PARAMETER);
    int fd = usable_descriptor(file, GENERIC_READ);
    if (fd < 0)
        return FALSE;
    BYTE *at = (BYTE *)buffer;
    DWORD total = 0;
    while (total < to_read) {
        size_t chunk = to_read - total < MAX_TRANSFER ? to_read - total : MAX_TRANSFER;
        ssize_t got = read(fd, at + total, chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *read_count = total;
            return refuse(error_from_errno(errno, ERROR_READ_FAULT));
        }
        if (got == 0)
            break; /* the end of the file: success with what came */
        total += (DWORD)got;
    }
    *read_count = total;
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD to_write, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (written != NULL)
        *written = 0;
    if (overlapped != NULL || written == NULL || (buffer == NULL && to_write > 0))
        return refuse(ERROR_INVALID_PARAMETER);
    int fd = usable_descriptor(file, GENERIC_WRITE);
    if (fd < 0)
        return FALSE;
    const BYTE *at = (const BYTE *)buffer;
    DWORD total = 0;
    while (total < to_write) {
        size_t chunk = to_write - total < MAX_TRANSFER ? to_write - total : MAX_TRANSFER;
        ssize_t put = write(fd, at + total, chunk);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            *written = total;
            return refuse(put < 0 ? error_from_errno(errno, ERROR_WRITE_FAULT) : ERROR_DISK_FULL);
        }
        total += (DWORD)put;
    }
    *written = total;
    return TRUE;
}

/* fsync(2). As on Windows, a handle opened for reading only is refused
   with ERROR_ACCESS_DENIED. */
BOOL WINAPI FlushFileBuffers(HANDLE file)
{
    int fd = usable_descriptor(file, GENERIC_WRITE);
    if (fd < 0)
        return FALSE;
    if (fsync(fd) != 0)
        return refuse(error_from_errno(errno, ERROR_WRITE_FAULT));
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD size_high)
{
    int fd = live_descriptor(file);
    if (fd < 0)
        return INVALID_FILE_SIZE;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        SetLastError(error_from_errno(errno, ERROR_READ_FAULT));
        return INVALID_FILE_SIZE;
    }
    uint64_t size = (uint64_t)info.st_size;
    if (size_high == NULL && size > 0xFFFFFFFFu) {
        /* Windows would give the low 32 bits of the size; a wrapped size
           looks valid and would be trusted, so it is refused here. */
        SetLastError(ERROR_ARITHMETIC_OVERFLOW);
        return INVALID_FILE_SIZE;
    }
    if (size_high != NULL)
        *size_high = (DWORD)(size >> 32);
    /* A low part equal to INVALID_FILE_SIZE is told from a failure by a
       last error of NO_ERROR, as on Windows. */
    if ((DWORD)size == INVALID_FILE_SIZE)
        SetLastError(NO_ERROR);
    return (DWORD)size;
}

BOOL WINAPI GetFileTime(HANDLE file, LPFILETIME creation_time, LPFILETIME last_access_time, LPFILETIME last_write_time)
{
    int fd = usable_descriptor(file, GENERIC_READ); /* Windows asks for the right to read attributes */
    if (fd < 0)
        return FALSE;
    struct stat info;
    if (fstat(fd, &info) != 0)
        return refuse(error_from_errno(errno, ERROR_READ_FAULT));
    if (creation_time != NULL)
        *creation_time = filetime_of(info.st_ctim); /* the closest this system keeps */
    if (last_access_time != NULL)
        *last_access_time = filetime_of(info.st_atim);
    if (last_write_time != NULL)
        *last_write_time = filetime_of(info.st_mtim);
    return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD move_method)
{
    int fd = live_descriptor(file);
    if (fd < 0)
        return INVALID_SET_FILE_POINTER;
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (move_method > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    /* Without a high part the distance is a signed 32-bit one; with it the
       two make one signed 64-bit distance. */
    int64_t offset = distance_high == NULL ? (int64_t)distance
                                           : (int64_t)((uint64_t)(uint32_t)*distance_high << 32 | (uint32_t)distance);
    off_t at = lseek(fd, (off_t)offset, whence[move_method]);
    if (at < 0) {
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : error_from_errno(errno, ERROR_GEN_FAILURE));
        return INVALID_SET_FILE_POINTER;
    }
    if (distance_high == NULL && (uint64_t)at > 0xFFFFFFFEu) {
        /* Windows moves the pointer and then can't report it; refused here
           before it could be trusted. */
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (distance_high != NULL)
        *distance_high = (LONG)((uint64_t)at >> 32);
    /* A low part equal to INVALID_SET_FILE_POINTER is told from a failure
       by a last error of NO_ERROR, as on Windows. */
    SetLastError(NO_ERROR);
    return (DWORD)at;
}

DWORD WINAPI GetFinalPathNameByHandleA(HANDLE file, LPSTR file_path, DWORD size, DWORD flags)
{
    int fd = live_descriptor(file);
    if (fd < 0)
        return 0;
    if (flags != (FILE_NAME_NORMALIZED | VOLUME_NAME_DOS) || (file_path == NULL && size > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    /* The kernel's name of the open file: the absolute path, every link on
       the way resolved (Windows puts "\\?\" before the drive letter). */
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0 || path[0] != '/') {
        SetLastError(length < 0 ? error_from_errno(errno, ERROR_GEN_FAILURE) : ERROR_FILE_NOT_FOUND);
        return 0;
    }
    /* Too small a buffer: the size needed, terminator included, and
       nothing copied. */
    if ((DWORD)length >= size)
        return (DWORD)length + 1;
    memcpy(file_path, path, (size_t)length);
    file_path[length] = '\0';
    return (DWORD)length;
}

BOOL WINAPI CloseHandle(HANDLE object)
{
    FileTable &table = file_table();
    OpenFile *file = nullptr;
    {
        std::lock_guard<std::mutex> guard(table.lock);
        auto found = table.files.find((uintptr_t)object);
        if (found != table.files.end()) {
            file = found->second;
            table.files.erase(found);
        }
    }
    if (file == nullptr) /* not a file: a thread, or nothing */
        return thread_close_handle(object) ? TRUE : refuse(ERROR_INVALID_HANDLE);
    int result = close(file->fd);
    int error = errno;
    delete file;
    /* The handle is gone either way; a failed close means written data may
       not have reached the disk, and says so. */
    if (result != 0 && error != EINTR)
        return refuse(error_from_errno(error, ERROR_WRITE_FAULT));
    return TRUE;
}

UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR temp_file_name_out)
{
    if (path == NULL || temp_file_name_out == NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (strlen(path) > MAX_PATH - TEMP_NAME_ROOM) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    const char *start = prefix == NULL ? "" : prefix;
    if (unique != 0) { /* a name only: nothing is created or checked */
        temp_file_name(path, start, unique, temp_file_name_out);
        return unique;
    }
    return create_temp_file(path, start, temp_file_name_out);
}

BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR new_name, DWORD flags)
{
    if ((flags & ~SUPPORTED_MOVE_FLAGS) != 0 || existing == NULL || new_name == NULL)
        return refuse(ERROR_INVALID_PARAMETER);
    if (existing[0] == '\0' || new_name[0] == '\0')
        return refuse(ERROR_PATH_NOT_FOUND);
    if (held_without_delete_share(existing) || held_without_delete_share(new_name))
        return refuse(ERROR_SHARING_VIOLATION);
    bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    if (rename_file(existing, new_name, replace) != 0) {
        if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) {
            DWORD error = copy_then_delete(existing, new_name, flags);
            return error == ERROR_SUCCESS ? TRUE : refuse(error);
        }
        return refuse(rename_error(existing, new_name, errno));
    }
    if (flags & MOVEFILE_WRITE_THROUGH)
        sync_folder_of(new_name);
    return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR name)
{
    if (name == NULL || name[0] == '\0')
        return refuse(ERROR_PATH_NOT_FOUND);
    if (held_without_delete_share(name))
        return refuse(ERROR_SHARING_VIOLATION);
    if (unlink(name) != 0)
        return refuse(open_error(name, errno));
    return TRUE;
}
