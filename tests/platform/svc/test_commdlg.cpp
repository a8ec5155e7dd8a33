// Common dialogs through the testing seam: what the record asks of the
// dialog (filters, index, title, initial file, flags) and what comes back
// (the path, the default extension, offsets, the chosen filter, the errors).
#include <windows.h>
#include <win32_testing.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

// Qt saves its dialogs' settings, the custom colours among them, in a file
// of its own at exit. This program keeps that file beside itself instead of
// in the user's configuration.
const bool qt_settings_beside_program = [] {
    // The initialiser of a namespace-scope constant runs before main, so the variable is set
    // before a test can open a dialog.
    char program[4096];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    // readlink writes no terminator and returns -1 on failure, so the string is built from the
    // returned length, and a failed or empty read leaves the environment untouched.
    if (length <= 0)
        return false;
    std::string folder(program, (size_t)length);
    // The program's own name is cut off at the last slash: "/build/tests/run" gives
    // "/build/tests/qt-settings".
    folder = folder.substr(0, folder.rfind('/')) + "/qt-settings";
    return setenv("XDG_CONFIG_HOME", folder.c_str(), 1) == 0;
}();

// Pairs of description and pattern, each string ending in its own NUL. The terminator the compiler
// adds to the literal is the second NUL in a row that ends the list. There are four pairs and the
// index counts from 1, so 1 to 4 are valid.
const char OPEN_FILTER[] = "PNG and BMP images\0*.png;*.bmp\0PNG images\0*.png\0BMP images\0*.bmp\0"
                           "All files\0*.*\0";

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_shell();
        memset(&ofn, 0, sizeof ofn);
        memset(file, 0, sizeof file);
        ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
        ofn.lpstrFilter = OPEN_FILTER;
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        ofn.lpstrTitle = "Open PNG file";
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    }
    void TearDown() override { test_reset_shell(); }
    OPENFILENAMEA ofn;
    char file[MAX_PATH];
};

TEST_F(FileDialogs, TheRequestReachesTheDialog)
{
    strcpy(file, "/pictures/holiday/cat.png");
    test_answer_file_dialog(NULL, 0);
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    TestingFileDialog asked;
    ASSERT_TRUE(test_last_file_dialog(&asked));
    EXPECT_FALSE(asked.save);
    EXPECT_STREQ(asked.title, "Open PNG file");
    EXPECT_STREQ(asked.filters, "PNG and BMP images (*.png *.bmp)\nPNG images (*.png)\nBMP images (*.bmp)\n"
                                "All files (*)\n"); // "*.*" matches every name, as on Windows
    EXPECT_EQ(asked.filter_index, 1u);
    EXPECT_EQ(asked.flags, (DWORD)(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY));
    EXPECT_STREQ(asked.initial_folder, "/pictures/holiday");
    EXPECT_STREQ(asked.initial_name, "cat.png");
    EXPECT_STREQ(asked.def_ext, "");

    // Without a folder in the name, lpstrInitialDir gives it; an index
    // outside the list selects the first filter; the default titles.
    strcpy(file, "dog.bmp");
    ofn.lpstrInitialDir = "/srv";
    ofn.nFilterIndex = 9;
    ofn.lpstrTitle = NULL;
    ofn.lpstrDefExt = ".bmp";
    test_answer_file_dialog(NULL, 0);
    EXPECT_FALSE(GetSaveFileNameA(&ofn));
    ASSERT_TRUE(test_last_file_dialog(&asked));
    EXPECT_TRUE(asked.save);
    EXPECT_STREQ(asked.title, "Save As");
    EXPECT_STREQ(asked.initial_folder, "/srv");
    EXPECT_STREQ(asked.initial_name, "dog.bmp");
    EXPECT_EQ(asked.filter_index, 1u);
    EXPECT_STREQ(asked.def_ext, "bmp");
    test_answer_file_dialog(NULL, 0);
    ofn.lpstrTitle = NULL;
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    ASSERT_TRUE(test_last_file_dialog(&asked));
    EXPECT_STREQ(asked.title, "Open");
}

