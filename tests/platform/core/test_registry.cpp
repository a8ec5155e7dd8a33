// The registry store: the call semantics the settings code relies on, the
// files behind it (location, format, atomic replacement, damaged files) and
// key names that try to leave the store.
#include <windows.h>
#include <win32_program.h>

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

// This program keeps the viewer's store: its folder and its files' first line.
const char *const win32_store_folder = "glimmerbox";
// Written as the first line of a values file. The tests below spell this text out in full, so a
// change here must be made there too.
const char *const win32_store_header = "; Glimmerbox settings store: the values of one registry key";

namespace {

// Backslashes part the key into three levels, each of which becomes a folder on disk.
const char KEY[] = "SOFTWARE\\Generic\\Glimmerbox";
// Where KEY lands below the configuration folder: one folder for each level, in lower case because
// key names ignore case. Must be kept in step with KEY.
const char KEY_FOLDER[] = "/glimmerbox/registry/software/generic/glimmerbox";

// GoogleTest builds a new fixture object for each test, so each one starts with a folder of its
// own and sees no values from another. The store finds that folder through the environment, which
// is state of the whole process: tests of this class can't run side by side in threads.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works on a store
        // outside its temporary folder.
        ASSERT_FALSE(folder.path.empty());
        setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
    }
    // Runs even when an ASSERT ended the test body early, so the next test doesn't inherit this
    // folder.
    void TearDown() override
    {
        unsetenv("XDG_CONFIG_HOME");
    }
    // Only builds the path. The folder it names exists once KEY has been created.
    std::string values_file() const { return folder.path + KEY_FOLDER + "/.values"; }
    TempDir folder;
};

// Opens the key if it is there already and creates it otherwise, without telling the caller which.
// A failure is recorded but doesn't stop the test; the key returned is then not usable. The
// default access allows writing only, so a test that also queries must ask for KEY_ALL_ACCESS. The
// caller closes the key.
HKEY create_key(const char *name, REGSAM access = KEY_WRITE)
{
    HKEY key = NULL;
    DWORD disposition = 0;
    LSTATUS status =
        RegCreateKeyExA(HKEY_CURRENT_USER, name, 0, NULL, REG_OPTION_NON_VOLATILE, access, NULL, &key, &disposition);
    EXPECT_EQ(status, ERROR_SUCCESS) << name;
    return key;
}

// Unlike create_key this fails on a key that doesn't exist, and its default access allows reading
// only. The caller closes the key.
HKEY open_key(const char *name, REGSAM access = KEY_READ)
{
    HKEY key = NULL;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, name, 0, access, &key), ERROR_SUCCESS) << name;
    return key;
}

// Hands the status back unchecked, because several tests expect the write to be refused.
LSTATUS set_dword(HKEY key, const char *name, DWORD value)
{
    return RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE *)&value, sizeof value);
}

TEST_F(Registry, MissingKeyFailsWithFileNotFound)
{
    // Starts as a pointer that isn't NULL, so the check below proves that a failed open clears the
    // handle.
    HKEY key = (HKEY)&key;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, KEY, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, (HKEY)NULL);
}

