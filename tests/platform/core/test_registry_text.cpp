// The text of the registry store's values files, on strings: each kind of
// value as its line, every written text read back as the same values, the
// forms a hand-edited file may take, and the lines that are passed over.
#include "registry_text.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

namespace {

RegistryValue value(const char *name, DWORD type, const std::string &data)
{
    return RegistryValue{name, type, data};
}

// "[name] type data-in-hex", a value a line: readable when a test fails.
std::string shown(const RegistryValues &values)
{
    std::string text;
    char number[16];
    for (const RegistryValue &v : values) {
        snprintf(number, sizeof number, " %x ", (unsigned)v.type);
        text += "[" + v.name + "]" + number;
        for (unsigned char c : v.data) {
            snprintf(number, sizeof number, "%02x", c);
            text += number;
        }
        text += "\n";
    }
    return text;
}

struct Line {
    RegistryValue value;
    const char *text;
};

// Each kind of value, and each shape of data that a type's own form can't
// hold, with the line written for it.
const Line LINES[] = {
    {value("stretchmode", REG_DWORD, std::string("\x78\x56\x34\x12", 4)), "\"stretchmode\"=dword:12345678\n"},
    {value("odd", REG_DWORD, "\x01\x02"), "\"odd\"=hex(4):01,02\n"},
    {value("colours", REG_BINARY, std::string("\x80\0\xff", 3)), "\"colours\"=hex:80,00,ff\n"},
    {value("none", REG_BINARY, ""), "\"none\"=hex:\n"},
    {value("title", REG_SZ, std::string("a \"b\" c:\\d\0", 11)), "\"title\"=\"a \\\"b\\\" c:\\\\d\"\n"},
    {value("controls", REG_SZ, std::string("\x01\t\n\x1f\x7f\xc3\xa9\0", 8)),
     "\"controls\"=\"\\x01\\x09\\x0a\\x1f\\x7f\xc3\xa9\"\n"},
    {value("empty", REG_SZ, std::string("\0", 1)), "\"empty\"=\"\"\n"},
    {value("two strings", REG_SZ, std::string("a\0b\0", 4)), "\"two strings\"=hex(1):61,00,62,00\n"},
    {value("unterminated", REG_SZ, "ab"), "\"unterminated\"=hex(1):61,62\n"},
    {value("no bytes", REG_SZ, ""), "\"no bytes\"=hex(1):\n"},
    {value("multi", 7, std::string("a\0\0", 3)), "\"multi\"=hex(7):61,00,00\n"}, // REG_MULTI_SZ
    {value("highest type", 0xFFFFFFFFu, std::string("\0", 1)), "\"highest type\"=hex(ffffffff):00\n"},
    {value("", REG_DWORD, std::string("\0\0\0\0", 4)), "@=dword:00000000\n"},
    {value("\x01q\"u\\o\x7f", REG_BINARY, "\x0a"), "\"\\x01q\\\"u\\\\o\\x7f\"=hex:0a\n"},
};

TEST(RegistryText, EachValueIsWrittenAsItsLineAndReadBack)
{
    RegistryValues all;
    std::string text = "; header\n";
    for (const Line &line : LINES) {
        EXPECT_EQ(registry_format_values({line.value}, nullptr), line.text) << shown({line.value});
        EXPECT_EQ(shown(registry_parse_values(line.text)), shown({line.value})) << line.text;
        all.push_back(line.value);
        text += line.text;
    }
    EXPECT_EQ(registry_format_values(all, "; header"), text);
    EXPECT_EQ(shown(registry_parse_values(text)), shown(all));
    EXPECT_EQ(registry_format_values({}, nullptr), "");
}

// A value name and a value at the store's limits are written and read; one
// byte more and the line is passed over.
TEST(RegistryText, LongValuesUpToTheLimitsRoundTrip)
{
    std::string name(REGISTRY_MAX_VALUE_NAME, 'n');
    std::string data(REGISTRY_MAX_VALUE_DATA, '\0');
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (char)(i * 7);
    std::string string_data = std::string(REGISTRY_MAX_VALUE_DATA - 1, 's') + '\0';
    RegistryValues values = {value(name.c_str(), REG_BINARY, data), value("s", REG_SZ, string_data)};
    std::string text = registry_format_values(values, nullptr);
    EXPECT_EQ(shown(registry_parse_values(text)), shown(values));

    RegistryValues over = {value((name + "n").c_str(), REG_DWORD, std::string("\1\0\0\0", 4)),
                           value("big", REG_BINARY, data + 'x'), value("kept", REG_BINARY, "k")};
    RegistryValues read = registry_parse_values(registry_format_values(over, nullptr));
    EXPECT_EQ(shown(read), shown({value("kept", REG_BINARY, "k")}));
}

// What a file edited by hand may hold besides what is written: comments,
// blank lines, upper-case hex, escapes of printable bytes, and a name given
// twice in any case (the last line counts, in the first one's place).
TEST(RegistryText, HandWrittenFormsRead)
{
    RegistryValues read = registry_parse_values("; a comment\n"
                                                "# another\n"
                                                "\n"
                                                "\"Mode\"=dword:0000ABCD\n"
                                                "\"bytes\"=hex:AB,cD\n"
                                                "\"t\"=\"\\x41\\x7A\"\n"
                                                "\"type\"=hex(A):\n"
                                                "\"MODE\"=dword:00000002\n");
    EXPECT_EQ(shown(read), shown({value("MODE", REG_DWORD, std::string("\2\0\0\0", 4)),
                                  value("bytes", REG_BINARY, "\xab\xcd"), value("t", REG_SZ, std::string("Az\0", 3)),
                                  value("type", 10, "")}));
}

// Each bad line stands between two good ones; only the good ones are read.
TEST(RegistryText, MalformedLinesArePassedOver)
{
    const char *const bad_lines[] = {
        "\"\"=dword:00000001",        // a name that is empty (only @ names the default)
        "@dword:00000001",            // no equals sign
        "\"b\"=hex:01,",              // a list that ends in a comma
        "\"b\"=hex:,01",              // one that starts with one
        "\"b\"=hex:01, 02",           // a blank in a list
        "\"b\"=hex:1",                // half a byte
        "\"b\"=hex()00",              // no type number
        "\"b\"=hex(1)00",             // no colon after it
        "\"b\"=hex(-1):00",           // a type that is no hex number
        "\"b\"=dword:0000000g",       // a dword digit that is no hex digit
        "\"b\"=DWORD:00000001",       // type words are lower case
        "\"b\"=\"\\X41\"",            // so is the escape's x
        "\"b\"=\"\\x4\"",             // an escape of one digit
        "\"b\"=\"\\x00\"",            // NUL in a string
        "\"b\"=\"one\"\"two\"",       // text after the closing quote
        " \"b\"=dword:00000001",      // a blank before the name
        "\"b\" =dword:00000001",      // or before the equals sign
    };
    const std::string good = "\"g\"=dword:00000007\n";
    const RegistryValues expected = {value("g", REG_DWORD, std::string("\7\0\0\0", 4))};
    for (const char *bad : bad_lines) {
        std::string text = good + bad + "\n" + good;
        EXPECT_EQ(shown(registry_parse_values(text)), shown(expected)) << bad;
    }
    // An unfinished last line is not trusted, however whole it looks.
    EXPECT_EQ(shown(registry_parse_values(good + "\"b\"=dword:00000001")), shown(expected));
    EXPECT_EQ(shown(registry_parse_values("")), "");
}

} // namespace
