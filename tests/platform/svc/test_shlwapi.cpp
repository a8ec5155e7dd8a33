// StrCmpLogicalW: names in the order of the process's collation locale,
// without regard to case, digit runs as numbers; on threads of its own,
// with no application object in the process; its road for names whose
// digits are all '0' to '9' held to the collator's numeric mode. CTest
// runs these cases twice: with LC_ALL=en_US.UTF-8, where accented letters
// sort with their base letters, and with LC_ALL=C.UTF-8, where letters
// sort by code point.
#include <shlwapi.h>

#include "shlwapi_internal.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Which order a case expects, from the locale CTest gave the process.
enum Locale { ENGLISH, PLAIN, UNKNOWN };

Locale process_locale(void)
{
    const char *name = getenv("LC_ALL");
    if (name != NULL && strcmp(name, "en_US.UTF-8") == 0)
        return ENGLISH;
    if (name != NULL && strcmp(name, "C.UTF-8") == 0)
        return PLAIN;
    return UNKNOWN;
}

std::vector<WCHAR> wide(const char16_t *text)
{
    std::vector<WCHAR> units;
    for (; *text != 0; text++)
        units.push_back((WCHAR)*text);
    units.push_back(0);
    return units;
}

int compare(const char16_t *a, const char16_t *b)
{
    return StrCmpLogicalW(wide(a).data(), wide(b).data());
}

std::string narrow(const char16_t *text)
{
    std::string out;
    for (; *text != 0; text++)
        out += *text < 0x80 ? (char)*text : '?';
    return out;
}

struct Pair {
    const char16_t *a, *b;
    int english, plain; // the order in en_US.UTF-8 and in C.UTF-8
};

const Pair PAIRS[] = {
    // été with the e's in English, after z by code point
    {u"\u00e9t\u00e9.png", u"f.png", -1, 1},
    {u"\u00c4rger.png", u"zebra.png", -1, 1},                    // Ärger
    {u"e.png", u"\u00e9.png", -1, -1},                           // the accent counts once the letters tie
    {u"r\u00e9sum\u00e9", u"resume", 1, 1},
    {u"img2.png", u"img10.png", -1, -1},
    {u"img\u0662.png", u"img\u0661\u0660.png", -1, 1}, // Arabic-Indic 2 and 10: numbers where collated
    {u"IMG1.png", u"img2.png", -1, -1},
    {u"Same.png", u"same.png", 0, 0},                            // case does not count
    {u"\u00c9T\u00c9.png", u"\u00e9t\u00e9.png", 0, 0},
    {u"x007.png", u"x7.png", 0, 0},                              // nor a number's leading zeros
    {u"photo 2 b", u"photo 2 a", 1, 1},
    {u"v1.10", u"v1.9", 1, 1},
    {u"99999999999999999999", u"100000000000000000000", -1, -1}, // past 64 bits
    {u"a", u"a1", -1, -1},
    {u"", u"a", -1, -1},
    {u"\U0001F600", u"\uFFFD", -1, 1},                           // by code point, not by UTF-16 unit
};

void expect_pairs(void)
{
    Locale locale = process_locale();
    for (const Pair &p : PAIRS) {
        SCOPED_TRACE(narrow(p.a) + " vs " + narrow(p.b));
        int order = locale == ENGLISH ? p.english : p.plain;
        EXPECT_EQ(compare(p.a, p.b), order);
        EXPECT_EQ(compare(p.b, p.a), -order);
    }
}

class StringOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(process_locale(), UNKNOWN) << "run through CTest, which sets LC_ALL to en_US.UTF-8 or C.UTF-8";
    }
};

TEST_F(StringOrder, PairsInTheLocalesOrderWithNumbersAndWithoutCase)
{
    expect_pairs();
}

// The order Windows' documentation gives for StrCmpLogicalW.
TEST_F(StringOrder, DigitsAsNumbersWhereverTheyStand)
{
    const char16_t *const sorted[] = {u"2string", u"3string", u"20string", u"st2ring", u"st3ring",
                                      u"st20ring", u"string2", u"string3", u"string20"};
    for (size_t i = 0; i + 1 < sizeof sorted / sizeof *sorted; i++) {
        SCOPED_TRACE(narrow(sorted[i]));
        EXPECT_EQ(compare(sorted[i], sorted[i + 1]), -1);
        EXPECT_EQ(compare(sorted[i + 1], sorted[i]), 1);
        EXPECT_EQ(compare(sorted[i], sorted[i]), 0);
    }
}

TEST_F(StringOrder, NullIsAnEmptyString)
{
    const WCHAR empty[] = {0}, a[] = {'a', 0};
    EXPECT_EQ(StrCmpLogicalW(NULL, empty), 0);
    EXPECT_EQ(StrCmpLogicalW(NULL, a), -1);
    EXPECT_EQ(StrCmpLogicalW(a, NULL), 1);
}

// Random names of letters in both cases, accented ones precomposed and
// combining, letters that some locales contract or fold apart (ch, aa, ı),
// punctuation, spaces and runs of digits of up to 40 with leading zeros:
// the road that counts the digits orders every pair as the numeric mode.
TEST_F(StringOrder, CountedDigitsOrderAsTheNumericMode)
{
    const char16_t symbols[] = u"aAbBcChHeE\u00e9\u00c9\u00e8zZ\u00c4\u00e4\u00df\u00f1\u00c5\u00e5\u00f8"
                               u"\u0131\u0130iI\u0301\u00a0 ._-~()\u0e01\u3042\u30a2";
    const size_t count = sizeof symbols / sizeof *symbols - 1;
    std::mt19937 random(2024);
    auto name = [&] {
        std::vector<WCHAR> text;
        for (int n = (int)(random() % 8); n > 0; n--) {
            if (random() % 4 != 0) {
                text.push_back(symbols[random() % count]);
                continue;
            }
            for (int digits = 1 + (int)(random() % 40); digits > 0; digits--)
                text.push_back((WCHAR)(random() % 3 == 0 ? '0' : '0' + random() % 10));
        }
        text.push_back(0);
        return text;
    };
    int differing = 0;
    for (int i = 0; i < 100000; i++) {
        std::vector<WCHAR> a = name(), b = i % 2 ? name() : a;
        if (i % 2 == 0) // b: a with one more symbol or digit somewhere
            b.insert(b.begin() + (ptrdiff_t)(random() % b.size()), i % 4 ? symbols[random() % count] : '7');
        int counted = shlwapi_order(a.data(), b.data(), SHLWAPI_COUNTED_DIGITS);
        int numeric = shlwapi_order(a.data(), b.data(), SHLWAPI_NUMERIC_MODE);
        if (counted != numeric && ++differing <= 5)
            ADD_FAILURE() << "pair " << i << ": counted " << counted << ", numeric mode " << numeric;
    }
    EXPECT_EQ(differing, 0);
}

// Each thread has a collator of its own: several at once, none of them
// the first thread, all get the same orders.
TEST_F(StringOrder, ThreadsCompareAtOnce)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; i++)
        threads.emplace_back([] {
            for (int round = 0; round < 50; round++)
                expect_pairs();
        });
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace
