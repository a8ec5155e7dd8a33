/* The per-user registry store (advapi32), kept in plain files.

   Where: $XDG_CONFIG_HOME/NAME/registry, or ~/.config/NAME/registry when
   XDG_CONFIG_HOME is unset, empty or not absolute; NAME is the program's
   own (win32_store_folder, see win32_program.h). Without either
   variable, or in a program that names no store, no store can be named,
   and every call that needs it fails with ERROR_PATH_NOT_FOUND. Only HKEY_CURRENT_USER has a store; the other roots
   are refused with ERROR_ACCESS_DENIED.

   Layout: the store folder is HKEY_CURRENT_USER itself; each key is a
   folder below it (the backslashes of a key path become '/'), and the
   values of a key live in the file ".values" inside its folder. A key name
   component is made safe before it names a folder: ASCII letters are folded
   to lower case (key names compare without regard to case, as on Windows),
   and '/', '%', control characters and a leading '.' are written as %XX.
   So "." and ".." name ordinary folders, no key ever escapes the store, and
   no key folder can clash with ".values" or a temporary file.

   The values file is text, one value a line, in the manner of a registry
   export (registry_text.h), after the program's comment line
   (win32_store_header). A line that does not parse exactly, including an
   unfinished last line, is skipped, so a corrupt or truncated file reads
   as missing values. A file that can't be read at all (no permission, not
   a regular file, larger than the store reads, a read error) reads as no
   values too, and is left alone: RegSetValueExA into its key fails with
   ERROR_CANTREAD, so that the user's values are never replaced by
   defaults.

   Handles: opening a key reads its values into the handle; queries answer
   from there. RegSetValueExA writes at once: under a lock on the key's
   folder it reads the file afresh when it changed since the handle read or
   wrote it, so that values written through other handles in the meantime
   are kept, changes the one value, writes a temporary file in the same
   folder, syncs it and renames it over the old one; the handle then holds
   what was written. RegCloseKey writes nothing. Reading and writing take
   time linear in the file's size.

   Query semantics relied on: a missing value returns ERROR_FILE_NOT_FOUND
   and touches none of the caller's variables; data longer than the buffer
   return ERROR_MORE_DATA with the needed size in *data_size and leave the
   buffer's contents alone (Windows leaves them undefined); shorter data fill
   the first bytes; a null data pointer asks for the size. */
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "registry_text.h"
#include "win32_program.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

/* Who the program is: see win32_program.h. Weak, so that a program that
   names no store still links; its registry calls then fail. */
extern "C" const char *const win32_store_folder __attribute__((weak));
extern "C" const char *const win32_store_header __attribute__((weak));

