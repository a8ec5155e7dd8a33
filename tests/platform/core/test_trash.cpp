// Shell file operations: SHFileOperationA's move to the trash, with the
// data folder ($XDG_DATA_HOME) in a scratch folder: the file under
// Trash/files, its info file and encoded path, names that collide, several
// files, and the refusals that leave every file where it was.
#include <windows.h>

#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

constexpr FILEOP_FLAGS VIEWER_FLAGS = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;

// Gives SHFileOperationA's own result, 0 for success. Several names go in one string with a NUL
// between them, as in a + '\0' + b; an empty string makes a list whose first name is already the
// empty one.
int trash(const std::string &names, FILEOP_FLAGS flags = VIEWER_FLAGS, UINT operation = FO_DELETE)
{
    std::string list = names + '\0'; // each name ends in a NUL, then the empty one
    SHFILEOPSTRUCTA op = {};
    op.wFunc = operation;
    op.pFrom = list.c_str();
    op.fFlags = flags;
    op.fAnyOperationsAborted = TRUE;
    return SHFileOperationA(&op);
}

// lstat looks at the link itself, so a link counts as existing even if its target is gone, and a
// link moved away counts as gone while its target stays.
bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class Trash : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path.empty());
        char resolved[PATH_MAX];
        // The expected Path= lines are built from root and compared as text, so root is made
        // absolute and free of links first.
        ASSERT_NE(realpath(scratch.path.c_str(), resolved), nullptr);
        root = resolved;
        const char *old = getenv("XDG_DATA_HOME");
        // Kept apart from the text so that TearDown can tell a variable that was unset from one
        // that was set but empty. The text is copied because setenv may invalidate getenv's
        // pointer.
        had_data_home = old != nullptr;
        old_data_home = old ? old : "";
        // Just a path at this point: the folder isn't made here, so the first trash in a test
        // starts without one.
        data = root + "/data";
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        // The space makes every path below need encoding: it has to appear as my%20pictures in the
        // info files.
        pictures = root + "/my pictures";
        ASSERT_EQ(mkdir(pictures.c_str(), 0700), 0);
    }
    void TearDown() override
    {
        if (had_data_home)
            setenv("XDG_DATA_HOME", old_data_home.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        chmod(pictures.c_str(), 0700); // so that the folder can go with everything in it
    }
    // Writes the file and gives its full path. Tests call it again with the same name once the
    // earlier file has gone to the trash.
    std::string picture(const std::string &name, const std::string &bytes = "pixels")
    {
        std::string path = pictures + "/" + name;
        EXPECT_TRUE(write_text_file(path, bytes));
        return path;
    }
    std::string trash_files() const { return data + "/Trash/files"; }
    std::string trash_info() const { return data + "/Trash/info"; }

    TempDir scratch;
    std::string root, data, pictures, old_data_home;
    bool had_data_home = false;
};

// "[Trash Info]", "Path=...", "DeletionDate=..." and nothing else.
void expect_info(const std::string &info_file, const std::string &encoded_path)
{
    std::string text = read_text_file(info_file);
    // Compared as one piece, so an extra line or another order before the date fails; the size
    // check on the rest rules out anything after it.
    std::string head = "[Trash Info]\nPath=" + encoded_path + "\nDeletionDate=";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    std::string date = text.substr(head.size());
    ASSERT_EQ(date.size(), 20u) << date; // YYYY-MM-DDThh:mm:ss and the newline
    struct tm when = {};
    ASSERT_NE(strptime(date.c_str(), "%Y-%m-%dT%H:%M:%S\n", &when), nullptr) << date;
    // Lets mktime work out whether daylight saving applies. The 0 from the initializer would put
    // the age an hour off in summer.
    when.tm_isdst = -1;
    double age = difftime(time(NULL), mktime(&when)); // local time
    // The file holds whole seconds, so a small difference in either direction is allowed, and up
    // to a minute for a slow run.
    EXPECT_GE(age, -1);
    EXPECT_LE(age, 60);
}

