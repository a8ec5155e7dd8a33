/* Files for the command-line tool: inputs opened once and told by their
   first two bytes, BMP files read whole as the viewer reads them, output
   names in a folder, and outputs written under a temporary name beside
   their target and put in its place once complete, so that a failure
   leaves the target as it was. The reading and the replacing are the BMP
   file module's (bmp_file.h), which opens regular files only; this file
   words their failures, and reads pipes (a named pipe, or a shell's
   <(command)) itself, to their end and without waiting for a writer that
   isn't there, into memory, where the library decodes a PNG file from. A
   path's file identity tells two names of one file, so that no output is
   written over an input or over another output. */
#include "cli.h"

#include "bmp_check.h"
#include "tavlin_source.h"
#include "viewer_core.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#ifndef _WIN32
#include <poll.h>
#endif
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* Joins folder (may be empty) and the given pieces into path; 0 when the
   result doesn't fit. */
int join_path(char *path, const char *folder, const char *prefix, const char *name, size_t name_length,
              const char *suffix)
{
    size_t folder_length = strlen(folder);
    const char *separator = folder_length > 0 && folder[folder_length - 1] != '/' ? "/" : "";
    int written = snprintf(path, CLI_PATH_SIZE, "%s%s%s%.*s%s", folder, separator, prefix, (int)name_length, name,
                           suffix);
    return written >= 0 && written < CLI_PATH_SIZE;
}

#ifndef _WIN32
/* Pipes are read here. Windows has no named pipe in its folders and no
   shell's <(command): there every input is a file. */

/* The most a pipe may bring: what a bitmap block's size can hold. */
constexpr size_t PIPE_INPUT_LIMIT = UINT32_MAX - BMP_FILE_HEADER_SIZE;
constexpr size_t PIPE_FIRST_CAPACITY = 1 << 16;

/* What came down a pipe. */
struct PipeBytes {
    unsigned char *data;
    size_t size;
};

enum PipeResult { PIPE_OK, PIPE_NO_WRITER, PIPE_TOO_LARGE, PIPE_NO_MEMORY, PIPE_FAILED };

bool is_pipe(const char *path)
{
    struct stat status;
    return stat(path, &status) == 0 && S_ISFIFO(status.st_mode);
}

/* Room for more bytes: the buffer doubled, up to one byte past the limit
   (so that a pipe bringing more is told). */
PipeResult grow(PipeBytes *bytes, size_t *capacity)
{
    if (*capacity > PIPE_INPUT_LIMIT)
        return PIPE_TOO_LARGE;
    size_t wanted = *capacity == 0 ? PIPE_FIRST_CAPACITY : *capacity * 2;
    if (wanted > PIPE_INPUT_LIMIT + 1)
        wanted = PIPE_INPUT_LIMIT + 1;
    unsigned char *data = (unsigned char *)realloc(bytes->data, wanted);
    if (!data)
        return PIPE_NO_MEMORY;
    bytes->data = data;
    *capacity = wanted;
    return PIPE_OK;
}

/* Reads the non-blocking descriptor to the end. A pipe with no writer ends
   at once: when its first read finds the end, no one writes to it. */
PipeResult read_to_end(int fd, PipeBytes *bytes)
{
    size_t capacity = 0;
    for (;;) {
        PipeResult grown = bytes->size == capacity ? grow(bytes, &capacity) : PIPE_OK;
        if (grown != PIPE_OK)
            return grown;
        ssize_t got = read(fd, bytes->data + bytes->size, capacity - bytes->size);
        if (got > 0) {
            bytes->size += (size_t)got;
        } else if (got == 0) {
            return bytes->size == 0 ? PIPE_NO_WRITER : PIPE_OK;
        } else if (errno == EAGAIN) { /* a writer, nothing written yet */
            struct pollfd wait_for = {fd, POLLIN, 0};
            poll(&wait_for, 1, -1);
        } else if (errno != EINTR) {
            return PIPE_FAILED;
        }
    }
}

