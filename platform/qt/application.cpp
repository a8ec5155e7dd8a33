/* The Qt application under our Win32 subset, made on first need: the first
   call that needs the screen (registering a class, a window, a message
   box, the message loop, a system icon, the cursor ...) connects to the
   display, as a window manager connects on first use; until then a program
   runs without anything of Qt. Our own `main` names the program and its
   desktop entry beforehand and ends the application after WinMain; a
   program (a test) that never called it gets a fallback name. WinMain's
   command line; the seam table, empty unless a testing library fills it. */
#include "qt_backend.h"
#include "seam.h"
#include "user_internal.h"
#include "win32_program.h"

#include <QApplication>

#include <fontconfig/fontconfig.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

char program_name[] = "win32ui";
int qt_argc = 1;
char *qt_argv[] = {program_name, nullptr};
const char *desktop_file_id = nullptr;
QApplication *made_by_us = nullptr;

/* The length of the longest start of text[0 .. length) that ends at a
   character boundary of UTF-8. */
size_t utf8_cut(const char *text, size_t length)
{
    while (length > 0 && ((unsigned char)text[length] & 0xC0) == 0x80)
        length--;
    return length;
}

bool environment_has(const char *name)
{
    const char *value = getenv(name);
    return value != nullptr && value[0] != '\0';
}

/* One platform name of QT_QPA_PLATFORM, its options (after a colon) left
   out: whether it can start here. */
bool platform_reachable(const char *name, size_t length)
{
    if (length == 3 && memcmp(name, "xcb", 3) == 0)
        return environment_has("DISPLAY");
    if (length >= 7 && memcmp(name, "wayland", 7) == 0)
        return environment_has("WAYLAND_DISPLAY") || environment_has("WAYLAND_SOCKET");
    return length > 0;
}

QtMessageHandler handler_before_start = nullptr;

/* Qt's messages while the application is made: a platform that can't start
   (a DISPLAY that leads to no server) is a fatal message, which Qt ends in
   abort(); here it ends in one line and status 1 instead, as no display at
   all does (our main). Qt's warnings before it, which say why, pass. */
void start_up_message(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        fprintf(stderr, "%s: the display could not be reached: check DISPLAY (or WAYLAND_DISPLAY), or run it under xvfb-run\n",
                qt_program_name());
        fflush(stderr);
        /* Nothing is saved yet; workers already started end with the process. */
        _exit(1);
    }
    handler_before_start(type, context, text);
}

DWORD WINAPI load_font_configuration(LPVOID)
{
    FcInit();
    return 0;
}

/* Makes the application when there is none. Qt's fonts come from
   fontconfig, whose configuration and caches take milliseconds to load:
   for a window that shows text at once they load on their own thread
   while the application reaches the display, and are there when the
   window first measures its text (FcInit is what Qt calls first; once
   done it returns at once). */
void make_application(bool text_at_once)
{
    if (QCoreApplication::instance() != nullptr)
        return;
    HANDLE fonts = text_at_once ? CreateThread(nullptr, 0, load_font_configuration, nullptr, 0, nullptr) : nullptr;
    /* Lives until qt_end_application, or as long as the process. */
    handler_before_start = qInstallMessageHandler(start_up_message);
    made_by_us = new QApplication(qt_argc, qt_argv);
    qInstallMessageHandler(handler_before_start);
    if (fonts != nullptr) {
        WaitForSingleObject(fonts, INFINITE);
        CloseHandle(fonts);
    }
    if (desktop_file_id != nullptr)
        QGuiApplication::setDesktopFileName(QString::fromUtf8(desktop_file_id));
}

} // namespace

const PlatformSeam *platform_seam = nullptr;

void qt_name_application(char *program, const char *desktop_file)
{
    if (program != nullptr)
        qt_argv[0] = program;
    desktop_file_id = desktop_file;
}

const char *qt_program_name(void)
{
    const char *slash = strrchr(qt_argv[0], '/');
    return slash != nullptr ? slash + 1 : qt_argv[0];
}

void qt_ensure_application(void)
{
    make_application(false);
    user_install_text_hook();
}

void qt_ensure_application_for_text(void)
{
    make_application(true);
    user_install_text_hook();
}

bool qt_display_named(void)
{
    const char *platforms = getenv("QT_QPA_PLATFORM");
    if (platforms == nullptr || platforms[0] == '\0')
        return environment_has("DISPLAY") || environment_has("WAYLAND_DISPLAY") || environment_has("WAYLAND_SOCKET");
    /* Qt tries the names of a list such as "wayland;xcb" in turn. */
    for (const char *name = platforms; *name != '\0';) {
        size_t length = strcspn(name, ";");
        size_t bare = strcspn(name, ":;");
        if (platform_reachable(name, bare))
            return true;
        name += length;
        if (*name == ';')
            name++;
    }
    return false;
}

void qt_end_application(void)
{
    delete made_by_us;
    made_by_us = nullptr;
}

size_t win32_build_command_line(int argc, char *const *argv, char *line, size_t size)
{
    size_t total = 0, used = 0;
    bool full = size == 0;
    for (int i = 1; i < argc; i++) {
        const char *parts[2] = {i > 1 ? " " : "", argv[i]};
        for (const char *part : parts) {
            size_t n = strlen(part);
            total += n;
            if (full)
                continue;
            size_t room = size - 1 - used;
            size_t take = n <= room ? n : utf8_cut(part, room);
            memcpy(line + used, part, take);
            used += take;
            full = take < n;
        }
    }
    if (size > 0)
        line[used] = '\0';
    return total;
}
