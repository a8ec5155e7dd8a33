// Message boxes: what was asked (text as passed, caption, type with its
// icon), the result, the owner disabled meanwhile; the real box with Qt's
// own keys and clicks; refused types.
#include "ui_test_support.h"

namespace {

// MessageBoxA doesn't return until its box is answered, so a test has to arrange the answer before
// the call. test_answer_message_box supplies a result in advance, while
// test_answer_message_box_live acts on a real box with a key, a close or a button. Both ways leave
// a record, which is read afterwards by its index in call order.
class MessageBoxTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        owner = make_window();
        test_pump_messages(nullptr, nullptr);
    }

    // Reads one record by index, counting from 0. It checks with EXPECT_TRUE because GoogleTest's
    // ASSERT_ macros return without a value and can't be used in a function that returns one.
    TestMessageBoxRecord record(int index)
    {
        TestMessageBoxRecord r;
        EXPECT_TRUE(test_message_box_record(index, &r));
        return r;
    }

    HWND owner = nullptr;
};

TEST_F(MessageBoxTest, AnsweredBoxesAreRecordedWithTheirIcons)
{
    const UINT types[] = {MB_OK | MB_ICONERROR, MB_OK | MB_ICONWARNING, MB_OK | MB_ICONINFORMATION, MB_OK};
    // Four answers are laid up first, and the four calls below use them one by one.
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(test_answer_message_box(IDOK));
    for (UINT type : types)
        EXPECT_EQ(MessageBoxA(owner, "Can't save file: disk full\r\n(9)", "Error - Glimmerbox", type), IDOK);
    // Fatal, so that the loop below doesn't ask for records that aren't there.
    ASSERT_EQ(test_message_box_count(), 4);
    for (int i = 0; i < 4; i++) {
        TestMessageBoxRecord r = record(i);
        EXPECT_EQ(r.type, types[i]);
        // The CR LF pair must come back as it was passed, not turned into a plain line feed.
        EXPECT_STREQ(r.text, "Can't save file: disk full\r\n(9)");
        EXPECT_STREQ(r.caption, "Error - Glimmerbox");
        EXPECT_EQ(r.owner, owner);
        // Noted while the box was up. The check after the loop shows the owner enabled again once
        // the boxes are gone.
        EXPECT_TRUE(r.owner_disabled);
        EXPECT_EQ(r.result, IDOK);
    }
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(MessageBoxTest, RealBoxAnswersQtsKeysAndClicks)
{
    // One row per box. `id` names the button for TEST_ANSWER_COMMAND and is 0 for the other
    // actions. Escape gives IDOK in a box with just an OK button but IDCANCEL where there is a
    // Cancel.
    struct Case {
        UINT type;
        int action, id, result;
    } cases[] = {
        {MB_OK | MB_ICONINFORMATION, TEST_ANSWER_ENTER, 0, IDOK},
        {MB_OK | MB_ICONERROR, TEST_ANSWER_ESCAPE, 0, IDOK},
        {MB_OK, TEST_ANSWER_CLOSE, 0, IDOK},
        {MB_OKCANCEL, TEST_ANSWER_ESCAPE, 0, IDCANCEL},
        {MB_OKCANCEL, TEST_ANSWER_COMMAND, IDOK, IDOK},
        {MB_YESNO | MB_ICONQUESTION, TEST_ANSWER_COMMAND, IDNO, IDNO},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(test_answer_message_box_live(c.action, c.id));
        EXPECT_EQ(MessageBoxA(owner, "Text", "Caption", c.type), c.result) << c.type << " " << c.action;
        // Checked after every box, since an owner left disabled would take no more input.
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
    // Live boxes are recorded as well, one for each of the six cases.
    EXPECT_EQ(test_message_box_count(), 6);
    EXPECT_TRUE(record(0).owner_disabled);
}

TEST_F(MessageBoxTest, DefaultsAndRefusals)
{
    // A single answer, used up by the next call. The last call in this test relies on none being
    // left.
    test_answer_message_box(IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);
    EXPECT_STREQ(record(0).caption, "Error") << "Windows' caption when none is given";
    EXPECT_STREQ(record(0).text, "");
    // MessageBoxA returns 0 on failure, a value no button has. The refused calls leave no record,
    // which is why the unanswered box further down is record 1.
    EXPECT_EQ(MessageBoxA(owner, "x", "y", MB_OK | 0x100 /* MB_DEFBUTTON2 */), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_FLAGS);
    EXPECT_EQ(MessageBoxA(owner, "x", "y", 3 /* MB_YESNOCANCEL */), 0);
    EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(0x5555), "x", "y", MB_OK), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(MessageBoxA(owner, "unanswered", "y", MB_OK), 0) << "the strict seam does not wait";
    EXPECT_TRUE(record(1).unanswered);
}

} // namespace
