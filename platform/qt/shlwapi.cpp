/* The shell's light utilities (shlwapi) on Qt: StrCmpLogicalW.

   The order is Qt's collation (ICU) in the locale the process collates in,
   which Qt reads from LC_ALL, LC_COLLATE and LANG: without regard to case,
   a run of digits compared as its number. Each thread keeps its collators,
   made on its first call: a collator must not be shared between threads,
   and making one for each call costs far more than the comparison. No
   application object is needed.

   Two roads give that order. The collator's numeric mode reads every kind
   of digit, but it takes ICU off its fast road for Latin text, which makes
   sorting a large folder several times slower. So where neither string
   holds a number character other than '0' to '9', each run of digits is
   written out first as the count of its digits past the leading zeros (a
   digit, after a '9' for each nine), then those digits, and the result is
   compared without numeric mode: a longer number has the greater count, a
   number of the same count has the greater digits, and a run still stands
   as digits against anything else, so the order is the numeric mode's
   (tests/platform/svc/test_shlwapi.cpp holds one road to the other).

   In the C (or POSIX) locale Qt's collator compares code points and reads
   no numbers; the order there is made here instead: code points after
   case folding, each run of '0' to '9' as its number, leading zeros not
   counted. */
#include <shlwapi.h>

#include "shlwapi_internal.h"

#include <QChar>
#include <QCollator>
#include <QLocale>
#include <QStringView>

#include <string>

namespace {

struct ThreadCollator {
    QCollator numeric;                   /* reads the numbers itself */
    QCollator letters;                   /* reads digits as text: for the counted strings */
    bool plain;                          /* the C locale: compared by plain_order */
    std::u16string counted_a, counted_b; /* the strings with their digits counted */

    ThreadCollator() : numeric(), letters(), plain(numeric.locale().language() == QLocale::C)
    {
        numeric.setCaseSensitivity(Qt::CaseInsensitive);
        numeric.setNumericMode(true);
        letters.setCaseSensitivity(Qt::CaseInsensitive);
        letters.setNumericMode(false);
    }
};

ThreadCollator &thread_collator(void)
{
    thread_local ThreadCollator collator;
    return collator;
}

bool is_digit(WCHAR c)
{
    return c >= '0' && c <= '9';
}

/* The code point at *p, moving past it; a surrogate that is not half of a
   pair stands for itself. */
char32_t next_code_point(PCWSTR *p)
{
    char32_t c = **p;
    (*p)++;
    if (c >= 0xD800 && c <= 0xDBFF && **p >= 0xDC00 && **p <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (char32_t)(**p - 0xDC00);
        (*p)++;
    }
    return c;
}

size_t length_of(PCWSTR s)
{
    size_t n = 0;
    while (s[n] != 0)
        n++;
    return n;
}

/* Compares the digit runs at *a and *b as numbers and moves both past
   them. */
int compare_numbers(PCWSTR *a, PCWSTR *b)
{
    PCWSTR p = *a, q = *b;
    while (*p == '0')
        p++;
    while (*q == '0')
        q++;
    PCWSTR p_end = p, q_end = q;
    while (is_digit(*p_end))
        p_end++;
    while (is_digit(*q_end))
        q_end++;
    *a = p_end;
    *b = q_end;
    if (p_end - p != q_end - q)
        return p_end - p < q_end - q ? -1 : 1;
    for (; p < p_end; p++, q++)
        if (*p != *q)
            return *p < *q ? -1 : 1;
    return 0;
}

/* c case-folded, letters A to Z without a call. */
char32_t folded(char32_t c)
{
    if (c >= 0x80)
        return QChar::toCaseFolded(c);
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

int plain_order(PCWSTR a, PCWSTR b)
{
    while (*a != 0 && *b != 0) {
        if (is_digit(*a) && is_digit(*b)) {
            int order = compare_numbers(&a, &b);
            if (order != 0)
                return order;
            continue;
        }
        char32_t x = folded(next_code_point(&a)), y = folded(next_code_point(&b));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (*a != 0 || *b != 0)
        return *a != 0 ? 1 : -1;
    return 0;
}

/* s into out, each run of digits as its count past the leading zeros,
   then those digits; false when s holds a number character that is not
   '0' to '9' (another script's digits, superscripts, fractions, numerals),
   which only the numeric mode reads as the number it is. */
bool count_digits(PCWSTR s, std::u16string *out)
{
    out->resize(2 * length_of(s)); /* a run of n digits takes at most 2n */
    char16_t *to = out->data();
    while (*s != 0) {
        if (*s >= 0x80) {
            PCWSTR next = s;
            if (QChar::isNumber(next_code_point(&next)))
                return false;
            while (s < next)
                *to++ = (char16_t)*s++;
        } else if (!is_digit(*s)) {
            *to++ = (char16_t)*s++;
        } else {
            while (*s == '0')
                s++;
            PCWSTR end = s;
            while (is_digit(*end))
                end++;
            size_t count = (size_t)(end - s);
            for (; count >= 9; count -= 9)
                *to++ = u'9';
            *to++ = (char16_t)(u'0' + count);
            while (s < end)
                *to++ = (char16_t)*s++;
        }
    }
    out->resize((size_t)(to - out->data()));
    return true;
}

int sign(int order)
{
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

int shlwapi_order(PCWSTR a, PCWSTR b, ShlwapiRoad road)
{
    ThreadCollator &collator = thread_collator();
    if (collator.plain)
        return plain_order(a, b);
    if (road == SHLWAPI_COUNTED_DIGITS && count_digits(a, &collator.counted_a) &&
        count_digits(b, &collator.counted_b))
        return sign(collator.letters.compare(QStringView(collator.counted_a), QStringView(collator.counted_b)));
    return sign(collator.numeric.compare(QStringView(a, (qsizetype)length_of(a)),
                                         QStringView(b, (qsizetype)length_of(b))));
}

int WINAPI StrCmpLogicalW(PCWSTR psz1, PCWSTR psz2)
{
    const WCHAR empty[1] = {0};
    /* Windows does not say what a null string is: here it is an empty one. */
    return shlwapi_order(psz1 != NULL ? psz1 : empty, psz2 != NULL ? psz2 : empty, SHLWAPI_COUNTED_DIGITS);
}
