// The command line that our main hands to WinMain: the arguments after the
// program's name, joined by single spaces, bounded.
#include <gtest/gtest.h>

#include <win32_program.h>

#include <string.h>

#include <vector>

namespace {

TEST(CommandLine, JoinsTheArgumentsAfterTheProgramName)
{
    struct Case {
        std::vector<const char *> args;
        const char *line;
    } cases[] = {
        {{"glimmerbox"}, ""},
        {{"glimmerbox", "C:\\pics\\cat.png"}, "C:\\pics\\cat.png"},
        {{"glimmerbox", "my file.png"}, "my file.png"}, /* the shell took the quotes */
        {{"glimmerbox", "my", "file.png"}, "my file.png"},
        {{"glimmerbox", "\"quoted", "rest\""}, "\"quoted rest\""},
        {{"glimmerbox", "", "b"}, " b"},
    };
    for (const Case &c : cases) {
        char line[64];
        size_t length = win32_build_command_line((int)c.args.size(), const_cast<char *const *>(c.args.data()), line,
                                                 sizeof line);
        EXPECT_STREQ(line, c.line);
        EXPECT_EQ(length, strlen(c.line));
    }
}

TEST(CommandLine, LongLinesAreCutAtACharacter)
{
    const char *args[] = {"viewer", "abc", "d\xC3\xA9" "f"}; /* "abc d" + two-byte e-acute + "f" */
    char line[8];
    EXPECT_EQ(win32_build_command_line(3, const_cast<char *const *>(args), line, sizeof line), 8u) << "the whole length";
    EXPECT_STREQ(line, "abc d\xC3\xA9");
    char small[7];
    win32_build_command_line(3, const_cast<char *const *>(args), small, sizeof small);
    EXPECT_STREQ(small, "abc d") << "not half a character";
    EXPECT_EQ(win32_build_command_line(3, const_cast<char *const *>(args), nullptr, 0), 8u);
}

} // namespace
