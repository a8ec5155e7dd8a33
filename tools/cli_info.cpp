/* `tavlin info`: the lines of the viewer's Image Information dialog for a
   file, as the viewer would show them after opening it with its default
   settings, each as "label: value". The viewer's own code records the
   image's properties in its state and builds the text; this file only
   reads the file as the command-line tool does and prints the lines. */
#include "cli.h"

#include "viewer.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

namespace {

/* The dialog's text for the image at dib, its properties recorded. */
void build_text_for(BYTE *dib, char *text, size_t size)
{
    viewer.dib = dib;
    build_info_text(text, size);
    viewer.dib = NULL;
}

int read_bmp_info(const char *path, char *text, size_t size, char *message)
{
    BmpFile bmp;
    if (!read_bmp_file(path, &bmp, message))
        return 0;
    record_bmp_properties(bmp.block);
    build_text_for(bmp.block, text, size);
    free(bmp.block);
    return 1;
}

int read_png_info(const char *path, char *text, size_t size, char *message)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request;
    fill_decode_request(&request, path, error_text);
    if (decode_png_file(&request) != CONV_OK) {
        format_message(message, "%s: Can't load PNG image: %s", path, error_text);
        return 0;
    }
    record_png_properties(&request);
    build_text_for((BYTE *)request.dib, text, size);
    GlobalFree(request.dib);
    return 1;
}

/* The viewer at first start opening the file: its kind told by the first
   two bytes. A path longer than the viewer records is refused, as the
   viewer refuses to open it. */
int read_image_info(const char *path, char *text, size_t size, char *message)
{
    set_default_settings();
    if (strlen(path) >= sizeof viewer.file_path) {
        format_message(message, "%s: Can't open file (%s)", path, strerror(ENAMETOOLONG));
        return 0;
    }
    copy_text(viewer.file_path, sizeof viewer.file_path, path);
    unsigned char signature[2];
    if (!read_signature(path, signature, message))
        return 0;
    if (signature[0] == 0x89 && signature[1] == 0x50)
        return read_png_info(path, text, size, message);
    if (signature[0] == 'B' && signature[1] == 'M')
        return read_bmp_info(path, text, size, message);
    format_message(message, "%s: File type not supported", path);
    return 0;
}

/* Each line of the text is "label:\tvalue\r\n": the tab after the label
   becomes a space, the CR LF a line feed. */
void print_info_lines(FILE *stream, const char *text)
{
    while (*text) {
        const char *end = strstr(text, "\r\n");
        size_t length = end ? (size_t)(end - text) : strlen(text);
        const char *tab = (const char *)memchr(text, '\t', length);
        if (tab)
            fprintf(stream, "%.*s %.*s\n", (int)(tab - text), text, (int)(text + length - tab - 1), tab + 1);
        else
            fprintf(stream, "%.*s\n", (int)length, text);
        text += end ? length + 2 : length;
    }
}

} // namespace

/* One block of lines per file, a blank line between blocks. */
int run_info(const CommandLine *line)
{
    int failures = 0;
    char message[CLI_MESSAGE_SIZE];
    char text[DIALOG_TEXT_SIZE];
    for (int index = 0; index < line->file_count; index++) {
        if (!read_image_info(line->files[index], text, sizeof text, message)) {
            fprintf(stderr, "tavlin: %s\n", message);
            failures++;
            continue;
        }
        if (index > failures)
            fputc('\n', stdout);
        print_info_lines(stdout, text);
    }
    return failures == 0 ? EXIT_CONVERTED : EXIT_SOME_FAILED;
}
