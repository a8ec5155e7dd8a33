// The slideshow: full screen, a step at each tick of its timer, a key's
// step at once, the end of the folder, F5 and Escape ending it; a file
// that can't be read passed over, no step from a tick inside a modal loop,
// a changing file on display holding nothing up; the interval's dialog and
// its reading.
#include "viewer_fixture.h"

#include <filesystem>

namespace {

// Every test starts with the first of three images open, so two steps forward reach the end of the
// folder.
class SlideshowTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        for (const char *name : {"a.bmp", "b.bmp", "c.bmp"})
            write_bmp(name, sample_spec());
        open(dir.file("a.bmp"));
    }

    // Timers are fired by hand, so no test waits out the interval. The pump comes second, so that
    // messages left by the firing are handled before the test checks the title.
    void tick(void)
    {
        test_fire_timers(window);
        pump();
    }
};

TEST_F(SlideshowTest, StepsAtEachTickAndAtAKeyAndStopsAtTheLastImage)
{
    int timers = test_fire_timers(window); // the follower's alone
    pump();
    key(VK_F5);
    EXPECT_TRUE(slideshow_running());
    EXPECT_TRUE(is_full_screen());
    EXPECT_EQ(GetMenu(window), nullptr);
    tick();
    EXPECT_EQ(title(), "b.bmp - Glimmerbox");
    key(VK_NEXT); // at once
    EXPECT_EQ(title(), "c.bmp - Glimmerbox");
    tick(); // the last image: it stays, and the timer stops
    EXPECT_EQ(title(), "c.bmp - Glimmerbox");
    wait_for_where_note();
    end_note(window); // the note of where the user is, and its timer
    EXPECT_EQ(test_fire_timers(window), timers);
    pump();
    EXPECT_TRUE(slideshow_running());
    EXPECT_TRUE(is_full_screen());

    key(VK_F5);
    EXPECT_FALSE(slideshow_running());
    EXPECT_FALSE(is_full_screen());
    EXPECT_NE(GetMenu(window), nullptr);
    tick();
    EXPECT_EQ(title(), "c.bmp - Glimmerbox");
    EXPECT_EQ(boxes().size(), 0u);
}

// A file that can't be read is noted and passed over; no message box, so
// no modal loop whose ticks would start a step inside the step.
TEST_F(SlideshowTest, PassesOverAFileThatCantBeReadWithANote)
{
    write_file(dir.file("b.bmp"), {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}); // the PNG signature alone
    key(VK_F5);
    tick();
    EXPECT_EQ(title(), "a.bmp - Glimmerbox");
    EXPECT_STREQ(note_text(), "b.bmp: Can't load PNG image: [libpng] Read Error");
    EXPECT_EQ(boxes().size(), 0u);
    tick();
    EXPECT_EQ(title(), "c.bmp - Glimmerbox");
    EXPECT_EQ(std::string(note_text()).find("Can't"), std::string::npos) << note_text(); // no failure
    EXPECT_TRUE(slideshow_running());
    EXPECT_EQ(boxes().size(), 0u);
}

// A message box's loop takes the tick that is due, as on Windows: the show
// waits beneath it, and steps at the next tick.
TEST_F(SlideshowTest, ATickDuringAMessageBoxStartsNoStep)
{
    key(VK_F5);
    test_fire_timers(window);
    ASSERT_TRUE(test_answer_message_box_live(TEST_ANSWER_ENTER, 0));
    show_message(window, MESSAGE_ERROR_DEFAULT, "A message");
    EXPECT_EQ(test_answers_left(), 0);
    EXPECT_EQ(title(), "a.bmp - Glimmerbox");
    tick();
    EXPECT_EQ(title(), "b.bmp - Glimmerbox");
}

