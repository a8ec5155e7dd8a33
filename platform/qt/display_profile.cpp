/* The display's colour profile (GetICMProfileA, gdi32 on Windows) and the
   word that it changed. On X11 a colour-managed desktop publishes each
   monitor's ICC profile as a property of 8-bit items on the root window:
   _ICC_PROFILE for the first monitor, _ICC_PROFILE_n for monitor n >= 1,
   counted in the order of Qt's screens (the primary first, as Xinerama
   lists them). Windows gives a profile's file name, not its bytes: here the
   bytes are written to a file of the user's own, named by their content,
   and that file's name is the answer. Other Qt platforms (offscreen,
   Wayland) publish no profile. All of it runs on the user-interface thread. */
#include "qt_backend.h"
#include "qt_widgets.h"
#include "user_internal.h"
#include "gdi_internal.h"
#include "seam.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t PROFILE_PATH_SIZE = 4096;
/* The largest profile read, in 32-bit units (64 MiB): real ones are
   kilobytes, a few megabytes at most. */
constexpr uint32_t MAX_PROFILE_UNITS = 16u * 1024 * 1024;
/* The monitors whose profile changes are watched. */
constexpr int WATCHED_SCREENS = 16;
/* What WM_DISPLAYCHANGE's first parameter gives: the bits per pixel. */
constexpr WPARAM DISPLAY_BITS = 32;

/* The folder that holds the profiles' files, empty until made. */
char profile_folder[PROFILE_PATH_SIZE];

/* ---- The profile's bytes on X11 ---- */

xcb_connection_t *x11_connection(void)
{
    auto *x11 = qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

/* The root window of the display's default screen (DISPLAY's ".n"). */
xcb_window_t x11_root(xcb_connection_t *connection)
{
    int screen = 0;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    free(host);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; it.rem > 0 && screen > 0; screen--)
        xcb_screen_next(&it);
    return it.rem > 0 ? it.data->root : (xcb_window_t)XCB_WINDOW_NONE;
}

/* The property's name for a monitor: there is no _ICC_PROFILE_0. */
void profile_atom_name(int screen, char *name, size_t size)
{
    if (screen == 0)
        snprintf(name, size, "_ICC_PROFILE");
    else
        snprintf(name, size, "_ICC_PROFILE_%d", screen);
}

xcb_atom_t profile_atom(xcb_connection_t *connection, int screen, bool only_if_exists)
{
    char name[32];
    profile_atom_name(screen, name, sizeof name);
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, only_if_exists, (uint16_t)strlen(name), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    xcb_atom_t atom = reply != nullptr ? reply->atom : (xcb_atom_t)XCB_ATOM_NONE;
    free(reply);
    return atom;
}

/* The monitor's published profile, or null when there is none: a property
   of 8-bit items that holds something. The caller frees the reply. */
xcb_get_property_reply_t *read_profile_property(int screen)
{
    xcb_connection_t *connection = x11_connection();
    if (connection == nullptr)
        return nullptr;
    xcb_window_t root = x11_root(connection);
    xcb_atom_t atom = profile_atom(connection, screen, true);
    if (root == XCB_WINDOW_NONE || atom == XCB_ATOM_NONE)
        return nullptr;
    xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, root, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, MAX_PROFILE_UNITS);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (reply != nullptr && (reply->format != 8 || reply->bytes_after != 0 || xcb_get_property_value_length(reply) <= 0)) {
        free(reply);
        reply = nullptr;
    }
    return reply;
}

/* ---- The file that holds the bytes ---- */

