// Windows and the message loop: creation and destruction messages, the
// close box, the queue's order and filters, texts, enabled state, keys and
// the busy cursor.
#include "ui_test_support.h"

#include <string.h>

namespace {

class WindowTest : public UiTest {};

void *create_param = nullptr;

// Only looks at WM_CREATE: returning false leaves the answer to DefWindowProcA, so creation goes
// on as usual.
bool keep_create_param(HWND, UINT message, WPARAM, LPARAM lparam, LRESULT *)
{
    if (message == WM_CREATE)
        create_param = reinterpret_cast<const CREATESTRUCTA *>(lparam)->lpCreateParams;
    return false;
}

TEST_F(WindowTest, CreationSendsCreateMessagesBeforeReturning)
{
    int marker = 42;
    ui_hook = keep_create_param;
    HWND window = CreateWindowExA(0, TEST_CLASS, "Title", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, &marker);
    ASSERT_NE(window, nullptr);
    windows_[window_count_++] = window;
    int nc = logged_index(WM_NCCREATE, 0), create = logged_index(WM_CREATE, 0), size = logged_index(WM_SIZE, 0);
    ASSERT_GE(nc, 0);
    EXPECT_GT(create, nc);
    EXPECT_GT(size, create);
    EXPECT_EQ(create_param, &marker);
    EXPECT_EQ(ui_log.entries[create].window, window);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_GT(client.right, 0);
    EXPECT_GT(client.bottom, 0);
    EXPECT_EQ(logged(WM_SIZE, 0)->lparam, MAKELPARAM(client.right, client.bottom));
    char title[16];
    EXPECT_EQ(GetWindowTextA(window, title, sizeof title), 5);
    EXPECT_STREQ(title, "Title");
    EXPECT_NE(GetMenu(window), nullptr);
}

bool refuse_creation(HWND, UINT message, WPARAM, LPARAM, LRESULT *result)
{
    if (message != WM_CREATE)
        return false;
    *result = -1;
    return true;
}

TEST_F(WindowTest, CreateReturningMinusOneDestroysTheWindow)
{
    ui_hook = refuse_creation;
    HWND window = CreateWindowExA(0, TEST_CLASS, "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(window, nullptr);
    // CreateWindowExA returned no handle, so the log is the only place to learn which window was
    // destroyed.
    ASSERT_EQ(logged_count(WM_DESTROY), 1);
    EXPECT_FALSE(IsWindow(logged(WM_DESTROY, 0)->window));
}

TEST_F(WindowTest, RefusesWhatItCannotDo)
{
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = logging_proc;
    wc.lpszClassName = TEST_CLASS;
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_ALREADY_EXISTS);
    EXPECT_EQ(CreateWindowExA(0, "NOSUCHCLASS", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANNOT_FIND_WND_CLASS);
    EXPECT_EQ(CreateWindowExA(0, TEST_CLASS, "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    HWND window = make_window();
    SetLastError(0);
    EXPECT_TRUE(ShowWindow(window, SW_SHOWMINIMIZED)) << "still visible";
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

// A tool window owned by another: made with WS_EX_TOOLWINDOW (no other
// extended style), shown without taking the activation, and destroyed
// before its owner, as Windows destroys owned windows.
TEST_F(WindowTest, OwnedToolWindowGoesBeforeItsOwner)
{
    HWND owner = make_window();
    EXPECT_EQ(CreateWindowExA(0x00000008L /* WS_EX_TOPMOST */, TEST_CLASS, "", WS_POPUP, 0, 0, 10, 10, owner,
                              nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    HWND tool = CreateWindowExA(WS_EX_TOOLWINDOW, TEST_CLASS, "Tool", WS_POPUP | WS_CAPTION | WS_SYSMENU, 20, 20,
                                120, 60, owner, nullptr, nullptr, nullptr);
    ASSERT_NE(tool, nullptr);
    windows_[window_count_++] = tool;
    EXPECT_FALSE(ShowWindow(tool, SW_SHOWNOACTIVATE)) << "it was hidden";
    EXPECT_TRUE(GetWindowLongA(tool, GWL_STYLE) & WS_VISIBLE);
    ui_log.count = 0;
    ASSERT_TRUE(DestroyWindow(owner));
    EXPECT_FALSE(IsWindow(tool));
    ASSERT_EQ(logged_count(WM_DESTROY), 2);
    EXPECT_EQ(ui_log.entries[logged_index(WM_DESTROY, 0)].window, tool);
}

// TrackMouseEvent: one WM_MOUSELEAVE when the pointer leaves the client
// area, at once when it isn't over it; TME_CANCEL ends the tracking.
TEST_F(WindowTest, TrackMouseEventPostsOneLeave)
{
    HWND window = make_window();
    auto leaves = [&]() {
        MSG msg;
        int n = 0;
        while (PeekMessageA(&msg, window, WM_MOUSELEAVE, WM_MOUSELEAVE, PM_REMOVE))
            n++;
        while (PeekMessageA(&msg, window, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
        }
        return n;
    };
    TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
    TRACKMOUSEEVENT hover = {sizeof hover, 0x00000001 /* TME_HOVER */ | TME_LEAVE, window, 0};
    TRACKMOUSEEVENT small = {sizeof small - 1, TME_LEAVE, window, 0};
    TRACKMOUSEEVENT nowhere = {sizeof nowhere, TME_LEAVE, (HWND)0x5A5A, 0};
    EXPECT_FALSE(TrackMouseEvent(&hover));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(TrackMouseEvent(&small));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(TrackMouseEvent(&nowhere));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);

    ASSERT_TRUE(TrackMouseEvent(&track));
    EXPECT_EQ(leaves(), 1) << "the pointer is not over it: at once";
    test_post_mouse(window, WM_MOUSEMOVE, 5, 5, 0, 0);
    ASSERT_TRUE(TrackMouseEvent(&track));
    EXPECT_EQ(leaves(), 0);
    test_post_mouse(window, WM_MOUSELEAVE, 0, 0, 0, 0);
    EXPECT_EQ(leaves(), 1);
    test_post_mouse(window, WM_MOUSEMOVE, 5, 5, 0, 0);
    test_post_mouse(window, WM_MOUSELEAVE, 0, 0, 0, 0);
    EXPECT_EQ(leaves(), 0) << "the tracking ended with its message";

    test_post_mouse(window, WM_MOUSEMOVE, 5, 5, 0, 0);
    ASSERT_TRUE(TrackMouseEvent(&track));
    TRACKMOUSEEVENT cancel = {sizeof cancel, TME_LEAVE | TME_CANCEL, window, 0};
    ASSERT_TRUE(TrackMouseEvent(&cancel));
    test_post_mouse(window, WM_MOUSELEAVE, 0, 0, 0, 0);
    EXPECT_EQ(leaves(), 0);
}

TEST_F(WindowTest, DestroyWindowSendsDestroyAndForgetsTheHandle)
{
    HWND window = make_window();
    // Left in the queue on purpose, to see what destruction does with it.
    ASSERT_TRUE(PostMessageA(window, WM_USER, 1, 2));
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_EQ(logged_count(WM_DESTROY), 1);
    EXPECT_GT(logged_index(WM_NCDESTROY, 0), logged_index(WM_DESTROY, 0));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE)) << "its posted messages went with it";
    HWND next = make_window();
    EXPECT_NE(next, window) << "a new window never gets an old handle";
}

TEST_F(WindowTest, CloseBoxGoesThroughCloseToDestroy)
{
    HWND window = make_window();
    ASSERT_TRUE(test_close_box(window));
    EXPECT_TRUE(IsWindow(window)) << "nothing happens before the message loop runs";
    // With no hook set, DefWindowProcA carries the chain on: WM_SYSCOMMAND with SC_CLOSE leads to
    // WM_CLOSE, and that to destruction.
    test_pump_messages(nullptr, nullptr);
    int sys = logged_index(WM_SYSCOMMAND, 0), close = logged_index(WM_CLOSE, 0), destroy = logged_index(WM_DESTROY, 0);
    ASSERT_GE(sys, 0);
    EXPECT_EQ(ui_log.entries[sys].wparam, (WPARAM)SC_CLOSE);
    EXPECT_GT(close, sys);
    EXPECT_GT(destroy, close);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowTest, DisabledWindowIgnoresItsCloseBox)
{
    HWND window = make_window();
    // EnableWindow returns whether the window was disabled before the call, so the first call
    // gives FALSE and the second TRUE.
    EXPECT_FALSE(EnableWindow(window, FALSE)) << "it was enabled";
    EXPECT_TRUE(EnableWindow(window, FALSE)) << "it was disabled";
    EXPECT_FALSE(IsWindowEnabled(window));
    const LoggedMessage *enable = logged(WM_ENABLE, 0);
    ASSERT_NE(enable, nullptr);
    EXPECT_EQ(enable->wparam, (WPARAM)FALSE);
    EXPECT_EQ(logged_count(WM_ENABLE), 1) << "no message when nothing changes";
    test_close_box(window);
    test_pump_messages(nullptr, nullptr);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(EnableWindow(window, TRUE));
    EXPECT_TRUE(IsWindowEnabled(window));
}

// The calls are made in the reverse of the expected order: paint is requested first and the quit
// second, yet both posted messages come out ahead of them. This shows that the kind of message
// decides, and the time of the call only among posted messages.
TEST_F(WindowTest, QueueOrderIsPostedThenQuitThenPaint)
{
    HWND window = make_window();
    InvalidateRect(window, nullptr, FALSE);
    PostQuitMessage(7);
    PostMessageA(window, WM_USER + 1, 0, 0);
    PostMessageA(nullptr, WM_USER + 2, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_USER + 1) << "PM_NOREMOVE leaves it there";
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, (UINT)WM_USER + 1);
    EXPECT_EQ(msg.hwnd, window);
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, (UINT)WM_USER + 2);
    EXPECT_EQ(msg.hwnd, nullptr);
    // GetMessageA returns FALSE for WM_QUIT, which is what ends an ordinary message loop, but it
    // still fills msg with the exit code.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, (WPARAM)7);
    // The quit is used up once it is taken, so the loop can go on and reach the pending paint.
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, (UINT)WM_PAINT);
    DispatchMessageA(&msg); /* the default procedure validates */
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, FiltersSelectByWindowAndRange)
{
    HWND a = make_window(), b = make_window();
    // Empties the queue of what creation left, such as paints, so that only the two messages
    // posted below can match.
    test_pump_messages(nullptr, nullptr);
    PostMessageA(a, WM_USER, 0, 0);
    PostMessageA(b, WM_USER + 5, 0, 0);
    MSG msg;
    // Each message fails one half of this filter: the one for a is below the range, and the one
    // for b is for another window.
    EXPECT_FALSE(PeekMessageA(&msg, a, WM_USER + 1, WM_USER + 9, PM_REMOVE));
    // Takes b's message although a's was posted earlier and is still waiting.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 1, WM_USER + 9, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, b);
    // A range of 0 to 0 means no limit on the message number.
    ASSERT_TRUE(PeekMessageA(&msg, a, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_USER);
    // A bad handle gives -1, which is neither the FALSE of WM_QUIT nor a message, so a loop that
    // tests only for nonzero would keep running.
    EXPECT_EQ(GetMessageA(&msg, reinterpret_cast<HWND>(0x12345), 0, 0), -1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, TitlesAreUtf8AndCutAtACharacter)
{
    HWND window = make_window();
    // The literal is split before the e because it is a hex digit and would otherwise be read as
    // part of \x9F.
    const char *title = "Gr\xC3\xBC\xC3\x9F" "e - Glimmerbox"; /* two 2-byte characters */
    ASSERT_TRUE(SetWindowTextA(window, title));
    char text[64];
    EXPECT_EQ(GetWindowTextA(window, text, sizeof text), (int)strlen(title));
    EXPECT_STREQ(text, title);
    EXPECT_EQ(GetWindowTextA(window, text, 5), 4) << "room for 4 bytes: G r and one whole character";
    EXPECT_STREQ(text, "Gr\xC3\xBC");
    // Room for 3 bytes would end in the middle of the two-byte character after "Gr", so the text
    // stops at 2 bytes.
    EXPECT_EQ(GetWindowTextA(window, text, 4), 2);
    EXPECT_STREQ(text, "Gr");
    EXPECT_EQ(GetWindowTextA(window, text, 0), 0);
}

TEST_F(WindowTest, KeyStateFollowsTheMessageTakenFromTheQueue)
{
    HWND window = make_window();
    test_pump_messages(nullptr, nullptr);
    ui_log.count = 0;
    // Both keys are queued before any is handled, so the modifier state has to travel with each
    // message: a single current state could not show Ctrl for C and Shift for S.
    test_post_key(window, 'C', TEST_KEY_CONTROL);
    test_post_key(window, 'S', TEST_KEY_SHIFT);
    test_pump_messages(nullptr, nullptr);
    const LoggedMessage *ctrl_c = logged(WM_KEYDOWN, 0), *shift_s = logged(WM_KEYDOWN, 1);
    ASSERT_NE(ctrl_c, nullptr);
    ASSERT_NE(shift_s, nullptr);
    EXPECT_EQ(ctrl_c->wparam, (WPARAM)'C');
    // GetKeyState sets the high bit while a key is down, which makes the SHORT negative.
    EXPECT_LT(ctrl_c->control, 0);
    EXPECT_GE(ctrl_c->shift, 0);
    EXPECT_LT(shift_s->shift, 0);
    EXPECT_GE(shift_s->control, 0);
    const LoggedMessage *ch = logged(WM_CHAR, 0);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->wparam, (WPARAM)0x03) << "Ctrl+C makes the control character";
    EXPECT_LT(logged_index(WM_CHAR, 0), logged_index(WM_KEYUP, 0)) << "the character comes before the key's release";
    EXPECT_EQ(logged(WM_CHAR, 1)->wparam, (WPARAM)'S');
}

// Plain keys arrive as WM_KEYDOWN. Keys pressed with Alt, and F10 even on its own, arrive as
// WM_SYSKEYDOWN.
TEST_F(WindowTest, QtKeysBecomeVirtualKeys)
{
    struct Case {
        UINT vk;
        UINT modifiers;
        UINT message;
    } cases[] = {
        {'B', 0, WM_KEYDOWN},       {'7', 0, WM_KEYDOWN},       {VK_F1, 0, WM_KEYDOWN},
        {VK_F12, 0, WM_KEYDOWN},    {VK_INSERT, TEST_KEY_CONTROL, WM_KEYDOWN},
        {VK_DELETE, 0, WM_KEYDOWN}, {VK_LEFT, 0, WM_KEYDOWN},   {VK_ESCAPE, 0, WM_KEYDOWN},
        {VK_RETURN, 0, WM_KEYDOWN}, {VK_TAB, 0, WM_KEYDOWN},    {'X', TEST_KEY_ALT, WM_SYSKEYDOWN},
        {VK_F10, 0, WM_SYSKEYDOWN},
    };
    HWND window = make_window();
    for (const Case &c : cases) {
        // Each case starts with an empty queue and log, so that index 0 and the count of releases
        // belong to this key alone.
        test_pump_messages(nullptr, nullptr);
        ui_log.count = 0;
        ASSERT_TRUE(test_press_key(window, c.vk, c.modifiers)) << c.vk;
        test_pump_messages(nullptr, nullptr);
        const LoggedMessage *down = logged(c.message, 0);
        ASSERT_NE(down, nullptr) << "key " << c.vk;
        EXPECT_EQ(down->wparam, (WPARAM)c.vk);
        EXPECT_EQ(down->control < 0, (c.modifiers & TEST_KEY_CONTROL) != 0) << c.vk;
        // Bit 29 of lparam tells whether Alt was held. It separates the two system keys in the
        // table: 1 for Alt+X, 0 for F10.
        EXPECT_EQ((down->lparam >> 29) & 1, (LPARAM)((c.modifiers & TEST_KEY_ALT) != 0)) << c.vk;
        // The release must be of the same kind as the press, and exactly one is expected even when
        // a modifier is held.
        EXPECT_EQ(logged_count(c.message == WM_KEYDOWN ? WM_KEYUP : WM_SYSKEYUP), 1) << c.vk;
    }
}

TEST_F(WindowTest, BusyCursorShowsAtOnceUntilTheArrowComesBack)
{
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW), wait = LoadCursorA(nullptr, IDC_WAIT);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_WAIT), wait) << "the same handle each time";
    SetCursor(arrow);
    int shown_before = test_busy_cursor_count();
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_TRUE(test_busy_cursor_shown()) << "without any message loop running";
    EXPECT_EQ(SetCursor(wait), wait);
    EXPECT_EQ(test_busy_cursor_count(), shown_before + 1) << "it went up once";
    EXPECT_EQ(SetCursor(arrow), wait);
    EXPECT_FALSE(test_busy_cursor_shown());
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
}

} // namespace
