// Reading folders and attributes: FindFirstFileA, FindNextFileA and
// FindClose with their wildcards, attributes and refusals, and
// GetFileAttributesExA's size and time of writing.
#include <windows.h>

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <map>
#include <string>

namespace {

// Runs the Windows file search and attribute calls against real files made with POSIX calls in a
// temporary folder, then compares names, attributes, sizes, times and error codes. GoogleTest
// builds a new fixture for every test, and the tests form their file names from its folder member.
// The listing test walks whole searches through a helper that returns a map, while the other two
// call the functions directly to look at single results and failures.
class Find : public ::testing::Test {
protected:
    // With an empty folder path, path("a") would give "/a" at the root, so a failure here stops
    // the test before its body creates files.
    void SetUp() override { ASSERT_FALSE(folder.path.empty()); }
    std::string path(const char *name) const { return folder.path + "/" + name; }

    // Every entry the pattern finds, by name, with its attributes.
    std::map<std::string, DWORD> find_all(const std::string &pattern)
    {
        std::map<std::string, DWORD> found;
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA(pattern.c_str(), &data);
        // A refused search gives an empty map, which the callers' size checks then report.
        if (find == INVALID_HANDLE_VALUE)
            return found;
        // FindFirstFileA has already filled data with the first match, so it must be stored before
        // FindNextFileA overwrites it.
        do
            found[data.cFileName] = data.dwFileAttributes;
        while (FindNextFileA(find, &data));
        // FindNextFileA also returns false on a real failure, so the code tells a finished search
        // from a broken one. It is read before FindClose can change it.
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(find));
        return found;
    }
    TempDir folder;
};

TEST_F(Find, ListsEveryEntryWithItsAttributes)
{
    ASSERT_TRUE(write_text_file(path("b.PNG"), "12345"));
    ASSERT_TRUE(write_text_file(path(".hidden"), ""));
    ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
    ASSERT_TRUE(write_text_file(path("locked"), "x"));
    // Mode 0400 takes away the owner's write permission, which is what should show as READONLY.
    ASSERT_EQ(chmod(path("locked").c_str(), 0400), 0);

    std::map<std::string, DWORD> all = find_all(folder.path + "/*");
    // "." and ".." come too, as Windows gives them for a folder's "*".
    ASSERT_EQ(all.size(), 6u);
    // Indexing a map adds a missing name with value 0, so the count has to be checked before these
    // lookups.
    EXPECT_EQ(all["."], (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(all[".."], (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(all["b.PNG"], (DWORD)FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(all[".hidden"], (DWORD)FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(all["sub"], (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(all["locked"], (DWORD)FILE_ATTRIBUTE_READONLY);

    // Wildcards match without regard to case.
    std::map<std::string, DWORD> pngs = find_all(folder.path + "/*.png");
    ASSERT_EQ(pngs.size(), 1u);
    EXPECT_EQ(pngs.count("b.PNG"), 1u);
    // Each question mark takes one character: "b" before the dot and "G" at the end.
    EXPECT_EQ(find_all(folder.path + "/?.pn?").size(), 1u);
}

TEST_F(Find, SizeAndTimeOfWriting)
{
    ASSERT_TRUE(write_text_file(path("a.bin"), std::string(70000, 'x')));
    // The first entry is the access time and the second the time of writing. Only the second has
    // the quarter second, so mixing them up would fail.
    struct timeval times[2] = {{1000000000, 0}, {1000000000, 250000}}; // 2001-09-09 01:46:40.25 UTC
    ASSERT_EQ(utimes(path("a.bin").c_str(), times), 0);

    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(path("a.bin").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(found.cFileName, "a.bin");
    FindClose(find);
    WIN32_FILE_ATTRIBUTE_DATA info;
    ASSERT_TRUE(GetFileAttributesExA(path("a.bin").c_str(), GetFileExInfoStandard, &info));
    // WIN32_FIND_DATAA starts with the same fields in the same order as WIN32_FILE_ATTRIBUTE_DATA,
    // so one loop can check both results through this cast.
    for (const WIN32_FILE_ATTRIBUTE_DATA *d : {(const WIN32_FILE_ATTRIBUTE_DATA *)&info, (const WIN32_FILE_ATTRIBUTE_DATA *)&found}) {
        EXPECT_EQ(d->nFileSizeHigh, 0u);
        EXPECT_EQ(d->nFileSizeLow, 70000u);
        // 100-nanosecond intervals since 1601
        uint64_t ticks = (uint64_t)d->ftLastWriteTime.dwHighDateTime << 32 | d->ftLastWriteTime.dwLowDateTime;
        // 11644473600 seconds lie between 1601 and 1970, and 250000 microseconds are 2500000
        // ticks, giving 126444736002500000.
        EXPECT_EQ(ticks, (1000000000ULL + 11644473600ULL) * 10000000ULL + 2500000ULL);
    }
}

TEST_F(Find, Refusals)
{
    struct Case {
        std::string pattern;
        DWORD error;
    } cases[] = {
        {folder.path + "/*.none", ERROR_FILE_NOT_FOUND},
        {folder.path + "/missing/*", ERROR_PATH_NOT_FOUND},
        {folder.path + "/", ERROR_FILE_NOT_FOUND},
        {"", ERROR_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        WIN32_FIND_DATAA data;
        // Clears the code left by the previous case, so that a call which sets none cannot pass by
        // accident.
        SetLastError(0);
        EXPECT_EQ(FindFirstFileA(c.pattern.c_str(), &data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    WIN32_FIND_DATAA data;
    int not_a_handle = 0;
    EXPECT_FALSE(FindNextFileA(&not_a_handle, &data));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindClose(&not_a_handle));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);

    WIN32_FILE_ATTRIBUTE_DATA info;
    EXPECT_FALSE(GetFileAttributesExA(path("missing").c_str(), GetFileExInfoStandard, &info));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    // The folder exists, so the information level is the only thing wrong with this call.
    EXPECT_FALSE(GetFileAttributesExA(folder.path.c_str(), GetFileExMaxInfoLevel, &info));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

} // namespace
