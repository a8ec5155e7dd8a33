// Shell drag-and-drop: which dropped URLs are local files and the exact
// path bytes each becomes, WM_DROPFILES with its HDROP, and DragQueryFileA's
// bounds.
#include <windows.h>
#include <win32_testing.h>

#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Handles nothing itself. Drops are read from the message queue by the tests, so they don't have
// to reach this procedure.
LRESULT CALLBACK plain_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefWindowProcA(window, message, wparam, lparam);
}

// Makes an ordinary window that doesn't accept drops yet. The class is registered once per
// process, because registering the same name again would fail; the static atom remembers it, and
// stays 0 after a failure so that the next call tries again.
HWND make_window(void)
{
    static ATOM registered = 0;
    if (registered == 0) {
        WNDCLASSA wc;
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = plain_window_proc;
        wc.lpszClassName = "svc_drop_target";
        registered = RegisterClassA(&wc);
    }
    return CreateWindowExA(0, "svc_drop_target", "drop target", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           200, 100, NULL, NULL, NULL, NULL);
}

// The names of the drop waiting in the window's queue, read through
// DragQueryFileA, the drop released; false when no drop is waiting.
bool take_drop(HWND window, std::vector<std::string> *names)
{
    MSG msg;
    // The range holds only WM_DROPFILES, so other messages stay queued, and PM_REMOVE keeps the
    // same drop from being found twice. The call doesn't wait, so an empty queue gives false at
    // once.
    if (!PeekMessageA(&msg, window, WM_DROPFILES, WM_DROPFILES, PM_REMOVE))
        return false;
    HDROP drop = (HDROP)msg.wParam;
    // The index 0xFFFFFFFF asks for the number of names instead of a name.
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0);
    for (UINT i = 0; i < count; i++) {
        char name[MAX_PATH];
        UINT length = DragQueryFileA(drop, i, name, sizeof name);
        // Uses the returned length, which leaves out the terminator. Names are appended, so the
        // caller passes an empty vector to see one drop alone.
        names->push_back(std::string(name, length));
    }
    // Whoever receives the message owns the handle, and it can be released only after the last
    // name has been read.
    DragFinish(drop);
    return true;
}

class Drops : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = make_window();
        ASSERT_NE(window, (HWND)NULL);
        // A new window refuses drops until this call, so it must come before any
        // testing_drop_uri_list.
        DragAcceptFiles(window, TRUE);
    }
    void TearDown() override { DestroyWindow(window); }
    HWND window = NULL;
};

TEST_F(Drops, LocalFileUrlsBecomeTheExactPathBytes)
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    struct Case {
        std::string uri_list;
        std::vector<std::string> paths; // empty: the drop is not taken
    } cases[] = {
        {"file:///tmp/cat.png\r\n", {"/tmp/cat.png"}},
        {"file:///tmp/two%20words.png", {"/tmp/two words.png"}},
        {"file:///tmp/caf%C3%A9.png", {"/tmp/caf\xc3\xa9.png"}},
        {"file:///tmp/latin1-caf%E9.png", {"/tmp/latin1-caf\xe9.png"}}, // not UTF-8: the bytes as they are
        {"file:///tmp/%FF%FE%80", {"/tmp/\xff\xfe\x80"}},
        {"file:///tmp/100%25.png", {"/tmp/100%.png"}},
        {"file:///tmp/back\\slash", {"/tmp/back\\slash"}},
        {"file://localhost/tmp/x", {"/tmp/x"}},
        {"file://LocalHost/tmp/x", {"/tmp/x"}},
        {"file://" + std::string(host) + "/tmp/mine", {"/tmp/mine"}},
        {"file:/tmp/one-slash", {"/tmp/one-slash"}},
        {"FILE:///tmp/upper", {"/tmp/upper"}},
        {"file:///tmp/q%3Fmark?query#fragment", {"/tmp/q?mark"}},
        {"# a comment\r\nfile:///tmp/a\r\n\r\n  file:///tmp/b  \n", {"/tmp/a", "/tmp/b"}},
        {"http://example.com/x.png\r\nfile:///tmp/kept\r\nfile://otherhost/tmp/y\r\n", {"/tmp/kept"}},
        {"file://otherhost/tmp/remote.png", {}},
        {"http://example.com/web.png", {}},
        {"https://example.com/file:///tmp/x", {}},
        {"file:relative/path.png", {}},
        {"file://", {}},
        {"file:///tmp/bad%zzescape", {}},
        {"file:///tmp/cut%4", {}},
        {"file:///tmp/nul%00byte", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        BOOL taken = test_drop_uri_list(window, c.uri_list.c_str());
        EXPECT_EQ(taken != FALSE, !c.paths.empty()) << c.uri_list;
        std::vector<std::string> names;
        EXPECT_EQ(take_drop(window, &names), !c.paths.empty()) << c.uri_list;
        EXPECT_EQ(names, c.paths) << c.uri_list;
    }
}

TEST_F(Drops, OnlyAWindowThatAcceptsFilesTakesDrops)
{
    DragAcceptFiles(window, FALSE);
    EXPECT_FALSE(test_drop_uri_list(window, "file:///tmp/a.png"));
    std::vector<std::string> names;
    EXPECT_FALSE(take_drop(window, &names));
    DragAcceptFiles(window, TRUE);
    EXPECT_TRUE(test_drop_uri_list(window, "file:///tmp/a.png"));
    EXPECT_TRUE(take_drop(window, &names));

    HWND other = make_window(); // never asked for drops
    EXPECT_FALSE(test_drop_uri_list(other, "file:///tmp/a.png"));
    DestroyWindow(other);
    EXPECT_FALSE(test_drop_uri_list((HWND)&names, "file:///tmp/a.png")); // no window at all
}

TEST_F(Drops, DragQueryFileStaysInsideItsBuffer)
{
    ASSERT_TRUE(test_drop_uri_list(window, "file:///tmp/first.png\r\nfile:///tmp/second-name.bmp\r\n"));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, window, WM_DROPFILES, WM_DROPFILES, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_DROPFILES);
    EXPECT_EQ(msg.lParam, 0);
    HDROP drop = (HDROP)msg.wParam;

    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0), 2u);
    EXPECT_EQ(DragQueryFileA(drop, 1, NULL, 0), 20u); // the length needed, less the terminator
    char buffer[8];
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(DragQueryFileA(drop, 1, buffer, 5), 4u);
    EXPECT_STREQ(buffer, "/tmp");
    EXPECT_EQ(buffer[5], 'x');
    EXPECT_EQ(DragQueryFileA(drop, 0, buffer, 0), 0u); // no room: nothing written
    EXPECT_EQ(buffer[0], '/');
    EXPECT_EQ(DragQueryFileA(drop, 0, buffer, 1), 0u); // room for the terminator only
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(DragQueryFileA(drop, 2, buffer, sizeof buffer), 0u); // past the last name
    char whole[32];
    EXPECT_EQ(DragQueryFileA(drop, 0, whole, sizeof whole), 14u);
    EXPECT_STREQ(whole, "/tmp/first.png");

    DragFinish(drop);
    EXPECT_EQ(GlobalFlags((HGLOBAL)drop), (UINT)GMEM_INVALID_HANDLE); // freed
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0), 0u);
    EXPECT_EQ(DragQueryFileA(NULL, 0xFFFFFFFF, NULL, 0), 0u);
}

} // namespace
