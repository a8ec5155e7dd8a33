// Kernel files: opening, reading, writing, sizes, sharing and the error
// value of every refusal.
#include <windows.h>

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

namespace {

// Runs every test against a new folder of its own, because the framework builds a new fixture for
// each one, so short names such as "a", "new" and "old" can repeat between tests without meeting.
// Test files are prepared and checked with the text helpers or plain POSIX calls, while the calls
// under test use the Windows names, so the two views of one file are compared. Most checks come in
// pairs, a result and then the last error, and the last error has to be read before another call
// can change it.
class Files : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. With an empty folder path, path("a")
    // would give "/a", a file in the root of the system.
    void SetUp() override
    {
        ASSERT_FALSE(folder.path.empty());
    }
    // The result is a temporary. Its c_str() lasts to the end of the full expression, so tests
    // that need the name longer keep it in a std::string first.
    std::string path(const char *name) const { return folder.path + "/" + name; }
    TempDir folder;
};

// The caller checks the result and closes it. Sharing is for reading alone, so this open clashes
// with a writer that is already there; the sharing and move tests rely on that.
HANDLE open_for_reading(const std::string &name)
{
    return CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       NULL);
}

TEST_F(Files, ReadsWholeFileThenReportsEndWithZeroBytes)
{
    ASSERT_TRUE(write_text_file(path("a.bin"), std::string("BM\x01\x02\x03", 5)));
    // A stale value, so that the check after the open proves success resets the last error instead
    // of leaving it as it was.
    SetLastError(12345);
    HANDLE file = open_for_reading(path("a.bin"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(GetFileSize(file, NULL), 5u);

    char buffer[16] = {};
    // Starts at a count that no read here can give, so a count left unwritten would show.
    DWORD got = 99;
    // The five bytes are taken as 2, then 3, then 0: each read goes on where the last one stopped,
    // and each fills the buffer from its start.
    ASSERT_TRUE(ReadFile(file, buffer, 2, &got, NULL));
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buffer, 2), "BM");
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, NULL)); // asks for more than is left
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(buffer, 3), "\x01\x02\x03");
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, NULL)); // the end: success, nothing read
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(Files, OpenFailuresNameTheCause)
{
    ASSERT_TRUE(write_text_file(path("plain"), "x"));
    // The names are std::string so that the joined paths live as long as the table. A missing last
    // part gives ERROR_FILE_NOT_FOUND, while a missing or unusable folder before it gives
    // ERROR_PATH_NOT_FOUND. The 5000-byte name is far over the usual limit of 255 bytes for one
    // name.
    struct Case {
        std::string name;
        DWORD error;
    } cases[] = {
        {path("missing.png"), ERROR_FILE_NOT_FOUND},
        {path("no-such-folder/a.png"), ERROR_PATH_NOT_FOUND},
        {path("plain/a.png"), ERROR_PATH_NOT_FOUND}, // a file used as a folder
        {folder.path, ERROR_ACCESS_DENIED},           // a folder is no file
        {"", ERROR_PATH_NOT_FOUND},
        {std::string(5000, 'n'), ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case &c : cases) {
        // Cleared for every row, since neighbouring rows can expect the same error and a leftover
        // one would pass for it.
        SetLastError(0);
        EXPECT_EQ(open_for_reading(c.name), INVALID_HANDLE_VALUE) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    SetLastError(0);
    // Stands outside the table because a std::string cannot be built from a null pointer. The
    // expected error is the same as for the empty name.
    EXPECT_EQ(CreateFileA(NULL, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, UnsupportedRequestsAreRefusedNotIgnored)
{
    ASSERT_TRUE(write_text_file(path("a"), "x"));
    std::string name = path("a");
    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), NULL, TRUE};
    // The descriptor pointer just has to be non-null, so it borrows the address of the structure
    // above; inheritance is off here to leave the descriptor as the one reason for refusal.
    SECURITY_ATTRIBUTES descriptor = {sizeof(SECURITY_ATTRIBUTES), (LPVOID)&inherit, FALSE};
    // Each row departs in one argument from a plain shared read of an existing file, so a refusal
    // can be put down to that argument. Dispositions 0 and 6 lie just outside the valid range,
    // which runs from CREATE_NEW (1) to TRUNCATE_EXISTING (5).
    struct Case {
        const char *what;
        DWORD access, share;
        LPSECURITY_ATTRIBUTES security;
        DWORD disposition, flags;
        HANDLE template_file;
    } cases[] = {
        {"no access", 0, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL},
        {"other rights", GENERIC_READ | 0x00010000, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL},
        {"unknown share bit", GENERIC_READ, 0x8, NULL, OPEN_EXISTING, 0, NULL},
        {"disposition 0", GENERIC_READ, FILE_SHARE_READ, NULL, 0, 0, NULL},
        {"disposition 6", GENERIC_READ, FILE_SHARE_READ, NULL, 6, 0, NULL},
        {"truncating without write", GENERIC_READ, FILE_SHARE_READ, NULL, TRUNCATE_EXISTING, 0, NULL},
        {"emptying without write", GENERIC_READ, FILE_SHARE_READ, NULL, CREATE_ALWAYS, 0, NULL},
        {"overlapped flag", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0x40000000, NULL},
        {"hidden attribute", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0x2, NULL},
        {"inheritance", GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, NULL},
        {"security descriptor", GENERIC_READ, FILE_SHARE_READ, &descriptor, OPEN_EXISTING, 0, NULL},
        {"template", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, (HANDLE)&inherit},
    };
    for (const Case &c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateFileA(name.c_str(), c.access, c.share, c.security, c.disposition, c.flags, c.template_file),
                  INVALID_HANDLE_VALUE)
            << c.what;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER) << c.what;
    }
    // Two of the rows ask for a disposition that empties the file, so the refusal has to come
    // before the file is touched.
    EXPECT_EQ(read_text_file(name), "x"); // nothing was emptied on the way
}

