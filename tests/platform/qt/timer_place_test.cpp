// Timers, posts from other threads, the mouse messages' coordinates, and a
// window's style, place, menu bar and monitor: full screen and back.
#include "ui_test_support.h"

#include <chrono>
#include <thread>

namespace {

// Adds a wait for the window's size, since a change of size may take effect some time after the
// call that asked for it. The tests make their own windows and pump messages themselves, so each
// decides what is in the log when its checks begin.
class TimerPlaceTest : public UiTest {
protected:
    // Handles messages until the client area is width x height (or 5 s).
    bool wait_for_client(HWND window, int width, int height)
    {
        // The steady clock isn't moved by changes to the system time, so the limit stays 5
        // seconds.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        RECT client = {0, 0, 0, 0};
        while (std::chrono::steady_clock::now() < deadline) {
            test_pump_messages(nullptr, nullptr);
            GetClientRect(window, &client);
            if (client.right == width && client.bottom == height)
                return true;
        }
        // Records the last size seen, then returns false so that the caller's ASSERT_TRUE ends the
        // test.
        ADD_FAILURE() << "client area " << client.right << "x" << client.bottom;
        return false;
    }
};

TEST_F(TimerPlaceTest, TimerComesAfterPostedMessagesOnceHoweverOftenDue)
{
    HWND window = make_window();
    test_pump_messages(nullptr, nullptr);
    // 100 seconds is far longer than the test, so the timer comes due through test_fire_timers and
    // not by itself.
    ASSERT_NE(SetTimer(window, 5, 100000, NULL), 0u);
    PostMessageA(window, WM_USER, 0, 0);
    // Fired twice with no pump between. Each call reports one timer, yet the window must get a
    // single WM_TIMER, and after the posted message.
    EXPECT_EQ(test_fire_timers(window), 1);
    EXPECT_EQ(test_fire_timers(window), 1);
    test_pump_messages(nullptr, nullptr);
    ASSERT_EQ(logged_count(WM_TIMER), 1);
    EXPECT_GT(logged_index(WM_TIMER, 0), logged_index(WM_USER, 0));
    EXPECT_EQ(logged(WM_TIMER, 0)->wparam, 5u);
    EXPECT_EQ(logged(WM_TIMER, 0)->lparam, 0);

    EXPECT_TRUE(KillTimer(window, 5));
    EXPECT_EQ(test_fire_timers(window), 0);
    // The timer is gone after the first KillTimer, so a second one must fail with an error.
    EXPECT_FALSE(KillTimer(window, 5));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST_F(TimerPlaceTest, TimerElapsesWhileGetMessageWaits)
{
    HWND window = make_window();
    test_pump_messages(nullptr, nullptr);
    // Lets timers run out by real time, which this test needs because it waits in GetMessageA
    // instead of firing them by hand.
    test_timers_elapse(TRUE);
    ASSERT_NE(SetTimer(window, 1, 20, NULL), 0u);
    MSG msg;
    // Passes over other messages without dispatching them. GetMessageA gives 0 for WM_QUIT and -1
    // for an error, so the assertion also ends the loop in those cases.
    do
        ASSERT_GT(GetMessageA(&msg, window, 0, 0), 0);
    while (msg.message != WM_TIMER);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_TRUE(KillTimer(window, 1));
}

// Exists to be passed to SetTimer, which is expected to refuse a timer procedure. Its body has
// nothing to do.
void CALLBACK timer_procedure(HWND, UINT, UINT_PTR, DWORD) {}

TEST_F(TimerPlaceTest, TimerRefusals)
{
    HWND window = make_window();
    EXPECT_EQ(SetTimer(NULL, 1, 100, NULL), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetTimer(window, 1, 100, timer_procedure), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // A valid timer is needed first: afterwards a count of 0 shows that destroying the window
    // removed it.
    ASSERT_NE(SetTimer(window, 2, 100, NULL), 0u);
    DestroyWindow(window); // its timers go with it
    EXPECT_EQ(test_fire_timers(window), 0);
}

TEST_F(TimerPlaceTest, PostFromAnotherThreadWakesGetMessage)
{
    HWND window = make_window();
    test_pump_messages(nullptr, nullptr);
    std::thread poster([window] {
        // Gives the main thread time to be waiting in GetMessageA, so that the post has to wake it
        // and isn't just found in the queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostMessageA(window, WM_USER + 7, 1, 2);
    });
    MSG msg;
    do
        ASSERT_GT(GetMessageA(&msg, window, 0, 0), 0);
    while (msg.message != WM_USER + 7);
    // A std::thread must be joined before it is destroyed, or the program is terminated.
    poster.join();
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 2);
}

TEST_F(TimerPlaceTest, MouseMessagesAndScreenCoordinates)
{
    HWND window = make_window();
    test_pump_messages(nullptr, nullptr);
    // The helper takes client coordinates for every message, but WM_MOUSEWHEEL reports screen
    // coordinates, so they are converted back below. The button and move messages keep client
    // coordinates.
    ASSERT_TRUE(test_post_mouse(window, WM_MOUSEWHEEL, 30, 40, MK_CONTROL, -WHEEL_DELTA));
    ASSERT_TRUE(test_post_mouse(window, WM_LBUTTONDOWN, 3, 4, MK_LBUTTON, 0));
    ASSERT_TRUE(test_post_mouse(window, WM_MOUSEMOVE, 5, 6, MK_LBUTTON, 0));
    ASSERT_TRUE(test_post_mouse(window, WM_MOUSEMOVE, 7, 8, MK_LBUTTON, 0)); // replaces the one before
    test_pump_messages(nullptr, nullptr);
    const LoggedMessage *wheel = logged(WM_MOUSEWHEEL, 0);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel->wparam), -WHEEL_DELTA);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(wheel->wparam), MK_CONTROL);
    // The words are signed: a point left of or above the primary monitor has negative screen
    // coordinates, which LOWORD alone would turn into large positive ones.
    POINT point = {(short)LOWORD(wheel->lparam), (short)HIWORD(wheel->lparam)};
    ASSERT_TRUE(ScreenToClient(window, &point));
    EXPECT_EQ(point.x, 30);
    EXPECT_EQ(point.y, 40);
    EXPECT_EQ(logged(WM_LBUTTONDOWN, 0)->lparam, MAKELPARAM(3, 4));
    ASSERT_EQ(logged_count(WM_MOUSEMOVE), 1);
    EXPECT_EQ(logged(WM_MOUSEMOVE, 0)->lparam, MAKELPARAM(7, 8));
}

