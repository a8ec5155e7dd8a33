// The file name WinMain takes from its command line.
#include "viewer.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

struct CommandLineCase {
    const char *command_line;
    const char *file_path;
};

TEST(CommandLine, TableOfLines)
{
    // A leading quote is dropped, and with it a quote at the very end; everything else stays, such
    // as the inner quote before " more" or the spaces after cat.png. An empty name still returns
    // 1.
    const CommandLineCase cases[] = {
        {"", ""},
        {"\"", ""},
        {"\"\"", ""},
        {"\"/tmp/my pics/cat.png\"", "/tmp/my pics/cat.png"},
        {"/tmp/my pics/cat.png", "/tmp/my pics/cat.png"},
        {"cat.png  ", "cat.png  "},
        {"\"/tmp/no closing quote.png", "/tmp/no closing quote.png"},
        {"\"/tmp/a.png\" more", "/tmp/a.png\" more"},
        {"a\"b\"", "a\"b\""},
        {"C:\\pics\\cat.png", "C:\\pics\\cat.png"},
    };
    for (const CommandLineCase &c : cases) {
        // A stale name makes the empty cases count: they pass only if the path is really cleared.
        strcpy(viewer.file_path, "leftover");
        EXPECT_EQ(take_command_line_file(c.command_line), 1) << c.command_line;
        EXPECT_STREQ(viewer.file_path, c.file_path) << c.command_line;
    }
}

TEST(CommandLine, NameThatDoesNotFitIsRefusedWhole)
{
    // MAX_PATH includes the terminating zero, so this is the longest name that fits.
    std::string fits(MAX_PATH - 1, 'a');
    EXPECT_EQ(take_command_line_file(fits.c_str()), 1);
    EXPECT_EQ(std::string(viewer.file_path), fits);
    // Quotes don't count towards the limit: this line has MAX_PATH + 1 characters.
    EXPECT_EQ(take_command_line_file(("\"" + fits + "\"").c_str()), 1);
    EXPECT_EQ(std::string(viewer.file_path), fits);

    std::string too_long(MAX_PATH, 'a');
    EXPECT_EQ(take_command_line_file(too_long.c_str()), 0);
    // The longest name was there before, so the refusal must clear it, not cut the new one short.
    EXPECT_STREQ(viewer.file_path, "");
    EXPECT_EQ(take_command_line_file(("\"" + too_long).c_str()), 0);
    EXPECT_STREQ(viewer.file_path, "");
}

// The arguments of a line that names several files: blanks separate,
// double quotes group and are dropped, backslashes stand as they are.
TEST(CommandLine, SplitIntoArguments)
{
    const struct {
        const char *line;
        std::vector<std::string> names;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"a.png b.png", {"a.png", "b.png"}},
        {" a.png\t  b.png  ", {"a.png", "b.png"}},
        {"\"my pics/a.png\" b.png", {"my pics/a.png", "b.png"}},
        {"dir\"/my pics\"/a.png", {"dir/my pics/a.png"}},
        {"\"\" a.png \"\"", {"a.png"}},
        {"C:\\pics\\a.png \"C:\\my pics\\\"", {"C:\\pics\\a.png", "C:\\my pics\\"}},
        {"\"no closing b.png", {"no closing b.png"}},
    };
    for (const auto &c : cases) {
        std::vector<char> names(strlen(c.line) + 1, 'x');
        size_t count = split_command_line(c.line, names.data());
        std::vector<std::string> got;
        for (const char *name = names.data(); got.size() < count; name += strlen(name) + 1)
            got.push_back(name);
        EXPECT_EQ(got, c.names) << c.line;
    }
}

} // namespace