namespace {

constexpr REGSAM SUPPORTED_ACCESS = KEY_ALL_ACCESS;
/* Windows' own limit on a key name component; the value limits are in
   registry_text.h. */
constexpr size_t MAX_KEY_COMPONENT = 255;
/* Limits of this store: the longest key path in folder form, the largest
   values file that is read. */
constexpr size_t MAX_KEY_PATH = 2048;
constexpr off_t MAX_VALUES_FILE = (off_t)64 << 20;

const char VALUES_FILE[] = ".values";
const char REGISTRY_FOLDER[] = "/registry";

/* Which version of a values file was read or written: a rename puts a new
   file (a new inode) in place. */
struct FileStamp {
    bool known;
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec modified;
};

/* A key's values as read from its file. */
struct KeyValues {
    RegistryValues values;
    bool readable; /* false: the file exists but could not be read */
    FileStamp stamp;
};

struct OpenKey {
    std::string path; /* folder form below the store, "" for the root */
    REGSAM access;
    KeyValues read;
};

struct KeyTable {
    std::mutex lock; /* held through every call */
    std::map<uintptr_t, OpenKey *> keys;
};

KeyTable &key_table()
{
    static KeyTable *table = new KeyTable;
    return *table;
}

/* --- where the store is --- */

/* The program's own folder name; false when it names none, or a name that
   is not one plain folder. */
bool program_folder(std::string *name)
{
    const char *folder = &win32_store_folder != nullptr ? win32_store_folder : nullptr;
    if (folder == nullptr || folder[0] == '\0' || folder[0] == '.' || strchr(folder, '/') != nullptr)
        return false;
    *name = std::string("/") + folder + REGISTRY_FOLDER;
    return true;
}

/* The program's first line of its values files; null when it names none. */
const char *store_header()
{
    return &win32_store_header != nullptr ? win32_store_header : nullptr;
}

bool store_folder(std::string *folder)
{
    std::string name;
    if (!program_folder(&name))
        return false;
    const char *config = getenv("XDG_CONFIG_HOME");
    if (config != NULL && config[0] == '/') {
        *folder = std::string(config) + name;
        return true;
    }
    const char *home = getenv("HOME");
    if (home == NULL || home[0] != '/')
        return false;
    *folder = std::string(home) + "/.config" + name;
    return true;
}

bool is_folder(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/* Creates each missing folder of `path` (mode 0700); *created tells
   whether the last one was made by this call. */
LSTATUS make_folders(const std::string &path, bool *created)
{
    *created = false;
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/')
            continue;
        std::string prefix = path.substr(0, at);
        if (mkdir(prefix.c_str(), 0700) == 0) {
            *created = true;
            continue;
        }
        *created = false;
        if (errno != EEXIST)
            return errno == EACCES || errno == EROFS ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
        if (!is_folder(prefix))
            return ERROR_BADKEY; /* something that is not a key is in the way */
    }
    return ERROR_SUCCESS;
}

/* --- key names --- */

void append_escaped_byte(std::string *out, unsigned char c)
{
    static const char hex[] = "0123456789ABCDEF";
    out->push_back('%');
    out->push_back(hex[c >> 4]);
    out->push_back(hex[c & 15]);
}

/* One key name component as a folder name. */
void append_component(std::string *out, const char *name, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)name[i];
        if (c == '/' || c == '%' || c < 0x20 || c == 0x7F || (c == '.' && i == 0))
            append_escaped_byte(out, c);
        else if (c >= 'A' && c <= 'Z')
            out->push_back((char)(c - 'A' + 'a'));
        else
            out->push_back((char)c);
    }
}

/* Appends the folder form of `sub_key` to `path`. A leading backslash or an
   empty component between two backslashes is refused; one trailing
   backslash is allowed, as on Windows. */
