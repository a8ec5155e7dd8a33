// Dialog boxes: templates into Qt controls measured in dialog units,
// WM_INITDIALOG, the routing of OK, Enter, Escape and the close box (both
// answered through the seam and as Qt's own events), EM_SETTABSTOPS, CR LF
// texts, and the owner that stays disabled but keeps painting.
#include "ui_test_support.h"

#include <string.h>

namespace {

// What the dialog procedures saw, kept for the checks that run after the dialog is destroyed.
// Plain data, so memset to 0 is a full reset.
struct DialogLog {
    int init_count;
    WPARAM init_focus;
    LPARAM init_param;
    int commands[8];
    int command_count;
    BOOL tab_result;
    BOOL button_tab_result;
    HWND owner;
    int owner_paints_while_open;
    HWND dialog;
    HWND ok_button;
    HWND missing_item;
    DWORD missing_error;
};

// Cleared by SetUp, and again before each case in the routing loops. A test that sets owner does
// so after that.
DialogLog dlog;

/* Ends the dialog with 100 + the command for IDOK and IDCANCEL only, as
   the viewer's dialog procedures do. */
INT_PTR CALLBACK test_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    // One tab stop at 70 dialog units; EM_SETTABSTOPS takes the count in wparam and a pointer to
    // the values in lparam.
    static const int seventy = 70;
    switch (message) {
    case WM_INITDIALOG:
        dlog.init_count++;
        dlog.init_focus = wparam;
        dlog.init_param = lparam;
        dlog.dialog = dialog;
        dlog.ok_button = GetDlgItem(dialog, IDOK);
        // No template has this id. The error is read on the next line, before another call can
        // replace it.
        dlog.missing_item = GetDlgItem(dialog, 999);
        dlog.missing_error = GetLastError();
        dlog.tab_result = (BOOL)SendDlgItemMessageA(dialog, IDC_INFO, EM_SETTABSTOPS, 1, (LPARAM)&seventy);
        // The same message to a button, to see it turned down.
        dlog.button_tab_result = (BOOL)SendDlgItemMessageA(dialog, IDOK, EM_SETTABSTOPS, 1, (LPARAM)&seventy);
        // One procedure serves all the templates, and ABOUTDLG has no IDC_INFO control, so there
        // this call finds no item; its text comes from the next one.
        SetDlgItemTextA(dialog, IDC_INFO, "File:\tC:\\a.png\r\nBits/pixel:\t8\r\n");
        SetDlgItemTextA(dialog, IDC_TEXT, "Glimmerbox\r\nA simple PNG and BMP image viewer\r\n");
        // Leaves the owner with something to paint while the dialog is open. The owner is null in
        // the other tests that use this procedure, which skip this.
        if (dlog.owner != nullptr)
            InvalidateRect(dlog.owner, nullptr, FALSE);
        return TRUE;
    case WM_COMMAND:
        // Commands past the eighth are dropped, so the array can't overflow; the routing checks
        // read just the first.
        if (dlog.command_count < 8)
            dlog.commands[dlog.command_count++] = LOWORD(wparam);
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
            // The 100 keeps the result apart from the -1 of a failed call: IDOK gives 101 and
            // IDCANCEL 102.
            EndDialog(dialog, 100 + LOWORD(wparam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// The dialog's handle is stored at WM_INITDIALOG and stops being a window once the dialog is
// destroyed, so the owner's paints before and after don't count. False is returned even for a
// counted paint: the hook just watches.
bool count_owner_paints(HWND window, UINT message, WPARAM, LPARAM, LRESULT *)
{
    if (message == WM_PAINT && IsWindow(dlog.dialog) && window == dlog.owner)
        dlog.owner_paints_while_open++;
    return false;
}

class DialogTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        memset(&dlog, 0, sizeof dlog);
        owner = make_window();
        test_pump_messages(nullptr, nullptr);
    }

    // Returns when the dialog has ended, with EndDialog's value or -1. The 77 is the parameter
    // that WM_INITDIALOG should pass on.
    INT_PTR run(const char *name)
    {
        return DialogBoxParamA(nullptr, name, owner, test_dialog_proc, 77);
    }

    TestDialogRecord record(int index)
    {
        TestDialogRecord r;
        EXPECT_TRUE(test_dialog_record(index, &r));
        return r;
    }

    HWND owner = nullptr;
};

TEST_F(DialogTest, TemplateBecomesControlsInDialogUnits)
{
    // The answer is lined up first because run() doesn't return until the dialog is over.
    ASSERT_TRUE(test_answer_dialog(TEST_ANSWER_COMMAND, IDOK));
    EXPECT_EQ(run("ABOUTDLG"), 100 + IDOK);
    TestDialogRecord r = record(0);
    EXPECT_STREQ(r.template_name, "ABOUTDLG");
    EXPECT_STREQ(r.caption, "About");
    EXPECT_EQ(r.style, (DWORD)0x80C800C0);
    ASSERT_GT(r.base_x, 0);
    ASSERT_GT(r.base_y, 0);
    // Dialog units are quarters of the base width and eighths of the base height, rounded to the
    // nearest pixel. With a base width of 7, 263 units give (1841 + 2) / 4 = 460.
    auto px = [&](int units, int base, int per) { return (units * base + per / 2) / per; };
    EXPECT_EQ(r.width, px(263, r.base_x, 4));
    EXPECT_EQ(r.height, px(159, r.base_y, 8));
    ASSERT_EQ(r.control_count, 3);
    const TestControlRecord &ok = r.controls[0], &icon = r.controls[1], &text = r.controls[2];
    EXPECT_EQ(ok.id, IDOK);
    EXPECT_STREQ(ok.class_name, "BUTTON");
    EXPECT_STREQ(ok.text, "OK");
    EXPECT_TRUE(ok.default_button);
    EXPECT_EQ(ok.pixels.left, px(107, r.base_x, 4));
    EXPECT_EQ(ok.pixels.top, px(138, r.base_y, 8));
    EXPECT_EQ(ok.pixels.right - ok.pixels.left, px(50, r.base_x, 4));
    EXPECT_EQ(ok.pixels.bottom - ok.pixels.top, px(14, r.base_y, 8));
    EXPECT_EQ(icon.id, -1);
    EXPECT_TRUE(icon.has_icon);
    EXPECT_EQ(icon.icon_width, 32) << "an icon static takes the icon's size";
    EXPECT_EQ(text.id, IDC_TEXT);
    EXPECT_TRUE(text.multi_line);
    EXPECT_TRUE(text.word_wrap) << "no ES_AUTOHSCROLL";
    EXPECT_TRUE(text.vertical_scroll_bar);
    EXPECT_FALSE(text.horizontal_scroll_bar);
    EXPECT_FALSE(text.border);
    EXPECT_TRUE(text.read_only);
    EXPECT_STREQ(text.text, "Glimmerbox\r\nA simple PNG and BMP image viewer\r\n") << "CR LF in, CR LF out";
}

TEST_F(DialogTest, InfoTemplateEditDoesNotWrap)
{
    test_answer_dialog(TEST_ANSWER_COMMAND, IDOK);
    run("INFODLG");
    TestDialogRecord r = record(0);
    ASSERT_EQ(r.control_count, 2);
    const TestControlRecord &info = r.controls[1];
    EXPECT_FALSE(info.word_wrap) << "ES_AUTOHSCROLL";
    EXPECT_FALSE(info.vertical_scroll_bar);
    EXPECT_FALSE(info.border);
    EXPECT_STREQ(info.text, "File:\tC:\\a.png\r\nBits/pixel:\t8\r\n");
    ASSERT_EQ(info.tab_stop_count, 1);
    EXPECT_EQ(info.tab_stops[0], 70);
    // Rounded the same way as sizes: with a base width of 7, 70 units are 122.5 pixels, and (490 +
    // 2) / 4 gives 123.
    EXPECT_EQ(info.tab_distance, (70 * r.base_x + 2) / 4) << "dialog units to pixels";
    EXPECT_TRUE(dlog.tab_result);
    EXPECT_FALSE(dlog.button_tab_result) << "tab stops are for edit controls";
}

TEST_F(DialogTest, InitDialogGetsTheFirstTabStopAndTheParameter)
{
    test_answer_dialog(TEST_ANSWER_COMMAND, IDOK);
    run("INFODLG");
    EXPECT_EQ(dlog.init_count, 1);
    EXPECT_EQ(dlog.init_param, 77);
    TestDialogRecord r = record(0);
    EXPECT_EQ(r.focus_id, IDOK) << "the edit control has no WS_TABSTOP";
    EXPECT_NE(dlog.ok_button, nullptr);
    EXPECT_EQ(dlog.init_focus, (WPARAM)dlog.ok_button);
    EXPECT_EQ(r.owner, owner);
    // The record holds the owner's state from while the dialog was open; the next check asks for
    // the state now.
    EXPECT_TRUE(r.owner_disabled);
    EXPECT_TRUE(IsWindowEnabled(owner)) << "enabled again afterwards";
    EXPECT_FALSE(IsWindow(dlog.dialog)) << "destroyed afterwards";
}

// One way of answering and what should follow. With ends false the command still reaches the
// procedure, which doesn't end the dialog for it, and the run gives -1.
struct RoutingCase {
    int action;
    int id;
    const char *dialog;
    int first_command; /* 0: none */
    bool ends;
};

// Run twice, once through the seam and once as Qt events, with the same results expected. Escape
// and the close box give IDCANCEL even in ABOUTDLG, which has no Cancel button.
const RoutingCase ROUTING[] = {
    {TEST_ANSWER_COMMAND, IDOK, "ABOUTDLG", IDOK, true},
    {TEST_ANSWER_ENTER, 0, "ABOUTDLG", IDOK, true},
    {TEST_ANSWER_ESCAPE, 0, "ABOUTDLG", IDCANCEL, true},
    {TEST_ANSWER_CLOSE, 0, "ABOUTDLG", IDCANCEL, true},
    {TEST_ANSWER_COMMAND, IDC_TEXT, "ABOUTDLG", IDC_TEXT, false},
    {TEST_ANSWER_ENTER, 0, "CHOICEDLG", IDOK, true},      /* the default push button */
    {TEST_ANSWER_ESCAPE, 0, "CHOICEDLG", IDCANCEL, true}, /* a real Cancel button */
    {TEST_ANSWER_COMMAND, IDC_OTHER + 1, "CHOICEDLG", IDC_OTHER + 1, false},
    {TEST_ANSWER_ENTER, 0, "#200", IDOK, true}, /* an ordinal name */
};

// how names the route in the failure text, since both tests share these checks.
void expect_routing(const RoutingCase &c, INT_PTR result, const TestDialogRecord &r, const char *how)
{
    EXPECT_EQ(dlog.command_count > 0 ? dlog.commands[0] : 0, c.first_command) << how << " " << c.dialog << " " << c.action;
    EXPECT_EQ(r.ended != FALSE, c.ends) << how << " " << c.dialog << " " << c.action;
    if (c.ends)
        EXPECT_EQ(result, 100 + c.first_command) << how << " " << c.dialog;
    else
        EXPECT_EQ(result, -1) << how << " " << c.dialog;
}

TEST_F(DialogTest, CommandsEnterEscapeAndCloseBoxThroughTheSeam)
{
    for (const RoutingCase &c : ROUTING) {
        // record(0) has to be this case's dialog, and no answer or command from the case before
        // may carry over.
        test_user_reset();
        memset(&dlog, 0, sizeof dlog);
        test_answer_dialog(c.action, c.id);
        INT_PTR result = run(c.dialog);
        expect_routing(c, result, record(0), "answered");
    }
}

TEST_F(DialogTest, CommandsEnterEscapeAndCloseBoxAsQtEvents)
{
    for (const RoutingCase &c : ROUTING) {
        test_user_reset();
        memset(&dlog, 0, sizeof dlog);
        test_answer_dialog_live(c.action, c.id);
        INT_PTR result = run(c.dialog);
        expect_routing(c, result, record(0), "live");
        // The live answer has to be used up by its own dialog, even where it didn't end it.
        EXPECT_EQ(test_answers_left(), 0);
    }
}

TEST_F(DialogTest, OwnerKeepsPaintingWhileTheDialogRuns)
{
    // Switches on both halves of the test: the dialog procedure invalidates this window, and the
    // hook counts its paints.
    dlog.owner = owner;
    ui_hook = count_owner_paints;
    test_answer_dialog_live(TEST_ANSWER_ENTER, 0);
    EXPECT_EQ(run("ABOUTDLG"), 100 + IDOK);
    EXPECT_GE(dlog.owner_paints_while_open, 1);
    ui_log.count = 0;
    test_press_key(owner, VK_F12, 0);
    test_pump_messages(nullptr, nullptr);
    EXPECT_EQ(logged_count(WM_KEYDOWN), 1) << "the owner takes keys again";
}

TEST_F(DialogTest, FailuresAreCleanAndStrictSeamNeverWaits)
{
    EXPECT_EQ(DialogBoxParamA(nullptr, "NOSUCHDIALOG", owner, test_dialog_proc, 0), -1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(DialogBoxParamA(nullptr, "ABOUTDLG", reinterpret_cast<HWND>(0x4321), test_dialog_proc, 0), -1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    // The template and the owner are good this time and the dialog is built, but no answer was
    // lined up, so it fails with its own error instead of waiting.
    EXPECT_EQ(run("ABOUTDLG"), -1) << "no answer";
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANCELLED);
    // Just the third call left a record; the two refused before it never became dialogs.
    ASSERT_EQ(test_dialog_count(), 1);
    TestDialogRecord r = record(0);
    EXPECT_TRUE(r.unanswered);
    // This text is set at WM_INITDIALOG, so the procedure had run before the dialog was given up.
    EXPECT_STREQ(r.controls[2].text, "Glimmerbox\r\nA simple PNG and BMP image viewer\r\n") << "still recorded";
    EXPECT_TRUE(IsWindowEnabled(owner));
}

// Never calls EndDialog: on OK it destroys the owner, and the dialog has to end because of that.
INT_PTR CALLBACK destroying_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_INITDIALOG)
        dlog.dialog = dialog;
    if (message == WM_COMMAND && LOWORD(wparam) == IDOK)
        DestroyWindow(dlog.owner); /* the owner goes first, taking its dialog along */
    return message == WM_INITDIALOG;
}

TEST_F(DialogTest, DestroyingTheOwnerEndsItsDialog)
{
    dlog.owner = owner;
    test_answer_dialog_live(TEST_ANSWER_COMMAND, IDOK);
    // 0 is neither a value from EndDialog, as none was given, nor the -1 of a call that failed.
    EXPECT_EQ(DialogBoxParamA(nullptr, "ABOUTDLG", owner, destroying_proc, 0), 0);
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_FALSE(IsWindow(dlog.dialog));
    EXPECT_EQ(logged_count(WM_DESTROY), 1);
}

TEST_F(DialogTest, ItemCallsOnMissingItems)
{
    test_answer_dialog(TEST_ANSWER_COMMAND, IDOK);
    run("CHOICEDLG");
    TestDialogRecord r = record(0);
    ASSERT_EQ(r.control_count, 5);
    EXPECT_STREQ(r.controls[0].text, "&Name:") << "the text keeps its mnemonic";
    EXPECT_FALSE(r.controls[1].multi_line);
    EXPECT_FALSE(r.controls[1].border) << "NOT WS_BORDER";
    EXPECT_FALSE(r.controls[2].default_button);
    EXPECT_TRUE(r.controls[3].default_button);
    // Stored by the procedure at WM_INITDIALOG, when it asked for item 999.
    EXPECT_EQ(dlog.missing_item, nullptr);
    EXPECT_EQ(dlog.missing_error, (DWORD)ERROR_CONTROL_ID_NOT_FOUND);
    EXPECT_EQ(GetDlgItem(owner, IDOK), nullptr) << "a window without controls";
    // Starts non-empty, so the empty string afterwards shows that the failed call still wrote to
    // the buffer.
    char text[8] = "x";
    EXPECT_EQ(GetDlgItemTextA(owner, IDOK, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
}

} // namespace
