// Resources as the compiled script registered them: names in any case,
// "#123" and MAKEINTRESOURCE ordinals, icons with all their images, and
// clean failures for what the script doesn't have.
#include "ui_test_support.h"

namespace {

// A fixed non-null value to pass as the program's module handle. It must not be null, since a null
// instance makes LoadIconA look among the system's icons instead of the script's.
HINSTANCE instance()
{
    return reinterpret_cast<HINSTANCE>(0x400000);
}

TEST(Resources, IconsKeepAllTheirImages)
{
    HICON icon = LoadIconA(instance(), "TESTICON");
    ASSERT_NE(icon, nullptr);
    // The same handle comes back for both spellings, which shows a shared icon and not a second
    // copy.
    EXPECT_EQ(LoadIconA(instance(), "testicon"), icon) << "names are found in any case, and shared";
    EXPECT_EQ(test_icon_image_count(icon), 3);
    // The sizes may come in any order, so the loop looks through all three images for 16 x 16 and
    // 32 x 32 and leaves the third size open.
    bool small = false, large = false;
    for (int i = 0; i < 3; i++) {
        int w = 0, h = 0;
        ASSERT_TRUE(test_icon_size(icon, i, &w, &h));
        small = small || (w == 16 && h == 16);
        large = large || (w == 32 && h == 32);
    }
    EXPECT_TRUE(small);
    EXPECT_TRUE(large);
}

TEST(Resources, OrdinalsAndMissingNames)
{
    HICON by_number = LoadIconA(instance(), MAKEINTRESOURCEA(ICON_BY_NUMBER));
    ASSERT_NE(by_number, nullptr);
    // "#101" spells the value of ICON_BY_NUMBER, so the string and the ordinal must reach the same
    // shared icon.
    EXPECT_EQ(LoadIconA(instance(), "#101"), by_number);
    EXPECT_EQ(LoadIconA(instance(), "NOSUCHICON"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(LoadIconA(instance(), MAKEINTRESOURCEA(999)), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr) << "the system's own";
    EXPECT_EQ(LoadIconA(nullptr, "TESTICON"), nullptr) << "no instance: system icons only";
    EXPECT_EQ(LoadAcceleratorsA(instance(), "testkeys"), LoadAcceleratorsA(instance(), "TESTKEYS"));
}

// Takes the shared fixture as it is, for a test that needs a window of its own class instead of
// the one make_window gives.
class ClassMenuTest : public UiTest {};

TEST_F(ClassMenuTest, MissingClassMenuLeavesTheWindowWithout)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = logging_proc;
    // The name is not in the script. Registering the class still succeeds, and the window is made
    // without a menu.
    wc.lpszMenuName = "NOSUCHMENU";
    wc.lpszClassName = "NOMENUCLASS";
    // Static, so the class is registered once per process. Registering the same name again, as
    // when the tests are repeated in one run, would fail.
    static ATOM atom = RegisterClassA(&wc);
    ASSERT_NE(atom, 0);
    HWND window = CreateWindowExA(0, "NOMENUCLASS", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // This window doesn't come from make_window, so it is entered in the fixture's list by hand.
    windows_[window_count_++] = window;
    EXPECT_EQ(GetMenu(window), nullptr);
}

} // namespace