TEST_F(FileDialogs, ThePickedPathComesBackWithItsOffsetsAndFilter)
{
    ofn.nFilterIndex = 2;
    test_answer_file_dialog("/home/me/pics/cat.png", 3);
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_STREQ(file, "/home/me/pics/cat.png");
    EXPECT_EQ(ofn.nFileOffset, 14u);
    EXPECT_EQ(ofn.nFileExtension, 18u);
    EXPECT_EQ(ofn.nFilterIndex, 3u); // the filter the user left selected
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    test_answer_file_dialog("/home/me/pics/cat.png", 0); // the filter left as it was
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(ofn.nFilterIndex, 3u);
}

TEST_F(FileDialogs, TheDefaultExtensionGoesOnANameWithoutOne)
{
    struct Case {
        const char *picked;
        const char *def_ext;
        const char *path;
        WORD offset, extension;
        bool different;
    } cases[] = {
        {"/tmp/out", "png", "/tmp/out.png", 5, 9, false},
        {"/tmp/out", ".png", "/tmp/out.png", 5, 9, false},    // a leading dot is not doubled
        {"/tmp/out.bmp", "png", "/tmp/out.bmp", 5, 9, true},  // an extension of its own stays
        {"/tmp/out.PNG", "png", "/tmp/out.PNG", 5, 9, false}, // compared without case
        {"/tmp/dir.d/out", "png", "/tmp/dir.d/out.png", 11, 15, false}, // a dot in a folder is no extension
        {"/tmp/out.", "png", "/tmp/out.", 5, 0, true},        // a name ending in a dot
        {"/tmp/out", NULL, "/tmp/out", 5, 8, false},          // no default: the terminator
        {"out", "png", "out.png", 0, 4, false},
    };
    for (const Case &c : cases) {
        ofn.lpstrDefExt = c.def_ext;
        ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXTENSIONDIFFERENT;
        test_answer_file_dialog(c.picked, 0);
        ASSERT_TRUE(GetSaveFileNameA(&ofn)) << c.picked;
        EXPECT_STREQ(file, c.path) << c.picked;
        EXPECT_EQ(ofn.nFileOffset, c.offset) << c.picked;
        EXPECT_EQ(ofn.nFileExtension, c.extension) << c.picked;
        EXPECT_EQ((ofn.Flags & OFN_EXTENSIONDIFFERENT) != 0, c.different) << c.picked;
    }
}

TEST_F(FileDialogs, AResultThatDoesNotFitFailsWithoutOverrun)
{
    char guarded[32];
    memset(guarded, 'G', sizeof guarded);
    ofn.lpstrFile = guarded;
    ofn.nMaxFile = 16;
    guarded[0] = '\0';
    test_answer_file_dialog("/a/much/longer/name.png", 0); // 23 characters
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)FNERR_BUFFERTOOSMALL);
    WORD needed = 0;
    memcpy(&needed, guarded, sizeof needed);
    EXPECT_EQ(needed, 24u); // the size needed, terminator included
    for (int i = 2; i < 32; i++)
        ASSERT_EQ(guarded[i], 'G') << i;

    // The default extension counts: 12 + ".png" + terminator does not fit 16.
    ofn.lpstrDefExt = "png";
    guarded[0] = '\0';
    test_answer_file_dialog("/a/twelve/ch", 0);
    EXPECT_FALSE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)FNERR_BUFFERTOOSMALL);

    // Exactly the right size fits.
    test_answer_file_dialog("/a/elevenchr", 0);
    ofn.lpstrDefExt = NULL;
    guarded[0] = '\0';
    ofn.nMaxFile = 13;
    EXPECT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_STREQ(guarded, "/a/elevenchr");
    EXPECT_EQ(guarded[13], 'G');

    // A file-title buffer gets the name part, bounded the same way.
    char title[8];
    ofn.nMaxFile = 32;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    test_answer_file_dialog("/a/b/seven.x", 0);
    EXPECT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_STREQ(title, "seven.x");
    test_answer_file_dialog("/a/b/eight.xy", 0);
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)FNERR_BUFFERTOOSMALL);
}

