/* Shell file operations (shell32): SHFileOperationA, only FO_DELETE with
   FOF_ALLOWUNDO, which on Windows puts the files in the recycle bin. Here
   each file goes to the desktop's trash in the freedesktop.org layout,
   which file managers read, so that they list it and can put it back:

   - A file on the same file system as the user's data folder
     ($XDG_DATA_HOME, ~/.local/share when that is unset or not absolute)
     goes to its Trash folder. A file on another file system goes to the
     trash at the top of that file system ($topdir): $topdir/.Trash/$uid
     when $topdir/.Trash is a real folder with the sticky bit, otherwise
     $topdir/.Trash-$uid. Folders that are missing are made, private to the
     user; one that is a link, or not the user's, is not used. The top of
     a bind mount is the top of its own file system: rename(2) doesn't
     cross mounts, so a file whose move into the home trash would cross one
     goes to the trash at the top of its mount instead.
   - First info/NAME.trashinfo is made, exclusively, holding the file's
     path (percent-encoded, with the unreserved characters and '/' kept) and
     the local time of deletion, and synced; then the file is renamed to
     files/NAME. The path is absolute in the home trash and relative to
     $topdir in a $topdir trash, so that a disk mounted elsewhere later
     still puts its files back in place. A NAME already taken in either
     folder gives way to NAME.2.EXT, NAME.3.EXT and so on; a name too long
     to take ".trashinfo" is shortened (the extension kept, no character
     cut in two) to a NAME of its own, while the info file keeps the real
     one.
   - The rename never crosses file systems and never replaces anything. When
     it fails, the info file is removed again and the file stays where it
     was: nothing is copied, and nothing is ever deleted.

   Errors are Win32's, as SHFileOperationA gives them on Windows; a trash
   that can't be used has errors of its own, which the file's own troubles
   never give: ERROR_CANNOT_MAKE for trash folders that can't be made,
   ERROR_INVALID_OWNER for one that is a link, a file or another user's,
   ERROR_NOT_SAME_DEVICE for another file system with no trash the user may
   use, and ERROR_DISK_FULL, which is the file's disk too.

   Supported: FO_DELETE with FOF_ALLOWUNDO and FOF_NOCONFIRMATION (the
   caller asked already), FOF_SILENT and FOF_NOERRORUI; no dialog is ever
   shown, as if those two were given. Without FOF_ALLOWUNDO the files would
   be destroyed, which this subset refuses, like every other operation and
   flag. pFrom's names are taken as they are: a relative name from the
   current folder, and no wildcards. */
#include <windows.h>

#include "file_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

constexpr FILEOP_FLAGS REQUIRED_FLAGS = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
constexpr FILEOP_FLAGS SUPPORTED_FLAGS = REQUIRED_FLAGS | FOF_SILENT | FOF_NOERRORUI;
constexpr int MAX_NAME_TRIES = 10000;
constexpr mode_t PRIVATE_FOLDER = 0700;
constexpr size_t DATE_SIZE = 32;
constexpr char INFO_SUFFIX[] = ".trashinfo";
constexpr size_t INFO_SUFFIX_SIZE = sizeof INFO_SUFFIX - 1;

struct Trash {
    std::string top; /* $topdir, which Path= is relative to; empty for the home trash */
    std::string files;
    std::string info;
};

/* Where a file lives: its device and, where the kernel tells, its mount (a
   bind mount shares its device with the file system it shows). */
struct Place {
    dev_t device;
    uint64_t mount;
};

DWORD last_errno(DWORD fallback)
{
    return error_from_errno(errno, fallback);
}

