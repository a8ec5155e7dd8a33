/* A script for driving a whole program from outside, for tests that run it
   as a process (headless, or in a real X server): the environment variable
   WIN32UI_SCRIPT holds steps separated by ';', and each step runs when the
   program's message loop has nothing left to do, so every step sees the
   effects of the one before. Steps (the "main window" is the oldest
   top-level window):

     size W H              the main window's client area becomes W x H device pixels
     dialog ACTION [ID]    answer the next dialog (ACTION: command, enter, escape, close)
     livedialog ACTION [ID]  the same, with the dialog shown
     msgbox ID             answer the next message box with ID
     livemsgbox ACTION [ID]
     command ID            WM_COMMAND (from a menu) to the main window
     menu N                opens popup N of the main window's menu bar (WM_INITMENU first)
                           and leaves it open, for a screenshot
     key KEY [ctrl] [shift] [alt]   a key through the queue: KEY is a letter,
                           a digit, F1...F12, INSERT, DELETE, ESCAPE, RETURN or a number
     save PATH             the main window's painted pixels as an image file (by extension)
     records PATH          what the dialogs and message boxes showed, as text
     ready PATH            writes "x y width height" of the client area on the screen
                           (device pixels); PATH may be a FIFO. The window system may
                           show the last paint a moment later
     waitfile PATH         waits until PATH exists
     close                 the main window's close box

   Nothing happens without the variable. */
#include "qt_widgets.h"
#include "testing_internal.h"
#include "user_internal.h"
#include "win32/testing_user.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

constexpr int MAX_STEPS = 64;
constexpr int MAX_WORDS = 6;
constexpr int WORD_SIZE = 512;

struct Step {
    int count;
    char words[MAX_WORDS][WORD_SIZE];
};

Step steps[MAX_STEPS];
int step_count = 0;
int next_step = 0;
bool loaded = false;
QFileSystemWatcher *watcher = nullptr;

void split_step(const char *text, Step *step)
{
    step->count = 0;
    const char *p = text;
    while (*p != '\0' && step->count < MAX_WORDS) {
        while (*p == ' ' || *p == '\t')
            p++;
        size_t n = strcspn(p, " \t");
        if (n == 0)
            break;
        size_t copy = n < WORD_SIZE - 1 ? n : WORD_SIZE - 1;
        memcpy(step->words[step->count], p, copy);
        step->words[step->count][copy] = '\0';
        step->count++;
        p += n;
    }
}

void load_script(void)
{
    loaded = true;
    const char *script = getenv("WIN32UI_SCRIPT");
    if (script == nullptr)
        return;
    const char *p = script;
    while (*p != '\0' && step_count < MAX_STEPS) {
        size_t n = strcspn(p, ";");
        char text[MAX_WORDS * WORD_SIZE];
        size_t copy = n < sizeof text - 1 ? n : sizeof text - 1;
        memcpy(text, p, copy);
        text[copy] = '\0';
        split_step(text, &steps[step_count]);
        if (steps[step_count].count > 0)
            step_count++;
        p += n + (p[n] == ';' ? 1 : 0);
    }
}

int action_of(const char *word)
{
    if (strcasecmp(word, "enter") == 0)
        return TEST_ANSWER_ENTER;
    if (strcasecmp(word, "escape") == 0)
        return TEST_ANSWER_ESCAPE;
    if (strcasecmp(word, "close") == 0)
        return TEST_ANSWER_CLOSE;
    return TEST_ANSWER_COMMAND;
}

/* "dialog 1" is the command 1; "dialog command 1", "dialog enter". */
void answer(const Step &s, bool dialog, bool live)
{
    bool named = s.count > 1 && strcasecmp(s.words[1], "command") == 0;
    int action = s.count > 1 ? action_of(s.words[1]) : TEST_ANSWER_ENTER;
    const char *id_word = named ? (s.count > 2 ? s.words[2] : "0") : (s.count > 1 ? s.words[1] : "0");
    int id = action == TEST_ANSWER_COMMAND ? atoi(id_word) : (s.count > 2 ? atoi(s.words[2]) : 0);
    if (dialog)
        live ? test_answer_dialog_live(action, id) : test_answer_dialog(action, id);
    else
        live ? test_answer_message_box_live(action, id) : test_answer_message_box(id);
}