TEST_F(FileDialogs, CancelLeavesEverythingAlone)
{
    strcpy(file, "/keep/me.png");
    ofn.nFilterIndex = 2;
    ofn.nFileOffset = 77;
    test_answer_file_dialog(NULL, 3);
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_STREQ(file, "/keep/me.png");
    EXPECT_EQ(ofn.nFilterIndex, 2u);
    EXPECT_EQ(ofn.nFileOffset, 77u);
}

TEST_F(FileDialogs, BadRecordsAreRefusedBeforeAnyDialog)
{
    struct Case {
        const char *what;
        DWORD struct_size, flags, flags_ex;
        char *custom_filter;
        DWORD max_file;
        DWORD error;
    } cases[] = {
        {"size 0", 0, OFN_HIDEREADONLY, 0, NULL, MAX_PATH, CDERR_STRUCTSIZE},
        {"neither size", OPENFILENAME_SIZE_VERSION_400A + 4, OFN_HIDEREADONLY, 0, NULL, MAX_PATH, CDERR_STRUCTSIZE},
        {"multiple selection", OPENFILENAME_SIZE_VERSION_400A, OFN_ALLOWMULTISELECT, 0, NULL, MAX_PATH,
         CDERR_DIALOGFAILURE},
        {"hook", OPENFILENAME_SIZE_VERSION_400A, OFN_ENABLEHOOK, 0, NULL, MAX_PATH, CDERR_DIALOGFAILURE},
        {"template", OPENFILENAME_SIZE_VERSION_400A, OFN_ENABLETEMPLATE, 0, NULL, MAX_PATH, CDERR_DIALOGFAILURE},
        {"create prompt", OPENFILENAME_SIZE_VERSION_400A, OFN_CREATEPROMPT, 0, NULL, MAX_PATH, CDERR_DIALOGFAILURE},
        {"places bar", sizeof(OPENFILENAMEA), 0, 1, NULL, MAX_PATH, CDERR_DIALOGFAILURE},
        {"custom filter", OPENFILENAME_SIZE_VERSION_400A, 0, 0, file, MAX_PATH, CDERR_DIALOGFAILURE},
        {"no room", OPENFILENAME_SIZE_VERSION_400A, 0, 0, NULL, 0, CDERR_INITIALIZATION},
    };
    for (const Case &c : cases) {
        test_reset_shell();
        ofn.lStructSize = c.struct_size;
        ofn.Flags = c.flags;
        ofn.FlagsEx = c.flags_ex;
        ofn.lpstrCustomFilter = c.custom_filter;
        ofn.nMaxCustFilter = c.custom_filter ? 16 : 0;
        ofn.nMaxFile = c.max_file;
        test_answer_file_dialog("/never/used", 0);
        EXPECT_FALSE(GetOpenFileNameA(&ofn)) << c.what;
        EXPECT_EQ(CommDlgExtendedError(), c.error) << c.what;
        TestingFileDialog asked;
        EXPECT_FALSE(test_last_file_dialog(&asked)) << c.what;
    }

    // The whole record, with the later fields zero, is accepted too.
    test_reset_shell();
    memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof(OPENFILENAMEA);
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    test_answer_file_dialog("/x", 0);
    EXPECT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    EXPECT_FALSE(GetOpenFileNameA(NULL));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_INITIALIZATION);
}

class ColorChooser : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_shell();
        for (int i = 0; i < 16; i++)
            custom[i] = RGB(i * 16, 255 - i, 0x80);
        memset(&cc, 0, sizeof cc);
        cc.lStructSize = sizeof cc;
        cc.rgbResult = RGB(240, 230, 240);
        cc.lpCustColors = custom;
        cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    }
    void TearDown() override { test_reset_shell(); }
    CHOOSECOLORA cc;
    COLORREF custom[16];
};

