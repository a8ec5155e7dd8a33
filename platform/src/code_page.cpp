/* Code pages (kernel32): MultiByteToWideChar from UTF-8, the only narrow
   encoding here (the ANSI code page is UTF-8 too).

   A byte sequence that is no UTF-8 (a stray continuation byte, a lead
   byte that can't start one, an overlong form, an encoded surrogate, a
   code point past U+10FFFF, a sequence cut short) is one "maximal
   subpart": the longest start of a well-formed sequence found there, or
   else one byte. Each becomes one U+FFFD, as Windows replaces it, or fails
   the call with MB_ERR_INVALID_CHARS. */
#include <windows.h>

namespace {

constexpr WCHAR REPLACEMENT_CHARACTER = 0xFFFD;

/* One decoded character: its code point, or -1 for a bad sequence, and
   how many bytes it took. */
struct Decoded {
    long code_point;
    int length;
};

/* The range that the byte after a lead byte must fall in (the second byte
   rules out overlong forms, surrogates and code points past U+10FFFF); the
   later bytes are 0x80..0xBF. */
void second_byte_range(unsigned char lead, unsigned char *low, unsigned char *high)
{
    *low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    *high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
}

/* The number of bytes after a lead byte, or -1 for a byte no sequence can
   start with. */
int continuation_count(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 3;
    return -1;
}

Decoded decode_one(const unsigned char *text, int bytes)
{
    unsigned char lead = text[0];
    if (lead < 0x80)
        return {lead, 1};
    int more = continuation_count(lead);
    if (more < 0)
        return {-1, 1};
    long code_point = lead & (0x3F >> more);
    for (int i = 1; i <= more; i++) {
        unsigned char low = 0x80, high = 0xBF;
        if (i == 1)
            second_byte_range(lead, &low, &high);
        if (i >= bytes || text[i] < low || text[i] > high)
            return {-1, i}; /* the maximal subpart ends before this byte */
        code_point = (code_point << 6) | (text[i] & 0x3F);
    }
    return {code_point, more + 1};
}

/* Puts unit at wide[*count] when there is room; counts it anyway. False
   once the count passes units (units 0: only counting). */
bool put_unit(WCHAR unit, LPWSTR wide, int units, int *count)
{
    if (units > 0) {
        if (*count >= units)
            return false;
        wide[*count] = unit;
    }
    (*count)++;
    return true;
}

bool put_code_point(long code_point, LPWSTR wide, int units, int *count)
{
    if (code_point < 0x10000)
        return put_unit((WCHAR)code_point, wide, units, count);
    code_point -= 0x10000;
    return put_unit((WCHAR)(0xD800 + (code_point >> 10)), wide, units, count) &&
           put_unit((WCHAR)(0xDC00 + (code_point & 0x3FF)), wide, units, count);
}

bool valid_arguments(LPCCH text, int bytes, LPWSTR wide, int units)
{
    return text != NULL && bytes != 0 && bytes >= -1 && units >= 0 && (units == 0 || wide != NULL) &&
           (const void *)wide != (const void *)text;
}

int text_length(LPCCH text, int bytes)
{
    if (bytes != -1)
        return bytes;
    int length = 0;
    while (text[length] != '\0')
        length++;
    return length + 1; /* with the NUL, which is converted too */
}

} // namespace

int WINAPI MultiByteToWideChar(UINT code_page, DWORD flags, LPCCH text, int bytes, LPWSTR wide, int units)
{
    if (!valid_arguments(text, bytes, wide, units) || (code_page != CP_ACP && code_page != CP_UTF8)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~(DWORD)MB_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const unsigned char *at = (const unsigned char *)text;
    int left = text_length(text, bytes);
    int count = 0;
    while (left > 0) {
        if (*at < 0x80 && units > 0 && count < units) { /* the common case, straight */
            wide[count++] = *at++;
            left--;
            continue;
        }
        Decoded one = decode_one(at, left);
        if (one.code_point < 0 && (flags & MB_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
        if (!put_code_point(one.code_point < 0 ? REPLACEMENT_CHARACTER : one.code_point, wide, units, &count)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        at += one.length;
        left -= one.length;
    }
    return count;
}
