// winapp, a Win32-style program, run as a process without a screen and
// driven by WIN32UI_SCRIPT: its painting, its accelerators, its dialog and
// its message box, end to end.
#include <gtest/gtest.h>

#include "temp_dir.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>


namespace {

struct Bitmap {
    int width = 0, height = 0;
    std::vector<unsigned> pixels; /* 0xRRGGBB, top row first */
};

// Reads a little-endian number by starting at its last byte. The bytes 2C 01 00 00 give 0, 0, 1
// and then 1 << 8 | 0x2C = 300. The cast to unsigned char keeps a byte above 0x7F from being
// sign-extended over the bits already gathered.
unsigned le(const std::string &b, size_t at, int bytes)
{
    unsigned v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = v << 8 | (unsigned char)b[at + (size_t)i];
    return v;
}

/* A 24- or 32-bit BMP file, as the script's "save" writes it. */
bool read_bmp(const std::string &path, Bitmap *bmp)
{
    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 14-byte file header and the 40-byte info header make 54 bytes, so the fixed offsets read
    // below lie inside the string.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return false;
    unsigned offset = le(b, 10, 4), bits = le(b, 28, 2);
    int w = (int)le(b, 18, 4), h = (int)le(b, 22, 4);
    // A negative height marks a file whose top row is stored first.
    bool top_down = h < 0;
    h = h < 0 ? -h : h;
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes and are stored in
    // 12, while 300 pixels take 900 and need no padding.
    size_t stride = ((size_t)w * bits / 8 + 3) / 4 * 4;
    if ((bits != 24 && bits != 32) || offset + stride * (size_t)h > b.size())
        return false;
    bmp->width = w;
    bmp->height = h;
    bmp->pixels.resize((size_t)w * h);
    for (int y = 0; y < h; y++) {
        // In a bottom-up file the top row is stored last: with h = 200, y = 0 reads stored row
        // 199.
        size_t row = offset + stride * (size_t)(top_down ? y : h - 1 - y);
        // The file holds blue, green, red, so three little-endian bytes already form 0xRRGGBB. The
        // fourth byte of a 32-bit pixel is skipped.
        for (int x = 0; x < w; x++)
            bmp->pixels[(size_t)y * w + x] = le(b, row + (size_t)x * bits / 8, 3);
    }
    return true;
}

class WinAppTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder.path.empty()); }

    // Returns winapp's exit code, or -1 when the process didn't exit normally. The script reaches
    // winapp through the inherited environment. The arguments are pasted into a shell command, so
    // quotes in them group words and are removed by the shell.
    int run(const std::string &script, const std::string &arguments)
    {
        setenv("WIN32UI_SCRIPT", script.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        int status = system((std::string(WINAPP_PATH) + " " + arguments + " 2>/dev/null").c_str());
        unsetenv("WIN32UI_SCRIPT");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir folder;
};

unsigned rgb(unsigned r, unsigned g, unsigned b)
{
    return r << 16 | g << 8 | b;
}

// In a 300 x 200 client area the 100 x 100 image starts at x = (300 - 100) / 2 = 100 and y = (200
// - 100) / 2 = 50, so it covers 100 to 199 and 50 to 149. Each source pixel becomes a 50 x 50
// square. The probes sit on both sides of those borders, where an error of one pixel would show.
void expect_picture(const Bitmap &bmp, unsigned background)
{
    ASSERT_EQ(bmp.width, 300);
    ASSERT_EQ(bmp.height, 200);
    struct Probe {
        int x, y;
        unsigned color;
    } probes[] = {
        {0, 0, background},          {99, 100, background},     {200, 100, background}, {150, 49, background},
        {150, 150, background},      {299, 199, background},    {100, 50, rgb(255, 0, 0)},
        {149, 99, rgb(255, 0, 0)},   {150, 50, rgb(255, 255, 255)}, {199, 99, rgb(255, 255, 255)},
        {100, 100, rgb(0, 0, 255)},  {149, 149, rgb(0, 0, 255)}, {150, 100, rgb(0, 255, 0)},
        {199, 149, rgb(0, 255, 0)},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(bmp.pixels[(size_t)p.y * 300 + p.x], p.color) << p.x << "," << p.y;
}

TEST_F(WinAppTest, RunsHeadlessThroughItsScript)
{
    // The answers to the dialog and the message box precede Ctrl+H, because both are modal and
    // winapp waits inside them. Command 100 is CMD_EXIT, which destroys the window and so ends the
    // message loop.
    std::string script = "size 300 200; save " + folder.path + "/red.bmp; key B; save " + folder.path + "/blue.bmp; dialog 1; "
                         "msgbox 1; key H ctrl; records " + folder.path + "/records.txt; command 100";
    ASSERT_EQ(run(script, "first \"second third\""), 0) << "WinMain's result: the quit message's 0";
    Bitmap red, blue;
    ASSERT_TRUE(read_bmp(folder.path + "/red.bmp", &red));
    expect_picture(red, rgb(160, 0, 0));
    ASSERT_TRUE(read_bmp(folder.path + "/blue.bmp", &blue));
    expect_picture(blue, rgb(0, 0, 160)); /* B, the accelerator, swapped the background */
    std::string records = read_text_file(folder.path + "/records.txt");
    EXPECT_NE(records.find("dialog HELLODLG ended=1 result=1 owner_disabled=1 focus=1 caption=\"Hello\""),
              std::string::npos)
        << records;
    EXPECT_NE(records.find("control 1000 EDIT tab_distance="), std::string::npos) << records;
    // The records hold escapes, not raw control characters, hence the doubled backslashes here.
    EXPECT_NE(records.find("text=\"Hello\\r\\nfrom\\twinapp\\r\\n\""), std::string::npos) << records;
    // 0x40 is MB_ICONINFORMATION with MB_OK, which is 0. The words "second third" were one
    // argument, yet the command line shows them without quotes.
    EXPECT_NE(records.find("msgbox type=0x40 result=1 owner_disabled=1 caption=\"WinApp\" "
                           "text=\"The dialog ended with 1.\\r\\nCommand line: first second third\""),
              std::string::npos)
        << records;
}

// Qt takes none of its own options (-reverse, -style, -platform, ...) out
// of the arguments: WinMain gets all of them as its command line.
TEST_F(WinAppTest, QtTakesNothingFromTheCommandLine)
{
    std::string script = "dialog 1; msgbox 1; key H ctrl; records " + folder.path + "/records.txt; command 100";
    ASSERT_EQ(run(script, "-reverse -style fusion -platform offscreen -qwindowgeometry 9x9 x.png"), 0);
    std::string records = read_text_file(folder.path + "/records.txt");
    // The closing quote in the pattern makes sure that nothing follows x.png in the text.
    EXPECT_NE(records.find("Command line: -reverse -style fusion -platform offscreen -qwindowgeometry 9x9 x.png\""),
              std::string::npos)
        << records;
}

} // namespace
