// Menus: the class menu as Qt shows it, the item states and the values
// the menu calls return, WM_INITMENU before a popup shows, and WM_COMMAND
// from a chosen item.
#include "ui_test_support.h"

#include <string.h>

namespace {

// Each test gets a fresh window and the menu its class gives it. Tests change states through the
// Win32 calls on that menu, then read back either what those calls report or, through
// test_menu_items, what Qt holds, so the two views can be compared. Choosing or opening goes
// through the test_ helpers, and the resulting messages are looked up in ui_log.
class MenuTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = make_window();
        menu = GetMenu(window);
        // A fatal failure in SetUp keeps the test body from running, so no test works on a null
        // menu.
        ASSERT_NE(menu, nullptr);
        // Creation messages are handled before the log is cleared. The other way round they would
        // land in the log and upset the message counts and indexes in the tests.
        test_pump_messages(nullptr, nullptr);
        ui_log.count = 0;
    }

    // Finds a command by its identifier in a new snapshot of the menu, so the result reflects
    // every state call made before it. The pointer is into `items`, which the next call
    // overwrites. Popups and separators are passed over, and the result is nullptr if no item has
    // the identifier.
    const TestMenuItem *item(UINT id)
    {
        count = test_menu_items(window, items, 32);
        // Both limits are needed: count ends the filled part, 32 ends the array.
        for (int i = 0; i < count && i < 32; i++)
            if (!items[i].popup && !items[i].separator && items[i].id == id)
                return &items[i];
        return nullptr;
    }

    HWND window = nullptr;
    HMENU menu = nullptr;
    // Snapshot buffer shared by item() and the tests that read by index. It holds the tree
    // flattened depth first, a popup's items directly after the popup.
    TestMenuItem items[32];
    int count = 0;
};

TEST_F(MenuTest, ClassMenuIsBuiltFromTheScript)
{
    // Nested shows the order: it stands at depth 2 directly after More, its popup at depth 1, and
    // before the rest of File.
    count = test_menu_items(window, items, 32);
    struct Expected {
        int depth;
        bool popup, separator;
        const char *text, *shortcut;
        bool enabled, checked;
    } expected[] = {
        {0, true, false, "&File", "", true, false},
        {1, false, false, "&Open...", "Ctrl+O", true, false},
        {1, false, false, "Save As &PNG...", "F12", true, false},
        {1, false, true, "", "", true, false},
        {1, false, false, "&Grayed", "", false, false},
        {1, true, false, "&More", "", true, false},
        {2, false, false, "&Nested", "", true, true},
        {1, false, true, "", "", true, false},
        {1, false, false, "E&xit", "", true, false},
        {0, true, false, "&Edit", "", true, false},
        {1, false, false, "&Copy", "Ctrl+C", true, false},
        {0, true, false, "&Options", "", true, false},
        {1, false, false, "&Stretch", "S", true, false},
    };
    // Has to be fatal: the loop below indexes `expected` up to count, so a longer menu would read
    // past the table.
    ASSERT_EQ(count, (int)(sizeof expected / sizeof expected[0]));
    for (int i = 0; i < count; i++) {
        EXPECT_EQ(items[i].depth, expected[i].depth) << i;
        EXPECT_EQ(items[i].popup != FALSE, expected[i].popup) << i;
        EXPECT_EQ(items[i].separator != FALSE, expected[i].separator) << i;
        // For a separator just the depth and the two kind flags are compared. The text and state
        // columns in its rows are fillers.
        if (expected[i].separator)
            continue;
        EXPECT_STREQ(items[i].text, expected[i].text) << i;
        EXPECT_STREQ(items[i].shortcut_text, expected[i].shortcut) << i;
        EXPECT_EQ(items[i].enabled != FALSE, expected[i].enabled) << i;
        EXPECT_EQ(items[i].checked != FALSE, expected[i].checked) << i;
        EXPECT_FALSE(items[i].has_qt_shortcut) << "the accelerator table does the keys, not Qt: " << i;
    }
}

