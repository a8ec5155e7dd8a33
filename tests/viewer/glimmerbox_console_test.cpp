// `glimmerbox --help` and `glimmerbox --version`: answered on standard
// output with status 0 before any window exists, so that they work with no
// display at all; any other command line goes on to WinMain untouched.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "viewer.h"

#include "glimmerbox_version.h"
#include "run_program.h"
#include "tavlin.h"
#include "temp_dir.h"

#include <filesystem>

namespace {

// One call of WinConsoleMain as a test sees it: the value returned and whatever reached standard
// output meanwhile. Both count, since a command line that goes on must also print nothing.
struct ConsoleRun {
    int result;
    std::string out;
};

// The words are taken by value, so the pointers in argv lead into writable copies that live until
// the call is over.
ConsoleRun console(std::vector<std::string> words)
{
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    // argv[argc] is null, as in a real main; it is left out of the count, which comes from words.
    argv.push_back(nullptr);
    // The capture ends at GetCapturedStdout below. Google Test allows one capture of a stream at a
    // time, so calls of console() must not overlap.
    testing::internal::CaptureStdout();
    int result = WinConsoleMain((int)words.size(), argv.data());
    return {result, testing::internal::GetCapturedStdout()};
}

// The libpng and zlib versions are asked of the libraries at run time, so the expected text
// follows whichever ones the test is running with.
std::string expected_version()
{
    return std::string("Glimmerbox " APP_VERSION "\ntavlin " TAVLIN_VERSION "\nlibpng ") + png_get_libpng_ver(NULL) + "\nzlib " +
           zlibVersion() + "\n";
}

TEST(GlimmerboxConsole, HelpAndVersionAreAnswered)
{
    ConsoleRun help = console({"glimmerbox", "--help"});
    EXPECT_EQ(help.result, 0);
    EXPECT_EQ(help.out.rfind("Usage: glimmerbox [FILE]\n", 0), 0u) << help.out;
    for (const char *key : {"Ctrl+O", "F12", "Ctrl+C, Ctrl+Insert", "  I ", "  S ", "  G ", "  B ", "  Ctrl+W ",
                            "  Ctrl+Q, Q "})
        EXPECT_NE(help.out.find(key), std::string::npos) << key;
    ConsoleRun version = console({"glimmerbox", "--version"});
    EXPECT_EQ(version.result, 0);
    EXPECT_EQ(version.out, expected_version());
}

TEST(GlimmerboxConsole, HelpListsTheViewKeys)
{
    ConsoleRun help = console({"glimmerbox", "--help"});
    for (const char *key : {"Page Down, Space, Right", "Page Up, Backspace, Left", "Home, End", "Ctrl+Plus",
                            "Ctrl+Minus", "Ctrl+1", "Ctrl+0", "F11", "Escape"})
        EXPECT_NE(help.out.find(key), std::string::npos) << key;
}

TEST(GlimmerboxConsole, HelpListsTheImageAndSlideshowKeys)
{
    ConsoleRun help = console({"glimmerbox", "--help"});
    for (const char *key : {"  Ctrl+R ", "  Ctrl+Shift+R ", "  Delete ", "  F5 ", "  T "})
        EXPECT_NE(help.out.find(key), std::string::npos) << key;
    // The whole text, to its last line.
    EXPECT_NE(help.out.find("print the versions and exit\n"), std::string::npos);
}

TEST(GlimmerboxConsole, EveryOtherCommandLineGoesOnToTheWindow)
{
    // An option counts only as the sole argument and spelled exactly: a second word on either
    // side, capitals, a trailing space or quotes within the word all send the line on.
    const std::vector<std::vector<std::string>> lines = {
        {"glimmerbox"},
        {"glimmerbox", "picture.png"},
        {"glimmerbox", "--help", "picture.png"},
        {"glimmerbox", "picture.png", "--version"},
        {"glimmerbox", "-h"},
        {"glimmerbox", "--HELP"},
        {"glimmerbox", "--version "},
        {"glimmerbox", "\"--help\""},
        {"glimmerbox", ""},
    };
    for (const std::vector<std::string> &line : lines) {
        ConsoleRun run = console(line);
        EXPECT_EQ(run.result, CONSOLE_GO_ON) << line.back();
        EXPECT_EQ(run.out, "") << line.back();
    }
}

// A file named --help or --version in the current folder is what the
// command line names: it goes on to the window, to be opened.
TEST(GlimmerboxConsole, AFileOfTheOptionsNameIsOpenedInstead)
{
    TempDir folder;
    ASSERT_FALSE(folder.path.empty());
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);
    for (const char *name : {"--help", "--version"}) {
        write_text_file(name, "not an image");
        ConsoleRun run = console({"glimmerbox", name});
        EXPECT_EQ(run.result, CONSOLE_GO_ON) << name;
        EXPECT_EQ(run.out, "") << name;
    }
    ConsoleRun other = console({"glimmerbox", "--version"});
    std::filesystem::current_path(before);
    EXPECT_EQ(other.result, CONSOLE_GO_ON);
    EXPECT_EQ(console({"glimmerbox", "--version"}).out, expected_version()) << "and answered where there is none";
}

