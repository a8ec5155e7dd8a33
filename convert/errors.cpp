// Result codes, their messages and libpng's error and warning hooks.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tavlin_internal.h"

namespace {

// Turns result codes into message text and brings libpng failures back to the entry point. The
// error hook puts libpng's own words into the caller's buffer and jumps out, while
// finish_error_text writes a table message only into a buffer that is still empty, so a more
// specific text is kept.
const char *const CONVERSION_MESSAGES[] = {
    nullptr,
    "Unknown error",
    "Incompatible library version",
    "Unable to allocate memory",
    "Invalid or unsupported image",
    "libpng reported an error",
    "Invalid BMP image",
    "Invalid PNG image",
    "Unable to read file",
    "Unable to write file",
};
const int CONVERSION_MESSAGE_COUNT = sizeof(CONVERSION_MESSAGES) / sizeof(CONVERSION_MESSAGES[0]);

}  // namespace

extern "C" const char *tavlin_version(void)
{
    return TAVLIN_VERSION;
}

void conversion_message(int code, char *buffer)
{
    // Codes below 1 or above 9 leave the buffer as it was, and the null entry at index 0 never
    // reaches strlen.
    if (code < 1 || code >= CONVERSION_MESSAGE_COUNT)
        return;
    std::memcpy(buffer, CONVERSION_MESSAGES[code], std::strlen(CONVERSION_MESSAGES[code]) + 1);
}

void finish_error_text(int code, char *buffer)
{
    if (buffer[0] == '\0')
        conversion_message(code, buffer);
}

void format_error_text(char *buffer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, ERROR_TEXT_SIZE, format, args);
    va_end(args);
}

void libpng_error_hook(png_structp png, png_const_charp message)
{
    ErrorContext *context = static_cast<ErrorContext *>(png_get_error_ptr(png));
    format_error_text(context->error_text, "[libpng] %s", message ? message : "");
    context->error_text[ERROR_TEXT_SIZE - 1] = '\0';
    // libpng requires that its error handler not return. The frame that called setjmp must still
    // be active, and setjmp there yields -1.
    std::longjmp(*context->jump_target, -1);
}

void libpng_warning_hook(png_structp, png_const_charp)
{
}