// The calls depend on their order, as each return value is the state left by an earlier call or by
// the script.
TEST_F(MenuTest, StateCallsReturnThePreviousState)
{
    // MF_ENABLED is 0, so a zero here means "was enabled" and not failure, which is -1.
    EXPECT_EQ(EnableMenuItem(menu, CMD_COPY, MF_BYCOMMAND | MF_GRAYED), (BOOL)MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(menu, CMD_COPY, MF_BYCOMMAND | MF_ENABLED), (BOOL)MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(menu, CMD_GRAYED, MF_BYCOMMAND | MF_ENABLED), (BOOL)MF_GRAYED) << "GRAYED in the script";
    EXPECT_EQ(CheckMenuItem(menu, CMD_STRETCH, MF_BYCOMMAND | MF_CHECKED), (DWORD)MF_UNCHECKED);
    // Checking an item twice gives MF_CHECKED the second time: the value is the old state, not
    // whether anything changed.
    EXPECT_EQ(CheckMenuItem(menu, CMD_STRETCH, MF_BYCOMMAND | MF_CHECKED), (DWORD)MF_CHECKED);
    EXPECT_EQ(GetMenuState(menu, CMD_STRETCH, MF_BYCOMMAND), (UINT)MF_CHECKED);
    // The handle is the bar's and the item sits two levels down, so a search by command has to
    // descend through File and More. The script starts this item checked.
    EXPECT_EQ(CheckMenuItem(menu, CMD_NESTED, MF_BYCOMMAND | MF_UNCHECKED), (DWORD)MF_CHECKED) << "found in a nested popup";
    EXPECT_EQ(GetMenuState(menu, CMD_NESTED, MF_BYCOMMAND), (UINT)MF_UNCHECKED);
    EnableMenuItem(menu, CMD_SAVE, MF_BYCOMMAND | MF_GRAYED);
    CheckMenuItem(menu, CMD_SAVE, MF_BYCOMMAND | MF_CHECKED);
    // Graying and checking are separate bits and neither call clears the other's: MF_GRAYED 1 and
    // MF_CHECKED 8 give 9.
    EXPECT_EQ(GetMenuState(menu, CMD_SAVE, MF_BYCOMMAND), (UINT)(MF_GRAYED | MF_CHECKED));
}

// Failure has to be told from the valid state 0, so it is -1, which reads as 0xFFFFFFFF in the
// calls that return an unsigned value.
TEST_F(MenuTest, MissingItemsAndBadCallsGiveMinusOne)
{
    EXPECT_EQ(EnableMenuItem(menu, 12345, MF_BYCOMMAND | MF_GRAYED), -1);
    EXPECT_EQ(CheckMenuItem(menu, 12345, MF_BYCOMMAND | MF_CHECKED), (DWORD)-1);
    EXPECT_EQ(GetMenuState(menu, 12345, MF_BYCOMMAND), (UINT)-1);
    // Positions count from 0, so File, Edit and Options are 0 to 2 and 3 is the first one past the
    // end.
    EXPECT_EQ(GetMenuState(menu, 3, MF_BYPOSITION), (UINT)-1) << "the bar has three popups";
    // The item exists, so the refusal can come from the flags alone, and the error code tells it
    // from a missing item.
    EXPECT_EQ(EnableMenuItem(menu, CMD_COPY, MF_BYCOMMAND | MF_POPUP), -1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_FLAGS);
    // MF_BYCOMMAND is 0, so leaving it out still means a search by command. The handle is what
    // gets refused here.
    EXPECT_EQ(EnableMenuItem(reinterpret_cast<HMENU>(0x99), CMD_COPY, MF_GRAYED), -1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_MENU_HANDLE);
}

