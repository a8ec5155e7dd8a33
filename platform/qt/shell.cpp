/* Shell drag-and-drop (shell32) on Qt.

   DragAcceptFiles marks a window's widget as accepting drops. When files
   are dropped on it, the window manager's widget hands the drop's data to
   qt_handle_drop, which takes the local files among the dropped URLs,
   packs their paths into an HDROP and posts WM_DROPFILES with it, as the
   Windows shell does. The HDROP is a moveable global memory block laid out
   as Windows lays it out (a DROPFILES header, then the names, each
   NUL-terminated, then an empty name); DragQueryFileA reads it and
   DragFinish frees it.

   Local files: file:///path, file://localhost/path, file://<this host's
   name>/path and file:/path. The path is the URL's path with its
   percent-encoding undone byte for byte, straight from the URL's encoded
   bytes (never through QString), so a name that is not valid UTF-8 comes
   out as the exact bytes that name the file. A query or fragment is not
   part of the path. Anything else is not a file and is left out: another
   scheme (http:), another host (file://server/share), a relative or
   malformed URL (a '%' not followed by two hex digits, an encoded NUL). A
   drop that holds no local file is not taken. */
#include <windows.h>

#include "qt_backend.h"

#include <QList>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <ctype.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const char ACCEPTS_FILES[] = "win32_accepts_files";
const char URI_LIST[] = "text/uri-list";
constexpr size_t HOST_NAME_SIZE = 256;
constexpr UINT COUNT_QUERY = 0xFFFFFFFF;

/* The header of an HDROP block, as DROPFILES is laid out. */
struct DropHeader {
    DWORD files_offset; /* from the start of the block to the first name */
    POINT point;        /* where the drop happened: not known here, 0, 0 */
    BOOL non_client;
    BOOL wide;          /* the names are narrow strings */
};

/* Undoes %XX byte for byte; false for a malformed escape or an encoded
   NUL, which no path can hold. */
bool percent_decode(const std::string &encoded, std::string *decoded)
{
    for (size_t i = 0; i < encoded.size(); i++) {
        if (encoded[i] != '%')
            continue;
        if (i + 2 >= encoded.size() || !isxdigit((unsigned char)encoded[i + 1]) ||
            !isxdigit((unsigned char)encoded[i + 2]))
            return false;
    }
    QByteArray bytes = QByteArray::fromPercentEncoding(QByteArray::fromStdString(encoded));
    if (bytes.contains('\0'))
        return false;
    *decoded = bytes.toStdString();
    return true;
}

bool is_local_host(const std::string &host)
{
    if (host.empty() || strcasecmp(host.c_str(), "localhost") == 0)
        return true;
    char own[HOST_NAME_SIZE];
    if (gethostname(own, sizeof own) != 0)
        return false;
    own[sizeof own - 1] = '\0';
    return strcasecmp(host.c_str(), own) == 0;
}

/* The local path a URL names, when it names one. */
bool local_path_of(const std::string &url, std::string *path)
{
    if (url.size() < 5 || strncasecmp(url.c_str(), "file:", 5) != 0)
        return false;
    std::string rest = url.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        size_t slash = rest.find('/', 2);
        if (slash == std::string::npos || !is_local_host(rest.substr(2, slash - 2)))
            return false;
        rest = rest.substr(slash);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    path->clear();
    return !rest.empty() && rest[0] == '/' && percent_decode(rest, path);
}

/* The local paths of a text/uri-list: one URL a line (CR LF, or LF alone),
   '#' lines are comments. */
std::vector<std::string> local_paths_of(const QByteArray &list)
{
    std::vector<std::string> paths;
    for (const QByteArray &raw : list.split('\n')) {
        QByteArray line = raw.trimmed();
        std::string path;
        if (!line.isEmpty() && line[0] != '#' && local_path_of(line.toStdString(), &path))
            paths.push_back(path);
    }
    return paths;
}

QByteArray uri_list_of(const QMimeData *data)
{
    QByteArray list = data->data(URI_LIST);
    if (!list.isEmpty() || !data->hasUrls())
        return list;
    for (const QUrl &url : data->urls()) /* the encoded form keeps every byte */
        list += url.toEncoded() + "\r\n";
    return list;
}

