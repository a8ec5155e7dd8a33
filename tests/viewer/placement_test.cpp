// The main window's place: the system's default at first start, kept in
// the settings at exit (maximized or not, full screen as the place before
// it) and taken again at the next start when it fits a monitor.
#include "viewer_fixture.h"

#include <string.h>

namespace {

struct Place {
    DWORD show;
    RECT normal;
};

std::vector<uint8_t> placement_bytes(DWORD show, LONG left, LONG top, LONG right, LONG bottom)
{
    std::vector<uint8_t> bytes;
    for (DWORD field : {show, (DWORD)left, (DWORD)top, (DWORD)right, (DWORD)bottom})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back((uint8_t)(field >> shift));
    return bytes;
}

MONITORINFO primary_monitor()
{
    MONITORINFO monitor;
    monitor.cbSize = sizeof monitor;
    EXPECT_TRUE(GetMonitorInfoA(MonitorFromWindow(NULL, MONITOR_DEFAULTTOPRIMARY), &monitor));
    return monitor;
}

bool same_rect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

/* The offscreen screen draws a 2-pixel frame of its own around a window and
   keeps that frame on the screen: a window at the screen's corner is
   pushed in by it, and nothing else. */
constexpr LONG OFFSCREEN_FRAME = 2;

bool placed_at(const RECT &a, const RECT &b)
{
    LONG dx = a.left - b.left, dy = a.top - b.top;
    return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top && dx >= 0 &&
           dx <= OFFSCREEN_FRAME && dy >= 0 && dy <= OFFSCREEN_FRAME;
}

std::string text_of(const RECT &r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

class PlacementTest : public ViewerTest {
protected:
    // The viewer ended (its settings saved) and started again, with the
    // stored placement replaced first when one is given.
    void restart(const std::vector<uint8_t> *stored = nullptr, DWORD type = REG_BINARY)
    {
        if (IsWindow(window))
            DestroyWindow(window);
        pump();
        if (stored != nullptr)
            store_placement(*stored, type);
        test_user_reset();
        window = start_viewer(GetModuleHandleA(NULL), "", &accelerators);
        ASSERT_NE(window, nullptr);
        pump();
    }

    static void store_placement(const std::vector<uint8_t> &bytes, DWORD type)
    {
        HKEY key = NULL;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY_PATH, 0, NULL, REG_OPTION_NON_VOLATILE,
                                  KEY_WRITE, NULL, &key, NULL),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "window_placement", 0, type, bytes.data(), (DWORD)bytes.size()),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    static std::vector<uint8_t> stored_placement()
    {
        HKEY key = NULL;
        std::vector<uint8_t> bytes(64);
        DWORD size = (DWORD)bytes.size(), type = REG_NONE;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY_PATH, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return {};
        LONG status = RegQueryValueExA(key, "window_placement", NULL, &type, bytes.data(), &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS || type != REG_BINARY)
            return {};
        bytes.resize(size);
        return bytes;
    }

    Place place_now()
    {
        WINDOWPLACEMENT p;
        memset(&p, 0, sizeof p);
        p.length = sizeof p;
        EXPECT_TRUE(GetWindowPlacement(window, &p));
        return Place{p.showCmd, p.rcNormalPosition};
    }

    void set_place(DWORD show, RECT normal)
    {
        WINDOWPLACEMENT p;
        memset(&p, 0, sizeof p);
        p.length = sizeof p;
        p.showCmd = show;
        p.rcNormalPosition = normal;
        ASSERT_TRUE(SetWindowPlacement(window, &p));
        pump();
    }

    // What CW_USEDEFAULT gives the first window: three quarters of the
    // primary monitor's work area, at its corner.
    static RECT default_rect()
    {
        RECT work = primary_monitor().rcWork;
        return RECT{work.left, work.top, work.left + (work.right - work.left) * 3 / 4,
                    work.top + (work.bottom - work.top) * 3 / 4};
    }
};

TEST_F(PlacementTest, FirstWindowIsThreeQuartersOfTheWorkArea)
{
    RECT r;
    ASSERT_TRUE(GetWindowRect(window, &r));
    EXPECT_TRUE(placed_at(r, default_rect())) << text_of(r) << " for " << text_of(default_rect());
    EXPECT_NE(GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_FALSE(IsZoomed(window));
}

// The place at exit comes back; a maximized window comes back maximized
// with its normal place; full screen at exit keeps the place before it.
TEST_F(PlacementTest, PlaceKeptAtExitComesBack)
{
    struct Row {
        const char *what;
        DWORD show;
        RECT normal;
        bool full_screen;
    } rows[] = {
        {"normal", SW_SHOWNORMAL, {40, 30, 440, 330}, false},
        {"maximized", SW_SHOWMAXIMIZED, {20, 10, 320, 210}, false},
        {"full screen from normal", SW_SHOWNORMAL, {50, 60, 350, 260}, true},
        {"full screen from maximized", SW_SHOWMAXIMIZED, {5, 6, 305, 206}, true},
    };
    for (const Row &row : rows) {
        set_place(row.show, row.normal);
        if (row.full_screen) {
            command(CMD_FULL_SCREEN);
            ASSERT_TRUE(is_full_screen()) << row.what;
        }
        restart();
        const RECT &n = row.normal;
        EXPECT_EQ(stored_placement(), placement_bytes(row.show, n.left, n.top, n.right, n.bottom)) << row.what;
        Place now = place_now();
        EXPECT_EQ(now.show, row.show) << row.what;
        EXPECT_TRUE(same_rect(now.normal, n)) << row.what << ": " << text_of(now.normal);
        EXPECT_EQ(IsZoomed(window), row.show == SW_SHOWMAXIMIZED) << row.what;
        RECT r;
        ASSERT_TRUE(GetWindowRect(window, &r));
        EXPECT_TRUE(placed_at(r, row.show == SW_SHOWMAXIMIZED ? primary_monitor().rcWork : n)) << row.what;
    }
}

// A value that is damaged, of another size or type, or that no monitor
// can hold gives the default place.
TEST_F(PlacementTest, UnfitPlacesAreIgnored)
{
    RECT work = primary_monitor().rcWork;
    LONG far = primary_monitor().rcMonitor.right + 5000;
    std::vector<uint8_t> sound = placement_bytes(SW_SHOWNORMAL, 40, 30, 440, 330);
    std::vector<uint8_t> short_value(sound.begin(), sound.end() - 1), long_value = sound;
    long_value.push_back(0);
    struct Row {
        const char *what;
        std::vector<uint8_t> bytes;
        DWORD type;
    } rows[] = {
        {"one byte short", short_value, REG_BINARY},
        {"one byte long", long_value, REG_BINARY},
        {"another type", sound, REG_SZ},
        {"minimized", placement_bytes(SW_SHOWMINIMIZED, 40, 30, 440, 330), REG_BINARY},
        {"no show state", placement_bytes(0, 40, 30, 440, 330), REG_BINARY},
        {"empty rectangle", placement_bytes(SW_SHOWNORMAL, 40, 30, 40, 330), REG_BINARY},
        {"upside down", placement_bytes(SW_SHOWNORMAL, 40, 330, 440, 30), REG_BINARY},
        {"off every monitor", placement_bytes(SW_SHOWNORMAL, far, far, far + 400, far + 300), REG_BINARY},
        {"larger than the work area",
         placement_bytes(SW_SHOWMAXIMIZED, work.left, work.top, work.right + 1, work.bottom), REG_BINARY},
    };
    for (const Row &row : rows) {
        restart(&row.bytes, row.type);
        RECT r;
        ASSERT_TRUE(GetWindowRect(window, &r));
        EXPECT_TRUE(placed_at(r, default_rect())) << row.what << ": " << text_of(r);
        EXPECT_FALSE(IsZoomed(window)) << row.what;
        EXPECT_NE(GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE, 0) << row.what;
    }
    restart(&sound); // the same value, sound, is taken
    EXPECT_TRUE(same_rect(place_now().normal, RECT{40, 30, 440, 330}));
}

} // namespace
