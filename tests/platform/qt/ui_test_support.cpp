/*
 * Stores each message that reaches a test window in one global log while there is room, then lets
 * the test's hook or DefWindowProcA answer it. The queries scan that log from the front, so their
 * results follow the order of arrival. UiTest clears log and hook before a test, and afterwards
 * destroys the windows it remembers and pumps what is left in the queue.
 */
#include "ui_test_support.h"

#include <string.h>

MessageLog ui_log;
MessageHook ui_hook = nullptr;

LRESULT CALLBACK logging_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Once TEST_LOG_SIZE messages are stored, later ones are still handled but not logged.
    if (ui_log.count < TEST_LOG_SIZE) {
        LoggedMessage &e = ui_log.entries[ui_log.count++];
        e = {window, message, wparam, lparam, TRUE, GetKeyState(VK_SHIFT), GetKeyState(VK_CONTROL),
             GetKeyState(VK_MENU)};
    }
    LRESULT result = 0;
    // Logging comes first, so a message the hook takes still shows up in the log.
    if (ui_hook != nullptr && ui_hook(window, message, wparam, lparam, &result))
        return result;
    return DefWindowProcA(window, message, wparam, lparam);
}

int logged_count(UINT message)
{
    int n = 0;
    for (int i = 0; i < ui_log.count; i++)
        n += ui_log.entries[i].message == message;
    return n;
}

int logged_index(UINT message, int from)
{
    for (int i = from; i < ui_log.count; i++)
        if (ui_log.entries[i].message == message)
            return i;
    return -1;
}

// nth counts from 0 and drops only on a match: with 1, the first match lowers it to 0 and the
// second is returned. The pointer goes into ui_log, so messages logged after a reset of count can
// overwrite what it shows.
const LoggedMessage *logged(UINT message, int nth)
{
    for (int i = 0; i < ui_log.count; i++)
        if (ui_log.entries[i].message == message && nth-- == 0)
            return &ui_log.entries[i];
    return nullptr;
}

void register_test_class(void)
{
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = logging_proc;
    wc.hInstance = reinterpret_cast<HINSTANCE>(0x400000);
    wc.hIcon = LoadIconA(wc.hInstance, "TESTICON");
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszMenuName = "TESTMENU";
    wc.lpszClassName = TEST_CLASS;
    // A failed assertion returns from here, so registered stays false and the next test tries
    // again.
    ASSERT_NE(RegisterClassA(&wc), 0);
    registered = true;
}

void UiTest::SetUp()
{
    register_test_class();
    test_user_reset();
    ui_log.count = 0;
    ui_hook = nullptr;
}

void UiTest::TearDown()
{
    // Cleared first, so that the messages of destruction don't run the test's own handling.
    ui_hook = nullptr;
    for (int i = 0; i < window_count_; i++)
        if (IsWindow(windows_[i]))
            DestroyWindow(windows_[i]);
    test_pump_messages(nullptr, nullptr);
    test_user_reset();
}

HWND UiTest::make_window(void)
{
    HWND window = CreateWindowExA(0, TEST_CLASS, "Test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                  reinterpret_cast<HINSTANCE>(0x400000), nullptr);
    EXPECT_NE(window, nullptr);
    if (window_count_ < 8)
        windows_[window_count_++] = window;
    return window;
}
