/* The shell side of the testing seam (win32/testing_shell.h): scripted
   answers for the common dialogs and the records of what they were asked,
   drops from another program, and the desktop clipboard's offers. */
#include <windows.h>
#include <win32_testing.h>

#include "commdlg_internal.h"
#include "qt_backend.h"
#include "testing_internal.h"

#include <QClipboard>
#include <QColorDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QVariant>

#include <string.h>

#include <string>

namespace {

const char URI_LIST[] = "text/uri-list";

// One waiting answer for the file dialog. While scripted is false the other fields mean nothing,
// which tells an empty slot from a scripted Cancel, where scripted is true and ok is false.
struct FileAnswer {
    bool scripted;
    bool ok;
    std::string path;
    DWORD filter_index;
};

// The color dialog's counterpart of FileAnswer. has_custom says whether custom was filled in;
// without it the custom boxes keep the colors they had.
struct ColorAnswer {
    bool scripted;
    bool ok;
    COLORREF color;
    bool has_custom;
    COLORREF custom[TESTING_CUSTOM_COLORS];
};

// Each dialog has one slot for its answer and one for its last request, not a queue: a second
// answer given before the dialog opens replaces the first, and each new request overwrites the
// last.
struct ShellSeam {
    FileAnswer file;
    ColorAnswer color;
    bool file_asked;
    TestingFileDialog last_file;
    bool color_asked;
    TestingColorDialog last_color;
};

ShellSeam seam;

// Cuts text to size - 1 bytes and ends it with a zero. size must be at least 1, because size - 1
// would wrap around at 0. The cut counts bytes, so it can fall inside a UTF-8 character.
void copy_bounded(char *out, size_t size, const std::string &text)
{
    size_t length = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(out, text.data(), length);
    out[length] = '\0';
}

void record_file_request(const FileRequest &request)
{
    TestingFileDialog *asked = &seam.last_file;
    *asked = TestingFileDialog{};
    asked->save = request.save;
    asked->owner = request.owner;
    asked->flags = request.flags;
    copy_bounded(asked->title, sizeof asked->title, request.title.toStdString());
    std::string filters;
    for (const QString &filter : request.filters)
        filters += filter.toStdString() + "\n";
    copy_bounded(asked->filters, sizeof asked->filters, filters);
    asked->filter_index = (DWORD)request.filter_index;
    copy_bounded(asked->initial_folder, sizeof asked->initial_folder, request.folder);
    copy_bounded(asked->initial_name, sizeof asked->initial_name, request.name);
    copy_bounded(asked->def_ext, sizeof asked->def_ext, request.def_ext);
    seam.file_asked = true;
}

void record_color_request(const CHOOSECOLORA *cc, COLORREF initial)
{
    TestingColorDialog *asked = &seam.last_color;
    asked->owner = cc->hwndOwner;
    asked->initial = initial;
    asked->flags = cc->Flags;
    // The size comes from the record's array, so lpCustColors must point to at least that many
    // bytes; a null pointer is not handled here.
    memcpy(asked->custom, cc->lpCustColors, sizeof asked->custom);
    seam.color_asked = true;
}

QColor qt_color(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

/* A drop's data as it comes from another program: the bytes of its
   text/uri-list exactly as sent (QMimeData::setData would parse them into
   URLs and tidy them up). */
class ForeignUriList : public QMimeData {
public:
    explicit ForeignUriList(const QByteArray &bytes) : bytes(bytes) {}

    QStringList formats() const override { return QStringList(URI_LIST); }

    // Matches the same single type as formats() and retrieveData(); the three have to agree, or a
    // reader would be offered a type that yields no data.
    bool hasFormat(const QString &type) const override { return type == URI_LIST; }

protected:
    QVariant retrieveData(const QString &type, QMetaType) const override
    {
        return type == URI_LIST ? QVariant(bytes) : QVariant();
    }

private:
    QByteArray bytes;
};

} // namespace

/* ---- hooks of the common dialogs ---- */

bool seam_file_dialog(const FileRequest *request, FileResult *result)
{
    // Recorded before the look for an answer, so a test can read the request even when nothing was
    // scripted and the function returns false.
    record_file_request(*request);
    if (!seam.file.scripted)
        return false;
    FileAnswer answer = seam.file;
    // The slot is emptied before the answer is used, so one answer serves one dialog.
    seam.file = FileAnswer{};
    int index = (int)answer.filter_index;
    // Filter numbers start at 1. With three filters, 1 to 3 are taken as scripted, while 0 or 4
    // falls back to the index the request came with.
    bool valid_index = index >= 1 && index <= request->filters.size();
    *result = FileResult{answer.ok, answer.path, valid_index ? index : request->filter_index};
    return true;
}

bool seam_color_dialog(const CHOOSECOLORA *cc, COLORREF initial, bool *ok, COLORREF *chosen)
{
    record_color_request(cc, initial);
    if (!seam.color.scripted)
        return false;
    ColorAnswer answer = seam.color;
    seam.color = ColorAnswer{};
    *ok = answer.ok;
    // A scripted Cancel still counts as handled, but leaves *chosen and the custom colors as they
    // were.
    if (!answer.ok)
        return true;
    if (answer.has_custom) /* the user's edits of the custom boxes */
        for (int i = 0; i < TESTING_CUSTOM_COLORS; i++)
            QColorDialog::setCustomColor(i, qt_color(answer.custom[i]));
    *chosen = answer.color;
    return true;
}

/* ---- the common dialogs ---- */

void test_answer_file_dialog(LPCSTR path, DWORD filter_index)
{
    seam.file = FileAnswer{true, path != NULL, path != NULL ? path : "", filter_index};
}

void test_answer_color_dialog(BOOL ok, COLORREF color, const COLORREF *custom)
{
    seam.color = ColorAnswer{true, ok != FALSE, color, custom != NULL, {}};
    if (custom != NULL)
        memcpy(seam.color.custom, custom, sizeof seam.color.custom);
}

BOOL test_last_file_dialog(TestingFileDialog *asked)
{
    if (!seam.file_asked)
        return FALSE;
    *asked = seam.last_file;
    return TRUE;
}

BOOL test_last_color_dialog(TestingColorDialog *asked)
{
    if (!seam.color_asked)
        return FALSE;
    *asked = seam.last_color;
    return TRUE;
}

void test_reset_shell(void)
{
    seam = ShellSeam{};
    /* What an earlier test copied is gone, as if another program had
       emptied the desktop's clipboard. */
    if (QGuiApplication::instance() != nullptr)
        QGuiApplication::clipboard()->clear();
}

/* ---- drops ---- */

BOOL test_drop_uri_list(HWND window, LPCSTR uri_list)
{
    qt_ensure_application();
    ForeignUriList data(QByteArray(uri_list != NULL ? uri_list : ""));
    return qt_handle_drop(window, &data) ? TRUE : FALSE;
}

/* ---- the desktop clipboard, as another program sees it ---- */

int test_clipboard_format_count(void)
{
    qt_ensure_application();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr ? (int)data->formats().size() : 0;
}

BOOL test_clipboard_format(int index, LPSTR mime_type, int size)
{
    qt_ensure_application();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || index < 0 || index >= data->formats().size() || size <= 0)
        return FALSE;
    QByteArray name = data->formats()[index].toUtf8();
    int length = name.size() < size - 1 ? (int)name.size() : size - 1;
    memcpy(mime_type, name.constData(), (size_t)length);
    mime_type[length] = '\0';
    return TRUE;
}

SIZE_T test_clipboard_data(LPCSTR mime_type, LPVOID buffer, SIZE_T size)
{
    qt_ensure_application();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || mime_type == NULL)
        return 0;
    QByteArray bytes = data->data(QString::fromUtf8(mime_type));
    SIZE_T length = (SIZE_T)bytes.size();
    if (buffer != NULL)
        memcpy(buffer, bytes.constData(), length < size ? length : size);
    return length;
}
