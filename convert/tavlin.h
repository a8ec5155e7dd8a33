/* tavlin: PNG files to packed device-independent bitmaps and back.

   Three entry points: decode_png_file, encode_png_file and tavlin_version.
   Each conversion takes one request record whose first field is its own
   size, returns a result code and leaves a message of at most 99 characters
   in the caller's buffer of ERROR_TEXT_SIZE chars. A decoded bitmap is
   one fixed global memory block that the caller frees with GlobalFree. */
#ifndef TAVLIN_H
#define TAVLIN_H

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#include "tavlin_version.h" /* TAVLIN_VERSION */

/* Result codes */
#define CONV_OK 0
#define CONV_ERR_GENERIC 1
#define CONV_ERR_LIBRARY_VERSION 2
#define CONV_ERR_OUT_OF_MEMORY 3
#define CONV_ERR_UNSUPPORTED_IMAGE 4
#define CONV_ERR_LIBPNG 5
#define CONV_ERR_INVALID_BMP 6
#define CONV_ERR_INVALID_PNG 7
#define CONV_ERR_READ_FILE 8
#define CONV_ERR_WRITE_FILE 9

/* Size of every message buffer, the terminating NUL included. */
#define ERROR_TEXT_SIZE 100

/* DecodeRequest flags: requests ... */
#define DECODE_USE_IMAGE_BG 0x1
#define DECODE_USE_CUSTOM_BG 0x2
#define DECODE_GAMMA_CORRECT 0x4
/* ... and results, ORed in on success. */
#define DECODE_GOT_BG 0x10000
#define DECODE_GOT_RESOLUTION 0x20000
#define DECODE_GOT_GAMMA 0x40000

typedef struct DecodeRequest {
    /* The short form: */
    uint32_t struct_size;
    uint32_t flags;
    const char *file_name;
    void *dib;
    uint32_t dib_size;
    uint32_t header_size;
    uint32_t bits_offset;
    RGBQUAD *palette;
    int32_t palette_entries;
    unsigned char *bits;
    uint8_t bg_red;
    uint8_t bg_green;
    uint8_t bg_blue;
    char *error_text;
    /* The full form adds: */
    int32_t color_type;
    int32_t bit_depth;
    int32_t bits_per_pixel;
    int32_t interlace_method;
    uint32_t phys_x;
    uint32_t phys_y;
    int32_t phys_unit;
    double file_gamma;
} DecodeRequest;

/* The two accepted values of DecodeRequest.struct_size. */
#define DECODE_SHORT_SIZE ((uint32_t)offsetof(DecodeRequest, color_type))
#define DECODE_FULL_SIZE ((uint32_t)sizeof(DecodeRequest))

/* EncodeRequest flags */
#define ENCODE_INTERLACE 0x1
#define ENCODE_NO_SRGB 0x2

typedef struct EncodeRequest {
    uint32_t struct_size;
    uint32_t flags;
    const char *file_name;
    const void *dib;
    uint32_t dib_size;
    const void *bits;
    uint32_t bits_size;
    const char *software;
    char *error_text;
} EncodeRequest;

/* The accepted value of EncodeRequest.struct_size. */
#define ENCODE_REQUEST_SIZE ((uint32_t)sizeof(EncodeRequest))

int32_t decode_png_file(DecodeRequest *request);
int encode_png_file(const EncodeRequest *request);
const char *tavlin_version(void);

#ifdef __cplusplus
}
#endif

#endif
