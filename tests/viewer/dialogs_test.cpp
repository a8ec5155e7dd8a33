// The Image Information and About dialogs: their exact texts, their
// templates, and how they end.
#include "viewer_fixture.h"

#include "glimmerbox_version.h"
#include "tavlin.h"

#include <png.h>
#include <zlib.h>

namespace {

// Opens dialogs through their menu commands and examines the record that the test platform keeps
// of each: its template, its controls and how it ended.
class DialogsTest : public ViewerTest {
protected:
    // Runs the command, answering its dialog with OK, and gives the record.
    TestDialogRecord run(WORD id)
    {
        // Zeroed first, so that if no dialog opened, the caller finds a record without controls
        // and not leftover memory.
        TestDialogRecord record;
        memset(&record, 0, sizeof record);
        // Records are numbered in the order the dialogs open, so the count before the command is
        // the index of the new one.
        int before = test_dialog_count();
        // The answer has to be set before the command, which returns only after the dialog has
        // ended.
        test_answer_dialog(TEST_ANSWER_COMMAND, IDOK);
        command(id);
        EXPECT_EQ(test_dialog_count(), before + 1);
        test_dialog_record(before, &record);
        return record;
    }

    // Gives the first control with this id, or null if there is none. The pointer leads into
    // record, so the record must be kept in a variable for as long as the control is used.
    const TestControlRecord *control(const TestDialogRecord &record, int id)
    {
        for (int i = 0; i < record.control_count; i++)
            if (record.controls[i].id == id)
                return &record.controls[i];
        return nullptr;
    }

