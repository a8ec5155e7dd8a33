// The program's own module: GetModuleHandleA(NULL) is the one instance
// there is, the same at every call. No module is known by name here, the
// program's own included: a name is refused visibly.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(Module, TheProgramIsItsOnlyModule)
{
    HMODULE self = GetModuleHandleA(NULL);
    EXPECT_NE(self, (HMODULE)NULL);
    EXPECT_EQ(GetModuleHandleA(NULL), self);
    for (const char *name : {"kernel32.dll", "glimmerbox.exe"}) {
        SetLastError(0);
        EXPECT_EQ(GetModuleHandleA(name), (HMODULE)NULL) << name;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND) << name;
    }
}

} // namespace
