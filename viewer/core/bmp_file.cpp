/* BMP files read and written as the viewer and the converter both do, and
   files replaced whole. Plain Win32 file calls. */
#include "bmp_file.h"

#include "bmp_check.h"
#include "viewer_core.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>

namespace {

/* "BM", little-endian. */
constexpr WORD BMP_SIGNATURE = 0x4D42;
/* The longest temporary name: a dot and ten digits. */
constexpr size_t TEMP_NAME_LENGTH = 11;
/* A temporary name already taken is followed by at most this many others. */
constexpr DWORD TEMP_NAME_ATTEMPTS = 4096;

BOOL set_error(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

int write_all(HANDLE file, const void *data, DWORD size)
{
    DWORD put = 0;
    return WriteFile(file, data, size, &put, NULL) && put == size;
}

/* The file a path leads to, links followed, into resolved: the path itself
   when nothing is there yet. 0 when a file is there that this process may
   not write (read-only, a folder, a pipe), as fopen(path, "wb") would
   refuse it. */
int resolve_target(const char *target, char *resolved, size_t size)
{
    /* Opened for writing without emptying it, to find out only. */
    HANDLE file = CreateFileA(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return 0;
        if (strlen(target) >= size)
            return set_error(ERROR_FILENAME_EXCED_RANGE);
        copy_text(resolved, size, target);
        return 1;
    }
    DWORD length = GetFinalPathNameByHandleA(file, resolved, (DWORD)size, FILE_NAME_NORMALIZED);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (length == 0 || length >= size)
        return set_error(length == 0 ? error : ERROR_FILENAME_EXCED_RANGE);
    return 1;
}

/* The folder part of a path with its separator ("" when it names none):
   all but the name, with Windows' backslashes there too. */
size_t folder_length(const char *path)
{
    return (size_t)(display_name(path) - path);
}

/* A starting point that differs between calls and processes. */
DWORD temp_start_number(void)
{
    static std::atomic<DWORD> calls;
    uint64_t now = (uint64_t)std::chrono::system_clock::now().time_since_epoch().count();
    return (DWORD)now ^ (DWORD)(now >> 32) * 2654435761u ^ ++calls * 40503u;
}

/* The name `number` of the given length: a dot and hexadecimal digits
   (one digit alone when there is room for one character only). */
void temp_name(char *name, size_t length, DWORD number)
{
    size_t at = 0;
    if (length > 1)
        name[at++] = '.';
    for (; at < length; at++) {
        name[at] = "0123456789abcdef"[number & 15];
        number = number >> 4 | number << 28;
    }
    name[length] = '\0';
}

/* Creates the first free temporary file beside `beside`, its name no
   longer than that file's own name. */
int create_temp_file_beside(const char *beside, char *temp, size_t size)
{
    size_t folder = folder_length(beside);
    size_t name_length = strlen(beside + folder);
    if (name_length == 0)
        return set_error(ERROR_ACCESS_DENIED); /* a folder */
    if (name_length > TEMP_NAME_LENGTH)
        name_length = TEMP_NAME_LENGTH;
    if (folder + name_length >= size)
        return set_error(ERROR_FILENAME_EXCED_RANGE);
    memcpy(temp, beside, folder);
    DWORD start = temp_start_number();
    for (DWORD attempt = 0; attempt < TEMP_NAME_ATTEMPTS; attempt++) {
        temp_name(temp + folder, name_length, start + attempt);
        HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return 1;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return 0;
    }
    return set_error(ERROR_FILE_EXISTS);
}

/* The block read from a BMP file, checked: the caller's in bmp when it may
   be used, else freed. */
int take_bmp_block(BYTE *block, DWORD dib_size, const BYTE *file_header, BmpBlock *bmp)
{
    DWORD off_bits = read_le32(file_header + 10);
    if (!bmp_block_is_valid(block, dib_size, off_bits)) {
        GlobalFree(block);
        return BMP_READ_INVALID;
    }
    bmp->block = block;
    bmp->dib_size = dib_size;
    bmp->bits_offset = off_bits - BMP_FILE_HEADER_SIZE;
    bmp->finished = bmp_block_is_finished(block, dib_size, read_le32(file_header + 2), off_bits);
    return BMP_READ_OK;
}

} // namespace

int read_exactly(HANDLE file, void *buffer, DWORD size)
{
    DWORD got = 0;
    return ReadFile(file, buffer, size, &got, NULL) && got == size;
}

/* Shared for writing and deleting too: a worker glancing at a file's first
   bytes (or reading ahead) must never make a save onto it, or a
   replacement of it, fail with a sharing violation. A file rewritten
   meanwhile is caught by the checks of what was read. */
HANDLE open_file_for_reading(const char *path)
{
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
}

int read_file_signature(HANDLE file, BYTE signature[2])
{
    DWORD got = 0;
    if (!ReadFile(file, signature, 2, &got, NULL))
        return 0;
    if (got < 2)
        signature[0] = signature[1] = 0;
    return SetFilePointer(file, 0, NULL, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

int file_kind(const BYTE signature[2])
{
    if (signature[0] == 0x89 && signature[1] == 0x50) /* the start of the PNG signature */
        return FILE_KIND_PNG;
    if (read_le16(signature) == BMP_SIGNATURE)
        return FILE_KIND_BMP;
    return FILE_KIND_OTHER;
}

int file_signature(const char *path)
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE)
        return FILE_KIND_OTHER;
    BYTE signature[2] = {0, 0};
    int read = read_file_signature(file, signature);
    CloseHandle(file);
    return read ? file_kind(signature) : FILE_KIND_OTHER;
}

int read_bmp_file_data(HANDLE file, BmpBlock *bmp)
{
    memset(bmp, 0, sizeof *bmp);
    DWORD file_size = GetFileSize(file, NULL);
    if (file_size == INVALID_FILE_SIZE)
        return BMP_READ_NO_SIZE;
    BYTE file_header[BMP_FILE_HEADER_SIZE];
    /* The size first too: a file that grew since it was taken must not make
       the block smaller than its header. */
    if (file_size < BMP_FILE_HEADER_SIZE || !read_exactly(file, file_header, sizeof file_header))
        return BMP_READ_INVALID;
    BYTE *block = (BYTE *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, file_size);
    if (!block)
        return BMP_READ_NO_MEMORY;
    DWORD dib_size = file_size - BMP_FILE_HEADER_SIZE;
    if (!read_exactly(file, block, dib_size)) {
        GlobalFree(block);
        return BMP_READ_FAILED;
    }
    return take_bmp_block(block, dib_size, file_header, bmp);
}

int read_bmp_file_bytes(const BYTE *bytes, DWORD size, BmpBlock *bmp)
{
    memset(bmp, 0, sizeof *bmp);
    if (size < BMP_FILE_HEADER_SIZE)
        return BMP_READ_INVALID;
    BYTE *block = (BYTE *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
    if (!block)
        return BMP_READ_NO_MEMORY;
    memcpy(block, bytes + BMP_FILE_HEADER_SIZE, size - BMP_FILE_HEADER_SIZE);
    return take_bmp_block(block, size - BMP_FILE_HEADER_SIZE, bytes, bmp);
}

BYTE *read_whole_file(const char *path, DWORD *size)
{
    *size = 0;
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    DWORD file_size = GetFileSize(file, NULL);
    BYTE *block = NULL;
    if (file_size != INVALID_FILE_SIZE)
        block = (BYTE *)GlobalAlloc(GMEM_FIXED, file_size > 0 ? file_size : 1);
    if (block != NULL && !read_exactly(file, block, file_size)) {
        GlobalFree(block);
        block = NULL;
    }
    CloseHandle(file);
    if (block != NULL)
        *size = file_size;
    return block;
}

const char *bmp_read_message(int result)
{
    switch (result) {
    case BMP_READ_OK: return "";
    case BMP_READ_NO_SIZE: return "Can't read file size";
    case BMP_READ_NO_MEMORY: return "Can't allocate memory for BMP";
    case BMP_READ_FAILED: return "Error reading file";
    default: return "Invalid BMP file";
    }
}

int read_file_stamp(HANDLE file, WIN32_FILE_ATTRIBUTE_DATA *stamp)
{
    memset(stamp, 0, sizeof *stamp);
    SetLastError(NO_ERROR);
    stamp->nFileSizeLow = GetFileSize(file, &stamp->nFileSizeHigh);
    if (stamp->nFileSizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return 0;
    return GetFileTime(file, NULL, NULL, &stamp->ftLastWriteTime) != 0;
}

const char *file_error_text(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: return "No such file or directory";
    case ERROR_ACCESS_DENIED: return "Not a regular file, or permission denied";
    case ERROR_FILENAME_EXCED_RANGE: return "File name too long";
    case ERROR_SHARING_VIOLATION: return "File in use";
    case ERROR_TOO_MANY_OPEN_FILES: return "Too many open files";
    case ERROR_DISK_FULL: return "No space left on device";
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: return "Out of memory";
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: return "File exists";
    case ERROR_CANT_RESOLVE_FILENAME: return "Too many levels of symbolic links";
    case ERROR_WRITE_FAULT: return "Write error";
    case ERROR_READ_FAULT: return "Read error";
    default: return "Input/output error";
    }
}

int begin_file_replacement(const char *target, char *temp, size_t temp_size)
{
    char resolved[REPLACE_PATH_SIZE];
    if (!resolve_target(target, resolved, sizeof resolved))
        return 0;
    return create_temp_file_beside(resolved, temp, temp_size);
}

int finish_file_replacement(const char *temp, const char *target)
{
    char resolved[REPLACE_PATH_SIZE];
    if (resolve_target(target, resolved, sizeof resolved) && MoveFileExA(temp, resolved, MOVEFILE_REPLACE_EXISTING))
        return 1;
    DWORD error = GetLastError();
    DeleteFileA(temp);
    return set_error(error);
}

int write_bmp_file_data(const char *path, const void *dib, DWORD dib_size, DWORD bits_offset)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BYTE header[BMP_FILE_HEADER_SIZE];
    write_le16(header, BMP_SIGNATURE);
    write_le32(header + 2, dib_size + BMP_FILE_HEADER_SIZE);
    write_le16(header + 6, 0);
    write_le16(header + 8, 0);
    write_le32(header + 10, bits_offset + BMP_FILE_HEADER_SIZE);
    int written = write_all(file, header, sizeof header) && write_all(file, dib, dib_size);
    DWORD error = GetLastError();
    int closed = CloseHandle(file);
    if (!written)
        SetLastError(error);
    return written && closed;
}

int save_bmp_file(const char *target, const void *dib, DWORD dib_size, DWORD bits_offset)
{
    char temp[REPLACE_PATH_SIZE];
    if (!begin_file_replacement(target, temp, sizeof temp))
        return 0;
    if (!write_bmp_file_data(temp, dib, dib_size, bits_offset)) {
        DWORD error = GetLastError();
        DeleteFileA(temp);
        return set_error(error);
    }
    return finish_file_replacement(temp, target);
}