struct KeyName {
    const char *name;
    UINT vk;
};

const KeyName KEY_NAMES[] = {{"INSERT", VK_INSERT}, {"DELETE", VK_DELETE}, {"ESCAPE", VK_ESCAPE},
                             {"RETURN", VK_RETURN}, {"SPACE", VK_SPACE},   {"TAB", VK_TAB},
                             {"LEFT", VK_LEFT},     {"RIGHT", VK_RIGHT},   {"UP", VK_UP},
                             {"DOWN", VK_DOWN},     {"HOME", VK_HOME},     {"END", VK_END}};

UINT key_of(const char *word)
{
    if (strlen(word) == 1 && ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= '0' && word[0] <= '9')))
        return (UINT)word[0];
    if (strlen(word) == 1 && word[0] >= 'a' && word[0] <= 'z')
        return (UINT)(word[0] - 'a' + 'A');
    if ((word[0] == 'F' || word[0] == 'f') && atoi(word + 1) >= 1 && atoi(word + 1) <= 12)
        return VK_F1 + (UINT)(atoi(word + 1) - 1);
    for (const KeyName &k : KEY_NAMES)
        if (strcasecmp(k.name, word) == 0)
            return k.vk;
    return (UINT)strtoul(word, nullptr, 0);
}

void post_key(const Step &s, HWND main)
{
    UINT modifiers = 0;
    for (int i = 2; i < s.count; i++) {
        if (strcasecmp(s.words[i], "ctrl") == 0)
            modifiers |= TEST_KEY_CONTROL;
        else if (strcasecmp(s.words[i], "shift") == 0)
            modifiers |= TEST_KEY_SHIFT;
        else if (strcasecmp(s.words[i], "alt") == 0)
            modifiers |= TEST_KEY_ALT;
    }
    test_post_key(main, key_of(s.count > 1 ? s.words[1] : ""), modifiers);
}

void open_menu(HWND main, int position)
{
    WindowRecord *record = user_window(main);
    QMenu *popup = record != nullptr ? user_menu_popup_widget(record->menu, position) : nullptr;
    QMenuBar *bar = record != nullptr ? qobject_cast<QMenuBar *>(record->widget->layout()->menuBar()) : nullptr;
    if (popup != nullptr && bar != nullptr)
        bar->setActiveAction(popup->menuAction());
}

void save_pixels(HWND main, const char *path)
{
    WindowRecord *record = user_window(main);
    if (record == nullptr)
        return;
    QImage image = record->backing.copy(0, 0, record->client_width, record->client_height);
    image.setDevicePixelRatio(1.0);
    if (!image.save(QString::fromUtf8(path)))
        fprintf(stderr, "win32ui script: can't save %s\n", path);
}

void write_escaped(FILE *file, const char *text)
{
    fputc('"', file);
    for (const char *p = text; *p != '\0'; p++) {
        switch (*p) {
        case '\r': fputs("\\r", file); break;
        case '\n': fputs("\\n", file); break;
        case '\t': fputs("\\t", file); break;
        case '"': fputs("\\\"", file); break;
        case '\\': fputs("\\\\", file); break;
        default: fputc(*p, file);
        }
    }
    fputc('"', file);
}

void write_dialog(FILE *file, const TestDialogRecord &r)
{
    fprintf(file, "dialog %s ended=%d result=%ld owner_disabled=%d focus=%d caption=", r.template_name, r.ended,
            (long)r.result, r.owner_disabled, r.focus_id);
    write_escaped(file, r.caption);
    fputc('\n', file);
    for (int i = 0; i < r.control_count; i++) {
        const TestControlRecord &c = r.controls[i];
        fprintf(file, "control %d %s tab_distance=%d text=", c.id, c.class_name, c.tab_distance);
        write_escaped(file, c.text);
        fputc('\n', file);
    }
}