TEST_F(Trash, TheFileGoesToTrashFilesWithAnInfoFileOfItsEncodedPath)
{
    // Space, percent sign and the two bytes of the accented letter become %20, %25 and %C3%A9 in
    // Path=, while the parentheses and the tilde stay as they are. The name under Trash/files
    // isn't encoded at all.
    std::string name = "a b%c\xC3\xA9(1)~.png";
    std::string path = picture(name, "the picture's bytes");
    EXPECT_EQ(trash(path), 0);
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(read_text_file(trash_files() + "/" + name), "the picture's bytes");
    expect_info(trash_info() + "/" + name + ".trashinfo",
                root + "/my%20pictures/a%20b%25c%C3%A9(1)~.png");
    // The trash folders are the user's alone.
    struct stat st;
    ASSERT_EQ(stat((data + "/Trash").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Trash, ALinkGoesToTheTrashAndWhatItLeadsToStays)
{
    std::string target = picture("target.png");
    std::string link = pictures + "/link.png";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(trash(link), 0);
    EXPECT_FALSE(exists(link));
    EXPECT_TRUE(exists(target));
    char lead[PATH_MAX] = {};
    // readlink writes no final NUL; the zeroed buffer and the byte held back supply it.
    EXPECT_GT(readlink((trash_files() + "/link.png").c_str(), lead, sizeof lead - 1), 0);
    EXPECT_EQ(std::string(lead), target);
}

TEST_F(Trash, ANameTakenInTheTrashGivesWayToTheNextNumber)
{
    struct Case {
        const char *name;
        std::vector<std::string> entries;
    };
    // The number starts at 2 and goes before the last extension, so archive.tar.gz gives
    // archive.tar.2.gz. A name without an extension gets it at the end, and a leading dot doesn't
    // start an extension: .hidden gives .hidden.2.
    const Case cases[] = {
        {"photo.png", {"photo.png", "photo.2.png", "photo.3.png"}},
        {"README", {"README", "README.2"}},
        {".hidden", {".hidden", ".hidden.2"}},
        {"archive.tar.gz", {"archive.tar.gz", "archive.tar.2.gz"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < c.entries.size(); i++) {
            // The last round moved the file away, so it is written anew under the same name; its
            // text tells which round an entry in the trash came from.
            std::string path = picture(c.name, "copy " + std::to_string(i));
            ASSERT_EQ(trash(path), 0);
            EXPECT_EQ(read_text_file(trash_files() + "/" + c.entries[i]), "copy " + std::to_string(i));
            // The info file is named after the numbered entry, but its Path= keeps the original
            // name, the place to restore to.
            expect_info(trash_info() + "/" + c.entries[i] + ".trashinfo", root + "/my%20pictures/" + c.name);
        }
    }
    // A file left in files/ without its info file is not replaced either.
    std::string orphan = trash_files() + "/orphan.png";
    // Needs the Trash/files folder that the cases above have made.
    ASSERT_TRUE(write_text_file(orphan, "orphan"));
    ASSERT_EQ(trash(picture("orphan.png", "new")), 0);
    EXPECT_EQ(read_text_file(orphan), "orphan");
    EXPECT_EQ(read_text_file(trash_files() + "/orphan.2.png"), "new");
    EXPECT_FALSE(exists(trash_info() + "/orphan.png.trashinfo"));
    EXPECT_TRUE(exists(trash_info() + "/orphan.2.png.trashinfo"));
}

TEST_F(Trash, SeveralFilesGoInTurnUntilOneCantGo)
{
    std::string a = picture("a.png"), b = picture("b.png"), c = picture("c.png");
    EXPECT_EQ(trash(a + '\0' + b), 0);
    EXPECT_FALSE(exists(a));
    EXPECT_FALSE(exists(b));
    EXPECT_TRUE(exists(trash_files() + "/a.png"));
    EXPECT_TRUE(exists(trash_files() + "/b.png"));
    // The one that is gone stops the list: c stays.
    EXPECT_EQ(trash(pictures + "/gone.png" + '\0' + c), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(exists(c));
}

TEST_F(Trash, ARefusalLeavesTheFileAndTheTrashAsTheyWere)
{
    std::string path = picture("keep.png", "keep");
    // With the trash folders made beforehand, the listing taken next can be compared whole: a
    // stray info file or entry from a refused call would show up.
    ASSERT_EQ(trash(picture("first.png")), 0); // the trash exists
    std::vector<std::string> before = list_tree(data);
    struct Case {
        const char *name;
        std::string names;
        FILEOP_FLAGS flags;
        UINT operation;
        int result;
    };
    // A name missing from a folder that exists gives ERROR_FILE_NOT_FOUND, a missing folder
    // ERROR_PATH_NOT_FOUND. The cases that use path itself name a file that could go, so there the
    // flags or the operation are the reason for the refusal.
    const Case cases[] = {
        {"already gone", pictures + "/gone.png", VIEWER_FLAGS, FO_DELETE, ERROR_FILE_NOT_FOUND},
        {"a missing folder", pictures + "/none/keep.png", VIEWER_FLAGS, FO_DELETE, ERROR_PATH_NOT_FOUND},
        {"without undo", path, FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI, FO_DELETE, ERROR_NOT_SUPPORTED},
        {"with a confirmation", path, FOF_ALLOWUNDO | FOF_SILENT, FO_DELETE, ERROR_NOT_SUPPORTED},
        {"an unsupported flag", path, VIEWER_FLAGS | FOF_RENAMEONCOLLISION, FO_DELETE, ERROR_INVALID_FLAGS},
        {"a move", path, VIEWER_FLAGS, FO_MOVE, ERROR_NOT_SUPPORTED},
        {"a copy", path, VIEWER_FLAGS, FO_COPY, ERROR_NOT_SUPPORTED},
        {"no name", "", VIEWER_FLAGS, FO_DELETE, ERROR_INVALID_PARAMETER},
        {"a folder's own entry", pictures + "/.", VIEWER_FLAGS, FO_DELETE, ERROR_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trash(c.names, c.flags, c.operation), c.result);
        EXPECT_EQ(read_text_file(path), "keep");
        EXPECT_EQ(list_tree(data), before);
    }
    EXPECT_EQ(SHFileOperationA(NULL), ERROR_INVALID_PARAMETER);
}

TEST_F(Trash, NoUsableTrashLeavesTheFile)
{
    std::string path = picture("keep.png", "keep");
    struct Case {
        const char *name;
        // A plain function pointer, which the lambdas below fit because they capture nothing; the
        // case's data folder comes in as the argument.
        void (*prepare)(const std::string &data);
        int result;
    };
    const Case cases[] = {
        {"the data folder under a file",
         [](const std::string &d) {
             write_text_file(d + "-file", "");
             setenv("XDG_DATA_HOME", (d + "-file/data").c_str(), 1);
         },
         ERROR_PATH_NOT_FOUND},
        {"Trash is a link",
         [](const std::string &d) {
             mkdir(d.c_str(), 0700);
             mkdir((d + "-elsewhere").c_str(), 0700);
             symlink((d + "-elsewhere").c_str(), (d + "/Trash").c_str());
         },
         ERROR_ACCESS_DENIED},
        {"Trash/info is a file",
         [](const std::string &d) {
             mkdir(d.c_str(), 0700);
             mkdir((d + "/Trash").c_str(), 0700);
             write_text_file(d + "/Trash/info", "");
         },
         ERROR_ACCESS_DENIED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index in the array gives each its own folder, 0, 1 and 2 under root, so one
        // case's obstacle can't affect the next.
        std::string folder = root + "/" + std::to_string(&c - cases);
        // Has to come before prepare, since the first case points the variable somewhere else
        // again.
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        c.prepare(folder);
        EXPECT_EQ(trash(path), c.result);
        EXPECT_EQ(read_text_file(path), "keep");
        // Where Trash is a link, this path leads through it, so it also shows that nothing was put
        // in the folder behind the link.
        EXPECT_FALSE(exists(folder + "/Trash/files/keep.png"));
        EXPECT_FALSE(exists(folder + "/Trash/info/keep.png.trashinfo"));
    }
}

TEST_F(Trash, AFileInAReadOnlyFolderStaysAndLeavesNoInfoFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may rename in a read-only folder";
    std::string path = picture("keep.png", "keep");
    // The folder can still be listed and searched, but moving an entry out of it needs write
    // permission. TearDown gives that back.
    ASSERT_EQ(chmod(pictures.c_str(), 0500), 0);
    EXPECT_EQ(trash(path), ERROR_ACCESS_DENIED);
    EXPECT_EQ(read_text_file(path), "keep");
    // The trash itself is writable here and just the picture's folder refuses, so an info file
    // could have been made; none may remain without its file.
    EXPECT_FALSE(exists(trash_info() + "/keep.png.trashinfo"));
}

} // namespace