/* A real folder (not a link) of the user's that no one else may enter. */
bool folder_is_private(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

/* A folder inside the user's runtime folder, which is private and ends with
   the session: its name can be fixed, since no one else can make it. */
bool make_runtime_folder(char *folder, size_t size)
{
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/' || !folder_is_private(runtime))
        return false;
    int n = snprintf(folder, size, "%s/win32-icc-profiles", runtime);
    if (n < 0 || (size_t)n >= size)
        return false;
    if (mkdir(folder, 0700) != 0 && errno != EEXIST)
        return false;
    return folder_is_private(folder);
}

/* Removes the temporary folder and the files in it when the process ends. */
void remove_temporary_folder(void)
{
    DIR *dir = opendir(profile_folder);
    if (dir != nullptr) {
        while (struct dirent *entry = readdir(dir)) {
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                unlinkat(dirfd(dir), entry->d_name, 0);
        }
        closedir(dir);
    }
    rmdir(profile_folder);
}

/* Without a runtime folder: a folder of a name no one can guess, made by
   mkdtemp (private, never an existing one), for this process alone. */
bool make_temporary_folder(char *folder, size_t size)
{
    const char *tmp = getenv("TMPDIR");
    if (tmp == nullptr || tmp[0] != '/')
        tmp = "/tmp";
    int n = snprintf(folder, size, "%s/win32-icc-XXXXXX", tmp);
    return n > 0 && (size_t)n < size && mkdtemp(folder) != nullptr;
}

bool ensure_profile_folder(void)
{
    if (profile_folder[0] != '\0')
        return true;
    char folder[PROFILE_PATH_SIZE];
    if (make_runtime_folder(folder, sizeof folder)) {
        memcpy(profile_folder, folder, sizeof folder);
        return true;
    }
    if (!make_temporary_folder(folder, sizeof folder))
        return false;
    memcpy(profile_folder, folder, sizeof folder);
    atexit(remove_temporary_folder);
    return true;
}

/* FNV-1a, 64 bits: the file's name by its bytes. */
uint64_t content_hash(const BYTE *bytes, size_t length)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; i++)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

/* Whether the regular file at `path` holds exactly these bytes. */
bool file_holds(const char *path, const BYTE *bytes, size_t length)
{
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (size_t)st.st_size == length;
    BYTE chunk[16384];
    for (size_t done = 0; same && done < length;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        same = got > 0 && (size_t)got <= length - done && memcmp(chunk, bytes + done, (size_t)got) == 0;
        done += got > 0 ? (size_t)got : 0;
    }
    close(fd);
    return same;
}

bool write_all(int fd, const BYTE *bytes, size_t length)
{
    while (length > 0) {
        ssize_t put = write(fd, bytes, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        length -= (size_t)put;
    }
    return true;
}

/* Writes the bytes to a new file beside `path` and renames it over `path`,
   so that a reader never sees half a profile. */
DWORD replace_file(const char *path, const BYTE *bytes, size_t length)
{
    char temporary[PROFILE_PATH_SIZE];
    int n = snprintf(temporary, sizeof temporary, "%s/.new-XXXXXX", profile_folder);
    if (n < 0 || (size_t)n >= sizeof temporary)
        return ERROR_FILENAME_EXCED_RANGE;
    int fd = mkstemp(temporary);
    if (fd < 0)
        return ERROR_CANNOT_MAKE;
    bool written = write_all(fd, bytes, length);
    written = close(fd) == 0 && written;
    if (written && rename(temporary, path) == 0)
        return ERROR_SUCCESS;
    unlink(temporary);
    return ERROR_WRITE_FAULT;
}

/* The name of a file that holds these bytes, written when needed. */
DWORD store_profile(const BYTE *bytes, size_t length, char *path, size_t size)
{
    if (!ensure_profile_folder())
        return ERROR_CANNOT_MAKE;
    int n = snprintf(path, size, "%s/%016llx-%zu.icc", profile_folder,
                     (unsigned long long)content_hash(bytes, length), length);
    if (n < 0 || (size_t)n >= size)
        return ERROR_FILENAME_EXCED_RANGE;
    return file_holds(path, bytes, length) ? ERROR_SUCCESS : replace_file(path, bytes, length);
}

/* ---- Which monitor ---- */

int screen_index(QScreen *screen)
{
    int index = (int)QGuiApplication::screens().indexOf(screen);
    return index > 0 ? index : 0;
}

/* The monitor a device context draws on: a window's paint DC, the monitor
   its window is on; any other DC (a memory DC), the primary one. False for
   a handle that is no DC. */
bool screen_of_dc(HDC dc, int *screen)
{
    for (int i = 0; i < MAX_WINDOWS; i++) {
        WindowRecord *record = user_window_slot(i);
        if (record->handle != nullptr && record->kind == WINDOW_TOP && record->paint_dc == dc) {
            *screen = screen_index(record->widget->screen());
            return true;
        }
    }
    *screen = screen_index(QGuiApplication::primaryScreen());
    return gdi_dc_from_handle(dc) != nullptr;
}

/* The profile's file for a monitor, or why there is none. */
DWORD profile_file(int screen, char *path, size_t size)
{
    xcb_get_property_reply_t *reply = read_profile_property(screen);
    const BYTE *published = nullptr;
    size_t length = 0;
    if (reply == nullptr && platform_seam != nullptr && platform_seam->display_profile != nullptr &&
        platform_seam->display_profile(&published, &length))
        return store_profile(published, length, path, size);
    /* Windows fails when no profile is associated with the device; a
       monitor that publishes none has only sRGB to go by. */
    if (reply == nullptr)
        return ERROR_FILE_NOT_FOUND;
    DWORD error = store_profile((const BYTE *)xcb_get_property_value(reply),
                                (size_t)xcb_get_property_value_length(reply), path, size);
    free(reply);
    return error;
}

/* ---- Telling the windows ---- */

/* Windows has no message of its own for a new profile or for a window that
   moved to another monitor; what it tells every top-level window when its
   displays change is WM_DISPLAYCHANGE (the bits per pixel, and the screen's
   size in device pixels), and that is what the windows get here. Windows
   sends it; it is posted here, as the event that brings the change is no
   place to call a window procedure from. */
void post_display_change(WindowRecord *record)
{
    QScreen *screen = record->widget != nullptr ? record->widget->screen() : QGuiApplication::primaryScreen();
    QSize pixels = screen != nullptr ? screen->geometry().size() * screen->devicePixelRatio() : QSize();
    PostMessageA(record->handle, WM_DISPLAYCHANGE, DISPLAY_BITS, MAKELPARAM(pixels.width(), pixels.height()));
}

void post_display_change_to_all(void)
{
    for (int i = 0; i < MAX_WINDOWS; i++) {
        WindowRecord *record = user_window_slot(i);
        if (record->handle != nullptr && record->kind == WINDOW_TOP)
            post_display_change(record);
    }
}

/* Watches the root window for the profiles' properties. */
class ProfileWatch : public QAbstractNativeEventFilter {
public:
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t atoms[WATCHED_SCREENS] = {};

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *event = (const xcb_generic_event_t *)message;
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        auto *change = (const xcb_property_notify_event_t *)event;
        if (change->window != root)
            return false;
        for (xcb_atom_t atom : atoms) {
            if (atom != XCB_ATOM_NONE && atom == change->atom) {
                post_display_change_to_all();
                break;
            }
        }
        return false; /* Qt reads the root's other properties itself */
    }
};

