/* What the decoder and the encoder share inside tavlin: the error context
   that libpng carries back to the entry point, the hooks, and the message
   table. Nothing here outlives a call. */
#ifndef TAVLIN_INTERNAL_H
#define TAVLIN_INTERNAL_H

#include <csetjmp>
#include <png.h>

#include "tavlin.h"

/* Largest width or height either entry point accepts. */
#define MAX_IMAGE_DIMENSION 1000000

/* One per call, in the entry point's own frame: libpng's error pointer. */
struct ErrorContext {
    jmp_buf *jump_target;
    char *error_text;
};

/* Writes the standard message of a result code 1 to 9; nothing otherwise. */
void conversion_message(int code, char *buffer);

/* When the call's text is still empty, writes the code's standard message. */
void finish_error_text(int code, char *buffer);

/* Formats into a buffer of ERROR_TEXT_SIZE chars, cut silently. */
void format_error_text(char *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));

[[noreturn]] void libpng_error_hook(png_structp png, png_const_charp message);
void libpng_warning_hook(png_structp png, png_const_charp message);

#endif
