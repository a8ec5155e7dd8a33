/* One conversion each way. decode writes the library's bitmap as Save As
   BMP does: the 14-byte file header, then the block byte for byte. encode
   reads a BMP file as the viewer opens one and hands the library its true
   size and the bits where the file put them. */
#include "cli.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

void put_u16(unsigned char *p, uint32_t value)
{
    p[0] = (unsigned char)value;
    p[1] = (unsigned char)(value >> 8);
}

void put_u32(unsigned char *p, uint32_t value)
{
    put_u16(p, value);
    put_u16(p + 2, value >> 16);
}

/* Writes the file header and the block to path; 0 when a write or the
   close fails. */
int write_bmp_stream(const char *path, const void *dib, uint32_t dib_size, uint32_t bits_offset)
{
    FILE *file = fopen(path, "wb");
    if (!file)
        return 0;
    unsigned char header[BMP_HEADER_BYTES];
    put_u16(header, 0x4D42); /* "BM" */
    put_u32(header + 2, dib_size + BMP_HEADER_BYTES);
    put_u16(header + 6, 0);
    put_u16(header + 8, 0);
    put_u32(header + 10, bits_offset + BMP_HEADER_BYTES);
    int written = fwrite(header, 1, sizeof header, file) == sizeof header &&
                  fwrite(dib, 1, dib_size, file) == dib_size;
    int closed = fclose(file) == 0;
    return written && closed;
}

int write_bmp_file(const char *output, const DecodeRequest *decoded, char *message)
{
    char temp[CLI_PATH_SIZE];
    if (!create_temp_beside(output, temp, message))
        return 0;
    if (!write_bmp_stream(temp, decoded->dib, decoded->dib_size, decoded->bits_offset)) {
        format_message(message, "%s: Can't save file (%s)", output, strerror(errno));
        unlink(temp);
        return 0;
    }
    return replace_with_temp(temp, output, message);
}

int encode_bmp(const BmpFile *bmp, const char *path, const CommandLine *line, char *error_text)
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
    char error_text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request;
    memset(&request, 0, sizeof request);
    request.struct_size = DECODE_FULL_SIZE;
    request.flags = line->decode_flags;
    request.file_name = input;
    request.bg_red = line->bg_red;
    request.bg_green = line->bg_green;
    request.bg_blue = line->bg_blue;
    request.error_text = error_text;
    if (decode_png_file(&request) != CONV_OK) {
        format_message(message, "%s: Can't load PNG image: %s", input, error_text);
        return 0;
    }
    int written = write_bmp_file(output, &request, message);
    GlobalFree(request.dib);
    return written;
}

int encode_to_png(const char *input, const char *output, const CommandLine *line, char *message)
{
    BmpFile bmp;
    if (!read_bmp_file(input, &bmp, message))
        return 0;
    char temp[CLI_PATH_SIZE];
    if (!create_temp_beside(output, temp, message)) {
        free(bmp.block);
        return 0;
    }
    char error_text[ERROR_TEXT_SIZE];
    int result = encode_bmp(&bmp, temp, line, error_text);
    free(bmp.block);
    if (result != CONV_OK) {
        unlink(temp);
        format_message(message, "%s: Can't save %s: %s (%d)", input, output, error_text, result);
        return 0;
    }
    return replace_with_temp(temp, output, message);
}
