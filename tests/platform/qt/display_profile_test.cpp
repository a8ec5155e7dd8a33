// GetICMProfileA and WM_DISPLAYCHANGE on our Win32 subset. Under Xvfb
// (QT_QPA_PLATFORM=xcb) the tests publish profiles on the root window
// themselves, through a connection of their own as a colour-managed desktop
// would, and read back the file that GetICMProfileA names. Under the
// offscreen platform no profile is published at all.
#include <windows.h>

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// Another client of the display: sets and deletes the root's properties.
struct Publisher {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;

    Publisher()
    {
        int screen = 0;
        connection = xcb_connect(nullptr, &screen);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (; screen > 0; screen--)
            xcb_screen_next(&it);
        root = it.data->root;
    }
    ~Publisher() { xcb_disconnect(connection); }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, (uint16_t)strlen(name), name), nullptr);
        xcb_atom_t atom = reply->atom;
        free(reply);
        return atom;
    }
    // Returns once the server has done it.
    void sync(void) { free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }
    void publish(const char *name, const std::vector<uint8_t> &bytes, uint8_t format = 8)
    {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom(name), XCB_ATOM_CARDINAL, format,
                            (uint32_t)(bytes.size() * 8 / format), bytes.data());
        sync();
    }
    void withdraw(const char *name)
    {
        xcb_delete_property(connection, root, atom(name));
        sync();
    }
};

// Bytes that stand for a profile: every byte value, a zero among them.
std::vector<uint8_t> profile_bytes(uint8_t seed, size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; i++)
        bytes[i] = (uint8_t)(seed + i * 7);
    return bytes;
}

struct Answer {
    BOOL ok;
    DWORD error;
    DWORD size;
    std::string name;
};

Answer ask(HDC dc, DWORD size, bool with_buffer = true)
{
    char buffer[4096];
    memset(buffer, 'x', sizeof buffer);
    SetLastError(0);
    Answer answer;
    answer.size = size;
    answer.ok = GetICMProfileA(dc, &answer.size, with_buffer ? buffer : nullptr);
    answer.error = GetLastError();
    if (answer.ok && with_buffer)
        answer.name = buffer;
    return answer;
}

std::string folder_of(const std::string &path)
{
    return path.substr(0, path.rfind('/'));
}

class DisplayProfileX11 : public ::testing::Test {
protected:
    Publisher publisher;
    HDC dc = nullptr;
    void SetUp() override
    {
        publisher.withdraw("_ICC_PROFILE");
        publisher.withdraw("_ICC_PROFILE_1");
        dc = CreateCompatibleDC(nullptr);
    }
    void TearDown() override { DeleteDC(dc); }
};

TEST_F(DisplayProfileX11, NamesAFileThatHoldsThePublishedBytes)
{
    Answer none = ask(dc, 4096);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, none.error);

    std::vector<uint8_t> first = profile_bytes(1, 3000), second = profile_bytes(2, 700);
    publisher.publish("_ICC_PROFILE", first);
    publisher.publish("_ICC_PROFILE_1", second); // the second monitor's: not screen 0's
    Answer a = ask(dc, 4096);
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.name.size() + 1, a.size);
    EXPECT_EQ(first, read_file(a.name));
    EXPECT_EQ(a.name, ask(dc, 4096).name) << "the same bytes, the same file";

    // Only the owner may enter the folder.
    struct stat st;
    ASSERT_EQ(0, lstat(folder_of(a.name).c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(getuid(), st.st_uid);
    EXPECT_EQ(0u, st.st_mode & 077);

    // A file of that name that holds something else is written anew.
    ASSERT_TRUE(write_file(a.name, profile_bytes(9, 3000)));
    EXPECT_EQ(a.name, ask(dc, 4096).name);
    EXPECT_EQ(first, read_file(a.name));

    publisher.publish("_ICC_PROFILE", second);
    Answer b = ask(dc, 4096);
    ASSERT_TRUE(b.ok);
    EXPECT_NE(a.name, b.name);
    EXPECT_EQ(second, read_file(b.name));

    publisher.withdraw("_ICC_PROFILE");
    EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, ask(dc, 4096).error);
}

