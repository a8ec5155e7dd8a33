// Accelerator tables: matching by virtual key and modifiers, character
// entries, WM_COMMAND with 1 in the high word, the menu's say over grayed
// commands, and no commands for a disabled window.
#include "ui_test_support.h"

namespace {

class AcceleratorTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = make_window();
        // The module value isn't what picks the table: a null module later gives the same handle
        // for the same name.
        table = LoadAcceleratorsA(reinterpret_cast<HINSTANCE>(0x400000), "TESTKEYS");
        ASSERT_NE(table, nullptr);
        // Takes the messages left from making the window out of the queue before the log is
        // cleared, so that the tests count just their own.
        test_pump_messages(nullptr, nullptr);
        ui_log.count = 0;
    }

    /* The commands that the key's messages give, as the program's loop
       hands them out. */
    int press(UINT vk, UINT modifiers)
    {
        // Each press starts with an empty log, so entry 0 is this key's command and the counts
        // that tests read afterwards cover the last press alone.
        ui_log.count = 0;
        test_post_key(window, vk, modifiers);
        test_pump_messages(window, table);
        const LoggedMessage *command = logged(WM_COMMAND, 0);
        if (command == nullptr)
            return 0;
        EXPECT_EQ(HIWORD(command->wparam), 1) << "accelerators say 1 in the high word";
        EXPECT_EQ(logged_count(WM_COMMAND), 1);
        // The command's id; 0 is kept for "no command", which is how the case tables use it.
        return LOWORD(command->wparam);
    }

    HWND window = nullptr;
    HACCEL table = nullptr;
};