TEST_F(Files, BadHandlesAndBadArgumentsAreRefused)
{
    int on_stack = 0;
    HANDLE bad[] = {INVALID_HANDLE_VALUE, NULL, (HANDLE)&on_stack};
    char buffer[4];
    DWORD count = 7;
    for (HANDLE handle : bad) {
        SetLastError(0);
        EXPECT_FALSE(ReadFile(handle, buffer, sizeof buffer, &count, NULL));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
        EXPECT_EQ(count, 0u);
        SetLastError(0);
        EXPECT_EQ(GetFileSize(handle, NULL), INVALID_FILE_SIZE);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_FALSE(FlushFileBuffers(handle));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(handle));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    }

    ASSERT_TRUE(write_text_file(path("a"), "abc"));
    HANDLE file = open_for_reading(path("a"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    struct _OVERLAPPED *overlapped = (struct _OVERLAPPED *)&on_stack;
    EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, &count, overlapped));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, NULL, NULL));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(WriteFile(file, "z", 1, &count, NULL)); // opened for reading only
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_FALSE(FlushFileBuffers(file));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(CloseHandle(file)); // a second close
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_EQ(read_text_file(path("a")), "abc");
}

TEST_F(Files, WritesWithEachDisposition)
{
    std::string name = path("out.bin");
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "hello", 5, &written, NULL));
    EXPECT_EQ(written, 5u);
    EXPECT_TRUE(FlushFileBuffers(file));
    char byte;
    DWORD got = 0;
    EXPECT_FALSE(ReadFile(file, &byte, 1, &got, NULL)); // opened for writing only
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(file));

    EXPECT_EQ(CreateFileA(name.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);

    // OPEN_ALWAYS keeps the contents; CREATE_ALWAYS empties them; both say
    // when the file was already there.
    file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, 0, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_EQ(GetFileSize(file, NULL), 5u);
    EXPECT_TRUE(CloseHandle(file));
    file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_EQ(GetFileSize(file, NULL), 0u);
    ASSERT_TRUE(WriteFile(file, "xy", 2, &written, NULL));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(read_text_file(name), "xy");

    std::string fresh = path("fresh.bin");
    file = CreateFileA(fresh.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(CreateFileA(path("gone.bin").c_str(), GENERIC_WRITE, 0, NULL, TRUNCATE_EXISTING, 0, NULL),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CreateFileA(path("no-folder/x").c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, ShareModesAreKeptBetweenHandles)
{
    // Sharing is checked in both directions: a new handle's access must be allowed by the handles
    // already open, and their access must be allowed by the new handle's share mode.
    std::string name = path("shared");
    ASSERT_TRUE(write_text_file(name, "data"));
    HANDLE first = open_for_reading(name);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = open_for_reading(name); // readers sharing reading
    ASSERT_NE(second, INVALID_HANDLE_VALUE);

    // A writer is refused while readers do not share writing, and before it
    // can empty the file.
    EXPECT_EQ(CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, CREATE_ALWAYS, 0,
                          NULL),
              INVALID_HANDLE_VALUE);
    // This writer shared both reading and writing, so the refusal comes from the readers' share
    // mode and not from its own.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    EXPECT_EQ(read_text_file(name), "data");
    // A reader that does not let others read is refused too.
    EXPECT_EQ(CreateFileA(name.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL), INVALID_HANDLE_VALUE);
    // Here the clash runs the other way: the access asked for is allowed, but a share mode of 0
    // does not tolerate the two readers already open.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));

    // Possible now that both readers are closed; left open, they would still refuse a writer.
    HANDLE writer = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(open_for_reading(name), INVALID_HANDLE_VALUE); // the reader would not share writing
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    // Differs from the refused reader just above by FILE_SHARE_WRITE alone, which accepts the
    // writer already there. The writer in turn shares reading, so both directions agree.
    HANDLE reader = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, 0, NULL);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(reader));
    EXPECT_TRUE(CloseHandle(writer));
}

