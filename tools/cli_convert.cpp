/* One conversion each way. decode writes the library's bitmap as Save As
   BMP does (the BMP file module): the 14-byte file header, then the block
   byte for byte. encode reads a BMP file as the viewer opens one and hands
   the library its true size and the bits where the file put them, with the
   colour space its header gives (an embedded or calibrated one is written
   as an iCCP profile). */
#include "cli.h"

#include "tavlin_save_colour.h"

#include <string.h>

int write_decoded_bmp(const char *output, const DecodeRequest *decoded, char *message)
{
    char temp[CLI_PATH_SIZE];
    int record;
    if (!create_guarded_temp(output, temp, &record, message))
        return 0;
    HeldTemp held;
    hold_temp(temp, &held);
    int written = write_bmp_file_data(held.name, decoded->dib, decoded->dib_size, decoded->bits_offset);
    DWORD error = GetLastError();
    release_temp(&held);
    if (!written) {
        format_message(message, "%s: Can't save file (%s)", output, file_error_text(error));
        remove_guarded_temp(record, temp);
        return 0;
    }
    return replace_guarded_temp(record, temp, output, message);
}

namespace {

/* The library's refusal: a file it couldn't write is the output's fault
   (libpng's errors come while writing, once the bitmap has passed the
   checks); any other the input's, which can't be converted. The code
   follows the text as in the viewer's own message. */
void report_encode_failure(const char *input, const char *output, int result, const char *error_text,
                           char *message)
{
    if (result == CONV_ERR_WRITE_FILE || result == CONV_ERR_LIBPNG)
        format_message(message, "%s: Can't save file: %s (%d)", output, error_text, result);
    else
        format_message(message, "%s: Can't convert BMP image: %s (%d)", input, error_text, result);
}

int encode_bmp(const BmpBlock *bmp, const char *path, const CommandLine *line, char *error_text)
{
    EncodeRequest request;
    memset(&request, 0, sizeof request);
    request.struct_size = ENCODE_REQUEST_SIZE;
    request.flags = line->encode_flags;
    request.file_name = path;
    request.dib = bmp->block;
    request.dib_size = bmp->dib_size;
    request.bits = bmp->block + bmp->bits_offset;
    request.bits_size = bmp->dib_size - bmp->bits_offset;
    request.software = line->software;
    error_text[0] = '\0';
    request.error_text = error_text;
    tavlin_colour_source source;
    tavlin_read_dib_colour_source(bmp->block, bmp->dib_size, &source);
    int result = tavlin_encode_png_for_source(&request, &source);
    tavlin_release_colour_source(&source);
    return result;
}

} // namespace

void fill_request(const CommandLine *line, const char *input, char *error_text, DecodeRequest *request)
{
    memset(request, 0, sizeof *request);
    request->struct_size = DECODE_FULL_SIZE;
    request->flags = line->decode_flags;
    request->file_name = input;
    request->bg_red = line->bg_red;
    request->bg_green = line->bg_green;
    request->bg_blue = line->bg_blue;
    error_text[0] = '\0';
    request->error_text = error_text;
}

int decode_to_bmp(const char *input, const char *output, const CommandLine *line, char *message)
{
    ImageInput png;
    if (!open_png_input(input, &png, message))
        return 0;
    char error_text[ERROR_TEXT_SIZE];
    DecodeRequest request;
    fill_request(line, input, error_text, &request);
    int32_t decoded = decode_png_input(&png, &request);
    close_image_input(&png);
    if (decoded != CONV_OK) {
        format_message(message, "%s: Can't load PNG image: %s", input, error_text);
        return 0;
    }
    int written = write_decoded_bmp(output, &request, message);
    GlobalFree(request.dib);
    return written;
}

int encode_to_png(const char *input, const char *output, const CommandLine *line, char *message)
{
    ImageInput bmp;
    if (!open_bmp_input(input, &bmp, message))
        return 0;
    char temp[CLI_PATH_SIZE];
    int record;
    if (!create_guarded_temp(output, temp, &record, message)) {
        close_image_input(&bmp);
        return 0;
    }
    char error_text[ERROR_TEXT_SIZE];
    HeldTemp held;
    hold_temp(temp, &held);
    int result = encode_bmp(&bmp.bmp, held.name, line, error_text);
    release_temp(&held);
    close_image_input(&bmp);
    if (result != CONV_OK) {
        remove_guarded_temp(record, temp);
        report_encode_failure(input, output, result, error_text, message);
        return 0;
    }
    return replace_guarded_temp(record, temp, output, message);
}
