/* The window manager's testing seam (win32/testing_user.h): answers for
   the next dialogs and message boxes, the records of what they showed, a
   window's pixels, keys, commands and menus as a test drives them. Its
   hooks go into the platform's seam table as the program starts. */
#include "qt_backend.h"
#include "qt_widgets.h"
#include "seam.h"
#include "testing_internal.h"
#include "user_internal.h"
#include "win32/testing_user.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <math.h>
#include <string.h>

namespace {

/* How long a test waits for Qt to apply a window size. */
constexpr int RESIZE_WAIT_MS = 2000;

struct TestAnswerEntry {
    int action; /* TEST_ANSWER_..., or -1: the strict seam has no answer */
    int id;
    bool live;
};

// Answers wait in the order they were given, with entries[0] the next to go out. Dialogs and
// message boxes have separate queues, so an answer meant for one is never taken by the other.
struct AnswerQueue {
    TestAnswerEntry entries[TEST_MAX_ANSWERS];
    int count;
};

// The life of a live answer: PENDING until its window is visible, DELIVERED once the action was
// sent, SETTLED after Qt had one more round of events to act on it. live_idle moves it one stage
// per call.
enum LiveStage { LIVE_NONE, LIVE_PENDING, LIVE_DELIVERED, LIVE_SETTLED };

// The single live answer under way. widget is a QPointer, so it turns null by itself if Qt deletes
// the window before the answer is delivered.
struct LiveAction {
    LiveStage stage;
    QPointer<QWidget> widget;
    HWND dialog; /* null for a message box */
    int action;
    int id;
};

AnswerQueue dialog_answers;
AnswerQueue box_answers;
// Set by test_user_reset. When strict, an empty answer queue yields an "unanswered" result instead
// of leaving the dialog to a user, and a live answer that fails to end its window is followed by
// force_end.
bool strict = false;
// Describes the latest pop_answer call; the record functions copy it into the record's unanswered
// field.
bool handed_out_unanswered = false;
LiveAction live = {LIVE_NONE, nullptr, nullptr, 0, 0};

TestPaintHook paint_hook = nullptr;

TestDialogRecord dialog_records[TEST_MAX_RECORDS];
// The window behind each record, kept so that record_dialog_end can find the right one when
// dialogs are nested. An entry goes back to null once its dialog has ended.
HWND dialog_record_windows[TEST_MAX_RECORDS];
// Counts dialogs that were seen, even past TEST_MAX_RECORDS; only the first TEST_MAX_RECORDS have
// a stored record. box_count works the same way.
int dialog_count = 0;
TestMessageBoxRecord box_records[TEST_MAX_RECORDS];
int box_count = 0;

// Set by force_end and consumed by record_dialog_end, which then reports the dialog as not ended
// by its answer.
bool forced_end = false;
bool quit_seen = false;
int quit_seen_code = 0;
bool timers_elapse = true; /* false once the seam is strict: the test fires the timers */

// Returns false and drops the new answer when the queue is full; those already waiting keep their
// places.
bool push_answer(AnswerQueue *queue, int action, int id, bool live_answer)
{
    if (queue->count == TEST_MAX_ANSWERS)
        return false;
    queue->entries[queue->count++] = {action, id, live_answer};
    return true;
}

/* The oldest answer; with none, the strict seam hands out "unanswered"
   (action -1). */
bool pop_answer(AnswerQueue *queue, TestAnswerEntry *answer)
{
    handed_out_unanswered = false;
    if (queue->count == 0) {
        if (!strict)
            return false;
        *answer = {-1, 0, false};
        handed_out_unanswered = true;
        return true;
    }
    *answer = queue->entries[0];
    // Moves the rest down one place, so entries[0] is again the oldest.
    for (int i = 1; i < queue->count; i++)
        queue->entries[i - 1] = queue->entries[i];
    queue->count--;
    return true;
}

// Win32 rectangles exclude their right and bottom edges, while QRect::right() is the last column
// inside. Adding the width gives the Win32 edge: left 10 and width 5 make 15, where right() would
// say 14.
RECT rect_of(const QRect &r)
{
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void record_edit(const QPlainTextEdit *edit, TestControlRecord *out)
{
    out->multi_line = TRUE;
    out->word_wrap = edit->lineWrapMode() != QPlainTextEdit::NoWrap;
    out->vertical_scroll_bar = edit->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    out->horizontal_scroll_bar = edit->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    out->border = edit->frameShape() != QFrame::NoFrame;
    out->read_only = edit->isReadOnly();
}

// t is the control's entry in the dialog template and may be null; the class name and the template
// units then stay empty. The fields that depend on the kind of control are filled from its Qt
// widget, and those that don't apply stay zero.
void record_control(const WindowRecord *c, const RcDialogControl *t, TestControlRecord *out)
{
    *out = TestControlRecord{};
    out->id = c->control_id;
    user_copy_text(out->class_name, TEST_CLASS_SIZE, t != nullptr ? t->class_name : "");
    out->style = c->style;
    if (t != nullptr)
        out->units = RECT{t->x, t->y, t->x + t->cx, t->y + t->cy};
    out->pixels = rect_of(c->widget->geometry());
    user_control_text(c, out->text, TEST_TEXT_SIZE);
    out->tab_stop_count = c->tab_count;
    // tab_stop_count above holds the real number of stops, which may be larger than the number
    // copied here.
    for (int i = 0; i < c->tab_count && i < TEST_MAX_TAB_STOPS; i++)
        out->tab_stops[i] = c->tabs[i];
    out->tab_distance = c->tab_pixels;
    if (const QPlainTextEdit *edit = qobject_cast<const QPlainTextEdit *>(c->widget)) {
        record_edit(edit, out);
        // With no tab distance set by the program, the record shows the one Qt's document uses,
        // rounded to whole pixels.
        if (out->tab_distance == 0)
            out->tab_distance = (int)lround(edit->document()->defaultTextOption().tabStopDistance());
    } else if (const QLineEdit *line = qobject_cast<const QLineEdit *>(c->widget)) {
        out->border = line->hasFrame();
        out->read_only = line->isReadOnly();
    } else if (const QPushButton *button = qobject_cast<const QPushButton *>(c->widget)) {
        out->default_button = button->isDefault();
    } else if (const QLabel *label = qobject_cast<const QLabel *>(c->widget)) {
        QPixmap pixmap = label->pixmap();
        out->has_icon = !pixmap.isNull();
        // Divided by the pixmap's own ratio to get the size as laid out: an image 64 pixels wide
        // with ratio 2 is recorded as 32.
        out->icon_width = (int)lround(pixmap.width() / pixmap.devicePixelRatio());
        out->icon_height = (int)lround(pixmap.height() / pixmap.devicePixelRatio());
    }
}

void fill_dialog_record(WindowRecord *dialog, HWND owner, bool owner_disabled, TestDialogRecord *r)
{
    *r = TestDialogRecord{};
    user_copy_text(r->template_name, TEST_NAME_SIZE, dialog->template_name);
    user_copy_text(r->caption, TEST_CAPTION_SIZE, dialog->widget->windowTitle().toUtf8().constData());
    r->owner = owner;
    // Both must hold: the caller reports the owner as disabled, and the window really is disabled
    // at this moment. The record therefore has to be made while the dialog is still up.
    r->owner_disabled = owner_disabled && owner != nullptr && !IsWindowEnabled(owner);
    r->unanswered = handed_out_unanswered;
    r->style = dialog->style;
    r->width = dialog->widget->width();
    r->height = dialog->widget->height();
    r->base_x = dialog->base_x;
    r->base_y = dialog->base_y;
    WindowRecord *focus = user_window(dialog->focus);
    r->focus_id = focus != nullptr ? focus->control_id : 0;
    WindowRecord *controls[MAX_DIALOG_CONTROLS];
    int n = user_dialog_controls(dialog->handle, controls, MAX_DIALOG_CONTROLS);
    const RcDialog *t = dialog->dialog_template;
    // Controls and template entries are paired by position, so the list from user_dialog_controls
    // has to follow the template's order. Controls beyond the template's count are recorded
    // without an entry.
    for (int i = 0; i < n && i < TEST_MAX_CONTROLS; i++)
        record_control(controls[i], t != nullptr && i < t->control_count ? &t->controls[i] : nullptr,
                       &r->controls[i]);
    r->control_count = n < TEST_MAX_CONTROLS ? n : TEST_MAX_CONTROLS;
}

// Other ids give NoButton, for which the box has no button, so a live answer with such an id
// clicks nothing.
QMessageBox::StandardButton standard_button(int id)
{
    switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

// Posted rather than sent, so the key is handled from the event loop like a typed one. Qt takes
// ownership of posted events, which is why they are made with new.
void send_key(QWidget *target, int key)
{
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

/* The live answer, as Qt's own events. */
void deliver_live(void)
{
    QWidget *w = live.widget;
    // Keys go to the widget that has the focus inside the window, and to the window itself when
    // none has.
    QWidget *focus = w->focusWidget() != nullptr ? w->focusWidget() : w;
    switch (live.action) {
    case TEST_ANSWER_ENTER: send_key(focus, Qt::Key_Return); break;
    case TEST_ANSWER_ESCAPE: send_key(focus, Qt::Key_Escape); break;
    case TEST_ANSWER_CLOSE: w->close(); break;
    default:
        if (QMessageBox *box = qobject_cast<QMessageBox *>(w)) {
            // Clicks only a button the box really shows. Otherwise nothing happens, and the strict
            // seam ends the box later through live_idle.
            if (QAbstractButton *b = box->button(standard_button(live.id)))
                b->click();
        } else if (WindowRecord *c = user_dialog_item(live.dialog, live.id)) {
            if (QPushButton *b = qobject_cast<QPushButton *>(c->widget))
                b->click();
            else
                PostMessageA(live.dialog, WM_COMMAND, MAKEWPARAM(live.id, BN_CLICKED), (LPARAM)c->handle);
        } else {
            // No control has this id, so the command is posted without a control handle; the
            // dialog's own procedure can still react to it.
            PostMessageA(live.dialog, WM_COMMAND, MAKEWPARAM(live.id, BN_CLICKED), 0);
        }
    }
}

/* An answer that did not end its dialog or box: the strict seam ends it,
   so that a test never waits for a user. */
void force_end(void)
{
    // Must be set before the dialog's loop returns, because record_dialog_end reads it to mark the
    // record as not ended by the answer.
    forced_end = true;
    if (live.dialog != nullptr) {
        WindowRecord *d = user_window(live.dialog);
        if (d != nullptr) {
            d->dialog_ended = true;
            d->dialog_result = -1;
        }
    } else if (QMessageBox *box = qobject_cast<QMessageBox *>(live.widget.data())) {
        box->done(0);
    }
}

// Called when the message loop has run dry. Returns true when it did something, so the loop should
// look for messages again, and false when there is nothing to do for a live answer. Each call
// takes one step, which gives the messages caused by one step time to be handled before the next.
bool live_idle(void)
{
    if (live.stage == LIVE_NONE || live.widget.isNull())
        return false;
    if (live.stage == LIVE_PENDING) {
        // The window isn't on the screen yet; the answer stays pending and is tried again at the
        // next idle call.
        if (!live.widget->isVisible())
            return false;
        // The stage moves on before the delivery, so an idle call made from inside a click or
        // close can't deliver the same answer again.
        live.stage = LIVE_DELIVERED;
        deliver_live();
        return true;
    }
    if (live.stage == LIVE_DELIVERED) { /* let Qt handle what the action caused */
        live.stage = LIVE_SETTLED;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return true;
    }
    // Outside strict mode a dialog that ignored its answer stays open, for a user or a later
    // script step.
    if (!strict)
        return false;
    // Only the stage is cleared: force_end still needs live.dialog and live.widget to know what to
    // end.
    live.stage = LIVE_NONE;
    force_end();
    return true;
}

/* Waits for Qt to give the client area its new size. */
bool wait_for_client(WindowRecord *record, int width, int height)
{
    QElapsedTimer timer;
    timer.start();
    HWND handle = record->handle;
    while (timer.elapsed() < RESIZE_WAIT_MS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Looked up again by handle after each round of events, because handling them may have
        // destroyed the window and its record.
        record = user_window(handle);
        if (record == nullptr)
            return false;
        if (record->client_width == width && record->client_height == height)
            return true;
        // An empty timer that wakes the wait below after about 5 ms. Without it, WaitForMoreEvents
        // could block past the time limit when no other event comes.
        QTimer::singleShot(5, [] {});
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return false;
}

// Returns null for an unknown handle and for dialogs and controls, so the functions built on it
// refuse those windows.
WindowRecord *top_level(HWND window)
{
    WindowRecord *record = user_window(window);
    return record != nullptr && record->kind == WINDOW_TOP ? record : nullptr;
}

void copy_qt_text(const QString &text, char *out, int size)
{
    user_copy_text(out, size, text.toUtf8().constData());
}

void snapshot_item(const QAction *action, int depth, TestMenuItem *out)
{
    *out = TestMenuItem{};
    out->popup = action->menu() != nullptr;
    out->separator = action->isSeparator();
    out->id = out->popup || out->separator ? 0 : action->data().toUInt();
    out->depth = depth;
    QString text = action->text();
    int tab = text.indexOf('\t');
    copy_qt_text(tab < 0 ? text : text.left(tab), out->text, TEST_MENU_TEXT_SIZE);
    copy_qt_text(tab < 0 ? QString() : text.mid(tab + 1), out->shortcut_text, TEST_MENU_TEXT_SIZE);
    out->enabled = action->isEnabled();
    out->checked = action->isCheckable() && action->isChecked();
    out->radio = out->checked && action->actionGroup() != nullptr && action->actionGroup()->isExclusive();
    out->has_qt_shortcut = !action->shortcut().isEmpty();
}

/* The menu as Qt shows it, depth first. */
void snapshot_level(const QWidget *menu, int depth, TestMenuItem *items, int max, int *n)
{
    for (const QAction *action : menu->actions()) {
        // Items past max are counted but not written, so *n ends as the full number of items and a
        // caller can tell that its array was too small.
        if (*n < max)
            snapshot_item(action, depth, &items[*n]);
        (*n)++;
        if (action->menu() != nullptr)
            snapshot_level(action->menu(), depth + 1, items, max, n);
    }
}

// The bits are passed on unchanged and test_post_key checks the result against KEY_ALT, so the
// TEST_KEY_ values have to match the platform's KEY_ values.
BYTE modifiers_of(UINT modifiers)
{
    return (BYTE)(modifiers & (TEST_KEY_SHIFT | TEST_KEY_CONTROL | TEST_KEY_ALT));
}

// Takes the next record slot and describes the dialog as it is now, before the answer changes it.
// Once the slots are used up the dialog is still counted. Each call is paired with a
// record_dialog_end, which fills in the outcome.
void record_dialog(WindowRecord *dialog, HWND owner, bool owner_was_disabled)
{
    int slot = dialog_count < TEST_MAX_RECORDS ? dialog_count : -1;
    dialog_count++;
    if (slot < 0)
        return;
    fill_dialog_record(dialog, owner, owner_was_disabled, &dialog_records[slot]);
    dialog_record_windows[slot] = dialog->handle;
}

void record_dialog_end(HWND dialog, bool ended, INT_PTR result)
{
    // Forgets the live answer only if it belongs to this dialog; one that ends inside another
    // leaves the outer dialog's answer alone.
    if (live.dialog == dialog && live.dialog != nullptr)
        live = {LIVE_NONE, nullptr, nullptr, 0, 0};
    // Searches from the newest stored record back for the one still tied to this window. A dialog
    // that got no slot matches nothing.
    for (int i = (dialog_count < TEST_MAX_RECORDS ? dialog_count : TEST_MAX_RECORDS) - 1; i >= 0; i--) {
        if (dialog_record_windows[i] != dialog)
            continue;
        dialog_records[i].ended = ended && !forced_end;
        dialog_records[i].result = result;
        // Unties the finished record, so that a later dialog that happens to get the same handle
        // value can't overwrite it.
        dialog_record_windows[i] = nullptr;
        break;
    }
    forced_end = false;
}

void record_box(HWND owner, bool owner_was_disabled, LPCSTR text, LPCSTR caption, UINT type, int result)
{
    // live.dialog is null only for message boxes. A box answered without being shown may be
    // recorded while a live dialog still waits for its action, and that action must survive.
    if (live.stage != LIVE_NONE && live.dialog == nullptr)
        live = {LIVE_NONE, nullptr, nullptr, 0, 0};
    int slot = box_count < TEST_MAX_RECORDS ? box_count : -1;
    box_count++;
    if (slot < 0)
        return;
    TestMessageBoxRecord *r = &box_records[slot];
    *r = TestMessageBoxRecord{};
    r->owner = owner;
    r->owner_disabled = owner_was_disabled && owner != nullptr && !IsWindowEnabled(owner);
    r->unanswered = handed_out_unanswered;
    user_copy_text(r->text, TEST_BOX_TEXT_SIZE, text);
    user_copy_text(r->caption, TEST_BOX_CAPTION_SIZE, caption);
    r->type = type;
    r->result = result;
}


HWND control_with_id(HWND dialog, int id)
{
    WindowRecord *c = user_dialog_item(dialog, id);
    return c != nullptr ? c->handle : nullptr;
}

/* An answer, done as the user would do it. */
void dialog_action(HWND dialog, int action, int id)
{
    WindowRecord *record = user_window(dialog);
    if (record == nullptr)
        return;
    // Enter and Escape go through the dialog's own key handling, so its default button and focus
    // decide what they do. Closing and commands are posted and take effect when drain_messages
    // runs.
    switch (action) {
    case TEST_ANSWER_ENTER: user_dialog_route_key(dialog, Qt::Key_Return, record->focus); break;
    case TEST_ANSWER_ESCAPE: user_dialog_route_key(dialog, Qt::Key_Escape, record->focus); break;
    case TEST_ANSWER_CLOSE: PostMessageA(dialog, WM_CLOSE, 0, 0); break;
    default: PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)control_with_id(dialog, id)); break;
    }
}

// A destroyed window counts as ended, which lets callers hold on to the handle alone while
// messages run.
bool dialog_gone_or_ended(HWND dialog)
{
    WindowRecord *record = user_window(dialog);
    return record == nullptr || record->dialog_ended;
}

/* Handles what is waiting, without waiting for more. */
void drain_messages(HWND dialog)
{
    MSG msg;
    while (!dialog_gone_or_ended(dialog) && user_take_message(&msg, nullptr, 0, 0, true)) {
        if (msg.message == WM_QUIT) {
            // The quit was taken out of the queue here but is meant for the program's main loop,
            // so it is posted again with the same exit code. Returning at once keeps this loop
            // from taking it a second time.
            PostQuitMessage((int)msg.wParam);
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Answers a dialog without showing it or running its modal loop: record it, perform the action,
// handle the messages this caused, then read the outcome. If the dialog is still open after that,
// the result is -1.
INT_PTR run_answered(WindowRecord *dialog, HWND owner, bool owner_disabled, const TestAnswerEntry &answer)
{
    HWND handle = dialog->handle;
    record_dialog(dialog, owner, owner_disabled);
    dialog_action(handle, answer.action, answer.id);
    drain_messages(handle);
    // The messages may have destroyed the dialog, so the pointer passed in can't be used any more;
    // only the handle is looked up.
    WindowRecord *record = user_window(handle);
    bool ended = record != nullptr && record->dialog_ended;
    INT_PTR result = ended ? record->dialog_result : -1;
    record_dialog_end(handle, ended, result);
    if (!ended)
        SetLastError(ERROR_CANCELLED); /* the answer did not end the dialog */
    return result;
}

/* The dialog shown, its modal loop run; the answer arrives once the loop
   is idle. */
INT_PTR run_live(WindowRecord *dialog, HWND owner, bool owner_disabled, const TestAnswerEntry &answer)
{
    HWND handle = dialog->handle;
    // Shown before it is recorded, so the record holds the size and focus of the dialog as it
    // appears on the screen.
    user_show_dialog(dialog);
    record_dialog(dialog, owner, owner_disabled);
    // Has to be in place before the modal loop starts, since the loop's idle calls to live_idle
    // are what deliver the answer.
    live = {LIVE_PENDING, dialog->widget, handle, answer.action, answer.id};
    INT_PTR result = user_dialog_loop(handle);
    WindowRecord *record = user_window(handle);
    record_dialog_end(handle, record != nullptr && record->dialog_ended, result);
    return result;
}

/* The strict seam had no answer: the dialog is recorded, not run. */
INT_PTR record_unanswered(WindowRecord *dialog, HWND owner, bool owner_disabled)
{
    record_dialog(dialog, owner, owner_disabled);
    record_dialog_end(dialog->handle, false, -1);
    SetLastError(ERROR_CANCELLED);
    return -1;
}

// Returns false when there is no answer and the seam isn't strict, leaving *result untouched.
// Otherwise the dialog has been dealt with here. The "unanswered" case is tested first, as its
// entry would otherwise pass for a command with the id -1.
bool seam_dialog_box(WindowRecord *dialog, HWND owner, bool owner_disabled, INT_PTR *result)
{
    TestAnswerEntry answer;
    if (!pop_answer(&dialog_answers, &answer))
        return false;
    if (answer.action < 0)
        *result = record_unanswered(dialog, owner, owner_disabled);
    else if (answer.live)
        *result = run_live(dialog, owner, owner_disabled, answer);
    else
        *result = run_answered(dialog, owner, owner_disabled, answer);
    return true;
}

// Runs once the message box's widget exists and arms the live answer for it. context is the entry
// on seam_message_box's stack, valid while the box runs; its values are copied into live.
void box_shown(QWidget *box, HWND, void *context)
{
    const TestAnswerEntry *answer = static_cast<const TestAnswerEntry *>(context);
    live = {LIVE_PENDING, box, nullptr, answer->action, answer->id};
}

bool seam_message_box(HWND owner, bool owner_disabled, LPCSTR text, LPCSTR caption, UINT type, int *result)
{
    TestAnswerEntry answer;
    if (!pop_answer(&box_answers, &answer))
        return false;
    *result = answer.live ? user_run_message_box(owner, text, caption, type, box_shown, &answer)
                          : answer.action < 0 ? 0 /* the strict seam's missing answer */
                                              : answer.id;
    // Recorded after the box is done, because the record includes the result. This also clears the
    // live answer that box_shown armed.
    record_box(owner, owner_disabled, text, caption, type, *result);
    if (answer.action < 0)
        SetLastError(ERROR_CANCELLED);
    return true;
}

bool seam_idle(void)
{
    // The live answer goes first, and a script step runs only when live_idle had nothing to do. A
    // step can thus follow the effects of the answer before it.
    return live_idle() || seam_script_step();
}

void seam_painted(HWND window)
{
    if (paint_hook != nullptr)
        paint_hook(window);
}

/* Timers elapse only when the test fires them, unless it lets them run. */
bool seam_timer_elapsed(HWND, UINT_PTR)
{
    return !timers_elapse;
}

/* The display profile a test publishes; empty: none. */
std::vector<BYTE> published_profile;

bool seam_display_profile(const BYTE **bytes, size_t *length)
{
    if (published_profile.empty())
        return false;
    *bytes = published_profile.data();
    *length = published_profile.size();
    return true;
}

const PlatformSeam SEAM = {seam_dialog_box,  seam_message_box,  seam_idle,          seam_painted,
                           seam_file_dialog, seam_color_dialog, seam_timer_elapsed, seam_display_profile};

/* Linked into a program, the seam is in place before its main runs. */
bool install_seam(void)
{
    platform_seam = &SEAM;
    return true;
}

// The variable exists for its initializer, which runs install_seam during static initialization.
const bool seam_installed = install_seam();

} // namespace

/* ---- answers and records ---- */

void test_publish_display_profile(const void *bytes, DWORD size)
{
    const BYTE *from = static_cast<const BYTE *>(bytes);
    published_profile.assign(from, from != nullptr ? from + size : from);
}

BOOL test_answer_dialog(int action, int id)
{
    return push_answer(&dialog_answers, action, id, false);
}

BOOL test_answer_message_box(int result)
{
    // The result is returned to the program as it is, with no box shown, so it need not be a
    // button that the box offers.
    return push_answer(&box_answers, TEST_ANSWER_COMMAND, result, false);
}

BOOL test_answer_dialog_live(int action, int id)
{
    return push_answer(&dialog_answers, action, id, true);
}

BOOL test_answer_message_box_live(int action, int id)
{
    return push_answer(&box_answers, action, id, true);
}

int test_answers_left(void)
{
    return dialog_answers.count + box_answers.count;
}

void test_user_reset(void)
{
    dialog_answers.count = box_answers.count = 0;
    dialog_count = box_count = 0;
    live = {LIVE_NONE, nullptr, nullptr, 0, 0};
    strict = true;
    quit_seen = false;
    quit_seen_code = 0;
    paint_hook = nullptr;
    user_clear_queue();
    user_clear_quit();
    user_reset_key_state();
    user_reset_cascade();
    timers_elapse = false;
}

int test_dialog_count(void)
{
    return dialog_count;
}

BOOL test_dialog_record(int index, TestDialogRecord *record)
{
    // Both limits are needed: dialog_count may exceed the number of stored records, and the
    // records past it are left from before a reset or were never filled.
    if (index < 0 || index >= dialog_count || index >= TEST_MAX_RECORDS || record == nullptr)
        return FALSE;
    *record = dialog_records[index];
    return TRUE;
}

int test_message_box_count(void)
{
    return box_count;
}

BOOL test_message_box_record(int index, TestMessageBoxRecord *record)
{
    if (index < 0 || index >= box_count || index >= TEST_MAX_RECORDS || record == nullptr)
        return FALSE;
    *record = box_records[index];
    return TRUE;
}

/* ---- pixels ---- */

BOOL test_set_client_size(HWND window, int width, int height)
{
    WindowRecord *record = top_level(window);
    if (record == nullptr || width < 0 || height < 0)
        return FALSE;
    // Returns early because an unchanged size would cause no resize to wait for.
    if (record->client_width == width && record->client_height == height)
        return TRUE;
    // Callers give device pixels but Qt resizes in logical ones: at ratio 1.5, a width of 300 asks
    // Qt for 200. The wait below succeeds only when the client area reaches exactly the size asked
    // for, so a size that rounding can't hit times out.
    double ratio = user_device_ratio(record);
    QSize frame = record->widget->size() - record->client->size(); /* the menu bar */
    record->widget->resize(frame + QSize((int)lround(width / ratio), (int)lround(height / ratio)));
    return wait_for_client(record, width, height);
}

BOOL test_paint_window(HWND window)
{
    if (top_level(window) == nullptr)
        return FALSE;
    InvalidateRect(window, nullptr, TRUE);
    return UpdateWindow(window);
}

BOOL test_read_client(HWND window, BYTE *pixels, int width, int height, int stride)
{
    WindowRecord *record = top_level(window);
    // The size must match the client area exactly; nothing is scaled or cut. A row takes 4 bytes
    // per pixel, so stride has to be at least 4 * width.
    if (record == nullptr || pixels == nullptr || record->client_width != width || record->client_height != height ||
        stride < 4 * width)
        return FALSE;
    // Copied row by row because the caller's stride may be larger than a row; the bytes between
    // rows are left untouched.
    for (int y = 0; y < height; y++)
        memcpy(pixels + (size_t)y * (size_t)stride, record->backing.constScanLine(y), (size_t)width * 4);
    return TRUE;
}

BOOL test_render_client(HWND window, BYTE *pixels, int width, int height, int stride)
{
    // The order matters: resize first, then paint at that size, then read. A failing step stops
    // the ones after it and leaves pixels unwritten.
    return test_set_client_size(window, width, height) && test_paint_window(window) &&
           test_read_client(window, pixels, width, height, stride);
}

BOOL test_close_box(HWND window)
{
    WindowRecord *record = user_window(window);
    // Dialogs are accepted as well as top-level windows; controls have no close box.
    if (record == nullptr || record->kind == WINDOW_CONTROL)
        return FALSE;
    record->widget->close(); /* our widgets turn this into the close message */
    return TRUE;
}

BOOL test_client_on_screen(HWND window, RECT *rect)
{
    WindowRecord *record = top_level(window);
    if (record == nullptr || rect == nullptr)
        return FALSE;
    double ratio = user_device_ratio(record);
    QPoint origin = record->client->mapToGlobal(QPoint(0, 0));
    // Qt gives the position in logical pixels, so it is scaled: 100 at ratio 1.5 becomes 150. The
    // size below needs no scaling, as client_width and client_height are device pixels already.
    rect->left = (LONG)lround(origin.x() * ratio);
    rect->top = (LONG)lround(origin.y() * ratio);
    rect->right = rect->left + record->client_width;
    rect->bottom = rect->top + record->client_height;
    return TRUE;
}

/* ---- input ---- */

BOOL test_post_key(HWND window, UINT virtual_key, UINT modifiers)
{
    // Virtual key codes fit in one byte, and 0 is no key; script words that name no key end up
    // here as 0.
    if (user_window(window) == nullptr || virtual_key == 0 || virtual_key > 0xFF)
        return FALSE;
    BYTE m = modifiers_of(modifiers);
    bool alt = (m & KEY_ALT) != 0;
    // As on Windows, keys pressed with Alt, and F10 on its own, arrive as system key messages,
    // which is how menu keys are told from ordinary input.
    UINT down = alt || virtual_key == VK_F10 ? WM_SYSKEYDOWN : WM_KEYDOWN;
    UINT up = alt || virtual_key == VK_F10 ? WM_SYSKEYUP : WM_KEYUP;
    // The key-up is posted only if the key-down was, so a refused key-down leaves no stray
    // release.
    return user_post(window, down, virtual_key, user_key_lparam(virtual_key, 0, alt, false, false), m, true) &&
           user_post(window, up, virtual_key, user_key_lparam(virtual_key, 0, alt, false, true), m, true);
}

// Unlike test_post_key, this goes in at the Qt end, so the platform's own translation of Qt keys
// is tested too. The events are sent, not posted: they are handled before the function returns and
// can live on the stack.
BOOL test_press_key(HWND window, UINT virtual_key, UINT modifiers)
{
    WindowRecord *record = top_level(window);
    int key = user_qt_key_for(virtual_key);
    if (record == nullptr || key == 0)
        return FALSE;
    Qt::KeyboardModifiers m;
    if (modifiers & TEST_KEY_SHIFT)
        m |= Qt::ShiftModifier;
    if (modifiers & TEST_KEY_CONTROL)
        m |= Qt::ControlModifier;
    if (modifiers & TEST_KEY_ALT)
        m |= Qt::AltModifier;
    QKeyEvent press(QEvent::KeyPress, key, m), release(QEvent::KeyRelease, key, m);
    QCoreApplication::sendEvent(record->client, &press);
    QCoreApplication::sendEvent(record->client, &release);
    return TRUE;
}

BOOL test_post_mouse(HWND window, UINT message, int x, int y, UINT keys, int wheel_delta)
{
    bool button = message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_LBUTTONDBLCLK;
    WindowRecord *record = top_level(window);
    if (record != nullptr && message == WM_MOUSELEAVE) {
        user_pointer_left(record);
        return TRUE;
    }
    if (record == nullptr || (!button && message != WM_MOUSEMOVE && message != WM_MOUSEWHEEL))
        return FALSE;
    if (message != WM_MOUSEWHEEL)
        user_pointer_over(record);
    POINT point = {x, y};
    WPARAM wparam = keys;
    if (message == WM_MOUSEWHEEL) {
        ClientToScreen(window, &point);
        wparam = MAKEWPARAM(keys, (SHORT)wheel_delta);
    }
    return user_post(window, message, wparam, MAKELPARAM(point.x, point.y), 0, false);
}

int test_fire_timers(HWND window)
{
    return user_make_timers_due(window);
}

void test_timers_elapse(BOOL elapse)
{
    timers_elapse = elapse != FALSE;
}

BOOL test_post_command(HWND window, WORD id, WORD source)
{
    return PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, source), 0);
}

// Runs what is waiting, in Qt and in the message queue, and returns the number of messages
// handled. WM_QUIT ends it early, is not counted and is remembered for test_quit_posted.
int test_pump_messages(HWND window, HACCEL accelerators)
{
    int handled = 0;
    // Stops after two empty rounds in a row, because Qt events handled in one round may post
    // messages that show up only in the next. A message sets the count back to zero.
    for (int idle = 0; idle < 2;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents doesn't carry out deleteLater requests made at this loop level, so they
        // are flushed here; otherwise such widgets would outlive the pump.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MSG msg;
        if (!user_take_message(&msg, nullptr, 0, 0, true)) {
            idle++;
            continue;
        }
        idle = 0;
        if (msg.message == WM_QUIT) {
            quit_seen = true;
            quit_seen_code = (int)msg.wParam;
            return handled;
        }
        handled++;
        // A message that matched an accelerator has already been turned into a command, so it must
        // not be dispatched as a key too.
        if (accelerators != nullptr && window != nullptr && TranslateAcceleratorA(window, accelerators, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return handled;
}

BOOL test_quit_posted(int *exit_code)
{
    int pending_code = 0;
    // A quit already taken by test_pump_messages is no longer in the queue, so the remembered one
    // is checked before the pending one. Neither check uses it up, so repeated calls give the same
    // answer.
    if (quit_seen) {
        if (exit_code != nullptr)
            *exit_code = quit_seen_code;
        return TRUE;
    }
    if (user_quit_pending(&pending_code)) {
        if (exit_code != nullptr)
            *exit_code = pending_code;
        return TRUE;
    }
    return FALSE;
}

/* ---- menus ---- */

int test_menu_items(HWND window, TestMenuItem *items, int max_items)
{
    WindowRecord *record = top_level(window);
    QMenuBar *bar = record != nullptr && record->menu != nullptr
                        ? qobject_cast<QMenuBar *>(record->widget->layout()->menuBar())
                        : nullptr;
    // Without a menu bar the result is 0. Otherwise it is the number of items in the whole menu,
    // which may be more than max_items.
    int n = 0;
    if (bar != nullptr)
        snapshot_level(bar, 0, items, max_items, &n);
    return n;
}

BOOL test_open_menu(HWND window, int position)
{
    WindowRecord *record = top_level(window);
    QMenu *popup = record != nullptr ? user_menu_popup_widget(record->menu, position) : nullptr;
    QMenuBar *bar = record != nullptr ? qobject_cast<QMenuBar *>(record->widget->layout()->menuBar()) : nullptr;
    if (popup == nullptr || bar == nullptr)
        return FALSE;
    bar->setActiveAction(popup->menuAction()); /* opens the popup, as a click does */
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Closed again at once: the test wants the messages that opening causes, not a popup left open
    // in the way of later input.
    popup->hide();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return TRUE;
}

BOOL test_choose_menu_item(HWND window, UINT id)
{
    HMENU menu = user_window(window) != nullptr ? GetMenu(window) : nullptr;
    QAction *action = menu != nullptr ? user_menu_action(menu, id) : nullptr;
    // A disabled item is refused, as a user couldn't choose it either; an unknown id gives the
    // same FALSE.
    if (action == nullptr || !action->isEnabled())
        return FALSE;
    action->trigger();
    return TRUE;
}

/* ---- cursor and icons ---- */

BOOL test_busy_cursor_shown(void)
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    // The program's own busy state and the cursor Qt really shows must agree; either one alone
    // isn't enough.
    return user_cursor_is_busy() && cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

int test_busy_cursor_count(void)
{
    return user_busy_cursor_count();
}

int test_icon_image_count(HICON icon)
{
    return user_icon_image_count(icon);
}

BOOL test_icon_size(HICON icon, int index, int *width, int *height)
{
    return user_icon_image_size(icon, index, width, height) ? TRUE : FALSE;
}

/* ---- paints ---- */

void test_after_paint(TestPaintHook hook)
{
    // There is one hook at a time: a new one replaces the old, and null removes it.
    // test_user_reset removes it as well.
    paint_hook = hook;
}