// Sizes from 4 GiB on do not fit the 32-bit result: refused rather than
// wrapped without a high part, given in full with one.
TEST_F(Files, SizesAroundFourGibibytes)
{
    // The first two results are for a call with no high part, the last two for a call with one. An
    // expected error of 12345 means the last error was left alone. In the last row 0x140000010 is
    // 1 times 4 GiB plus 0x40000010, hence high 1 and low 0x40000010.
    struct Case {
        long long size;
        DWORD low_without_high, error_without_high, low, high;
    } cases[] = {
        {0, 0, 12345, 0, 0},
        {0xFFFFFFFELL, 0xFFFFFFFE, 12345, 0xFFFFFFFE, 0},
        {0xFFFFFFFFLL, 0xFFFFFFFF, NO_ERROR, 0xFFFFFFFF, 0}, // told from failure by NO_ERROR
        {0x100000000LL, INVALID_FILE_SIZE, ERROR_ARITHMETIC_OVERFLOW, 0, 1},
        {0x140000010LL, INVALID_FILE_SIZE, ERROR_ARITHMETIC_OVERFLOW, 0x40000010, 1},
    };
    for (const Case &c : cases) {
        std::string name = path("sparse");
        // Every row reuses the one name, and O_TRUNC starts it from nothing.
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Stretching an empty file sets its size without writing data, so a file system with
        // sparse files spends next to no space on 5 GiB. Others may refuse, and then the test is
        // skipped.
        bool sized = ftruncate(fd, c.size) == 0;
        // Closed before the skip below, which leaves the function and would otherwise leak the
        // descriptor.
        close(fd);
        if (!sized)
            GTEST_SKIP() << "this file system holds no sparse file of " << c.size << " bytes";
        HANDLE file = open_for_reading(name);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        SetLastError(12345);
        EXPECT_EQ(GetFileSize(file, NULL), c.low_without_high) << c.size;
        EXPECT_EQ(GetLastError(), c.error_without_high) << c.size;
        // Not a high part that any row expects, so a 0 afterwards proves it was written.
        DWORD high = 77;
        EXPECT_EQ(GetFileSize(file, &high), c.low) << c.size;
        EXPECT_EQ(high, c.high) << c.size;
        EXPECT_TRUE(CloseHandle(file));
    }
}