LSTATUS append_key_path(std::string *path, const char *sub_key)
{
    if (sub_key == NULL || sub_key[0] == '\0')
        return ERROR_SUCCESS;
    if (sub_key[0] == '\\')
        return ERROR_BAD_PATHNAME;
    const char *at = sub_key;
    while (*at != '\0') {
        const char *end = at;
        while (*end != '\0' && *end != '\\')
            end++;
        size_t length = (size_t)(end - at);
        if (length == 0)
            return ERROR_BAD_PATHNAME;
        if (length > MAX_KEY_COMPONENT)
            return ERROR_INVALID_PARAMETER;
        if (!path->empty())
            path->push_back('/');
        append_component(path, at, length);
        at = *end == '\\' ? end + 1 : end;
    }
    return path->size() > MAX_KEY_PATH ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

bool same_name(const std::string &a, const char *b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z')
            x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = (unsigned char)(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

RegistryValue *find_value(RegistryValues &values, const char *name)
{
    for (RegistryValue &value : values)
        if (same_name(value.name, name))
            return &value;
    return nullptr;
}

/* --- the values file --- */

FileStamp stamp_of(const struct stat &info)
{
    return FileStamp{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

bool same_stamp(const FileStamp &a, const FileStamp &b)
{
    return a.known && b.known && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

bool read_all(int fd, std::string *text)
{
    size_t total = 0;
    while (total < text->size()) {
        ssize_t got = read(fd, &(*text)[total], text->size() - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break; /* the file shrank meanwhile: what was there */
        total += (size_t)got;
    }
    text->resize(total);
    return true;
}

/* The whole values file of a key folder, and its stamp ("" and no stamp
   when there is none). False when the file is there but can't be read: no
   permission, not a regular file, larger than the store reads, or a read
   error. */
bool read_values_file(const std::string &folder, std::string *text, FileStamp *stamp)
{
    text->clear();
    *stamp = FileStamp{};
    std::string path = folder + "/" + VALUES_FILE;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR; /* no file: no values yet */
    struct stat info;
    bool readable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= MAX_VALUES_FILE;
    if (readable) {
        text->resize((size_t)info.st_size);
        readable = read_all(fd, text);
        *stamp = stamp_of(info);
    }
    close(fd);
    if (!readable)
        text->clear();
    return readable;
}

KeyValues load_values(const std::string &folder)
{
    KeyValues read{RegistryValues(), true, FileStamp{}};
    std::string text;
    read.readable = read_values_file(folder, &text, &read.stamp);
    read.values = registry_parse_values(text);
    return read;
}

/* The values file's stamp now; unknown when there is none. */
FileStamp current_stamp(const std::string &folder)
{
    struct stat info;
    std::string path = folder + "/" + VALUES_FILE;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? stamp_of(info) : FileStamp{};
}

bool write_all(int fd, const std::string &text)
{
    size_t total = 0;
    while (total < text.size()) {
        ssize_t put = write(fd, text.data() + total, text.size() - total);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        total += (size_t)put;
    }
    return true;
}

/* Replaces the values file of the folder open as `folder_fd` atomically:
   a temporary file in the same folder, synced, renamed over the old one;
   *stamp: the new file's. */
LSTATUS replace_values_file(const std::string &folder, int folder_fd, const std::string &text, FileStamp *stamp)
{
    std::string temporary = folder + "/" + VALUES_FILE + ".XXXXXX";
    int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES || errno == EROFS ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
    struct stat info;
    bool written = write_all(fd, text) && fsync(fd) == 0 && fstat(fd, &info) == 0;
    written = close(fd) == 0 && written;
    std::string target = folder + "/" + VALUES_FILE;
    if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return ERROR_CANTWRITE;
    }
    fsync(folder_fd); /* makes the rename itself durable */
    *stamp = stamp_of(info);
    return ERROR_SUCCESS;
}

void put_value(RegistryValues *values, const char *name, DWORD type, const BYTE *data, DWORD size)
{
    std::string bytes(size == 0 ? std::string() : std::string((const char *)data, size));
    RegistryValue *existing = find_value(*values, name);
    if (existing != nullptr) { /* the name keeps the spelling it was first given */
        existing->type = type;
        existing->data = std::move(bytes);
        return;
    }
    values->push_back(RegistryValue{name, type, std::move(bytes)});
}

/* Sets one value in `values` and writes them all to the folder's file;
   on failure `values` is as it was. */
LSTATUS set_and_write(const std::string &folder, int folder_fd, const char *name, DWORD type, const BYTE *data,
                      DWORD size, KeyValues *values)
{
    if (!values->readable)
        return ERROR_CANTREAD; /* what the user had stays as it was */
    RegistryValue *existing = find_value(values->values, name);
    RegistryValue before = existing != nullptr ? *existing : RegistryValue{};
    put_value(&values->values, name, type, data, size);
    FileStamp written{};
    std::string text = registry_format_values(values->values, store_header());
    LSTATUS status = replace_values_file(folder, folder_fd, text, &written);
    if (status == ERROR_SUCCESS)
        values->stamp = written;
    else if (existing != nullptr)
        *existing = std::move(before);
    else
        values->values.pop_back();
    return status;
}

/* Sets one value of the key and writes the key's values back, under an
   exclusive lock on its folder: they are read afresh first unless the file
   is still the one `read` came from. `read` changes only when the result
   reached the disk. */
LSTATUS write_value(const std::string &folder, const char *name, DWORD type, const BYTE *data, DWORD size,
                    KeyValues *read)
{
    int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0)
        return errno == ENOENT ? ERROR_KEY_DELETED : ERROR_CANTWRITE;
    LSTATUS status = ERROR_CANTWRITE;
    if (flock(folder_fd, LOCK_EX) == 0) {
        if (same_stamp(read->stamp, current_stamp(folder))) {
            status = set_and_write(folder, folder_fd, name, type, data, size, read);
        } else {
            KeyValues fresh = load_values(folder);
            status = set_and_write(folder, folder_fd, name, type, data, size, &fresh);
            if (status == ERROR_SUCCESS)
                *read = std::move(fresh);
        }
    }
    close(folder_fd); /* also releases the lock */
    return status;
}

/* --- handles --- */

bool is_predefined(HKEY key)
{
    ULONG_PTR value = (ULONG_PTR)key;
    return value >= (ULONG_PTR)HKEY_CLASSES_ROOT && value <= (ULONG_PTR)HKEY_CLASSES_ROOT + 0xF;
}

/* The folder form of a key handle's path; the table lock is held. */
LSTATUS path_of_handle(KeyTable &table, HKEY key, std::string *path)
{
    if (key == HKEY_CURRENT_USER) {
        path->clear();
        return ERROR_SUCCESS;
    }
    if (is_predefined(key))
        return ERROR_ACCESS_DENIED; /* no store for the other roots */
    auto found = table.keys.find((uintptr_t)key);
    if (found == table.keys.end())
        return ERROR_INVALID_HANDLE;
    *path = found->second->path;
    return ERROR_SUCCESS;
}

/* The absolute folder of the key `sub_key` below `key`. */
LSTATUS resolve_key(KeyTable &table, HKEY key, LPCSTR sub_key, std::string *relative, std::string *folder)
{
    LSTATUS status = path_of_handle(table, key, relative);
    if (status == ERROR_SUCCESS)
        status = append_key_path(relative, sub_key);
    if (status != ERROR_SUCCESS)
        return status;
    std::string root;
    if (!store_folder(&root))
        return ERROR_PATH_NOT_FOUND;
    *folder = relative->empty() ? root : root + "/" + *relative;
    return ERROR_SUCCESS;
}

LSTATUS make_handle(KeyTable &table, const std::string &relative, const std::string &folder, REGSAM access,
                    PHKEY result)
{
    OpenKey *key = new (std::nothrow) OpenKey{relative, access, load_values(folder)};
    if (key == nullptr)
        return ERROR_NOT_ENOUGH_MEMORY;
    table.keys[(uintptr_t)key] = key;
    *result = (HKEY)key;
    return ERROR_SUCCESS;
}

/* The values and access behind a handle. HKEY_CURRENT_USER itself holds
   no copy: its values are read from the store at each call. */
struct KeyView {
    OpenKey *key;      /* null for HKEY_CURRENT_USER */
    KeyValues scratch; /* its values, for HKEY_CURRENT_USER */
    KeyValues *values;
    std::string folder;
    REGSAM access;
};

LSTATUS view_key(KeyTable &table, HKEY key, KeyView *view)
{
    std::string root;
    if (key == HKEY_CURRENT_USER) {
        if (!store_folder(&root))
            return ERROR_PATH_NOT_FOUND;
        view->key = nullptr;
        view->folder = root;
        view->scratch = load_values(root);
        view->values = &view->scratch;
        view->access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    std::string relative;
    LSTATUS status = path_of_handle(table, key, &relative);
    if (status != ERROR_SUCCESS)
        return status;
    if (!store_folder(&root))
        return ERROR_PATH_NOT_FOUND;
    view->key = table.keys[(uintptr_t)key];
    view->folder = relative.empty() ? root : root + "/" + relative;
    view->values = &view->key->read;
    view->access = view->key->access;
    return ERROR_SUCCESS;
}

/* view_key, for a handle that must have been opened with `right`. */
LSTATUS view_key_for(KeyTable &table, HKEY key, REGSAM right, KeyView *view)
{
    LSTATUS status = view_key(table, key, view);
    if (status == ERROR_SUCCESS && (view->access & right) == 0)
        return ERROR_ACCESS_DENIED;
    return status;
}

bool valid_security(const SECURITY_ATTRIBUTES *security)
{
    return security == NULL ||
           (security->nLength == sizeof(SECURITY_ATTRIBUTES) && security->lpSecurityDescriptor == NULL);
}

LSTATUS answer_query(const RegistryValue &value, LPDWORD type, LPBYTE data, LPDWORD data_size)
{
    DWORD size = (DWORD)value.data.size();
    if (type != NULL)
        *type = value.type;
    if (data == NULL) {
        if (data_size != NULL)
            *data_size = size;
        return ERROR_SUCCESS;
    }
    if (size > *data_size) {
        *data_size = size; /* the buffer is left as it was */
        return ERROR_MORE_DATA;
    }
    if (size > 0)
        memcpy(data, value.data.data(), size);
    *data_size = size;
    return ERROR_SUCCESS;
}

} // namespace

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM access, PHKEY result)
{
    if (result == NULL)
        return ERROR_INVALID_PARAMETER;
    *result = NULL;
    if (options != 0 || (access & ~SUPPORTED_ACCESS) != 0)
        return ERROR_INVALID_PARAMETER;
    KeyTable &table = key_table();
    std::lock_guard<std::mutex> guard(table.lock);
    std::string relative, folder;
    LSTATUS status = resolve_key(table, key, sub_key, &relative, &folder);
    if (status != ERROR_SUCCESS)
        return status;
    if (!relative.empty() && !is_folder(folder)) /* the root itself always exists */
        return ERROR_FILE_NOT_FOUND;
    return make_handle(table, relative, folder, access, result);
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR key_class, DWORD options,
                               REGSAM access, CONST LPSECURITY_ATTRIBUTES security, PHKEY result,
                               LPDWORD disposition)
{
    if (result == NULL)
        return ERROR_INVALID_PARAMETER;
    *result = NULL;
    /* Classes are not stored and volatile keys are not kept, so neither is
       accepted. */
    bool has_class = key_class != NULL && key_class[0] != '\0';
    if (sub_key == NULL || reserved != 0 || has_class || options != REG_OPTION_NON_VOLATILE ||
        (access & ~SUPPORTED_ACCESS) != 0 || !valid_security(security))
        return ERROR_INVALID_PARAMETER;
    KeyTable &table = key_table();
    std::lock_guard<std::mutex> guard(table.lock);
    std::string relative, folder;
    LSTATUS status = resolve_key(table, key, sub_key, &relative, &folder);
    bool created = false;
    if (status == ERROR_SUCCESS)
        status = make_folders(folder, &created);
    if (status == ERROR_SUCCESS)
        status = make_handle(table, relative, folder, access, result);
    if (status == ERROR_SUCCESS && disposition != NULL)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return status;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD data_size)
{
    if (reserved != NULL || (data != NULL && data_size == NULL))
        return ERROR_INVALID_PARAMETER;
    KeyTable &table = key_table();
    std::lock_guard<std::mutex> guard(table.lock);
    KeyView view;
    LSTATUS status = view_key_for(table, key, KEY_QUERY_VALUE, &view);
    if (status != ERROR_SUCCESS)
        return status;
    const RegistryValue *value = find_value(view.values->values, value_name == NULL ? "" : value_name);
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    return answer_query(*value, type, data, data_size);
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR value_name, DWORD reserved, DWORD type, CONST BYTE *data,
                              DWORD data_size)
{
    const char *name = value_name == NULL ? "" : value_name;
    if (reserved != 0 || (data == NULL && data_size > 0) || data_size > REGISTRY_MAX_VALUE_DATA ||
        strlen(name) > REGISTRY_MAX_VALUE_NAME)
        return ERROR_INVALID_PARAMETER;
    KeyTable &table = key_table();
    std::lock_guard<std::mutex> guard(table.lock);
    KeyView view;
    LSTATUS status = view_key_for(table, key, KEY_SET_VALUE, &view);
    if (status != ERROR_SUCCESS)
        return status;
    if (view.key == nullptr) { /* the root folder may not be there yet */
        bool created = false;
        status = make_folders(view.folder, &created);
        if (status != ERROR_SUCCESS)
            return status;
    }
    return write_value(view.folder, name, type, data, data_size, view.values);
}

LSTATUS WINAPI RegCloseKey(HKEY key)
{
    if (is_predefined(key))
        return ERROR_SUCCESS; /* closing a root is allowed and does nothing */
    KeyTable &table = key_table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.keys.find((uintptr_t)key);
    if (found == table.keys.end())
        return ERROR_INVALID_HANDLE;
    delete found->second;
    table.keys.erase(found);
    return ERROR_SUCCESS;
}
