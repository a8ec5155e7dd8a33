// Shell file operations: SHFileOperationA's move to the trash, with the
// data folder ($XDG_DATA_HOME) in a scratch folder: the file under
// Trash/files, its info file and encoded path, names that collide or are
// too long for an info file, several files, the refusals that leave every
// file where it was; and, where this process may mount file systems, the
// trash at the top of another file system or of a bind mount, and a full
// disk.
#include <windows.h>

#include <gtest/gtest.h>

#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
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
        void (*prepare)(const std::string &data);
        int result;
    };
    // The trash's own troubles have errors of their own: none of them says
    // that the file is missing or its folder read-only.
    const Case cases[] = {
        {"the data folder under a file",
         [](const std::string &d) {
             write_text_file(d + "-file", "");
             setenv("XDG_DATA_HOME", (d + "-file/data").c_str(), 1);
         },
         ERROR_CANNOT_MAKE},
        {"Trash is a link",
         [](const std::string &d) {
             mkdir(d.c_str(), 0700);
             mkdir((d + "-elsewhere").c_str(), 0700);
             symlink((d + "-elsewhere").c_str(), (d + "/Trash").c_str());
         },
         ERROR_INVALID_OWNER},
        {"Trash/info is a file",
         [](const std::string &d) {
             mkdir(d.c_str(), 0700);
             mkdir((d + "/Trash").c_str(), 0700);
             write_text_file(d + "/Trash/info", "");
         },
         ERROR_INVALID_OWNER},
        {"Trash is another user's", // as root only: others may not give a folder away
         [](const std::string &d) {
             mkdir(d.c_str(), 0700);
             mkdir((d + "/Trash").c_str(), 0700);
             chown((d + "/Trash").c_str(), 65534, 65534);
         },
         ERROR_INVALID_OWNER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (strstr(c.name, "another user's") && geteuid() != 0)
            continue;
        std::string folder = root + "/" + std::to_string(&c - cases);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        c.prepare(folder);
        EXPECT_EQ(trash(path), c.result);
        EXPECT_EQ(read_text_file(path), "keep");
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

// A name of 246 to 255 bytes leaves no room for ".trashinfo": its entry is
// shortened to fit (the extension kept, no character cut in two), and a
// second file of that name gets an entry of its own; the info file keeps
// the real name.
TEST_F(Trash, ANameTooLongForItsInfoFileIsShortenedInTheTrash)
{
    if (pathconf(root.c_str(), _PC_NAME_MAX) != 255)
        GTEST_SKIP() << "the names here are worked out for a limit of 255 bytes";
    std::string e_acute = "\xC3\xA9";
    auto repeat = [](const std::string &text, int times) {
        std::string out;
        for (int i = 0; i < times; i++)
            out += text;
        return out;
    };
    struct Case {
        const char *name;
        std::string file;
        std::string first, second; // the entries, at most 255 - 10 bytes
        std::string encoded;       // the file's name in Path=, when not the name itself
    };
    const Case cases[] = {
        {"an extension", std::string(251, 'a') + ".png", std::string(241, 'a') + ".png",
         std::string(239, 'a') + ".2.png", ""},
        {"two-byte characters", repeat(e_acute, 123) + ".png", repeat(e_acute, 120) + ".png",
         repeat(e_acute, 119) + ".2.png", repeat("%C3%A9", 123) + ".png"},
        {"bytes that are no UTF-8, cut where they fall", std::string(251, '\xA0') + ".png",
         std::string(238, '\xA0') + ".png", std::string(236, '\xA0') + ".2.png", repeat("%A0", 251) + ".png"},
        {"no extension", std::string(255, 'b'), std::string(245, 'b'), std::string(243, 'b') + ".2", ""},
        {"an extension too long to keep", "c." + std::string(250, 'x'), "c." + std::string(243, 'x'),
         "c." + std::string(241, 'x') + ".2", ""},
        {"a name that just fits", std::string(245, 'd'), std::string(245, 'd'), std::string(243, 'd') + ".2", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string &entry : {c.first, c.second}) {
            std::string path = picture(c.file, entry);
            ASSERT_EQ(trash(path), 0);
            EXPECT_FALSE(exists(path));
            EXPECT_EQ(read_text_file(trash_files() + "/" + entry), entry);
            expect_info(trash_info() + "/" + entry + ".trashinfo",
                        root + "/my%20pictures/" + (c.encoded.empty() ? c.file : c.encoded));
        }
    }
}

// Runs `body` in a child process with a mount namespace of its own, where
// it may mount file systems that nobody else sees; gives its exit code, or
// NO_MOUNTS when mounting can't be done here (not root, or no namespaces).
constexpr int NO_MOUNTS = 99;

int with_own_mounts(const std::function<int()> &body)
{
    if (geteuid() != 0)
        return NO_MOUNTS;
    pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0)
            _exit(NO_MOUNTS);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool mount_tmpfs(const std::string &at, const char *options = "size=1m")
{
    return mkdir(at.c_str(), 0700) == 0 && mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0;
}

// A file on a file system of its own (a removable disk) goes to the trash
// at its top, whose info file holds the path from that top, so that the
// disk mounted elsewhere later restores in place; the shared .Trash, with
// its sticky bit, is used when there. The file systems vanish with the
// child, which keeps what the parent checks in `seen`.
TEST_F(Trash, AFileOnAnotherFileSystemGoesToTheTrashAtItsTopWithAPathFromThere)
{
    struct Case {
        const char *name;
        bool shared;
        const char *trash; // under the top
    };
    const Case cases[] = {
        {"its own trash", false, ".Trash-0"},
        {"the shared trash", true, ".Trash/0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string disk = root + "/disk" + std::to_string(&c - cases), seen = disk + "-seen";
        int result = with_own_mounts([&]() {
            if (!mount_tmpfs(disk) || mkdir((disk + "/my photos").c_str(), 0700) != 0 ||
                !write_text_file(disk + "/my photos/a b.png", "on the disk"))
                return NO_MOUNTS;
            if (c.shared && (mkdir((disk + "/.Trash").c_str(), 0777) != 0 || chmod((disk + "/.Trash").c_str(), 01777) != 0))
                return NO_MOUNTS;
            int trashed = trash(disk + "/my photos/a b.png");
            std::string top = disk + "/" + c.trash;
            write_text_file(seen, read_text_file(top + "/files/a b.png") + "\n" +
                                      read_text_file(top + "/info/a b.png.trashinfo"));
            return trashed;
        });
        if (result == NO_MOUNTS)
            GTEST_SKIP() << "no file system can be mounted here";
        EXPECT_EQ(result, 0);
        std::string text = read_text_file(seen);
        EXPECT_EQ(text.rfind("on the disk\n[Trash Info]\nPath=my%20photos/a%20b.png\nDeletionDate=", 0), 0u) << text;
        EXPECT_FALSE(exists(trash_info())); // nothing in the home trash
    }
}

// A bind mount shows a folder of the home file system elsewhere, on the
// same device; rename(2) won't move a file out of the mount into the home
// trash, so it goes to the trash at the top of the bind mount, its info
// file with the path from there.
TEST_F(Trash, AFileOnABindMountOfTheHomeFileSystemGoesToTheTrashAtTheMountsTop)
{
    std::string real = root + "/real", bound = root + "/bound";
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((real + "/pics").c_str(), 0700), 0);
    ASSERT_TRUE(write_text_file(real + "/pics/x.png", "bound"));
    ASSERT_EQ(mkdir(bound.c_str(), 0700), 0);
    ASSERT_EQ(trash(picture("first.png")), 0); // the home trash exists
    int result = with_own_mounts([&]() {
        if (mount(real.c_str(), bound.c_str(), NULL, MS_BIND, NULL) != 0)
            return NO_MOUNTS;
        return trash(bound + "/pics/x.png");
    });
    if (result == NO_MOUNTS)
        GTEST_SKIP() << "no folder can be bound here";
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(exists(real + "/pics/x.png"));
    EXPECT_EQ(read_text_file(real + "/.Trash-0/files/x.png"), "bound");
    expect_info(real + "/.Trash-0/info/x.png.trashinfo", "pics/x.png");
    EXPECT_FALSE(exists(trash_info() + "/x.png.trashinfo")); // the home trash's try left nothing
    EXPECT_FALSE(exists(trash_files() + "/x.png"));
}

// A disk with no room for the trash's folders says so, whether the trash
// is the home trash or the one at the disk's top; the file stays.
TEST_F(Trash, AFullDiskIsToldAsSuch)
{
    struct Case {
        const char *name;
        bool home_there;
    };
    const Case cases[] = {{"the home trash", true}, {"the trash at its top", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string disk = root + "/full" + std::to_string(&c - cases);
        int result = with_own_mounts([&]() {
            // Room for three files: the top, the picture and the data
            // folder.
            if (!mount_tmpfs(disk, "size=1m,nr_inodes=3") || !write_text_file(disk + "/x.png", "kept") ||
                mkdir((disk + "/data").c_str(), 0700) != 0 || mkdir((disk + "/no room").c_str(), 0700) == 0)
                return NO_MOUNTS;
            if (c.home_there)
                setenv("XDG_DATA_HOME", (disk + "/data").c_str(), 1);
            int trashed = trash(disk + "/x.png");
            return read_text_file(disk + "/x.png") == "kept" ? trashed : -2;
        });
        if (result == NO_MOUNTS)
            GTEST_SKIP() << "no file system can be mounted here";
        EXPECT_EQ(result, ERROR_DISK_FULL);
    }
}

} // namespace
