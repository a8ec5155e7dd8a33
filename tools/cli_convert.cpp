/* One conversion each way. decode writes the library's bitmap as Save As
   BMP does (the BMP file module): the 14-byte file header, then the block
   byte for byte. encode reads a BMP file as the viewer opens one and hands
   the library its true size and the bits where the file put them. */
#include "cli.h"

#include <string.h>

namespace {

int write_bmp_file(const char *output, const DecodeRequest *decoded, char *message)
{
    char temp[CLI_PATH_SIZE];
    if (!create_temp_beside(output, temp, message))
        return 0;
    if (!write_bmp_file_data(temp, decoded->dib, decoded->dib_size, decoded->bits_offset)) {
        format_message(message, "%s: Can't save file (%s)", output, file_error_text(GetLastError()));
        DeleteFileA(temp);
        return 0;
    }
    return replace_with_temp(temp, output, message);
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
    return encode_png_file(&request);
}

} // namespace

int decode_to_bmp(const char *input, const char *output, const CommandLine *line, char *message)
{
    ImageInput png;
    if (!open_png_input(input, &png, message))
        return 0;
    char error_text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request;
    memset(&request, 0, sizeof request);
    request.struct_size = DECODE_FULL_SIZE;
    request.flags = line->decode_flags;
    request.file_name = png.png_path;
    request.bg_red = line->bg_red;
    request.bg_green = line->bg_green;
    request.bg_blue = line->bg_blue;
    request.error_text = error_text;
    int32_t decoded = decode_png_file(&request);
    close_image_input(&png);
    if (decoded != CONV_OK) {
        format_message(message, "%s: Can't load PNG image: %s", input, error_text);
        return 0;
    }
    int written = write_bmp_file(output, &request, message);
    GlobalFree(request.dib);
    return written;
}

int encode_to_png(const char *input, const char *output, const CommandLine *line, char *message)
{
    ImageInput bmp;
    if (!open_bmp_input(input, &bmp, message))
        return 0;
    char temp[CLI_PATH_SIZE];
    if (!create_temp_beside(output, temp, message)) {
        close_image_input(&bmp);
        return 0;
    }
    char error_text[ERROR_TEXT_SIZE];
    int result = encode_bmp(&bmp.bmp, temp, line, error_text);
    close_image_input(&bmp);
    if (result != CONV_OK) {
        DeleteFileA(temp);
        format_message(message, "%s: Can't save %s: %s (%d)", input, output, error_text, result);
        return 0;
    }
    return replace_with_temp(temp, output, message);
}