int read_pipe(const char *path, PipeBytes *bytes, char *message)
{
    memset(bytes, 0, sizeof *bytes);
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        format_message(message, "%s: Can't open file (%s)", path, strerror(errno));
        return 0;
    }
    PipeResult result = read_to_end(fd, bytes);
    close(fd);
    if (result == PIPE_OK)
        return 1;
    free(bytes->data);
    bytes->data = NULL;
    const char *why = result == PIPE_NO_WRITER   ? "a pipe that no one writes to"
                      : result == PIPE_TOO_LARGE ? "more than 4 GiB"
                      : result == PIPE_NO_MEMORY ? "out of memory"
                                                 : strerror(errno);
    format_message(message, "%s: Can't read file (%s)", path, why);
    return 0;
}

/* What came down a pipe, to be decoded from memory: the bytes become the
   input's. */
int take_pipe_png(PipeBytes *bytes, ImageInput *input)
{
    input->png_bytes = bytes->data;
    input->png_size = bytes->size;
    bytes->data = NULL;
    return 1;
}

/* A pipe's input: its kind by its first two bytes, a BMP file's block, or
   a PNG file's bytes. */
int take_pipe_input(const char *path, PipeBytes *bytes, ImageInput *input, char *message)
{
    BYTE signature[2] = {0, 0};
    if (bytes->size >= 2)
        memcpy(signature, bytes->data, 2);
    input->kind = file_kind(signature);
    if (input->kind == FILE_KIND_PNG)
        return take_pipe_png(bytes, input);
    if (input->kind != FILE_KIND_BMP) {
        format_message(message, "%s: File type not supported", path);
        return 0;
    }
    int result = read_bmp_file_bytes(bytes->data, (DWORD)bytes->size, &input->bmp);
    if (result != BMP_READ_OK) {
        format_message(message, "%s: %s", path, bmp_read_message(result));
        return 0;
    }
    return 1;
}

#endif

/* The open regular file's kind and, for a BMP file, its block. */
int read_open_input(const char *path, HANDLE file, ImageInput *input, char *message)
{
    BYTE signature[2];
    if (!read_file_signature(file, signature)) {
        format_message(message, "%s: Can't read file", path);
        return 0;
    }
    input->kind = file_kind(signature);
    if (input->kind == FILE_KIND_OTHER) {
        format_message(message, "%s: File type not supported", path);
        return 0;
    }
    if (input->kind != FILE_KIND_BMP)
        return 1;
    int result = read_bmp_file_data(file, &input->bmp);
    if (result != BMP_READ_OK) {
        format_message(message, "%s: %s", path, bmp_read_message(result));
        return 0;
    }
    return 1;
}

/* A regular file's input: opened once, at once whatever it is (anything
   but a regular file is refused). A PNG file is left to the library, which
   opens it by its name. */
int take_file_input(const char *path, ImageInput *input, char *message)
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE) {
        format_message(message, "%s: Can't open file (%s)", path, file_error_text(GetLastError()));
        return 0;
    }
    int read = read_open_input(path, file, input, message);
    CloseHandle(file);
    if (read && input->kind == FILE_KIND_PNG && !join_path(input->png_path, "", "", path, strlen(path), "")) {
        format_message(message, "%s: Can't open file (%s)", path, file_error_text(ERROR_FILENAME_EXCED_RANGE));
        return 0;
    }
    return read;
}

#ifndef _WIN32
/* The device and the inode of the file a path leads to. */
bool file_number(const char *path, uint64_t *device, uint64_t *number)
{
    struct stat status;
    if (stat(path, &status) != 0)
        return false;
    *device = (uint64_t)status.st_dev;
    *number = (uint64_t)status.st_ino;
    return true;
}

/* Names are told apart by every byte. */
std::string compared_name(const char *name)
{
    return name;
}
#else
/* Windows' inode: the volume's serial number and the file's index, for an
   open handle that asks no access (a folder opens with backup semantics). */
bool file_number(const char *path, uint64_t *device, uint64_t *number)
{
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information;
    BOOL got = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!got)
        return false;
    *device = information.dwVolumeSerialNumber;
    *number = (uint64_t)information.nFileIndexHigh << 32 | information.nFileIndexLow;
    return true;
}

/* A Windows folder holds one of A.BMP and a.bmp, not both. */
std::string compared_name(const char *name)
{
    std::string folded = name;
    for (char &c : folded)
        c = (char)tolower((unsigned char)c);
    return folded;
}
#endif

std::string numbered(const char *kind, uint64_t device, uint64_t number)
{
    return std::string(kind) + " " + std::to_string(device) + ":" + std::to_string(number);
}

} // namespace