ProfileWatch *watch = nullptr;
QCoreApplication *watched_application = nullptr;

/* Adds property changes to the events this program takes from the root,
   keeping those Qt asked for. */
void select_root_properties(xcb_connection_t *connection, xcb_window_t root)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr);
    uint32_t mask = attributes != nullptr ? attributes->your_event_mask : 0;
    free(attributes);
    if ((mask & XCB_EVENT_MASK_PROPERTY_CHANGE) == 0) {
        mask |= XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
    }
}

} // namespace

void user_watch_display_profiles(void)
{
    if (qApp == nullptr || watched_application == qApp)
        return;
    watched_application = qApp;
    xcb_connection_t *connection = x11_connection();
    if (connection == nullptr)
        return;
    if (watch == nullptr)
        watch = new ProfileWatch; /* lives as long as the process */
    watch->root = x11_root(connection);
    for (int screen = 0; screen < WATCHED_SCREENS; screen++)
        watch->atoms[screen] = profile_atom(connection, screen, false);
    select_root_properties(connection, watch->root);
    qApp->installNativeEventFilter(watch);
}

void user_follow_screen(TopWindow *top)
{
    QWindow *window = top->windowHandle();
    if (window == nullptr || top->screen_link)
        return;
    top->screen_link = QObject::connect(window, &QWindow::screenChanged, top, [top] {
        if (WindowRecord *record = user_window(top->handle))
            post_display_change(record);
    });
}

BOOL WINAPI GetICMProfileA(HDC dc, LPDWORD size, LPSTR filename)
{
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    qt_ensure_application();
    int screen = 0;
    if (!screen_of_dc(dc, &screen)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    char path[PROFILE_PATH_SIZE];
    DWORD error = profile_file(screen, path, sizeof path);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    /* The size in and out counts the terminating null. */
    DWORD needed = (DWORD)strlen(path) + 1;
    DWORD room = *size;
    *size = needed;
    /* A null buffer asks for the size alone: TRUE, as documented. */
    if (filename == nullptr)
        return TRUE;
    if (room < needed) { /* FALSE, and the size needed */
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(filename, path, needed);
    return TRUE;
}
