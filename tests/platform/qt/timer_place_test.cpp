// Timers, posts from other threads, the mouse messages' coordinates, and a
// window's style, place, menu bar and monitor: full screen and back, the
// default place and size, maximized and restored.
#include "ui_test_support.h"

#include <chrono>
#include <string.h>
#include <thread>

namespace {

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

    // A window whose client area is 640 x 480.
    HWND make_640x480_window()
    {
        HWND window = make_window();
        RECT outer, client;
        GetWindowRect(window, &outer);
        GetClientRect(window, &client);
        int menu = (outer.bottom - outer.top) - client.bottom;
        SetWindowPos(window, NULL, 0, 0, 640, 480 + menu, SWP_NOMOVE | SWP_NOZORDER);
        EXPECT_TRUE(wait_for_client(window, 640, 480));
        return window;
    }

    static MONITORINFO primary_monitor()
    {
        MONITORINFO monitor;
        monitor.cbSize = sizeof monitor;
        EXPECT_TRUE(GetMonitorInfoA(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), &monitor));
        return monitor;
    }

    static HWND create(int x, int y, int width, int height)
    {
        return CreateWindowExA(0, TEST_CLASS, "", WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr, nullptr,
                               nullptr, nullptr);
    }
};

bool same_rect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult rect_is(const RECT &r, LONG left, LONG top, LONG right, LONG bottom)
{
    if (same_rect(r, RECT{left, top, right, bottom}))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom
                                         << "), expected (" << left << "," << top << ")-(" << right << ","
                                         << bottom << ")";
}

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
    HWND window = make_640x480_window();
    LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_EQ((DWORD)style & WS_OVERLAPPEDWINDOW, (DWORD)WS_OVERLAPPEDWINDOW);
    RECT before;
    ASSERT_TRUE(GetWindowRect(window, &before));
    HMENU menu = GetMenu(window);
    ASSERT_NE(menu, nullptr);

    MONITORINFO monitor;
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
    EXPECT_EQ(monitor.rcMonitor.right - monitor.rcMonitor.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(monitor.rcMonitor.bottom - monitor.rcMonitor.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(monitor.dwFlags, (DWORD)MONITORINFOF_PRIMARY);

    ASSERT_TRUE(SetMenu(window, NULL));
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_EQ(SetWindowLongA(window, GWL_STYLE, (LONG)(((DWORD)style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP)), style);
    const RECT &m = monitor.rcMonitor;
    ASSERT_TRUE(SetWindowPos(window, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                             SWP_NOOWNERZORDER | SWP_FRAMECHANGED));
    ASSERT_TRUE(wait_for_client(window, m.right - m.left, m.bottom - m.top));

    EXPECT_EQ(SetWindowLongA(window, GWL_STYLE, style) & WS_POPUP, WS_POPUP);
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

// CW_USEDEFAULT: three quarters of the work area, each further window a
// step down and right, the cascade starting again at the corner when the
// next window would leave the work area; y is ignored beside it.
TEST_F(TimerPlaceTest, DefaultPlaceAndSizeFollowTheWorkArea)
{
    RECT work = primary_monitor().rcWork;
    LONG w = (work.right - work.left) * 3 / 4, h = (work.bottom - work.top) * 3 / 4;
    HWND first = create(CW_USEDEFAULT, 123, CW_USEDEFAULT, 0);
    HWND second = create(CW_USEDEFAULT, 0, CW_USEDEFAULT, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    windows_[window_count_++] = first;
    windows_[window_count_++] = second;
    RECT a, b;
    ASSERT_TRUE(GetWindowRect(first, &a));
    ASSERT_TRUE(GetWindowRect(second, &b));
    EXPECT_TRUE(rect_is(a, work.left, work.top, work.left + w, work.top + h));
    LONG step = b.left - a.left;
    EXPECT_GT(step, 0);
    EXPECT_TRUE(rect_is(b, work.left + step, work.top + step, work.left + step + w, work.top + step + h));

    HWND sized = create(CW_USEDEFAULT, 0, 200, 100); // a place of the cascade, its own size
    HWND placed = create(30, 40, CW_USEDEFAULT, 0);  // its own place, the default size
    windows_[window_count_++] = sized;
    windows_[window_count_++] = placed;
    RECT c, d;
    ASSERT_TRUE(GetWindowRect(sized, &c));
    ASSERT_TRUE(GetWindowRect(placed, &d));
    EXPECT_TRUE(rect_is(c, work.left + 2 * step, work.top + 2 * step, work.left + 2 * step + 200,
                        work.top + 2 * step + 100));
    EXPECT_TRUE(rect_is(d, 30, 40, 30 + w, 40 + h));

    // The window that would run past the work area's bottom starts again.
    int before_wrap = (int)((work.bottom - work.top - h) / step) + 1;
    for (int n = 3; n < before_wrap; n++)
        DestroyWindow(create(CW_USEDEFAULT, 0, CW_USEDEFAULT, 0));
    HWND again = create(CW_USEDEFAULT, 0, CW_USEDEFAULT, 0);
    windows_[window_count_++] = again;
    RECT e;
    ASSERT_TRUE(GetWindowRect(again, &e));
    EXPECT_TRUE(rect_is(e, work.left, work.top, work.left + w, work.top + h));
}

// Maximized covers the work area whoever draws the frame, WM_SIZE says so,
// and restoring gives the place back; GetWindowPlacement reports both.
TEST_F(TimerPlaceTest, MaximizeAndRestore)
{
    RECT work = primary_monitor().rcWork;
    HWND window = make_640x480_window();
    RECT normal;
    ASSERT_TRUE(GetWindowRect(window, &normal));
    EXPECT_FALSE(IsZoomed(window));

    EXPECT_TRUE(ShowWindow(window, SW_SHOWMAXIMIZED)); // it was visible
    EXPECT_TRUE(IsZoomed(window));
    RECT r;
    ASSERT_TRUE(GetWindowRect(window, &r));
    EXPECT_TRUE(rect_is(r, work.left, work.top, work.right, work.bottom));
    int menu = (normal.bottom - normal.top) - 480;
    ASSERT_TRUE(wait_for_client(window, work.right - work.left, work.bottom - work.top - menu));
    const LoggedMessage *size = nullptr;
    for (int i = 0; logged(WM_SIZE, i) != nullptr; i++)
        size = logged(WM_SIZE, i);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->wparam, (WPARAM)SIZE_MAXIMIZED);

    WINDOWPLACEMENT place;
    memset(&place, 0, sizeof place);
    place.length = sizeof place;
    ASSERT_TRUE(GetWindowPlacement(window, &place));
    EXPECT_EQ(place.showCmd, (UINT)SW_SHOWMAXIMIZED);
    EXPECT_EQ(place.flags, 0u);
    EXPECT_EQ(place.ptMinPosition.x, -1);
    EXPECT_EQ(place.ptMaxPosition.y, -1);
    POINT offset = {work.left - primary_monitor().rcMonitor.left, work.top - primary_monitor().rcMonitor.top};
    EXPECT_TRUE(rect_is(place.rcNormalPosition, normal.left - offset.x, normal.top - offset.y,
                        normal.right - offset.x, normal.bottom - offset.y)); // workspace coordinates

    EXPECT_TRUE(ShowWindow(window, SW_RESTORE));
    EXPECT_FALSE(IsZoomed(window));
    ASSERT_TRUE(wait_for_client(window, 640, 480));
    ASSERT_TRUE(GetWindowRect(window, &r));
    EXPECT_TRUE(same_rect(r, normal));
    ASSERT_TRUE(GetWindowPlacement(window, &place));
    EXPECT_EQ(place.showCmd, (UINT)SW_SHOWNORMAL);
}

// SetWindowPlacement puts a hidden window at its normal place, shown or
// maximized over it; what it cannot do it refuses.
TEST_F(TimerPlaceTest, SetWindowPlacementShowsAtThePlace)
{
    MONITORINFO monitor = primary_monitor();
    POINT offset = {monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top};
    HWND window = create(CW_USEDEFAULT, 0, CW_USEDEFAULT, 0);
    ASSERT_NE(window, nullptr);
    windows_[window_count_++] = window;
    WINDOWPLACEMENT place;
    memset(&place, 0, sizeof place);
    place.length = sizeof place;
    place.showCmd = SW_SHOWNORMAL;
    place.rcNormalPosition = RECT{50, 60, 350, 260};
    ASSERT_TRUE(SetWindowPlacement(window, &place));
    EXPECT_NE(GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE, 0);
    RECT r;
    ASSERT_TRUE(GetWindowRect(window, &r));
    EXPECT_TRUE(rect_is(r, 50 + offset.x, 60 + offset.y, 350 + offset.x, 260 + offset.y));

    place.showCmd = SW_SHOWMAXIMIZED;
    place.rcNormalPosition = RECT{10, 20, 210, 170};
    ASSERT_TRUE(SetWindowPlacement(window, &place));
    EXPECT_TRUE(IsZoomed(window));
    ASSERT_TRUE(GetWindowRect(window, &r));
    EXPECT_TRUE(same_rect(r, monitor.rcWork));
    WINDOWPLACEMENT got;
    memset(&got, 0, sizeof got);
    got.length = sizeof got;
    ASSERT_TRUE(GetWindowPlacement(window, &got));
    EXPECT_EQ(got.showCmd, (UINT)SW_SHOWMAXIMIZED);
    EXPECT_TRUE(same_rect(got.rcNormalPosition, place.rcNormalPosition));

    struct Refused {
        const char *what;
        UINT length, flags, show;
        HWND window;
        DWORD error;
    } refused[] = {
        {"wrong length", sizeof place - 1, 0, SW_SHOWNORMAL, window, ERROR_INVALID_PARAMETER},
        {"WPF_SETMINPOSITION", sizeof place, WPF_SETMINPOSITION, SW_SHOWNORMAL, window, ERROR_INVALID_PARAMETER},
        {"SW_SHOWMINIMIZED", sizeof place, 0, SW_SHOWMINIMIZED, window, ERROR_INVALID_PARAMETER},
        {"no window", sizeof place, 0, SW_SHOWNORMAL, reinterpret_cast<HWND>(0x7777), ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Refused &row : refused) {
        WINDOWPLACEMENT bad = place;
        bad.length = row.length;
        bad.flags = row.flags;
        bad.showCmd = row.show;
        SetLastError(0);
        EXPECT_FALSE(SetWindowPlacement(row.window, &bad)) << row.what;
        EXPECT_EQ(GetLastError(), row.error) << row.what;
        SetLastError(0);
        EXPECT_EQ(GetWindowPlacement(row.window, &bad), row.length == sizeof place && row.window == window)
            << row.what;
    }
    EXPECT_TRUE(IsZoomed(window)) << "a refused call changes nothing";
}

TEST_F(TimerPlaceTest, MonitorFromRect)
{
    MONITORINFO monitor = primary_monitor();
    const RECT &m = monitor.rcMonitor;
    HMONITOR primary = MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY);
    LONG far = m.right + 10000;
    struct Row {
        const char *what;
        RECT rect;
        DWORD flags;
        bool found;
    } rows[] = {
        {"inside", {m.left + 1, m.top + 1, m.left + 20, m.top + 20}, MONITOR_DEFAULTTONULL, true},
        {"over an edge", {m.left - 50, m.top - 50, m.left + 5, m.top + 5}, MONITOR_DEFAULTTONULL, true},
        {"empty, at a point inside", {m.left + 3, m.top + 3, m.left + 3, m.top + 3}, MONITOR_DEFAULTTONULL, true},
        {"off every monitor", {far, far, far + 100, far + 100}, MONITOR_DEFAULTTONULL, false},
        {"off, empty", {far, far, far, far}, MONITOR_DEFAULTTONULL, false},
        {"off, the primary", {far, far, far + 100, far + 100}, MONITOR_DEFAULTTOPRIMARY, true},
        {"off, the nearest", {far, far, far + 100, far + 100}, MONITOR_DEFAULTTONEAREST, true},
    };
    for (const Row &row : rows)
        EXPECT_EQ(MonitorFromRect(&row.rect, row.flags), row.found ? primary : nullptr) << row.what;
    RECT inside = {m.left, m.top, m.left + 1, m.top + 1};
    SetLastError(0);
    EXPECT_EQ(MonitorFromRect(&inside, 3), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_FLAGS);
}
