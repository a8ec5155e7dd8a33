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
     user; one that is a link, or not the user's, is not used.
   - First info/NAME.trashinfo is made, exclusively, holding the file's
     absolute path (percent-encoded, with the unreserved characters and '/'
     kept) and the local time of deletion; then the file is renamed to
     files/NAME. A NAME already taken in either folder gives way to
     NAME.2.EXT, NAME.3.EXT and so on.
   - The rename never crosses file systems and never replaces anything. When
     it fails, the info file is removed again and the file stays where it
     was: nothing is copied, and nothing is ever deleted.

   Supported: FO_DELETE with FOF_ALLOWUNDO and FOF_NOCONFIRMATION (the
   caller asked already), FOF_SILENT and FOF_NOERRORUI; no dialog is ever
   shown, as if those two were given. Without FOF_ALLOWUNDO the files would
   be destroyed, which this subset refuses, like every other operation and
   flag. pFrom's names are taken as they are: a relative name from the
   current folder, and no wildcards. */
#include <windows.h>

#include "file_internal.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

constexpr FILEOP_FLAGS REQUIRED_FLAGS = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
constexpr FILEOP_FLAGS SUPPORTED_FLAGS = REQUIRED_FLAGS | FOF_SILENT | FOF_NOERRORUI;
constexpr int MAX_NAME_TRIES = 10000;
constexpr mode_t PRIVATE_FOLDER = 0700;
constexpr size_t DATE_SIZE = 32;

struct Trash {
    std::string files;
    std::string info;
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

/* A folder of ours: made private when missing; an existing one must be a
   real folder (not a link) that the user owns. */
DWORD own_folder(const std::string &path)
{
    if (mkdir(path.c_str(), PRIVATE_FOLDER) != 0 && errno != EEXIST)
        return last_errno(ERROR_ACCESS_DENIED);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return last_errno(ERROR_ACCESS_DENIED);
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

/* `root` made if needed, with its files and info folders. */
DWORD open_trash(const std::string &root, Trash *trash)
{
    DWORD error = own_folder(root);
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
        return ERROR_PATH_NOT_FOUND;
    for (size_t slash = path->find('/', 1);; slash = path->find('/', slash + 1)) {
        std::string part = path->substr(0, slash);
        if (mkdir(part.c_str(), PRIVATE_FOLDER) != 0 && errno != EEXIST)
            return last_errno(ERROR_PATH_NOT_FOUND);
        if (slash == std::string::npos)
            return ERROR_SUCCESS;
    }
}

/* The top of the file system that holds `folder`: its highest folder on
   the same device. */
std::string top_of(const std::string &folder, dev_t device)
{
    std::string top = folder;
    while (top != "/") {
        std::string up = parent_of(top);
        struct stat st;
        if (stat(up.c_str(), &st) != 0 || st.st_dev != device)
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
        open_trash(shared + "/" + uid, trash) == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    return open_trash(base + "/.Trash-" + uid, trash);
}

/* The trash on the file's own file system. */
DWORD find_trash(const std::string &path, dev_t device, Trash *trash)
{
    std::string home;
    DWORD error = data_home(&home);
    struct stat st;
    if (error == ERROR_SUCCESS && stat(home.c_str(), &st) != 0)
        error = last_errno(ERROR_PATH_NOT_FOUND);
    if (error != ERROR_SUCCESS)
        return error; /* no telling whether the file is on the home file system */
    if (st.st_dev == device)
        return open_trash(home + "/Trash", trash);
    error = volume_trash(top_of(parent_of(path), device), trash);
    return error == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_NOT_SAME_DEVICE;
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

std::string info_text(const std::string &path)
{
    char date[DATE_SIZE] = "";
    time_t now = time(NULL);
    struct tm local;
    if (localtime_r(&now, &local))
        strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + encode_path(path) + "\nDeletionDate=" + date + "\n";
}

/* The name's try-th form: NAME, then NAME.2.EXT, NAME.3.EXT ... (a
   leading dot starts no extension). */
std::string entry_name(const std::string &base, int attempt)
{
    if (attempt == 1)
        return base;
    size_t dot = base.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return base + "." + std::to_string(attempt);
    return base.substr(0, dot) + "." + std::to_string(attempt) + base.substr(dot);
}

/* Writes the info file, made exclusively (ERROR_FILE_EXISTS when the
   name is taken), through the kernel's file calls; nothing is left behind
   on failure. */
DWORD write_info(const std::string &info, const std::string &text)
{
    HANDLE file = CreateFileA(info.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD written = 0;
    DWORD error = ERROR_SUCCESS;
    if (!WriteFile(file, text.data(), (DWORD)text.size(), &written, NULL))
        error = GetLastError();
    if (!CloseHandle(file) && error == ERROR_SUCCESS)
        error = GetLastError();
    if (error != ERROR_SUCCESS)
        DeleteFileA(info.c_str());
    return error;
}

/* One entry: the info file, then the move; a name taken in either folder
   tries the next name. */
DWORD put_in_trash(const std::string &path, const Trash *trash)
{
    std::string base = path.substr(path.find_last_of('/') + 1);
    std::string text = info_text(path);
    for (int attempt = 1; attempt <= MAX_NAME_TRIES; attempt++) {
        std::string name = entry_name(base, attempt);
        std::string info = trash->info + "/" + name + ".trashinfo";
        DWORD error = write_info(info, text);
        if (error == ERROR_FILE_EXISTS)
            continue;
        if (error != ERROR_SUCCESS)
            return error;
        /* Without MOVEFILE_REPLACE_EXISTING nothing is replaced, and
           without MOVEFILE_COPY_ALLOWED nothing is copied. */
        if (MoveFileExA(path.c_str(), (trash->files + "/" + name).c_str(), 0))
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
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return last_errno(ERROR_FILE_NOT_FOUND);
    Trash trash;
    error = find_trash(path, st.st_dev, &trash);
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