std::string file_identity(const char *path)
{
    uint64_t device, number;
    if (file_number(path, &device, &number))
        return numbered("file", device, number);
    const char *name = display_name(path);
    std::string folder(path, (size_t)(name - path));
    if (name[0] != '\0' && file_number(folder.empty() ? "." : folder.c_str(), &device, &number))
        return numbered("name in", device, number) + "/" + compared_name(name);
    return std::string("path ") + path;
}

void format_message(char *message, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, CLI_MESSAGE_SIZE, format, arguments);
    va_end(arguments);
}

/* DIR/NAME.EXT for the input DIR0/NAME.OLD: the input's base name without
   its last extension (a name's leading dot starts no extension). */
int output_path_in_folder(const char *input, const char *folder, const char *extension, char *path)
{
    const char *name = display_name(input);
    const char *dot = strrchr(name, '.');
    size_t stem_length = dot && dot != name ? (size_t)(dot - name) : strlen(name);
    if (stem_length == 0)
        return 0;
    return join_path(path, folder, "", name, stem_length, extension);
}

/* Opens the input once and tells its kind by its first two bytes. On
   failure nothing is held. */
int open_image_input(const char *path, ImageInput *input, char *message)
{
    memset(input, 0, sizeof *input);
    int opened = 0;
#ifndef _WIN32
    if (is_pipe(path)) {
        PipeBytes bytes;
        opened = read_pipe(path, &bytes, message) && take_pipe_input(path, &bytes, input, message);
        free(bytes.data);
    } else
#endif
    {
        opened = take_file_input(path, input, message);
    }
    if (!opened)
        close_image_input(input);
    return opened;
}

/* An input for the library to decode, whatever its first bytes (the
   library tells a file that is no PNG file). A missing file is left to the
   library too, which says so. */
int open_png_input(const char *path, ImageInput *input, char *message)
{
    memset(input, 0, sizeof *input);
    input->kind = FILE_KIND_PNG;
#ifndef _WIN32
    if (is_pipe(path)) {
        PipeBytes bytes;
        int opened = read_pipe(path, &bytes, message) && take_pipe_png(&bytes, input);
        free(bytes.data);
        return opened;
    }
#endif
    HANDLE file = open_file_for_reading(path);
    DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        format_message(message, "%s: Can't open file (%s)", path, file_error_text(error));
        return 0;
    }
    if (!join_path(input->png_path, "", "", path, strlen(path), "")) {
        format_message(message, "%s: Can't open file (%s)", path, file_error_text(ERROR_FILENAME_EXCED_RANGE));
        return 0;
    }
    return 1;
}

/* An input that must be a BMP file. */
int open_bmp_input(const char *path, ImageInput *input, char *message)
{
    if (!open_image_input(path, input, message))
        return 0;
    if (input->kind != FILE_KIND_BMP) {
        close_image_input(input);
        format_message(message, "%s: File type not supported", path);
        return 0;
    }
    return 1;
}

void close_image_input(ImageInput *input)
{
    if (input->bmp.block)
        GlobalFree(input->bmp.block);
    input->bmp.block = NULL;
    free(input->png_bytes);
    input->png_bytes = NULL;
    input->png_size = 0;
}

int32_t decode_png_input(const ImageInput *input, DecodeRequest *request)
{
    if (!input->png_bytes) {
        request->file_name = input->png_path;
        return decode_png_file(request);
    }
    TavlinMemorySource source = {input->png_bytes, input->png_size, 0};
    return tavlin_decode_source(request, tavlin_read_memory, &source);
}

/* Creates the empty temporary file beside the target (beside the file a
   link leads to) and gives its path in temp. */
int create_temp_beside(const char *target, char *temp, char *message)
{
    if (!begin_file_replacement(target, temp, CLI_PATH_SIZE)) {
        format_message(message, "%s: Can't save file (%s)", target, file_error_text(GetLastError()));
        return 0;
    }
    return 1;
}

/* Puts the finished temporary file in the target's place; on failure the
   temporary file is removed and the target left alone. */
int replace_with_temp(const char *temp, const char *target, char *message)
{
    if (finish_file_replacement(temp, target))
        return 1;
    format_message(message, "%s: Can't save file (%s)", target, file_error_text(GetLastError()));
    return 0;
}