TEST_F(Registry, ValuesPersistAcrossHandlesWithTheirTypes)
{
    HKEY key = NULL;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, KEY, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_WRITE, NULL, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, (DWORD)REG_CREATED_NEW_KEY);
    BYTE colours[64];
    // Gives 0, 3, 6 and so on up to 189, so the data holds a zero byte and bytes above 127, which
    // a store treating it as text would spoil.
    for (int i = 0; i < 64; i++)
        colours[i] = (BYTE)(i * 3);
    EXPECT_EQ(set_dword(key, "stretchmode", 5), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "custcolors", 0, REG_BINARY, colours, sizeof colours), ERROR_SUCCESS);
    // The 7 bytes are a, space, quote, b, quote, newline and the final NUL. The quotes and the
    // newline have to be escaped in a file that is made of lines with quoted strings.
    EXPECT_EQ(RegSetValueExA(key, "title", 0, REG_SZ, (const BYTE *)"a \"b\"\n", 7), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // Creating a key that exists just opens it: the values written above must survive, as the
    // queries below show.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, KEY, 0, NULL, 0, KEY_WRITE, NULL, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, (DWORD)REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    key = open_key("software\\GENERIC\\glimmerbox"); // key names ignore case
    DWORD type = 0, number = 0, size = sizeof number;
    // Value names ignore case as well: this one was written as "stretchmode".
    EXPECT_EQ(RegQueryValueExA(key, "StretchMode", NULL, &type, (BYTE *)&number, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    EXPECT_EQ(number, 5u);
    BYTE read_back[64] = {};
    // The size goes in as the room in the buffer and comes out as the bytes stored, so it has to
    // be set again before each query.
    size = sizeof read_back;
    EXPECT_EQ(RegQueryValueExA(key, "custcolors", NULL, &type, read_back, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_BINARY);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(memcmp(read_back, colours, 64), 0);
    char text[16] = {};
    size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "title", NULL, &type, (BYTE *)text, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_EQ(size, 7u);
    EXPECT_STREQ(text, "a \"b\"\n");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, StoreFileIsReadableText)
{
    HKEY key = create_key(KEY);
    BYTE colours[8] = {0x80, 0, 0x80, 0, 0xF0, 0xE6, 0xF0, 0};
    set_dword(key, "stretchmode", 1);
    RegSetValueExA(key, "custcolors", 0, REG_BINARY, colours, sizeof colours);
    // The 4 bytes are x, one backslash, y and the NUL. In the file the backslash is doubled and
    // the closing NUL isn't shown.
    RegSetValueExA(key, "title", 0, REG_SZ, (const BYTE *)"x\\y", 4);
    // Two bytes don't fit the dword: form, so they are written as plain bytes with the type
    // number, hex(4), which keeps both the type and the length.
    RegSetValueExA(key, "odd", 0, REG_DWORD, (const BYTE *)"\x01\x02", 2); // a DWORD of the wrong size
    // A NULL name stands for the key's default value, written as @. NULL data is allowed here
    // because the length is 0.
    RegSetValueExA(key, NULL, 0, REG_BINARY, NULL, 0);
    set_dword(key, "STRETCHMODE", 0); // replaces the value, keeps its spelling
    RegCloseKey(key);
    // The whole text is compared, so order counts too: values stay in the order they were first
    // written, and "stretchmode" keeps its first place although it was written again last.
    EXPECT_EQ(read_text_file(values_file()), "; Glimmerbox settings store: the values of one registry key\n"
                                              "\"stretchmode\"=dword:00000000\n"
                                              "\"custcolors\"=hex:80,00,80,00,f0,e6,f0,00\n"
                                              "\"title\"=\"x\\\\y\"\n"
                                              "\"odd\"=hex(4):01,02\n"
                                              "@=hex:\n");
}

TEST_F(Registry, QueryTouchesOnlyWhatItReports)
{
    HKEY key = create_key(KEY, KEY_ALL_ACCESS);
    ASSERT_EQ(RegSetValueExA(key, "eight", 0, REG_BINARY, (const BYTE *)"ABCDEFGH", 8), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "two", 0, REG_SZ, (const BYTE *)"z", 2), ERROR_SUCCESS);

    // One query and what it must leave behind. A null buffer_after marks the row whose buffer fits
    // exactly; that row is judged by its two own checks in the loop.
    struct Case {
        const char *name;
        DWORD buffer_size;
        LSTATUS status;
        DWORD type, size;
        const char *buffer_after; // 4 bytes
    } cases[] = {
        {"missing", 4, ERROR_FILE_NOT_FOUND, 99, 4, "wxyz"}, // nothing touched
        {"eight", 4, ERROR_MORE_DATA, REG_BINARY, 8, "wxyz"}, // size needed; buffer left alone
        {"two", 4, ERROR_SUCCESS, REG_SZ, 2, "z\0yz"},       // the first bytes only
        {"EIGHT", 8, ERROR_MORE_DATA, REG_BINARY, 8, nullptr},
    };
    for (const Case &c : cases) {
        char buffer[8];
        // Known filler shows which bytes a query writes. For "two", 2 bytes arrive and the rest
        // stays: z, NUL, y, z. The type starts at 99 for the same reason: a missing value must
        // leave it so.
        memcpy(buffer, "wxyzwxyz", 8);
        DWORD type = 99, size = c.buffer_size;
        LSTATUS status = RegQueryValueExA(key, c.name, NULL, &type, (BYTE *)buffer, &size);
        if (c.buffer_after == nullptr) { // a buffer of exactly the right size
            EXPECT_EQ(status, ERROR_SUCCESS);
            EXPECT_EQ(std::string(buffer, 8), "ABCDEFGH");
            continue;
        }
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
        // Both strings are built with an explicit length of 4, since one expected result has a NUL
        // in the middle.
        EXPECT_EQ(std::string(buffer, 4), std::string(c.buffer_after, 4)) << c.name;
    }

    DWORD size = 0, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "eight", NULL, &type, NULL, &size), ERROR_SUCCESS); // asks the size
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(RegQueryValueExA(key, "eight", NULL, NULL, NULL, NULL), ERROR_SUCCESS); // asks whether it exists
    char buffer[8];
    // A buffer without a size is refused, as the call can't know how much room there is.
    EXPECT_EQ(RegQueryValueExA(key, "eight", NULL, NULL, (BYTE *)buffer, NULL), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// The rights asked for when a handle is opened decide what it can do, even when another handle to
// the same key may do more.
TEST_F(Registry, AccessRightsOfAHandleAreEnforced)
{
    HKEY writer = create_key(KEY);
    ASSERT_EQ(set_dword(writer, "v", 1), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(writer, "v", NULL, NULL, (BYTE *)&value, &size), ERROR_ACCESS_DENIED);
    HKEY reader = open_key(KEY);
    EXPECT_EQ(set_dword(reader, "v", 2), ERROR_ACCESS_DENIED);
    // The size isn't set again after the refused query above, so that query must not have lowered
    // it. The value read is still 1, so the refused write changed nothing.
    EXPECT_EQ(RegQueryValueExA(reader, "v", NULL, NULL, (BYTE *)&value, &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(RegCloseKey(reader), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(writer), ERROR_SUCCESS);
}

TEST_F(Registry, ABadHandleOrRequestIsRefused)
{
    HKEY key = NULL;
    // Its address serves as a handle that no open call returned.
    int not_a_key = 0;
    EXPECT_EQ(RegCloseKey((HKEY)&not_a_key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(set_dword((HKEY)&not_a_key, "v", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA((HKEY)&not_a_key, "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    // Only the current user's keys can be opened here; the machine's root is a known handle but is
    // denied, not called invalid.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, KEY, REG_OPTION_VOLATILE, KEY_READ, &key), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, KEY, 0, KEY_READ, NULL), ERROR_INVALID_PARAMETER);
    char key_class[] = "class";
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, KEY, 0, key_class, 0, KEY_WRITE, NULL, &key, NULL),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, KEY, 0, NULL, REG_OPTION_VOLATILE, KEY_WRITE, NULL, &key, NULL),
              ERROR_INVALID_PARAMETER);
    // A leading backslash, like the doubled one in the next call, makes an empty level in the
    // path. A single trailing one is accepted, as a later test shows.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "\\leading", 0, NULL, 0, KEY_WRITE, NULL, &key, NULL),
              ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "a\\\\b", 0, NULL, 0, KEY_WRITE, NULL, &key, NULL),
              ERROR_BAD_PATHNAME);
    // A key name may have at most 255 characters, so 256 is the shortest that is too long.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, std::string(256, 'k').c_str(), 0, NULL, 0, KEY_WRITE, NULL, &key,
                              NULL),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(list_tree(folder.path), std::vector<std::string>()); // none of it wrote anything

    key = create_key(KEY);
    EXPECT_EQ(RegSetValueExA(key, "v", 1, REG_DWORD, (const BYTE *)"1234", 4), ERROR_INVALID_PARAMETER);
    // NULL data is refused because the length is 4; with length 0 it is a valid empty value.
    EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_DWORD, NULL, 4), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(Registry, WritesReplaceTheFileAndLeaveNoTemporaryFile)
{
    HKEY key = create_key(KEY);
    // Ten writes go to each of the two names, so the file is replaced again and again. A temporary
    // file left by one of these writes would show in the listing below.
    for (DWORD i = 0; i < 20; i++)
        ASSERT_EQ(set_dword(key, i % 2 ? "odd" : "even", i), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(list_tree(folder.path + KEY_FOLDER), std::vector<std::string>{".values"});
}

// A write must start from what the file holds now, not from what it held when the handle was
// opened. Otherwise writing "b" would drop "a".
TEST_F(Registry, WritesThroughOneHandleKeepThoseOfAnother)
{
    HKEY first = create_key(KEY);
    HKEY second = create_key(KEY);
    ASSERT_EQ(set_dword(first, "a", 1), ERROR_SUCCESS);
    ASSERT_EQ(set_dword(second, "b", 2), ERROR_SUCCESS); // second opened before "a" was written
    RegCloseKey(first);
    RegCloseKey(second);
    HKEY reader = open_key(KEY);
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(reader, "a", NULL, NULL, (BYTE *)&value, &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(RegQueryValueExA(reader, "b", NULL, NULL, (BYTE *)&value, &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    RegCloseKey(reader);
}

// Each damaged file holds the good line "good"=dword:00000007 and a bad
// line for "bad"; the good value reads, the bad one is missing.
TEST_F(Registry, DamagedLinesReadAsMissingValues)
{
    // Creates the key's folder, so that the values file can then be written by hand.
    HKEY key = create_key(KEY);
    RegCloseKey(key);
    // Comes first in each text, so a reader that gives up on the whole file at a bad line loses
    // this value and fails the test.
    const std::string good = "\"good\"=dword:00000007\n";
    struct Case {
        const char *what;
        std::string text;
    } cases[] = {
        {"cut in the last line", good + "\"bad\"=hex:01,02,0"},
        {"cut at a byte boundary", good + "\"bad\"=hex:01,02"},
        {"odd hex digit", good + "\"bad\"=hex:01,2\n"},
        {"short dword", good + "\"bad\"=dword:0000001\n"},
        {"long dword", good + "\"bad\"=dword:000000001\n"},
        {"unknown type word", good + "\"bad\"=qword:0000000000000001\n"},
        {"unclosed name", good + "\"bad=dword:00000001\n"},
        {"unclosed string", good + "\"bad\"=\"text\n"},
        {"bad escape", good + "\"bad\"=\"a\\qb\"\n"},
        {"NUL escape in a name", good + "\"bad\\x00\"=dword:00000001\n"},
        {"trailing text", good + "\"bad\"=dword:00000001 x\n"},
        {"binary garbage", good + std::string("\"bad\"=\x00\xff\x01\n", 9)},
        {"carriage return", good + "\"bad\"=dword:00000001\r\n"},
        {"no equals sign", good + "\"bad\" dword:00000001\n"},
        {"type number too long", good + "\"bad\"=hex(123456789):00\n"},
    };
    DWORD value = 0, size = 0;
    for (const Case &c : cases) {
        ASSERT_TRUE(write_text_file(values_file(), c.text));
        // Opened anew for each case, after the file has been changed behind the store's back.
        HKEY reader = open_key(KEY);
        value = 0;
        size = sizeof value;
        EXPECT_EQ(RegQueryValueExA(reader, "good", NULL, NULL, (BYTE *)&value, &size), ERROR_SUCCESS) << c.what;
        EXPECT_EQ(value, 7u) << c.what;
        // A recognisable pattern: a query for a missing value must not store a half-read number in
        // the buffer.
        value = 0x5A5A5A5A;
        size = sizeof value;
        EXPECT_EQ(RegQueryValueExA(reader, "bad", NULL, NULL, (BYTE *)&value, &size), ERROR_FILE_NOT_FOUND)
            << c.what;
        EXPECT_EQ(value, 0x5A5A5A5Au) << c.what;
        RegCloseKey(reader);
    }

    // A values file that is a folder, or none at all, reads as no values;
    // a write then replaces a broken file with a clean one.
    ASSERT_TRUE(write_text_file(values_file(), std::string("\xff\xfe garbage without a newline", 27)));
    key = create_key(KEY);
    EXPECT_EQ(set_dword(key, "fresh", 3), ERROR_SUCCESS);
    RegCloseKey(key);
    // Nothing of the unusable text is kept, and the header is written although the file had none.
    EXPECT_EQ(read_text_file(values_file()),
              "; Glimmerbox settings store: the values of one registry key\n\"fresh\"=dword:00000003\n");
}

// A values file that can't be read reads as no values and is left as it
// is: a write into its key fails with ERROR_CANTREAD, so that the user's
// values never give way to defaults. Once the file can be read again, a
// write keeps them. (Mode 000 stops no one who runs as root; a file past
// the size the store reads, or one that is not a regular file, stops all.)
TEST_F(Registry, UnreadableStoreIsLeftAlone)
{
    enum Kind { NO_PERMISSION, TOO_LARGE, A_FOLDER };
    const struct {
        const char *what;
        Kind kind;
    } cases[] = {{"mode 000", NO_PERMISSION}, {"past the size read", TOO_LARGE}, {"a folder", A_FOLDER}};
    const std::string users = "; theirs\n\"stretchmode\"=dword:00000001\n";
    // 65 MiB, which is 68157440 bytes, set by truncate below.
    const off_t too_large = (off_t)65 << 20; /* sparse: no room is taken */
    HKEY key = create_key(KEY);
    RegCloseKey(key);
    for (const auto &c : cases) {
        // Root can read a file whatever its mode, so this case would prove nothing.
        if (c.kind == NO_PERMISSION && geteuid() == 0) {
            printf("skipped as root: %s\n", c.what);
            continue;
        }
        // Needs the path to be free, since mkdir fails on an existing entry; the end of each round
        // removes what it made.
        bool made = c.kind == A_FOLDER ? mkdir(values_file().c_str(), 0700) == 0
                                       : write_text_file(values_file(), users);
        if (c.kind == NO_PERMISSION)
            made = made && chmod(values_file().c_str(), 0) == 0;
        if (c.kind == TOO_LARGE)
            made = made && truncate(values_file().c_str(), too_large) == 0;
        ASSERT_TRUE(made) << c.what;
        struct stat before, after;
        // Works even with mode 000, because stat needs access to the folder and not to the file.
        ASSERT_EQ(stat(values_file().c_str(), &before), 0);

        key = open_key(KEY, KEY_ALL_ACCESS);
        DWORD value = 0, size = sizeof value;
        EXPECT_EQ(RegQueryValueExA(key, "stretchmode", NULL, NULL, (BYTE *)&value, &size), ERROR_FILE_NOT_FOUND)
            << c.what;
        // Both a value the file already holds and a new one are refused, as either write would
        // have to rebuild the file without knowing the rest of it.
        EXPECT_EQ(set_dword(key, "stretchmode", 0), ERROR_CANTREAD) << c.what;
        EXPECT_EQ(set_dword(key, "gamma_correct", 0), ERROR_CANTREAD) << c.what;
        ASSERT_EQ(stat(values_file().c_str(), &after), 0);
        // The same inode shows that no new file was renamed over the old one, which equal size and
        // mode alone wouldn't prove.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_size, before.st_size) << c.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
        EXPECT_EQ(list_tree(folder.path + KEY_FOLDER), std::vector<std::string>{".values"}) << c.what;

        if (c.kind == A_FOLDER) {
            EXPECT_TRUE(S_ISDIR(after.st_mode));
            rmdir(values_file().c_str());
        } else {
            chmod(values_file().c_str(), 0600);
            EXPECT_EQ(read_text_file(values_file()).substr(0, users.size()), users) << c.what;
            // Cuts off the empty tail of the too-large case, leaving just the user's lines. For
            // the other case the size stays the same.
            truncate(values_file().c_str(), (off_t)users.size());
            // The handle is the one that was refused before: the failure isn't remembered, and the
            // file is tried again on the next write.
            EXPECT_EQ(set_dword(key, "gamma_correct", 1), ERROR_SUCCESS) << c.what;
            EXPECT_EQ(RegQueryValueExA(key, "stretchmode", NULL, NULL, (BYTE *)&value, &size), ERROR_SUCCESS)
                << c.what;
            EXPECT_EQ(value, 1u) << c.what;
            unlink(values_file().c_str());
        }
        RegCloseKey(key);
    }
}

TEST_F(Registry, HostileKeyNamesStayInsideTheStore)
{
    // In a key name only the backslash parts levels, whereas on disk the slash does, and "." and
    // ".." have a meaning of their own. The list also has percent signs, which an escaping scheme
    // must itself escape, the name of the values file, control characters and bytes that aren't
    // UTF-8.
    const char *names[] = {
        "..",       "..\\..\\..\\escaped", ".",        "a\\..\\..\\b", "/etc/passwd",
        "%2e%2e",   "%",                   ".values",  "x\\.values",   "tab\there\nnewline",
        "\xff\xfe", "a/b",                 "A/B\\c/d", "trailing\\",
    };
    for (const char *name : names) {
        HKEY key = create_key(name);
        ASSERT_NE(key, (HKEY)NULL) << name;
        EXPECT_EQ(set_dword(key, "v", (DWORD)strlen(name)), ERROR_SUCCESS) << name;
        RegCloseKey(key);
    }
    // rfind with position 0 looks for the prefix at the start only. Entries are relative to the
    // listed folder, so the second loop checks one level further down.
    for (const std::string &entry : list_tree(folder.path))
        EXPECT_TRUE(entry.rfind("glimmerbox", 0) == 0) << entry;
    for (const std::string &entry : list_tree(folder.path + "/glimmerbox"))
        EXPECT_TRUE(entry.rfind("registry", 0) == 0) << entry;

    // Every name reads back its own value: no two names share a folder.
    for (const char *name : names) {
        HKEY key = open_key(name);
        DWORD value = 0, size = sizeof value;
        EXPECT_EQ(RegQueryValueExA(key, "v", NULL, NULL, (BYTE *)&value, &size), ERROR_SUCCESS) << name;
        EXPECT_EQ(value, (DWORD)strlen(name)) << name;
        RegCloseKey(key);
    }
}

TEST_F(Registry, StoreFolderFollowsTheEnvironment)
{
    HKEY key = create_key("k");
    RegCloseKey(key);
    // A key without values is just a folder: no values file appears until the first write.
    EXPECT_EQ(list_tree(folder.path), (std::vector<std::string>{"glimmerbox", "glimmerbox/registry",
                                                                "glimmerbox/registry/k"}));

    // Without XDG_CONFIG_HOME (or with a relative one) the store is in
    // ~/.config; without HOME as well there is none and the calls fail.
    const char *saved_home = getenv("HOME");
    // Copied before HOME is changed, because setenv may make the pointer from getenv invalid.
    std::string home = saved_home != NULL ? saved_home : "";
    std::string other = folder.path + "/home";
    // This folder doesn't exist yet: creating a key has to make it and .config as well.
    setenv("HOME", other.c_str(), 1);
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    key = create_key("k2");
    RegCloseKey(key);
    EXPECT_EQ(list_tree(other + "/.config"),
              (std::vector<std::string>{"glimmerbox", "glimmerbox/registry", "glimmerbox/registry/k2"}));

    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    // Not NULL at first, so that clearing by the failed open can be seen.
    HKEY none = (HKEY)&none;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "k2", 0, KEY_READ, &none), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(none, (HKEY)NULL);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "k2", 0, NULL, 0, KEY_WRITE, NULL, &none, NULL),
              ERROR_PATH_NOT_FOUND);
    // Later tests in this process may need HOME. The checks above don't end the test early, so
    // this line is reached even if one fails.
    if (saved_home != NULL)
        setenv("HOME", home.c_str(), 1);
}

// A name is looked up below the handle it is given with, and case is ignored there too. Closing
// the child doesn't affect the parent, which then opens it again.
TEST_F(Registry, SubKeysOfOpenHandles)
{
    HKEY parent = create_key("SOFTWARE\\Generic", KEY_ALL_ACCESS);
    HKEY child = NULL;
    ASSERT_EQ(RegCreateKeyExA(parent, "Glimmerbox", 0, NULL, 0, KEY_WRITE, NULL, &child, NULL), ERROR_SUCCESS);
    EXPECT_EQ(set_dword(child, "v", 9), ERROR_SUCCESS);
    RegCloseKey(child);
    HKEY again = NULL;
    ASSERT_EQ(RegOpenKeyExA(parent, "glimmerbox", 0, KEY_READ, &again), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(again, "v", NULL, NULL, (BYTE *)&value, &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 9u);
    RegCloseKey(again);
    RegCloseKey(parent);
    // The child made in two steps lies in the same folder as KEY opened by its full name, so both
    // ways reach the same values.
    EXPECT_EQ(list_tree(folder.path + KEY_FOLDER), std::vector<std::string>{".values"});
}

} // namespace
