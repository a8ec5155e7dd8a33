/* Files for the command-line tool: inputs opened once and told by their
   first two bytes, BMP files read whole as the viewer reads them, output
   names in a folder, and outputs written under a temporary name beside
   their target and put in its place once complete, so that a failure
   leaves the target as it was. The reading and the replacing are the BMP
   file module's (bmp_file.h); this file words their failures. */
#include "cli.h"

#include <stdarg.h>
#include <string.h>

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

/* The open input's kind and, for a BMP file, its block. */
int read_open_input(const char *path, HANDLE file, int *kind, BmpBlock *bmp, char *message)
{
    BYTE signature[2];
    if (!read_file_signature(file, signature)) {
        format_message(message, "%s: Can't read file", path);
        return 0;
    }
    *kind = file_kind(signature);
    if (*kind == FILE_KIND_OTHER) {
        format_message(message, "%s: File type not supported", path);
        return 0;
    }
    if (*kind != FILE_KIND_BMP)
        return 1;
    int result = read_bmp_file_data(file, bmp);
    if (result != BMP_READ_OK) {
        format_message(message, "%s: %s", path, bmp_read_message(result));
        return 0;
    }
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

/* Opens the input once, at once whatever it is (anything but a regular
   file is refused), and tells its kind by the first two bytes; a BMP file
   is read whole into bmp (the caller frees bmp->block). A PNG file is
   left to the library, which opens it by its name. */
int read_image_input(const char *path, int *kind, BmpBlock *bmp, char *message)
{
    memset(bmp, 0, sizeof *bmp);
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE) {
        format_message(message, "%s: Can't open file (%s)", path, file_error_text(GetLastError()));
        return 0;
    }
    int read = read_open_input(path, file, kind, bmp, message);
    CloseHandle(file);
    return read;
}

/* An input that must be a BMP file. */
int read_bmp_input(const char *path, BmpBlock *bmp, char *message)
{
    int kind = FILE_KIND_OTHER;
    if (!read_image_input(path, &kind, bmp, message))
        return 0;
    if (kind != FILE_KIND_BMP) {
        format_message(message, "%s: File type not supported", path);
        return 0;
    }
    return 1;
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