#ifdef GLIMMERBOX_PATH
// The program itself, with every way to a display taken away.
TEST(GlimmerboxConsole, TheProgramAnswersWithNoDisplay)
{
    RunOptions no_display = {"", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}};
    RunResult help = run_program(GLIMMERBOX_PATH, {"--help"}, no_display);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out, console({"glimmerbox", "--help"}).out);
    EXPECT_EQ(help.err, "");
    RunResult version = run_program(GLIMMERBOX_PATH, {"--version"}, no_display);
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, expected_version());
    EXPECT_EQ(version.err, "");
}

// Anything else needs a screen: with none to reach, one line says so and
// how to run it, and the status is 1 (not Qt's abort).
TEST(GlimmerboxConsole, WithNoDisplayOneLineSaysSo)
{
    const std::string line =
        "glimmerbox: no display found: run it with DISPLAY (or WAYLAND_DISPLAY) set, or under xvfb-run\n";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> set;
    };
    const Case cases[] = {
        {{}, {}},
        {{"picture.png"}, {}},
        {{"picture.png"}, {"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0"}},
        {{"picture.png"}, {"QT_QPA_PLATFORM=wayland", "DISPLAY=:0"}},
        {{"picture.png"}, {"QT_QPA_PLATFORM=wayland-egl;xcb:nograb", "DISPLAY="}},
    };
    for (const Case &c : cases) {
        RunOptions no_display = {"", {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"}};
        no_display.set = c.set;
        RunResult run = run_program(GLIMMERBOX_PATH, c.args, no_display);
        std::string what = c.set.empty() ? "nothing set" : c.set[0];
        EXPECT_EQ(run.signal, 0) << what;
        EXPECT_EQ(run.status, 1) << what;
        EXPECT_EQ(run.err, line) << what;
        EXPECT_EQ(run.out, "") << what;
    }
}

// A display that is named but leads to no server: Qt's warnings say why,
// then one line of ours, and the status is 1.
TEST(GlimmerboxConsole, ADisplayThatCantBeReachedIsToldToo)
{
    RunOptions stale = {"", {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"}};
    stale.set = {"DISPLAY=:987654"};
    RunResult run = run_program(GLIMMERBOX_PATH, {"picture.png"}, stale);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    const std::string line =
        "glimmerbox: the display could not be reached: check DISPLAY (or WAYLAND_DISPLAY), or run it under xvfb-run\n";
    ASSERT_GE(run.err.size(), line.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - line.size()), line) << run.err;
    EXPECT_EQ(run.err.find("Reinstalling"), std::string::npos) << run.err;
}
#endif

} // namespace