TEST_F(ColorChooser, OkStoresTheColourAndTheEditedCustomColours)
{
    COLORREF edited[16];
    for (int i = 0; i < 16; i++)
        edited[i] = RGB(1, 2, i);
    test_answer_color_dialog(TRUE, RGB(10, 20, 30), edited);
    ASSERT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30));
    EXPECT_EQ(memcmp(custom, edited, sizeof custom), 0);
    TestingColorDialog asked;
    ASSERT_TRUE(test_last_color_dialog(&asked));
    EXPECT_EQ(asked.initial, RGB(240, 230, 240));
    EXPECT_EQ(asked.flags, (DWORD)(CC_RGBINIT | CC_FULLOPEN));
    EXPECT_EQ(asked.custom[5], RGB(80, 250, 0x80)); // what the boxes held before
}

TEST_F(ColorChooser, CustomColoursRoundTripThroughTheDialog)
{
    COLORREF before[16];
    memcpy(before, custom, sizeof before);
    test_answer_color_dialog(TRUE, RGB(1, 1, 1), NULL); // OK without touching the boxes
    ASSERT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(memcmp(custom, before, sizeof custom), 0);
}

TEST_F(ColorChooser, CancelLeavesEverythingAlone)
{
    COLORREF before[16], edited[16] = {};
    memcpy(before, custom, sizeof before);
    test_answer_color_dialog(FALSE, RGB(9, 9, 9), edited);
    EXPECT_FALSE(ChooseColorA(&cc));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(cc.rgbResult, RGB(240, 230, 240));
    EXPECT_EQ(memcmp(custom, before, sizeof custom), 0);
}

TEST_F(ColorChooser, WithoutRgbInitTheDialogStartsBlack)
{
    cc.Flags = CC_FULLOPEN;
    test_answer_color_dialog(FALSE, 0, NULL);
    EXPECT_FALSE(ChooseColorA(&cc));
    TestingColorDialog asked;
    ASSERT_TRUE(test_last_color_dialog(&asked));
    EXPECT_EQ(asked.initial, RGB(0, 0, 0));
}

TEST_F(ColorChooser, BadRecordsAreRefused)
{
    struct Case {
        const char *what;
        DWORD struct_size, flags;
        COLORREF *colors;
        DWORD error;
    } cases[] = {
        {"size", sizeof(CHOOSECOLORA) - 4, CC_RGBINIT, custom, CDERR_STRUCTSIZE},
        {"hook", sizeof(CHOOSECOLORA), CC_ENABLEHOOK, custom, CDERR_DIALOGFAILURE},
        {"template", sizeof(CHOOSECOLORA), CC_ENABLETEMPLATE, custom, CDERR_DIALOGFAILURE},
        {"prevent full open", sizeof(CHOOSECOLORA), CC_PREVENTFULLOPEN, custom, CDERR_DIALOGFAILURE},
        {"no custom colours", sizeof(CHOOSECOLORA), CC_RGBINIT, NULL, CDERR_INITIALIZATION},
    };
    for (const Case &c : cases) {
        test_reset_shell();
        cc.lStructSize = c.struct_size;
        cc.Flags = c.flags;
        cc.lpCustColors = c.colors;
        test_answer_color_dialog(TRUE, RGB(1, 2, 3), NULL);
        EXPECT_FALSE(ChooseColorA(&cc)) << c.what;
        EXPECT_EQ(CommDlgExtendedError(), c.error) << c.what;
        EXPECT_EQ(cc.rgbResult, RGB(240, 230, 240)) << c.what;
        TestingColorDialog asked;
        EXPECT_FALSE(test_last_color_dialog(&asked)) << c.what;
    }
}

} // namespace
