/* The shell's light utilities (shlwapi) on Qt: StrCmpLogicalW.

   The order is Qt's collation (ICU) in the locale the process collates in,
   which Qt reads from LC_ALL, LC_COLLATE and LANG: without regard to case,
   in numeric mode, so that a run of digits compares as its number. Each
   thread keeps a collator of its own, made on its first call: a collator
   must not be shared between threads, and making one for each call costs
   far more than the comparison. No application object is needed.

   In the C (or POSIX) locale Qt's collator compares code points and reads
   no numbers; the order there is made here instead: code points after
   case folding, each run of '0' to '9' as its number, leading zeros not
   counted. */
#include <shlwapi.h>

#include <QChar>
#include <QCollator>
#include <QLocale>
#include <QStringView>

namespace {

struct ThreadCollator {
    QCollator collator;
    bool plain; /* the C locale: compared by plain_order */

    ThreadCollator() : collator(), plain(collator.locale().language() == QLocale::C)
    {
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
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

int plain_order(PCWSTR a, PCWSTR b)
{
    while (*a != 0 && *b != 0) {
        if (is_digit(*a) && is_digit(*b)) {
            int order = compare_numbers(&a, &b);
            if (order != 0)
                return order;
            continue;
        }
        char32_t x = QChar::toCaseFolded(next_code_point(&a));
        char32_t y = QChar::toCaseFolded(next_code_point(&b));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (*a != 0 || *b != 0)
        return *a != 0 ? 1 : -1;
    return 0;
}

} // namespace

int WINAPI StrCmpLogicalW(PCWSTR psz1, PCWSTR psz2)
{
    const WCHAR empty[1] = {0};
    /* Windows does not say what a null string is: here it is an empty one. */
    PCWSTR a = psz1 != NULL ? psz1 : empty, b = psz2 != NULL ? psz2 : empty;
    const ThreadCollator &collator = thread_collator();
    if (collator.plain)
        return plain_order(a, b);
    int order = collator.collator.compare(QStringView(a, (qsizetype)length_of(a)),
                                          QStringView(b, (qsizetype)length_of(b)));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}
