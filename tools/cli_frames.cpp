/* tavlin frames: every canvas of an animated PNG as a BMP file,
   DIR/NAME-0001.bmp onwards, shown as decode shows a PNG (the same
   options); a still PNG, or one whose animation is damaged, as its one
   default image. */
#include "cli.h"

#include <stdlib.h>
#include <string.h>

#include "tavlin_animation.h"
#include "tavlin_source.h"

namespace {

/* NAME-0001.bmp: four digits at least. */
const char *const FRAME_NAME_FORMAT = "-%04u.bmp";
#define FRAME_SUFFIX_SIZE 32

int write_frame(const char *input, const CommandLine *line, uint32_t number, const DecodeRequest *shown,
                char *message)
{
    char suffix[FRAME_SUFFIX_SIZE];
    snprintf(suffix, sizeof suffix, FRAME_NAME_FORMAT, number);
    char output[CLI_PATH_SIZE];
    if (!output_path_in_folder(input, line->output_folder, suffix, output)) {
        format_message(message, "%s: No output name for frame %u", input, number);
        return 0;
    }
    return write_decoded_bmp(output, shown, message);
}


int write_every_frame(const char *input, const CommandLine *line, const TavlinAnimation *animation,
                      char *message)
{
    char error_text[ERROR_TEXT_SIZE];
    DecodeRequest request;
    fill_request(line, input, error_text, &request);
    TavlinCanvasView *view = NULL;
    if (tavlin_canvas_view_create(animation, &request, &view) != CONV_OK) {
        format_message(message, "%s: Can't load PNG image: %s", input, error_text);
        return 0;
    }
    TavlinCanvas *canvas = tavlin_canvas_create(animation);
    int written = canvas != NULL;
    if (canvas == NULL)
        format_message(message, "%s: Can't load PNG image: Unable to allocate memory", input);
    for (uint32_t i = 0; written && i < tavlin_animation_frame_count(animation); i++) {
        int32_t code = tavlin_canvas_compose(canvas, i, error_text);
        if (code == CONV_OK)
            code = tavlin_canvas_show(view, canvas, &request);
        if (code != CONV_OK) {
            format_message(message, "%s: Can't load frame %u: %s", input, i + 1, error_text);
            written = 0;
            break;
        }
        written = write_frame(input, line, i + 1, &request, message);
        GlobalFree(request.dib);
    }
    tavlin_canvas_free(canvas);
    tavlin_canvas_view_free(view);
    return written;
}

/* The still, decode's own bitmap: written as the one frame of a file that
   is no animation; of an animation only read, so that a file the decoder
   refuses is refused here too. */
int read_default_image(const char *input, const CommandLine *line, const unsigned char *bytes, size_t size,
                       int write_it, char *message)
{
    char error_text[ERROR_TEXT_SIZE];
    DecodeRequest request;
    fill_request(line, input, error_text, &request);
    TavlinMemorySource source = {bytes, size, 0};
    if (tavlin_decode_source(&request, tavlin_read_memory, &source) != CONV_OK) {
        format_message(message, "%s: Can't load PNG image: %s", input, error_text);
        return 0;
    }
    int written = write_it ? write_frame(input, line, 1, &request, message) : 1;
    GlobalFree(request.dib);
    return written;
}

int write_frames(const char *input, const CommandLine *line, char *message)
{
    ImageInput png;
    if (!open_png_input(input, &png, message))
        return 0;
    /* The whole file in memory: a pipe's bytes are there already. */
    DWORD file_size = 0;
    BYTE *file_bytes = png.png_bytes == NULL ? read_whole_file(png.png_path, &file_size) : NULL;
    const unsigned char *bytes = png.png_bytes != NULL ? png.png_bytes : file_bytes;
    size_t size = png.png_bytes != NULL ? png.png_size : file_size;
    int written = 0;
    TavlinAnimation *animation = bytes != NULL ? tavlin_animation_parse(bytes, size) : NULL;
    if (bytes == NULL)
        format_message(message, "%s: Can't load PNG image: Unable to read file", input);
    else
        written = read_default_image(input, line, bytes, size, animation == NULL, message);
    if (written && animation != NULL)
        written = write_every_frame(input, line, animation, message);
    tavlin_animation_free(animation);
    if (file_bytes != NULL)
        GlobalFree(file_bytes);
    close_image_input(&png);
    return written;
}

} // namespace

int run_frames(const CommandLine *line)
{
    char message[CLI_MESSAGE_SIZE];
    if (write_frames(line->files[0], line, message))
        return EXIT_CONVERTED;
    fprintf(stderr, "tavlin: %s\n", message);
    return EXIT_SOME_FAILED;
}