TEST_F(TimerPlaceTest, FullScreenAndBack)
{
    HWND window = make_window();
    // The size must have settled before the style and rectangle are saved, as they are what the
    // window is restored to.
    ASSERT_TRUE(wait_for_client(window, 640, 480));
    LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_EQ((DWORD)style & WS_OVERLAPPEDWINDOW, (DWORD)WS_OVERLAPPEDWINDOW);
    RECT before;
    ASSERT_TRUE(GetWindowRect(window, &before));
    HMENU menu = GetMenu(window);
    ASSERT_NE(menu, nullptr);

    MONITORINFO monitor;
    // GetMonitorInfoA checks this size, so it has to be set before the call.
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
    EXPECT_EQ(monitor.rcMonitor.right - monitor.rcMonitor.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(monitor.rcMonitor.bottom - monitor.rcMonitor.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(monitor.dwFlags, (DWORD)MONITORINFOF_PRIMARY);

    // SetMenu takes the menu off without destroying it, so the handle saved above can be put back
    // later.
    ASSERT_TRUE(SetMenu(window, NULL));
    EXPECT_EQ(GetMenu(window), nullptr);
    // Trades the frame bits for WS_POPUP and returns the style from before. The work is done in
    // DWORD because WS_POPUP is the top bit, the sign bit of a LONG.
    EXPECT_EQ(SetWindowLongA(window, GWL_STYLE, (LONG)(((DWORD)style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP)), style);
    const RECT &m = monitor.rcMonitor;
    // SWP_FRAMECHANGED makes the new style take effect on the frame. With neither frame nor menu
    // bar, the client area must then equal the whole monitor.
    ASSERT_TRUE(SetWindowPos(window, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                             SWP_NOOWNERZORDER | SWP_FRAMECHANGED));
    ASSERT_TRUE(wait_for_client(window, m.right - m.left, m.bottom - m.top));

    EXPECT_EQ(SetWindowLongA(window, GWL_STYLE, style) & WS_POPUP, WS_POPUP);
    // The menu goes back before the size: `before` is the outer rectangle, so the client area
    // comes to 640 x 480 just when the frame and menu bar again take their share.
    ASSERT_TRUE(SetMenu(window, menu));
    EXPECT_EQ(GetMenu(window), menu);
    ASSERT_TRUE(SetWindowPos(window, NULL, before.left, before.top, before.right - before.left,
                             before.bottom - before.top, SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED));
    ASSERT_TRUE(wait_for_client(window, 640, 480));
}

TEST_F(TimerPlaceTest, PlaceRefusals)
{
    HWND window = make_window();
    EXPECT_EQ(GetWindowLongA(window, -20), 0); // GWL_EXSTYLE is not kept
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_INDEX);
    EXPECT_EQ(SetWindowLongA(window, GWL_STYLE, (LONG)WS_CHILD), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // The address of a local is not null but is no menu either, so SetMenu has to recognise its
    // own handles and not merely test for null.
    int other = 0;
    EXPECT_FALSE(SetMenu(window, reinterpret_cast<HMENU>(&other)));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_MENU_HANDLE);
    EXPECT_FALSE(SetWindowPos(window, HWND_TOP, 0, 0, 10, 10, 0x0040 /* SWP_SHOWWINDOW */));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    MONITORINFO wrong_size;
    // Four bytes more than the structure, so a size that is merely large enough must be refused
    // too.
    wrong_size.cbSize = sizeof wrong_size + 4;
    EXPECT_FALSE(GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &wrong_size));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

} // namespace
