// Code pages: MultiByteToWideChar from UTF-8 (and the ANSI code page, which
// is UTF-8 here), the counting call, each bad byte sequence's U+FFFD or
// refusal, and the error value of every refusal.
#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

constexpr WCHAR BAD = 0xFFFD;

// The units a conversion of text (its bytes, no NUL) gives, or {} when the
// call fails.
std::vector<WCHAR> convert(const std::string &text, DWORD flags = 0, UINT code_page = CP_UTF8)
{
    WCHAR wide[64];
    int units = MultiByteToWideChar(code_page, flags, text.data(), (int)text.size(), wide, 64);
    return std::vector<WCHAR>(wide, wide + units);
}

TEST(CodePages, Utf8BecomesUtf16)
{
    const struct {
        std::string text;
        std::vector<WCHAR> wide;
    } cases[] = {
        {"img10.png", {'i', 'm', 'g', '1', '0', '.', 'p', 'n', 'g'}},
        {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}}, // two-byte sequences
        {"\xE2\x82\xAC", {0x20AC}},               // three bytes
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},   // four bytes: a surrogate pair
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", {0xFFFF, 0xDBFF, 0xDFFF}},
        {std::string("a\0b", 3), {'a', 0, 'b'}},  // a NUL inside the length is converted
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(convert(c.text), c.wide);
        EXPECT_EQ(convert(c.text, MB_ERR_INVALID_CHARS), c.wide);
        EXPECT_EQ(convert(c.text, 0, CP_ACP), c.wide); // the ANSI code page is UTF-8
    }
}

TEST(CodePages, EachBadSequenceBecomesOneReplacementOrFailsTheCall)
{
    const struct {
        const char *text;
        std::vector<WCHAR> wide;
    } cases[] = {
        {"\xC0\x41\x42", {BAD, 'A', 'B'}},          // a lead byte no sequence starts with
        {"\xC1\xBF", {BAD, BAD}},                   // an overlong two-byte form
        {"\xE0\x80\xAF", {BAD, BAD, BAD}},          // an overlong three-byte form
        {"\xED\xA0\x80", {BAD, BAD, BAD}},          // an encoded surrogate
        {"\xF4\x90\x80\x80", {BAD, BAD, BAD, BAD}}, // past U+10FFFF
        {"\xF5\x80", {BAD, BAD}},
        {"a\x80z", {'a', BAD, 'z'}},                // a stray continuation byte
        {"\xE2\x82z", {BAD, 'z'}},                  // cut short: one for the start
        {"\xF0\x9F\x98", {BAD}},                    // cut short at the end
        {"\xFF\xFE", {BAD, BAD}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(convert(c.text), c.wide);
        SetLastError(0);
        EXPECT_EQ(convert(c.text, MB_ERR_INVALID_CHARS), std::vector<WCHAR>());
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
    }
}

TEST(CodePages, CountsWithTheNulAndRefusesAShortBuffer)
{
    const char text[] = "\xC3\x84rger\xF0\x9F\x98\x80"; // 5 characters, 7 units
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, NULL, 0), 8); // with the NUL
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, (int)strlen(text), NULL, 0), 7);

    WCHAR wide[8];
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 8), 8);
    EXPECT_EQ(wide[0], 0xC4);
    EXPECT_EQ(wide[7], 0);

    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 7), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, (int)strlen(text), wide, 6), 0); // a pair cut in half
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
}

TEST(CodePages, RefusalsNameTheirError)
{
    const char text[] = "abc";
    WCHAR wide[8];
    const struct {
        const char *what;
        UINT code_page;
        DWORD flags;
        const char *text;
        int bytes;
        LPWSTR wide;
        int units;
        DWORD error;
    } cases[] = {
        {"no text", CP_UTF8, 0, NULL, 3, wide, 8, ERROR_INVALID_PARAMETER},
        {"no bytes", CP_UTF8, 0, text, 0, wide, 8, ERROR_INVALID_PARAMETER},
        {"bytes below -1", CP_UTF8, 0, text, -2, wide, 8, ERROR_INVALID_PARAMETER},
        {"units below 0", CP_UTF8, 0, text, 3, wide, -1, ERROR_INVALID_PARAMETER},
        {"no buffer for units", CP_UTF8, 0, text, 3, NULL, 8, ERROR_INVALID_PARAMETER},
        {"the text as buffer", CP_UTF8, 0, text, 3, (LPWSTR)(void *)text, 1, ERROR_INVALID_PARAMETER},
        {"a code page not here", 1252, 0, text, 3, wide, 8, ERROR_INVALID_PARAMETER},
        {"MB_PRECOMPOSED with UTF-8", CP_UTF8, MB_PRECOMPOSED, text, 3, wide, 8, ERROR_INVALID_FLAGS},
        {"MB_COMPOSITE with the ANSI code page", CP_ACP, MB_COMPOSITE, text, 3, wide, 8, ERROR_INVALID_FLAGS},
        {"MB_USEGLYPHCHARS", CP_UTF8, MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS, text, 3, wide, 8,
         ERROR_INVALID_FLAGS},
        {"an unknown flag", CP_UTF8, 0x100, text, 3, wide, 8, ERROR_INVALID_FLAGS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(c.code_page, c.flags, c.text, c.bytes, c.wide, c.units), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

} // namespace