TEST_F(MenuTest, ARadioItemIsTheOneCheckedItemOfItsGroup)
{
    // The group: File's items from CMD_OPEN to CMD_GRAYED by command (Open,
    // Save, Grayed); Exit lies outside the range, Nested in another popup.
    CheckMenuItem(menu, CMD_OPEN, MF_BYCOMMAND | MF_CHECKED);
    CheckMenuItem(menu, CMD_EXIT, MF_BYCOMMAND | MF_CHECKED);
    EXPECT_TRUE(CheckMenuRadioItem(menu, CMD_OPEN, CMD_GRAYED, CMD_SAVE, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuState(menu, CMD_SAVE, MF_BYCOMMAND), (UINT)(MF_CHECKED | MFT_RADIOCHECK));
    EXPECT_EQ(GetMenuState(menu, CMD_OPEN, MF_BYCOMMAND), (UINT)MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(menu, CMD_GRAYED, MF_BYCOMMAND), (UINT)MF_GRAYED) << "still grayed";
    EXPECT_EQ(GetMenuState(menu, CMD_EXIT, MF_BYCOMMAND), (UINT)MF_CHECKED) << "outside the range";
    EXPECT_EQ(GetMenuState(menu, CMD_NESTED, MF_BYCOMMAND), (UINT)MF_CHECKED) << "in another popup";
    EXPECT_TRUE(item(CMD_SAVE)->radio) << "Qt shows a bullet";
    EXPECT_FALSE(item(CMD_OPEN)->checked);
    EXPECT_FALSE(item(CMD_EXIT)->radio) << "a plain check";

    EXPECT_TRUE(CheckMenuRadioItem(menu, CMD_OPEN, CMD_GRAYED, CMD_OPEN, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuState(menu, CMD_SAVE, MF_BYCOMMAND), (UINT)MF_UNCHECKED) << "no radio type left either";
    EXPECT_TRUE(item(CMD_OPEN)->radio);
    EXPECT_FALSE(item(CMD_SAVE)->checked);

    // By position: the bar's own items are popups, which are passed over.
    EXPECT_FALSE(CheckMenuRadioItem(menu, 0, 2, 1, MF_BYPOSITION));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MENU_ITEM_NOT_FOUND);
}

TEST_F(MenuTest, RadioCallsThatFail)
{
    const struct {
        HMENU menu;
        UINT first, last, check, flags;
        DWORD error;
    } cases[] = {
        {menu, 12345, 12346, 12345, MF_BYCOMMAND, ERROR_MENU_ITEM_NOT_FOUND},
        {menu, CMD_OPEN, CMD_GRAYED, CMD_EXIT, MF_BYCOMMAND, ERROR_MENU_ITEM_NOT_FOUND},
        {menu, CMD_OPEN, CMD_GRAYED, CMD_SAVE, MF_CHECKED, ERROR_INVALID_FLAGS},
        {reinterpret_cast<HMENU>(0x99), CMD_OPEN, CMD_GRAYED, CMD_SAVE, MF_BYCOMMAND, ERROR_INVALID_MENU_HANDLE},
    };
    for (const auto &c : cases) {
        SetLastError(0);
        EXPECT_FALSE(CheckMenuRadioItem(c.menu, c.first, c.last, c.check, c.flags)) << c.check;
        EXPECT_EQ(GetLastError(), c.error) << c.check;
    }
    EXPECT_EQ(GetMenuState(menu, CMD_SAVE, MF_BYCOMMAND), (UINT)MF_UNCHECKED) << "the bad flags changed nothing";
}

TEST_F(MenuTest, ByPositionAndPopups)
{
    /* File has 7 items: a popup's state carries its item count in the high byte */
    EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION), (UINT)(7 << 8 | MF_POPUP));
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION), (UINT)(1 << 8 | MF_POPUP));
    EXPECT_EQ(EnableMenuItem(menu, 1, MF_BYPOSITION | MF_GRAYED), (BOOL)MF_ENABLED);
    // item() skips popups, so a popup's state has to be read from the snapshot by index. File and
    // its eight descendants take 0 to 8, which puts Edit at 9.
    count = test_menu_items(window, items, 32);
    EXPECT_FALSE(items[9].enabled) << "the Edit popup on the bar is grayed";
}