TEST_F(AcceleratorTest, MatchesKeyAndModifiersExactly)
{
    // Modifiers must match both ways: Ctrl+O opens, but plain O and Ctrl+Shift+O give 0. Character
    // entries compare the character made from the key instead, so K alone gives k and matches,
    // while Shift+K gives a capital and doesn't.
    struct Case {
        UINT vk;
        UINT modifiers;
        int command;
    } cases[] = {
        {'O', TEST_KEY_CONTROL, CMD_OPEN},
        {'O', 0, 0},
        {'O', TEST_KEY_CONTROL | TEST_KEY_SHIFT, 0},
        {VK_F12, 0, CMD_SAVE},
        {VK_F12, TEST_KEY_CONTROL, 0},
        {'C', TEST_KEY_CONTROL, CMD_COPY},
        {VK_INSERT, TEST_KEY_CONTROL, CMD_COPY},
        {VK_INSERT, 0, 0},
        {'S', 0, CMD_STRETCH},
        {'S', TEST_KEY_SHIFT, CMD_SHIFTED},
        {'A', TEST_KEY_ALT, CMD_ALT}, /* WM_SYSKEYDOWN */
        {'A', 0, 0},
        {0x24, 0, CMD_HOME}, /* a number for the key */
        {'K', 0, CMD_CHAR},  /* "k": the character k, after TranslateMessage */
        {'K', TEST_KEY_SHIFT, 0},
        {'X', TEST_KEY_CONTROL, CMD_CTRL_CHAR}, /* "^X": the character 0x18 */
        {'Q', 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(press(c.vk, c.modifiers), c.command) << "key " << c.vk << " modifiers " << c.modifiers;
}

TEST_F(AcceleratorTest, TranslatesOnlyWhatMatches)
{
    // Built by hand and passed straight in, with no message loop. The command is in the log as
    // soon as the call returns, so it was sent and not posted.
    MSG msg = {window, WM_KEYDOWN, VK_F12, 0, 0, {0, 0}};
    EXPECT_EQ(TranslateAcceleratorA(window, table, &msg), 1);
    EXPECT_EQ(logged(WM_COMMAND, 0)->wparam, MAKEWPARAM(CMD_SAVE, 1));
    msg.message = WM_KEYUP;
    EXPECT_EQ(TranslateAcceleratorA(window, table, &msg), 0) << "only the press";
    msg = {window, WM_KEYDOWN, 'Q', 0, 0, {0, 0}};
    EXPECT_EQ(TranslateAcceleratorA(window, table, &msg), 0);
    EXPECT_EQ(TranslateAcceleratorA(window, reinterpret_cast<HACCEL>(0x1234), &msg), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ACCEL_HANDLE);
    EXPECT_EQ(LoadAcceleratorsA(nullptr, "TESTKEYS"), table) << "one table, one handle";
    EXPECT_EQ(LoadAcceleratorsA(nullptr, "NOSUCHTABLE"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
}

// Chooses whether the hook below grays Copy or enables it.
bool gray_on_init_menu_flag = true;

// Plays a program that updates its menu when told it is about to be used: wparam of WM_INITMENU is
// the menu's handle. It gives a result and true for that message, and false for all others.
bool gray_on_init_menu(HWND, UINT message, WPARAM wparam, LPARAM, LRESULT *result)
{
    if (message != WM_INITMENU)
        return false;
    EnableMenuItem(reinterpret_cast<HMENU>(wparam), CMD_COPY, MF_BYCOMMAND | (gray_on_init_menu_flag ? MF_GRAYED : MF_ENABLED));
    *result = 0;
    return true;
}

TEST_F(AcceleratorTest, GrayedMenuItemStopsItsAccelerator)
{
    ui_hook = gray_on_init_menu;
    gray_on_init_menu_flag = true;
    EXPECT_EQ(press('C', TEST_KEY_CONTROL), 0) << "WM_INITMENU grayed Copy first";
    EXPECT_EQ(logged_count(WM_INITMENU), 1);
    EXPECT_EQ(logged_count(WM_INITMENUPOPUP), 1);
    // The item stays grayed from the press before, so the hook has to enable it during this press
    // for the command to come through.
    gray_on_init_menu_flag = false;
    EXPECT_EQ(press('C', TEST_KEY_CONTROL), CMD_COPY);
    EXPECT_EQ(press('G', 0), 0) << "the script's GRAYED item";
    EXPECT_EQ(press(VK_F12, 0), CMD_SAVE);
    EXPECT_EQ(press(0x24, 0), CMD_HOME) << "not in the menu: no WM_INITMENU, always sent";
    EXPECT_EQ(logged_count(WM_INITMENU), 0);
}

TEST_F(AcceleratorTest, DisabledWindowGetsNoCommands)
{
    EnableWindow(window, FALSE);
    MSG msg = {window, WM_KEYDOWN, VK_F12, 0, 0, {0, 0}};
    ui_log.count = 0;
    // 1 tells the message loop to skip its dispatch, so the key doesn't arrive as an ordinary
    // WM_KEYDOWN either.
    EXPECT_EQ(TranslateAcceleratorA(window, table, &msg), 1) << "the key is still taken";
    EXPECT_EQ(logged_count(WM_COMMAND), 0);
    // The same key once more, this time as a Qt key event instead of a message built by hand.
    test_press_key(window, VK_F12, 0);
    test_pump_messages(window, table);
    EXPECT_EQ(logged_count(WM_KEYDOWN), 0) << "nor do Qt's keys reach it";
    EXPECT_EQ(logged_count(WM_COMMAND), 0);
}

TEST_F(AcceleratorTest, QtKeysReachTheTable)
{
    // Enters as a Qt key event, where press() posts the messages itself; the pump then has to find
    // the command in the table.
    ASSERT_TRUE(test_press_key(window, 'C', TEST_KEY_CONTROL));
    test_pump_messages(window, table);
    const LoggedMessage *command = logged(WM_COMMAND, 0);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->wparam, MAKEWPARAM(CMD_COPY, 1));
    EXPECT_EQ(logged_count(WM_KEYDOWN), 0) << "a translated key is not dispatched";
}

} // namespace