    // Returns a string of its own, since the record goes away with this function. A missing
    // control gives a text that matches no case, so the comparison fails readably and nothing goes
    // through a null pointer.
    std::string info_text_of(const std::string &path)
    {
        open(path);
        TestDialogRecord record = run(CMD_IMAGE_INFO);
        const TestControlRecord *text = control(record, IDC_INFO_TEXT);
        return text ? text->text : "(no control)";
    }
};

TEST_F(DialogsTest, InformationTexts)
{
    std::string png = dir.file("rgb.png");
    std::string interlaced = dir.file("palette.png");
    std::string deep = dir.file("deep.png");
    std::string unit = dir.file("unit.png");
    std::filesystem::copy_file(pngsuite("cdun2c08.png"), png);
    std::filesystem::copy_file(pngsuite("basi3p08.png"), interlaced);
    std::filesystem::copy_file(pngsuite("basn6a16.png"), deep);
    std::filesystem::copy_file(pngsuite("cdfn2c08.png"), unit);
    // A negative height marks a top-down bitmap, and the dialog must show it as 3 pixels. The 20
    // colours used must appear instead of the 256 that 8 bits allow.
    DibSpec bmp = sample_spec();
    bmp.width = 7;
    bmp.height = -3;
    bmp.bit_count = 8;
    bmp.colors_used = 20;
    bmp.x_pels_per_meter = 2835;
    bmp.y_pels_per_meter = 2835;
    // A 12-byte header has no fields for resolution or colours used, so the expected text has no
    // Resolution line and gives 2^4 = 16 colours.
    DibSpec core = sample_spec();
    core.header_size = 12;
    core.width = 9;
    core.height = 4;
    core.bit_count = 4;

    // Bits/pixel covers all channels together: 3 * 8 = 24 for RGB and 4 * 16 = 64 for the deep
    // RGBA file. The Resolution line is expected only where the file gives one, in pixels/unit
    // when the unit is unknown. The two BMP files are written while this table is being built, so
    // they exist before the loop opens them.
    struct {
        std::string path;
        std::string text;
    } cases[] = {
        {png, "File:\t" + png + "\r\nFile format:\tPNG\r\nColor type:\tRGB\r\nBits/pixel:\t24\r\n"
              "Interlaced:\tNo\r\nCompression:\tDeflate\r\nDimensions:\t32 x 32 pixels\r\n"
              "Resolution:\t1000 x 1000 pixels/meter\r\n"},
        {interlaced, "File:\t" + interlaced + "\r\nFile format:\tPNG\r\nColor type:\tPalette\r\n"
                     "Colors in palette:\t256\r\nBits/pixel:\t8\r\nInterlaced:\tYes\r\nCompression:\tDeflate\r\n"
                     "Dimensions:\t32 x 32 pixels\r\n"},
        {deep, "File:\t" + deep + "\r\nFile format:\tPNG\r\nColor type:\tRGBA\r\nBits/pixel:\t64\r\n"
               "Interlaced:\tNo\r\nCompression:\tDeflate\r\nDimensions:\t32 x 32 pixels\r\n"},
        {unit, "File:\t" + unit + "\r\nFile format:\tPNG\r\nColor type:\tRGB\r\nBits/pixel:\t24\r\n"
               "Interlaced:\tNo\r\nCompression:\tDeflate\r\nDimensions:\t8 x 32 pixels\r\n"
               "Resolution:\t1 x 4 pixels/unit\r\n"},
        {write_bmp("top-down.bmp", bmp),
         "File:\t" + dir.file("top-down.bmp") + "\r\nFile format:\tBMP\r\nColor type:\tPalette\r\n"
         "Colors in palette:\t20\r\nBits/pixel:\t8\r\nInterlaced:\tNo\r\nCompression:\tNone\r\n"
         "Dimensions:\t7 x 3 pixels\r\nResolution:\t2835 x 2835 pixels/meter\r\n"},
        {write_bmp("old.bmp", core),
         "File:\t" + dir.file("old.bmp") + "\r\nFile format:\tBMP (old-style)\r\nColor type:\tPalette\r\n"
         "Colors in palette:\t16\r\nBits/pixel:\t4\r\nInterlaced:\tNo\r\nCompression:\tNone\r\n"
         "Dimensions:\t9 x 4 pixels\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(info_text_of(c.path), c.text) << c.path;
}

TEST_F(DialogsTest, InformationTemplate)
{
    open(write_bmp("a.bmp", sample_spec()));
    TestDialogRecord record = run(CMD_IMAGE_INFO);
    EXPECT_STREQ(record.template_name, "INFODLG");
    EXPECT_STREQ(record.caption, "Image Information");
    // The viewer's window must own the dialog and be disabled under it, so that no other command
    // can reach the viewer meanwhile.
    EXPECT_EQ(record.owner, window);
    EXPECT_TRUE(record.owner_disabled);
    EXPECT_EQ(record.style, (DWORD)0x80C800C0);
    EXPECT_EQ(record.focus_id, IDOK);
    EXPECT_TRUE(record.ended);
    EXPECT_EQ(record.result, 0);
    const TestControlRecord *text = control(record, IDC_INFO_TEXT);
    // ASSERT ends the test here if the control is missing, because the checks below go through the
    // pointer.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->tab_stop_count, 1);
    // One stop is enough: each line of the text is a label, a single tab and a value, so the
    // values line up in one column.
    EXPECT_EQ(text->tab_stops[0], 70);
    EXPECT_TRUE(text->read_only);
    EXPECT_TRUE(text->multi_line);
    EXPECT_FALSE(text->word_wrap); // ES_AUTOHSCROLL: a long path is not wrapped
    EXPECT_FALSE(text->border);
    EXPECT_EQ(text->units.left, 7);
    EXPECT_EQ(text->units.right, 7 + 231);
    const TestControlRecord *ok = control(record, IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->default_button);
    EXPECT_STREQ(ok->text, "OK");
}

TEST_F(DialogsTest, AboutText)
{
    TestDialogRecord record = run(CMD_ABOUT);
    EXPECT_STREQ(record.template_name, "ABOUTDLG");
    EXPECT_STREQ(record.caption, "About");
    const TestControlRecord *text = control(record, IDC_ABOUT_TEXT);
    ASSERT_NE(text, nullptr);
    std::string about = text->text;
    // __DATE__ is the day this test was compiled, so the dialog's text must carry the same date
    // for the two to match.
    std::string head = "Glimmerbox\r\nA simple PNG and BMP image viewer\r\nv" APP_VERSION " - " __DATE__ "\r\n\r\n"
                       "Copyright (c) 2026 The Glimmerbox developers\r\nhttps://glimmerbox.invalid/\r\n\r\n";
    // Only the start and the end are compared word for word; the paragraph between them may change
    // as long as it names COPYING.
    EXPECT_EQ(about.substr(0, head.size()), head);
    // The libpng and zlib versions are asked from the libraries at run time, so the expected text
    // follows whichever ones are linked.
    std::string tail = std::string("\r\n\r\nUses tavlin version " TAVLIN_VERSION "\r\nUses libpng version ") +
                       png_get_libpng_ver(NULL) + "\r\nUses zlib version " + zlibVersion();
    // Checked first, because with a shorter text the subtraction below would wrap and substr would
    // throw.
    ASSERT_GE(about.size(), tail.size());
    EXPECT_EQ(about.substr(about.size() - tail.size()), tail);
    // The distribution paragraph names a file the repository has.
    EXPECT_NE(about.find("COPYING"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(std::string(TEST_SOURCE_DIR) + "/../../COPYING"));
    EXPECT_TRUE(text->vertical_scroll_bar);
    EXPECT_TRUE(text->word_wrap);
    // The icon's control has the id -1, and control() takes the first one that has it.
    const TestControlRecord *icon = control(record, -1);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->has_icon);
}

TEST_F(DialogsTest, OkEnterEscapeAndCloseEndEitherDialog)
{
    open(write_bmp("a.bmp", sample_spec()));
    const int actions[] = {TEST_ANSWER_ENTER, TEST_ANSWER_ESCAPE, TEST_ANSWER_CLOSE};
    // Each dialog is opened three times, once for each way out; the OK button itself is what run()
    // uses in the other tests.
    for (WORD dialog : {CMD_ABOUT, CMD_IMAGE_INFO}) {
        for (int action : actions) {
            int before = test_dialog_count();
            test_answer_dialog(action, 0);
            command(dialog);
            TestDialogRecord record;
            // Fails if the command opened no dialog, since there is then no record at this index.
            ASSERT_TRUE(test_dialog_record(before, &record));
            EXPECT_TRUE(record.ended) << dialog << " " << action;
        }
    }
    // Other identifiers are not theirs.
    EXPECT_EQ(info_dialog_proc(window, WM_COMMAND, 1001, 0), FALSE);
    // The procedures are called directly here, without a dialog. FALSE is how a dialog procedure
    // tells Windows that it didn't handle the message, so the default handling goes on.
    EXPECT_EQ(about_dialog_proc(window, WM_COMMAND, 0, 0), FALSE);
    EXPECT_EQ(about_dialog_proc(window, WM_SIZE, 0, 0), FALSE);
}

} // namespace