TEST_F(Files, NamesAreTheSystemsBytes)
{
    // Not valid UTF-8, with a backslash that is part of the name here.
    std::string name = path("caf\xe9 \\ \xff.png");
    // Created under the raw bytes, then opened through CreateFileA: if that call turned the
    // backslash into a separator or re-encoded the name, it would look for another file and fail.
    ASSERT_TRUE(write_text_file(name, "\x89PNG"));
    HANDLE file = open_for_reading(name);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[8];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, NULL));
    // The buffer is larger than the four bytes in the file and starts unset, so the string is cut
    // to the count that was read.
    EXPECT_EQ(std::string(buffer, got), "\x89PNG");
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(Files, TemporaryFilesAreFreshAndNamedAsOnWindows)
{
    char first[MAX_PATH], second[MAX_PATH];
    // Of the longer prefix the first three characters are used. This folder is given without a
    // closing slash and the next one with it; both forms must work.
    UINT a = GetTempFileNameA(folder.path.c_str(), "gbxlong", 0, first);
    UINT b = GetTempFileNameA((folder.path + "/").c_str(), "gbx", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // Folder and prefix are the same for both calls, so the names can differ by their number
    // alone.
    EXPECT_NE(std::string(first), std::string(second));
    char expected[MAX_PATH];
    // The returned number is the one in the name, in capital hexadecimal without padding: 0x1A2B
    // would give gbx1A2B.TMP.
    snprintf(expected, sizeof expected, "%s/gbx%X.TMP", folder.path.c_str(), a);
    EXPECT_STREQ(first, expected);
    EXPECT_EQ(read_text_file(first), ""); // created, empty
    EXPECT_TRUE(access(second, F_OK) == 0);

    // A number of one's own only makes the name.
    char named[MAX_PATH];
    EXPECT_EQ(GetTempFileNameA(folder.path.c_str(), "x", 0xBEEF, named), 0xBEEFu);
    EXPECT_EQ(std::string(named), folder.path + "/xBEEF.TMP");
    EXPECT_NE(access(named, F_OK), 0);

    EXPECT_EQ(GetTempFileNameA(path("missing").c_str(), "gbx", 0, named), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIRECTORY);
    // The folder name is 250 characters long. A slash, the three-letter prefix, up to four digits
    // and ".TMP" bring it to 262, over the 260 of MAX_PATH. The folder does not exist either, so
    // the length has to be judged first.
    EXPECT_EQ(GetTempFileNameA(std::string(MAX_PATH - 10, 'p').c_str(), "gbx", 0, named), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_BUFFER_OVERFLOW);
}

TEST_F(Files, AReplacementKeepsTheReplacedFilesPermissions)
{
    std::string from = path("new"), to = path("old");
    ASSERT_TRUE(write_text_file(from, "new"));
    ASSERT_TRUE(write_text_file(to, "old"));
    // Both modes are set outright, so the process's umask has no say and the two files are sure to
    // differ.
    ASSERT_EQ(chmod(from.c_str(), 0644), 0);
    ASSERT_EQ(chmod(to.c_str(), 0600), 0);
    EXPECT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    struct stat info;
    ASSERT_EQ(stat(to.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits. A bare rename would bring along
    // the new file's 0644.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(read_text_file(to), "new");
}

TEST_F(Files, AReplacementKeepsTheReplacedFilesOwnerAndGroup)
{
    // Only root may give a file to another user; any process keeps its own.
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file away needs root";
    std::string from = path("new"), to = path("old");
    ASSERT_TRUE(write_text_file(from, "new"));
    ASSERT_TRUE(write_text_file(to, "old"));
    // The new file still belongs to the user running the test, so these ids can be found on the
    // result only if the move carries them over.
    ASSERT_EQ(chown(to.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(to.c_str(), 0640), 0);
    EXPECT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    struct stat info;
    ASSERT_EQ(stat(to.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(read_text_file(to), "new");
}

TEST_F(Files, FilePointerMovesAndReportsItsPlace)
{
    ASSERT_TRUE(write_text_file(path("a.bin"), "0123456789"));
    HANDLE file = open_for_reading(path("a.bin"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char c = 0;
    DWORD got = 0;
    // Each digit in the file equals its own offset, so the byte read names the place it was read
    // from.
    EXPECT_EQ(SetFilePointer(file, 4, NULL, FILE_BEGIN), 4u);
    ASSERT_TRUE(ReadFile(file, &c, 1, &got, NULL));
    EXPECT_EQ(c, '4');
    // The one-byte read moved the pointer from 4 to 5, and two back is 3. The next move counts
    // from the end: 10 less 1 is 9.
    EXPECT_EQ(SetFilePointer(file, -2, NULL, FILE_CURRENT), 3u);
    EXPECT_EQ(SetFilePointer(file, -1, NULL, FILE_END), 9u);
    // With a high part given, a low half of 0xFFFFFFFF could be a real position, so success must
    // also set the last error to NO_ERROR.
    LONG high = 0;
    EXPECT_EQ(SetFilePointer(file, 0, &high, FILE_BEGIN), 0u);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
    // Before the start: refused, the pointer where it was.
    EXPECT_EQ(SetFilePointer(file, -1, NULL, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
    // The valid starting points are 0 to 2, so 3 is the first one past them.
    EXPECT_EQ(SetFilePointer(file, 0, NULL, 3), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // Reading '0' shows that neither refused move shifted the pointer from the start.
    ASSERT_TRUE(ReadFile(file, &c, 1, &got, NULL));
    EXPECT_EQ(c, '0');
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(SetFilePointer(file, 0, NULL, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

TEST_F(Files, FinalPathFollowsLinksAndAsksForRoom)
{
    ASSERT_TRUE(write_text_file(path("real"), "x"));
    // The target is relative, so it is looked up in the folder that holds the link.
    ASSERT_EQ(symlink("real", path("link").c_str()), 0);
    char real[PATH_MAX];
    // The temporary folder may itself be reached through a link, so the expected name is resolved
    // by the system and not put together with path().
    ASSERT_NE(realpath(path("real").c_str(), real), nullptr);
    HANDLE file = open_for_reading(path("link"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char name[PATH_MAX] = "";
    // On success the result is the length without the terminator. The name is the system's own
    // path, with no Windows prefix before it.
    DWORD length = GetFinalPathNameByHandleA(file, name, sizeof name, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    EXPECT_EQ(length, strlen(real));
    EXPECT_STREQ(name, real);
    // Too small a buffer: the room needed, terminator included.
    char small[4] = "abc";
    // A result larger than the buffer tells the caller to try again with that much room. It counts
    // one more than the successful call above.
    EXPECT_EQ(GetFinalPathNameByHandleA(file, small, sizeof small, 0), strlen(real) + 1);
    EXPECT_EQ(GetFinalPathNameByHandleA(file, name, sizeof name, VOLUME_NAME_NT), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(GetFinalPathNameByHandleA(file, name, sizeof name, 0), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

TEST_F(Files, MovesReplaceOnlyWhenAsked)
{
    std::string from = path("new"), to = path("old");
    ASSERT_TRUE(write_text_file(from, "new"));
    ASSERT_TRUE(write_text_file(to, "old"));
    // Without MOVEFILE_REPLACE_EXISTING an existing target blocks the move, and both files stay
    // for the steps that follow.
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_EQ(read_text_file(to), "old");
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0x4)); // MOVEFILE_DELAY_UNTIL_REBOOT
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);

    // A file held open without FILE_SHARE_DELETE is neither replaced nor deleted.
    HANDLE held = open_for_reading(to);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The flag does allow replacing, so the open handle on the target is what stops it. The delete
    // below fails for the same reason.
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(DeleteFileA(to.c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(CloseHandle(held));

    EXPECT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(read_text_file(to), "new");
    EXPECT_NE(access(from.c_str(), F_OK), 0);
    // The first move took the source away, so repeating it finds nothing to move, and the target
    // must survive for the steps below.
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    // The source exists this time, so the error speaks of the missing target folder:
    // ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(MoveFileExA(to.c_str(), path("no-folder/x").c_str(), 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);

    EXPECT_TRUE(DeleteFileA(to.c_str()));
    EXPECT_FALSE(DeleteFileA(to.c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileA(folder.path.c_str())); // a folder is no file
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}

// The handle's file, not the name's: a file put in its place later keeps
// its own times.
TEST_F(Files, FileTimesComeFromTheHandlesFile)
{
    std::string name = path("stamped"), other = path("other");
    ASSERT_TRUE(write_text_file(name, "first"));
    struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), old_times, 0), 0);
    WIN32_FILE_ATTRIBUTE_DATA by_name;
    ASSERT_TRUE(GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &by_name));
    HANDLE file = open_for_reading(name);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    ASSERT_TRUE(write_text_file(other, "second"));
    ASSERT_EQ(rename(other.c_str(), name.c_str()), 0);
    FILETIME creation = {0, 0}, accessed = {0, 0}, written = {0, 0};
    EXPECT_TRUE(GetFileTime(file, &creation, &accessed, &written));
    EXPECT_EQ(written.dwLowDateTime, by_name.ftLastWriteTime.dwLowDateTime);
    EXPECT_EQ(written.dwHighDateTime, by_name.ftLastWriteTime.dwHighDateTime);
    EXPECT_EQ(accessed.dwLowDateTime, by_name.ftLastAccessTime.dwLowDateTime);
    EXPECT_NE(creation.dwHighDateTime, 0u);
    EXPECT_TRUE(GetFileTime(file, NULL, NULL, &written)); // each time is optional
    EXPECT_TRUE(CloseHandle(file));

    HANDLE writer = CreateFileA(name.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(GetFileTime(writer, NULL, NULL, &written));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(writer));
    EXPECT_FALSE(GetFileTime(writer, NULL, NULL, &written));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

} // namespace
