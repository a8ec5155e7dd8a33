/* The name tables of the property fields, and the small text and byte
   helpers every part uses, the command-line converter too. Plain code, no
   state. */
#include "viewer_core.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Indexed by color_type, in PNG numbering; 7 is "no image yet". */
const char *const color_type_names[COLOR_TYPE_NAME_COUNT] = {"Grayscale", "", "RGB", "Palette", "Grayscale+Alpha", "", "RGBA", ""};

/* Indexed by compression. */
const char *const compression_names[COMPRESSION_NAME_COUNT] = {"None", "RLE8", "RLE4", "", "", "Deflate"};

/* Indexed by file_format. */
const char *const file_format_names[FILE_FORMAT_NAME_COUNT] = {"", "PNG", "BMP", "BMP (old-style)"};

/* Copies source into target, cut to size - 1 characters; always terminated. */
void copy_text(char *target, size_t size, const char *source)
{
    if (size == 0)
        return;
    size_t length = strlen(source);
    if (length >= size)
        length = size - 1;
    memmove(target, source, length);
    target[length] = '\0';
}

/* Appends source to the text in target, cut to fit; always terminated. */
void append_text(char *target, size_t size, const char *source)
{
    size_t used = strnlen(target, size);
    if (used < size)
        copy_text(target + used, size - used, source);
}

/* Formats one line (cut to DIALOG_LINE_SIZE - 1 characters) and appends
   it to the text in target, cut to fit. */
void append_line(char *target, size_t size, const char *format, ...)
{
    char line[DIALOG_LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    append_text(target, size, line);
}

/* The file's name in a path: the part after the last path separator, or
   the whole path when it has none. On Windows both the backslash and the
   slash separate (no name holds either); elsewhere only '/' does, and a
   backslash is an ordinary character of a name. */
const char *display_name(const char *path)
{
    const char *slash = strrchr(path, '/');
#ifdef _WIN32
    const char *backslash = strrchr(path, '\\');
    if (backslash && (!slash || backslash > slash))
        slash = backslash;
#endif
    return slash ? slash + 1 : path;
}

/* The little-endian fields of the bitmap headers. */
DWORD read_le32(const BYTE *p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

WORD read_le16(const BYTE *p)
{
    return (WORD)(p[0] | p[1] << 8);
}

DWORD read_be32(const BYTE *p)
{
    return (DWORD)p[0] << 24 | (DWORD)p[1] << 16 | (DWORD)p[2] << 8 | p[3];
}

WORD read_be16(const BYTE *p)
{
    return (WORD)(p[0] << 8 | p[1]);
}

void write_le16(BYTE *p, DWORD value)
{
    p[0] = (BYTE)value;
    p[1] = (BYTE)(value >> 8);
}

void write_le32(BYTE *p, DWORD value)
{
    write_le16(p, value);
    write_le16(p + 2, value >> 16);
}

/* A toggled setting: 1 if it was 0, else 0. */
int toggled(int flag)
{
    return flag == 0 ? 1 : 0;
}