std::string parent_of(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

/* The file's absolute path, its folder resolved; the file itself is not
   followed, so that a link goes to the trash, not what it leads to. */
DWORD absolute_path(const char *name, std::string *path)
{
    std::string given(name);
    while (given.size() > 1 && given.back() == '/')
        given.pop_back();
    size_t slash = given.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : given.substr(0, slash);
    std::string base = slash == std::string::npos ? given : given.substr(slash + 1);
    if (base.empty() || base == "." || base == "..")
        return ERROR_INVALID_PARAMETER;
    char resolved[PATH_MAX];
    if (!realpath(folder.c_str(), resolved))
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : last_errno(ERROR_PATH_NOT_FOUND);
    *path = std::string(resolved) + (strcmp(resolved, "/") == 0 ? "" : "/") + base;
    return ERROR_SUCCESS;
}

/* Why a trash folder can't be made: a full disk, or anything else. */
DWORD making_error(int error)
{
    return error == ENOSPC || error == EDQUOT ? ERROR_DISK_FULL : ERROR_CANNOT_MAKE;
}

/* A folder of ours: made private when missing; an existing one must be a
   real folder (not a link) that the user owns. */
DWORD own_folder(const std::string &path)
{
    if (mkdir(path.c_str(), PRIVATE_FOLDER) != 0 && errno != EEXIST)
        return making_error(errno);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return making_error(errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return ERROR_INVALID_OWNER;
    return ERROR_SUCCESS;
}

/* `root` made if needed, with its files and info folders; `top` is the
   $topdir of a $topdir trash, empty for the home trash. */
DWORD open_trash(const std::string &root, const std::string &top, Trash *trash)
{
    DWORD error = own_folder(root);
    trash->top = top;
    trash->files = root + "/files";
    trash->info = root + "/info";
    if (error == ERROR_SUCCESS)
        error = own_folder(trash->files);
    if (error == ERROR_SUCCESS)
        error = own_folder(trash->info);
    return error;
}

/* The user's data folder, made when missing (as mkdir -p would). */
DWORD data_home(std::string *path)
{
    const char *xdg = getenv("XDG_DATA_HOME");
    const char *home = getenv("HOME");
    if (xdg && xdg[0] == '/')
        *path = xdg;
    else if (home && home[0] == '/')
        *path = std::string(home) + "/.local/share";
    else
        return ERROR_CANNOT_MAKE;
    for (size_t slash = path->find('/', 1);; slash = path->find('/', slash + 1)) {
        std::string part = path->substr(0, slash);
        if (mkdir(part.c_str(), PRIVATE_FOLDER) != 0 && errno != EEXIST)
            return making_error(errno);
        if (slash == std::string::npos)
            return ERROR_SUCCESS;
    }
}

/* The place of `path`, or of a link itself unless `follow`; 0 for the
   mount when the kernel doesn't tell it. */
bool place_of(const std::string &path, bool follow, Place *place)
{
    struct statx sx;
    int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    if (statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0)
        return false;
    place->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    place->mount = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    return true;
}

/* The top of the file system that holds `folder`: its highest folder on
   the same device and mount. */
std::string top_of(const std::string &folder, const Place &place)
{
    std::string top = folder;
    while (top != "/") {
        std::string up = parent_of(top);
        Place above;
        if (!place_of(up, true, &above) || above.device != place.device || above.mount != place.mount)
            break;
        top = up;
    }
    return top;
}

/* $topdir/.Trash/$uid, which the administrator allowed by making .Trash
   a shared folder with the sticky bit; else $topdir/.Trash-$uid. */
DWORD volume_trash(const std::string &top, Trash *trash)
{
    std::string base = top == "/" ? "" : top;
    std::string uid = std::to_string((unsigned long)getuid());
    struct stat st;
    std::string shared = base + "/.Trash";
    if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        open_trash(shared + "/" + uid, top, trash) == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    DWORD error = open_trash(base + "/.Trash-" + uid, top, trash);
    /* Only a full disk is told as it is: anything else means no trash
       there that this user may use. */
    return error == ERROR_SUCCESS || error == ERROR_DISK_FULL ? error : ERROR_NOT_SAME_DEVICE;
}

/* The path as a URI path: unreserved characters (RFC 2396) and '/' as
   they are, every other byte as %XX. */
std::string encode_path(const std::string &path)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            (c != 0 && strchr("-_.!~*'()/", c))) {
            out += (char)c;
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

/* Path=: `path` relative to the trash's $topdir, or absolute in the home
   trash. */
std::string info_text(const std::string &path, const Trash *trash)
{
    std::string stored = path;
    if (!trash->top.empty())
        stored = path.substr(trash->top == "/" ? 1 : trash->top.size() + 1);
    char date[DATE_SIZE] = "";
    time_t now = time(NULL);
    struct tm local;
    if (localtime_r(&now, &local))
        strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + encode_path(stored) + "\nDeletionDate=" + date + "\n";
}

/* `text`'s first bytes, at most `size`, without cutting a UTF-8
   character in two: the cut moves back over at most the three bytes that
   may follow a character's first, so that bytes that are no UTF-8 are cut
   where they fall. */
std::string cut_text(const std::string &text, size_t size)
{
    if (size >= text.size())
        return text;
    for (int back = 0; back < 3 && size > 0 && ((unsigned char)text[size] & 0xC0) == 0x80; back++)
        size--;
    return text.substr(0, size);
}

/* The name's try-th form, at most `limit` bytes: NAME, then NAME.2.EXT,
   NAME.3.EXT ... (a leading dot starts no extension). A name over the
   limit loses the end of its stem, or, when its extension leaves no room,
   its end. */
std::string entry_name(const std::string &base, int attempt, size_t limit)
{
    size_t dot = base.find_last_of('.');
    bool has_extension = dot != std::string::npos && dot != 0;
    std::string stem = has_extension ? base.substr(0, dot) : base;
    std::string extension = has_extension ? base.substr(dot) : "";
    std::string number = attempt == 1 ? "" : "." + std::to_string(attempt);
    if (stem.size() + number.size() + extension.size() <= limit)
        return stem + number + extension;
    if (number.size() + extension.size() >= limit) {
        stem = base;
        extension.clear();
    }
    return cut_text(stem, limit - number.size() - extension.size()) + number + extension;
}

/* The longest entry name in the trash: its info file's name must fit the
   file system's limit too. */
size_t name_limit(const Trash *trash)
{
    long most = pathconf(trash->info.c_str(), _PC_NAME_MAX);
    if (most <= 0)
        most = NAME_MAX;
    return (size_t)most - INFO_SUFFIX_SIZE;
}

/* Writes the info file, made exclusively (ERROR_FILE_EXISTS when the
   name is taken), through the kernel's file calls, and syncs it with its
   folder, so that the file's move never reaches the disk before it;
   nothing is left behind on failure. */
DWORD write_info(const std::string &info, const std::string &text)
{
    HANDLE file = CreateFileA(info.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD written = 0;
    DWORD error = ERROR_SUCCESS;
    if (!WriteFile(file, text.data(), (DWORD)text.size(), &written, NULL) || !FlushFileBuffers(file))
        error = GetLastError();
    if (!CloseHandle(file) && error == ERROR_SUCCESS)
        error = GetLastError();
    if (error != ERROR_SUCCESS)
        DeleteFileA(info.c_str());
    else
        sync_folder_of(info.c_str());
    return error;
}

/* One entry: the info file, then the move; a name taken in either folder
   tries the next name. */
DWORD put_in_trash(const std::string &path, const Trash *trash)
{
    std::string base = path.substr(path.find_last_of('/') + 1);
    std::string text = info_text(path, trash);
    size_t limit = name_limit(trash);
    for (int attempt = 1; attempt <= MAX_NAME_TRIES; attempt++) {
        std::string name = entry_name(base, attempt, limit);
        std::string info = trash->info + "/" + name + INFO_SUFFIX;
        DWORD error = write_info(info, text);
        if (error == ERROR_FILE_EXISTS)
            continue;
        if (error != ERROR_SUCCESS)
            return error;
        /* Without MOVEFILE_REPLACE_EXISTING nothing is replaced, and
           without MOVEFILE_COPY_ALLOWED nothing is copied. */
        if (MoveFileExA(path.c_str(), (trash->files + "/" + name).c_str(), MOVEFILE_WRITE_THROUGH))
            return ERROR_SUCCESS;
        error = GetLastError();
        DeleteFileA(info.c_str());
        if (error != ERROR_ALREADY_EXISTS)
            return error;
    }
    return ERROR_FILE_EXISTS;
}

DWORD trash_file(const char *name)
{
    std::string path;
    DWORD error = absolute_path(name, &path);
    if (error != ERROR_SUCCESS)
        return error;
    Place place;
    if (!place_of(path, false, &place))
        return last_errno(ERROR_FILE_NOT_FOUND);
    std::string home;
    error = data_home(&home);
    Place home_place;
    if (error == ERROR_SUCCESS && !place_of(home, true, &home_place))
        error = making_error(errno);
    if (error != ERROR_SUCCESS)
        return error; /* no telling whether the file is on the home file system */
    Trash trash;
    if (home_place.device == place.device) {
        error = open_trash(home + "/Trash", "", &trash);
        if (error == ERROR_SUCCESS)
            error = put_in_trash(path, &trash);
        /* A bind mount of the home file system: the same device, but a
           mount that the rename can't leave. */
        if (error != ERROR_NOT_SAME_DEVICE)
            return error;
    }
    error = volume_trash(top_of(parent_of(path), place), &trash);
    return error == ERROR_SUCCESS ? put_in_trash(path, &trash) : error;
}

DWORD check_operation(const SHFILEOPSTRUCTA *operation)
{
    if (!operation || !operation->pFrom || operation->pFrom[0] == '\0')
        return ERROR_INVALID_PARAMETER;
    if (operation->wFunc != FO_DELETE)
        return ERROR_NOT_SUPPORTED;
    if (operation->fFlags & ~SUPPORTED_FLAGS)
        return ERROR_INVALID_FLAGS;
    /* Without undo the files would be destroyed, and without
       FOF_NOCONFIRMATION asked about in a dialog: neither is ours. */
    if ((operation->fFlags & REQUIRED_FLAGS) != REQUIRED_FLAGS)
        return ERROR_NOT_SUPPORTED;
    return ERROR_SUCCESS;
}

} // namespace

int WINAPI SHFileOperationA(LPSHFILEOPSTRUCTA operation)
{
    DWORD error = check_operation(operation);
    if (error != ERROR_SUCCESS)
        return (int)error;
    operation->fAnyOperationsAborted = FALSE;
    for (const char *name = operation->pFrom; *name != '\0'; name += strlen(name) + 1) {
        error = trash_file(name);
        if (error != ERROR_SUCCESS)
            return (int)error;
    }
    return 0;
}