// Goes through item() after every change, which reads the menu again, so each check sees the calls
// just above it.
TEST_F(MenuTest, StatesReachQt)
{
    EnableMenuItem(menu, CMD_OPEN, MF_BYCOMMAND | MF_GRAYED);
    CheckMenuItem(menu, CMD_STRETCH, MF_BYCOMMAND | MF_CHECKED);
    EXPECT_FALSE(item(CMD_OPEN)->enabled);
    EXPECT_TRUE(item(CMD_STRETCH)->checked);
    EXPECT_FALSE(test_choose_menu_item(window, CMD_OPEN)) << "Qt refuses a grayed item";
    // MF_DISABLED and MF_GRAYED are different flags in Win32, while a Qt action has a single
    // enabled state, so both must come out as not enabled.
    EnableMenuItem(menu, CMD_OPEN, MF_BYCOMMAND | MF_DISABLED);
    EXPECT_FALSE(item(CMD_OPEN)->enabled) << "disabled looks grayed in Qt";
    EnableMenuItem(menu, CMD_OPEN, MF_BYCOMMAND | MF_ENABLED);
    EXPECT_TRUE(item(CMD_OPEN)->enabled);
}

TEST_F(MenuTest, ChosenItemPostsItsCommand)
{
    // Checked beforehand, so that a toggle caused by the choice would show as the check going
    // away.
    CheckMenuItem(menu, CMD_STRETCH, MF_BYCOMMAND | MF_CHECKED);
    ASSERT_TRUE(test_choose_menu_item(window, CMD_STRETCH));
    // The count is still 0 because the command waits in the queue until the pump below hands it to
    // the window.
    EXPECT_EQ(logged_count(WM_COMMAND), 0) << "posted, not sent";
    test_pump_messages(nullptr, nullptr);
    ASSERT_EQ(logged_count(WM_COMMAND), 1);
    // The low word is the command and the high word 0 marks a menu choice. An accelerator would
    // put 1 there.
    EXPECT_EQ(logged(WM_COMMAND, 0)->wparam, MAKEWPARAM(CMD_STRETCH, 0));
    EXPECT_EQ(GetMenuState(menu, CMD_STRETCH, MF_BYCOMMAND), (UINT)MF_CHECKED) << "choosing doesn't change the check";
    EXPECT_TRUE(item(CMD_STRETCH)->checked) << "nor does Qt's own toggling";
}

// Hook that answers WM_INITMENU the way a program brings its menu up to date before it is seen.
// The wparam is the menu bar's handle. It returns true with a result for that message and false
// for others, leaving them to the usual handling.
bool gray_open_on_init(HWND, UINT message, WPARAM wparam, LPARAM, LRESULT *result)
{
    if (message != WM_INITMENU)
        return false;
    // One item in File and one in Edit, so that the test can see a change outside the popup being
    // opened.
    EnableMenuItem(reinterpret_cast<HMENU>(wparam), CMD_OPEN, MF_BYCOMMAND | MF_GRAYED);
    CheckMenuItem(reinterpret_cast<HMENU>(wparam), CMD_COPY, MF_BYCOMMAND | MF_CHECKED);
    *result = 0;
    return true;
}

TEST_F(MenuTest, OpeningAPopupSendsInitMenuFirst)
{
    ui_hook = gray_open_on_init;
    ASSERT_TRUE(test_open_menu(window, 1));
    ASSERT_EQ(logged_count(WM_INITMENU), 1);
    EXPECT_EQ(logged(WM_INITMENU, 0)->wparam, (WPARAM)menu);
    // These are positions in the log, so comparing them proves the order in which the two messages
    // came.
    int init = logged_index(WM_INITMENU, 0), popup = logged_index(WM_INITMENUPOPUP, 0);
    // Fatal because popup is used as an index into the log entries right after.
    ASSERT_GT(popup, init);
    EXPECT_EQ(LOWORD(ui_log.entries[popup].lparam), 1) << "the popup's position";
    // Open is in File although Edit was opened: WM_INITMENU covers the whole bar.
    EXPECT_FALSE(item(CMD_OPEN)->enabled);
    EXPECT_TRUE(item(CMD_COPY)->checked);
    ASSERT_TRUE(test_open_menu(window, 0));
    EXPECT_EQ(logged_count(WM_INITMENU), 2) << "every time the bar is activated";
}

} // namespace
