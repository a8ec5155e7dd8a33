/* Files for the command-line tool: BMP files read whole as the viewer
   reads them, output names in a folder, and outputs written under a
   temporary name beside their target and renamed over it once complete,
   so that a failure leaves the target as it was. */
#include "cli.h"

#include "bmp_check.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* Gives the part of path after its last '/', or the whole path. */
const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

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

uint32_t read_u32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The mode a new output gets: the target's own when it exists, else what
   the umask allows of rw for everyone, as for any file the user creates. */
mode_t output_mode(const char *target)
{
    struct stat status;
    if (stat(target, &status) == 0 && S_ISREG(status.st_mode))
        return status.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

/* The file's size, when it is a regular file whose size a DWORD holds
   with room for the block's 14 spare bytes. */
int regular_file_size(FILE *file, uint32_t *size)
{
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    if ((uint64_t)status.st_size > UINT32_MAX - BMP_HEADER_BYTES)
        return 0;
    *size = (uint32_t)status.st_size;
    return 1;
}

/* Reads the open file: the file header, then the rest in one read into a
   block of the file's size. */
int read_bmp_stream(const char *path, FILE *file, BmpFile *bmp, char *message)
{
    uint32_t file_size = 0;
    if (!regular_file_size(file, &file_size)) {
        format_message(message, "%s: Can't read file size", path);
        return 0;
    }
    unsigned char header[BMP_HEADER_BYTES];
    size_t got = fread(header, 1, sizeof header, file);
    if (got < 2 || header[0] != 'B' || header[1] != 'M') {
        format_message(message, "%s: File type not supported", path);
        return 0;
    }
    if (got < sizeof header) {
        format_message(message, "%s: Invalid BMP file", path);
        return 0;
    }
    uint32_t off_bits = read_u32(header + 10);
    unsigned char *block = (unsigned char *)calloc(file_size, 1);
    if (!block) {
        format_message(message, "%s: Can't allocate memory for BMP", path);
        return 0;
    }
    uint32_t dib_size = file_size - BMP_HEADER_BYTES;
    if (fread(block, 1, dib_size, file) != dib_size) {
        format_message(message, "%s: Error reading file", path);
        free(block);
        return 0;
    }
    if (!bmp_block_is_valid(block, dib_size, off_bits)) {
        format_message(message, "%s: Invalid BMP file", path);
        free(block);
        return 0;
    }
    bmp->block = block;
    bmp->dib_size = dib_size;
    bmp->bits_offset = off_bits - BMP_HEADER_BYTES;
    return 1;
}

} // namespace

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
    const char *name = base_name(input);
    const char *dot = strrchr(name, '.');
    size_t stem_length = dot && dot != name ? (size_t)(dot - name) : strlen(name);
    if (stem_length == 0)
        return 0;
    return join_path(path, folder, "", name, stem_length, extension);
}

/* The first two bytes of the file, zeros when it is shorter. */
int read_signature(const char *path, unsigned char signature[2], char *message)
{
    FILE *file = fopen(path, "rb");
    if (!file) {
        format_message(message, "%s: Can't open file (%s)", path, strerror(errno));
        return 0;
    }
    size_t got = fread(signature, 1, 2, file);
    int failed = ferror(file);
    fclose(file);
    if (failed) {
        format_message(message, "%s: Can't read file", path);
        return 0;
    }
    if (got < 2)
        signature[0] = signature[1] = 0;
    return 1;
}

int read_bmp_file(const char *path, BmpFile *bmp, char *message)
{
    FILE *file = fopen(path, "rb");
    if (!file) {
        format_message(message, "%s: Can't open file (%s)", path, strerror(errno));
        return 0;
    }
    int read = read_bmp_stream(path, file, bmp, message);
    fclose(file);
    return read;
}

/* Creates the empty file FOLDER/.NAME.XXXXXX beside FOLDER/NAME, with the
   mode the output is to have, and gives its path in temp. */
int create_temp_beside(const char *target, char *temp, char *message)
{
    const char *name = base_name(target);
    char folder[CLI_PATH_SIZE];
    snprintf(folder, sizeof folder, "%.*s", (int)(name - target), target);
    if (name[0] == '\0' || !join_path(temp, folder, ".", name, strlen(name), ".XXXXXX")) {
        format_message(message, "%s: Can't save file (%s)", target, strerror(name[0] ? ENAMETOOLONG : EISDIR));
        return 0;
    }
    int descriptor = mkstemp(temp);
    if (descriptor < 0) {
        format_message(message, "%s: Can't save file (%s)", target, strerror(errno));
        return 0;
    }
    fchmod(descriptor, output_mode(target));
    close(descriptor);
    return 1;
}

/* Renames the finished temporary file over the target; on failure the
   temporary file is removed and the target left alone. */
int replace_with_temp(const char *temp, const char *target, char *message)
{
    if (rename(temp, target) == 0)
        return 1;
    format_message(message, "%s: Can't save file (%s)", target, strerror(errno));
    unlink(temp);
    return 0;
}