// The file on display rewritten at each tick: read again each time, and
// the show goes on all the same.
TEST_F(SlideshowTest, TheFileOnDisplayChangingDoesNotHoldTheShow)
{
    key(VK_F5);
    write_bmp("a.bmp", sample_spec(INFO_HEADER, 9, 2));
    tick();
    EXPECT_EQ(title(), "b.bmp - Glimmerbox");
    write_bmp("b.bmp", sample_spec(INFO_HEADER, 7, 2));
    tick();
    EXPECT_EQ(title(), "c.bmp - Glimmerbox");
}

TEST_F(SlideshowTest, EscapeOrFullScreenEndsItAndAShowStartedInFullScreenStaysThere)
{
    key(VK_F5);
    key(VK_ESCAPE);
    EXPECT_FALSE(slideshow_running());
    EXPECT_FALSE(is_full_screen());
    // The first image is open, so a timer that outlived Escape would move the title on to b.bmp.
    tick();
    EXPECT_EQ(title(), "a.bmp - Glimmerbox");

    key(VK_F5);
    key(VK_F11);
    EXPECT_FALSE(slideshow_running());
    EXPECT_FALSE(is_full_screen());

    // Full screen comes first here, so the second F5 ends only the show, and it takes Escape to
    // leave full screen.
    key(VK_F11);
    key(VK_F5);
    key(VK_F5);
    EXPECT_FALSE(slideshow_running());
    EXPECT_TRUE(is_full_screen()); // as it was before the show
    key(VK_ESCAPE);
    EXPECT_FALSE(is_full_screen());
}

TEST_F(SlideshowTest, WithoutAnImageThereIsNoShow)
{
    command(CMD_CLOSE);
    key(VK_F5);
    EXPECT_FALSE(slideshow_running());
    EXPECT_FALSE(is_full_screen());
}

TEST_F(SlideshowTest, TheIntervalDialogOffersTheSettingAndKeepsItOnCancel)
{
    // 42 is not the default of 5, so finding it in the dialog shows that the current setting was
    // used.
    viewer.slideshow_interval = 42;
    test_answer_dialog(TEST_ANSWER_COMMAND, IDCANCEL);
    command(CMD_SLIDESHOW_INTERVAL);
    ASSERT_EQ(test_dialog_count(), 1);
    TestDialogRecord record;
    ASSERT_TRUE(test_dialog_record(0, &record));
    EXPECT_STREQ(record.template_name, "INTERVALDLG");
    EXPECT_STREQ(record.caption, "Slideshow Interval");
    bool found = false;
    for (int i = 0; i < record.control_count; i++)
        if (record.controls[i].id == IDC_INTERVAL) {
            found = true;
            EXPECT_STREQ(record.controls[i].text, "42");
            EXPECT_FALSE(record.controls[i].read_only);
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(record.result, IDCANCEL);
    EXPECT_EQ(viewer.slideshow_interval, 42u);

    test_answer_dialog(TEST_ANSWER_COMMAND, IDOK);
    command(CMD_SLIDESHOW_INTERVAL);
    ASSERT_TRUE(test_dialog_record(1, &record));
    EXPECT_EQ(record.result, IDOK);
    EXPECT_EQ(viewer.slideshow_interval, 42u);
}

TEST(SlideshowInterval, TextIsAWholeNumberOfSecondsFromOneTo3600)
{
    // 0 can stand for a refusal because the range starts at 1. The twenty-digit text does not fit
    // in 64 bits and must be refused, not wrapped into some smaller number.
    const struct {
        const char *text;
        DWORD seconds; // 0: refused
    } cases[] = {{"1", 1},   {"5", 5},      {"3600", 3600}, {" 12 ", 12}, {"0", 0},  {"3601", 0},
                 {"", 0},    {"abc", 0},    {"5s", 0},      {"-5", 0},    {"+5", 0}, {"99999999999999999999", 0},
                 {"2.5", 0}, {"0005", 5}};
    for (const auto &c : cases)
        EXPECT_EQ(parse_slideshow_interval(c.text), c.seconds) << '"' << c.text << '"';
}

} // namespace
