/* `tavlin info`: the lines of the viewer's Image Information dialog for a
   file, as the viewer would show them after opening it with its first-start
   settings, each as "label: value". The viewer's plain core reads the file,
   records the image's properties in a record of their own and builds the
   text; this file only prints the lines. The viewer's state is not used. */
#include "cli.h"

#include "viewer_core.h"

#include <string.h>

namespace {

void build_text_for(const char *path, const BYTE *dib, DWORD dib_size, const ImageProperties *properties,
                    char *text, size_t size)
{
    build_image_info_text(text, size, path, properties, dib_dimensions(dib, dib_size));
}

void bmp_info(const char *path, const BmpBlock *bmp, char *text, size_t size)
{
    tavlin_dib_layout header;
    read_dib_header(bmp->block, bmp->dib_size, &header); /* checked when read */
    ImageProperties properties = no_image_properties();
    bmp_image_properties(&header, &properties);
    build_text_for(path, bmp->block, bmp->dib_size, &properties, text, size);
}

int png_info(const char *path, const ImageInput *input, char *text, size_t size, char *message)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    DecodeSettings settings = first_start_decode_settings();
    DecodeRequest request;
    fill_png_request(&request, path, error_text, &settings);
    if (decode_png_input(input, &request) != CONV_OK) {
        format_message(message, "%s: Can't load PNG image: %s", path, error_text);
        return 0;
    }
    ImageProperties properties = no_image_properties();
    png_image_properties(&request, &properties);
    build_text_for(path, (const BYTE *)request.dib, request.dib_size, &properties, text, size);
    GlobalFree(request.dib);
    return 1;
}

/* The viewer at first start opening the file: its kind told by the first
   two bytes. A path longer than the viewer records is refused, as the
   viewer refuses to open it. */
int read_image_info(const char *path, char *text, size_t size, char *message)
{
    if (strlen(path) >= MAX_PATH) {
        format_message(message, "%s: Can't open file (%s)", path, file_error_text(ERROR_FILENAME_EXCED_RANGE));
        return 0;
    }
    ImageInput input;
    if (!open_image_input(path, &input, message))
        return 0;
    int read = 1;
    if (input.kind == FILE_KIND_PNG)
        read = png_info(path, &input, text, size, message);
    else
        bmp_info(path, &input.bmp, text, size);
    close_image_input(&input);
    return read;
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