void write_records(const char *path)
{
    FILE *file = fopen(path, "w");
    if (file == nullptr) {
        fprintf(stderr, "win32ui script: can't write %s\n", path);
        return;
    }
    TestDialogRecord *dialog = new TestDialogRecord;
    for (int i = 0; test_dialog_record(i, dialog); i++)
        write_dialog(file, *dialog);
    delete dialog;
    TestMessageBoxRecord box;
    for (int i = 0; test_message_box_record(i, &box); i++) {
        fprintf(file, "msgbox type=0x%X result=%d owner_disabled=%d caption=", box.type, box.result,
                box.owner_disabled);
        write_escaped(file, box.caption);
        fputs(" text=", file);
        write_escaped(file, box.text);
        fputc('\n', file);
    }
    fclose(file);
}

void write_ready(HWND main, const char *path)
{
    RECT r;
    if (!test_client_on_screen(main, &r))
        return;
    FILE *file = fopen(path, "w");
    if (file == nullptr) {
        fprintf(stderr, "win32ui script: can't write %s\n", path);
        return;
    }
    fprintf(file, "%ld %ld %ld %ld\n", (long)r.left, (long)r.top, (long)(r.right - r.left), (long)(r.bottom - r.top));
    fclose(file);
}

/* false while the file isn't there: the loop then sleeps until the
   folder changes. */
bool file_arrived(const char *path)
{
    QFileInfo info(QString::fromUtf8(path));
    if (info.exists())
        return true;
    if (watcher == nullptr) {
        watcher = new QFileSystemWatcher;
        QObject::connect(watcher, &QFileSystemWatcher::directoryChanged,
                         [](const QString &) { PostMessageA(nullptr, WM_NULL, 0, 0); });
    }
    if (!watcher->directories().contains(info.absolutePath()))
        watcher->addPath(info.absolutePath());
    return false;
}

void run_step(const Step &s, HWND main)
{
    const char *verb = s.words[0];
    const char *arg = s.count > 1 ? s.words[1] : "";
    if (strcasecmp(verb, "size") == 0 && s.count > 2)
        test_set_client_size(main, atoi(s.words[1]), atoi(s.words[2]));
    else if (strcasecmp(verb, "dialog") == 0 || strcasecmp(verb, "livedialog") == 0)
        answer(s, true, verb[0] == 'l' || verb[0] == 'L');
    else if (strcasecmp(verb, "msgbox") == 0 || strcasecmp(verb, "livemsgbox") == 0)
        answer(s, false, verb[0] == 'l' || verb[0] == 'L');
    else if (strcasecmp(verb, "command") == 0)
        test_post_command(main, (WORD)atoi(arg), 0);
    else if (strcasecmp(verb, "key") == 0)
        post_key(s, main);
    else if (strcasecmp(verb, "menu") == 0)
        open_menu(main, atoi(arg));
    else if (strcasecmp(verb, "save") == 0)
        save_pixels(main, arg);
    else if (strcasecmp(verb, "records") == 0)
        write_records(arg);
    else if (strcasecmp(verb, "ready") == 0)
        write_ready(main, arg);
    else if (strcasecmp(verb, "close") == 0)
        PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    else
        fprintf(stderr, "win32ui script: unknown step '%s'\n", verb);
}

} // namespace

bool seam_script_step(void)
{
    if (!loaded)
        load_script();
    if (next_step >= step_count)
        return false;
    const Step &s = steps[next_step];
    if (strcasecmp(s.words[0], "waitfile") == 0) {
        if (!file_arrived(s.count > 1 ? s.words[1] : ""))
            return false;
        next_step++;
        return true;
    }
    next_step++;
    run_step(s, user_main_window());
    return true;
}