HDROP make_drop(const std::vector<std::string> &paths)
{
    SIZE_T size = sizeof(DropHeader) + 1;
    for (const std::string &path : paths)
        size += path.size() + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, size);
    BYTE *at = block != NULL ? (BYTE *)GlobalLock(block) : NULL;
    if (at == NULL) {
        GlobalFree(block);
        return NULL;
    }
    DropHeader header = {sizeof(DropHeader), {0, 0}, FALSE, FALSE};
    memcpy(at, &header, sizeof header);
    SIZE_T offset = sizeof header;
    for (const std::string &path : paths) {
        memcpy(at + offset, path.c_str(), path.size() + 1);
        offset += path.size() + 1;
    }
    GlobalUnlock(block); /* the final empty name is the zero fill */
    return (HDROP)block;
}

/* The names of an HDROP block, read within the block. */
struct DropNames {
    const char *first;
    const char *end;
};

bool read_drop(const BYTE *block, SIZE_T size, DropNames *names)
{
    DropHeader header;
    if (size < sizeof header)
        return false;
    memcpy(&header, block, sizeof header);
    if (header.wide || header.files_offset < sizeof header || header.files_offset >= size)
        return false;
    names->first = (const char *)block + header.files_offset;
    names->end = (const char *)block + size;
    return true;
}

/* The name at `index`, or null past the last one. */
const char *drop_name(const DropNames &names, UINT index, UINT *count)
{
    const char *at = names.first;
    *count = 0;
    while (at < names.end && *at != '\0') {
        const char *nul = (const char *)memchr(at, '\0', (size_t)(names.end - at));
        if (nul == NULL)
            return NULL; /* an unterminated name ends the list */
        if (*count == index)
            return at;
        (*count)++;
        at = nul + 1;
    }
    return NULL;
}

UINT query_drop(const DropNames &names, UINT index, LPSTR file, UINT size)
{
    UINT count = 0;
    const char *name = drop_name(names, index, &count);
    if (index == COUNT_QUERY)
        return count;
    if (name == NULL)
        return 0;
    UINT length = (UINT)strlen(name);
    if (file == NULL)
        return length; /* the size needed, less the terminator */
    if (size == 0)
        return 0;
    UINT copied = length < size - 1 ? length : size - 1;
    memcpy(file, name, copied);
    file[copied] = '\0';
    return copied;
}

} // namespace

bool qt_accepts_drops(HWND window)
{
    QWidget *widget = qt_widget_of(window);
    return widget != nullptr && widget->property(ACCEPTS_FILES).toBool();
}

bool qt_handle_drop(HWND window, const QMimeData *data)
{
    if (data == nullptr || !qt_accepts_drops(window))
        return false;
    std::vector<std::string> paths = local_paths_of(uri_list_of(data));
    if (paths.empty())
        return false;
    HDROP drop = make_drop(paths);
    if (drop == NULL)
        return false;
    if (!PostMessageA(window, WM_DROPFILES, (WPARAM)drop, 0)) {
        GlobalFree((HGLOBAL)drop);
        return false;
    }
    return true;
}

VOID WINAPI DragAcceptFiles(HWND window, BOOL accept)
{
    QWidget *widget = qt_widget_of(window);
    if (widget == nullptr)
        return;
    widget->setProperty(ACCEPTS_FILES, accept != FALSE);
    widget->setAcceptDrops(accept != FALSE);
}

UINT WINAPI DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size)
{
    SIZE_T block_size = GlobalSize((HGLOBAL)drop);
    const BYTE *block = (const BYTE *)GlobalLock((HGLOBAL)drop);
    if (block == NULL)
        return 0;
    DropNames names;
    UINT result = read_drop(block, block_size, &names) ? query_drop(names, index, file, size) : 0;
    GlobalUnlock((HGLOBAL)drop);
    return result;
}

VOID WINAPI DragFinish(HDROP drop)
{
    GlobalFree((HGLOBAL)drop);
}
