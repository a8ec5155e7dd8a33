/* Bounded text copies for the window manager: texts are UTF-8, so a text
   that does not fit is cut before a character, never inside one. */
#include "user_internal.h"

#include <string.h>

#include <string>

void user_copy_text(char *out, int size, const char *text)
{
    if (out == nullptr || size <= 0)
        return;
    size_t n = text == nullptr ? 0 : strlen(text);
    if (n > (size_t)size - 1) {
        n = (size_t)size - 1;
        while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80)
            n--;
    }
    if (n > 0)
        memcpy(out, text, n);
    out[n] = '\0';
}

/* An edit control hands its lines out with CR LF, as Windows keeps them. */
void user_windows_text(const char *text, char *out, int size)
{
    std::string converted;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '\n' && (p == text || p[-1] != '\r'))
            converted += '\r';
        converted += *p;
    }
    user_copy_text(out, size, converted.c_str());
}