TEST_F(DisplayProfileX11, OnlyEightBitItemsAreAProfile)
{
    publisher.publish("_ICC_PROFILE", profile_bytes(3, 64), 32);
    Answer answer = ask(dc, 4096);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, answer.error);
}

TEST_F(DisplayProfileX11, BufferSizeInAndOut)
{
    publisher.publish("_ICC_PROFILE", profile_bytes(4, 500));
    Answer full = ask(dc, 4096);
    ASSERT_TRUE(full.ok);
    const DWORD needed = full.size;
    struct Case {
        DWORD given;
        bool with_buffer;
        BOOL ok;
        DWORD error;
    } cases[] = {
        {0, false, TRUE, 0},                              // a null buffer asks for the size
        {0, true, FALSE, ERROR_INSUFFICIENT_BUFFER},
        {needed - 1, true, FALSE, ERROR_INSUFFICIENT_BUFFER}, // no room for the null
        {needed, true, TRUE, 0},
    };
    for (const Case &c : cases) {
        Answer answer = ask(dc, c.given, c.with_buffer);
        EXPECT_EQ(c.ok, answer.ok) << c.given;
        if (!c.ok) {
            EXPECT_EQ(c.error, answer.error) << c.given;
        }
        EXPECT_EQ(needed, answer.size) << c.given;
        if (c.ok && c.with_buffer) {
            EXPECT_EQ(full.name, answer.name);
        }
    }
}

// The window procedure's record of WM_DISPLAYCHANGE.
int display_changes = 0;
LPARAM display_size = 0;
int ticks = 0;

LRESULT CALLBACK change_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_DISPLAYCHANGE) {
        display_changes++;
        display_size = lparam;
        EXPECT_EQ(32u, wparam);
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_TIMER && ++ticks >= 100) // five seconds
        PostQuitMessage(0);
    return DefWindowProcA(window, message, wparam, lparam);
}

void run_until_quit(void)
{
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
}

TEST_F(DisplayProfileX11, WindowsAreToldOfANewProfile)
{
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = change_proc;
    wc.lpszClassName = "display_change_test";
    ASSERT_NE(0, RegisterClassA(&wc));
    HWND window = CreateWindowExA(0, wc.lpszClassName, "profile", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    SetTimer(window, 1, 50, nullptr);

    // Settling: the changes of the tests before, which Qt's connection
    // holds until a message loop runs, arrive now and are not counted.
    ticks = 80;
    while (ticks < 100)
        run_until_quit();
    display_changes = 0;

    ticks = 0;
    publisher.publish("_ICC_PROFILE", profile_bytes(5, 300));
    run_until_quit();
    EXPECT_EQ(1, display_changes);
    EXPECT_EQ(1024, LOWORD(display_size));
    EXPECT_EQ(768, HIWORD(display_size));

    // The window's own paint DC names the same profile.
    PAINTSTRUCT ps;
    InvalidateRect(window, nullptr, FALSE);
    HDC paint = BeginPaint(window, &ps);
    Answer answer = ask(paint, 4096);
    EndPaint(window, &ps);
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(profile_bytes(5, 300), read_file(answer.name));

    ticks = 0;
    publisher.withdraw("_ICC_PROFILE");
    run_until_quit();
    EXPECT_EQ(2, display_changes) << "a profile withdrawn is a change too";
    DestroyWindow(window);
}

TEST(DisplayProfileOffscreen, NoProfileAndTheCallsErrors)
{
    HDC dc = CreateCompatibleDC(nullptr);
    DWORD size = 4096;
    char name[4096];
    SetLastError(0);
    EXPECT_FALSE(GetICMProfileA(dc, &size, name));
    EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, GetLastError());
    SetLastError(0);
    EXPECT_FALSE(GetICMProfileA(dc, nullptr, name));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
    SetLastError(0);
    EXPECT_FALSE(GetICMProfileA((HDC)&size, &size, name));
    EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
    DeleteDC(dc);
}

} // namespace
