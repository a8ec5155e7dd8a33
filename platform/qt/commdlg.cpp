/* Common dialogs (comdlg32) on Qt: the open and save choosers on
   QFileDialog and the colour chooser on QColorDialog, both Qt's own
   (non-native) dialogs, so that they look and work the same everywhere.
   Each runs modal to its owner in a nested event loop; the owner keeps
   painting meanwhile.

   File dialogs. lStructSize must be OPENFILENAME_SIZE_VERSION_400A or the
   whole record (CDERR_STRUCTSIZE). The filter pairs become Qt name filters
   ("PNG images" with "*.png;*.bmp" shows as "PNG images" and filters by
   "*.png *.bmp"; "*.*" matches every name, as on Windows); nFilterIndex,
   1-based, selects one and receives the user's choice (0 or a number past
   the list selects the first). lpstrFile starts the dialog: its folder part,
   else lpstrInitialDir, gives the folder, its name part the offered name.
   Flags honoured: OFN_FILEMUSTEXIST, OFN_PATHMUSTEXIST (also implied by the
   former), OFN_OVERWRITEPROMPT; OFN_HIDEREADONLY, OFN_NOCHANGEDIR and
   OFN_EXPLORER ask for what these dialogs always are (no read-only box, the
   working folder never changes); OFN_READONLY is accepted and always comes
   back clear; OFN_EXTENSIONDIFFERENT is set on return when the extension is
   not lpstrDefExt. Hooks, templates, multiple selection, the places bar
   (FlagsEx), a custom filter buffer and every other flag are refused with
   CDERR_DIALOGFAILURE rather than ignored. lpstrDefExt is appended to a name
   given without an extension. A result that does not fit nMaxFile (or
   nMaxFileTitle) fails with FNERR_BUFFERTOOSMALL and the first two bytes of
   lpstrFile hold the size needed, as on Windows. Cancel returns FALSE and
   CommDlgExtendedError 0, and nothing is written.

   Paths are the system's bytes (UTF-8 here): a name that is not valid
   UTF-8 cannot pass through Qt's dialog intact.

   Colour chooser. lStructSize must be the whole record. CC_RGBINIT starts
   with rgbResult (else black); CC_FULLOPEN asks for the custom-colour part,
   which this dialog always shows; CC_ANYCOLOR and CC_SOLIDCOLOR ask for what
   a true-colour display always gives. Hooks, templates, help and
   CC_PREVENTFULLOPEN are refused with CDERR_DIALOGFAILURE. The sixteen
   custom colours are loaded into Qt's custom boxes before and read back
   after an OK; OK stores rgbResult. Cancel changes nothing. (Qt keeps the
   custom boxes application-wide and saves them in its own settings file at
   exit.) */
#include <windows.h>

#include "commdlg_internal.h"
#include "qt_backend.h"
#include "seam.h"

#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include <string.h>

#include <string>

namespace {

constexpr DWORD SUPPORTED_FILE_FLAGS = OFN_READONLY | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                                       OFN_EXTENSIONDIFFERENT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST |
                                       OFN_EXPLORER;
constexpr DWORD SUPPORTED_COLOR_FLAGS = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR | CC_SOLIDCOLOR;
/* A filter list longer than this is taken as unterminated. */
constexpr int MAX_FILTER_PAIRS = 64;
constexpr size_t MAX_FILTER_TEXT = 1024;
constexpr int CUSTOM_COLORS = 16;
/* WORD-sized: what FNERR_BUFFERTOOSMALL can report as the size needed. */
constexpr size_t MAX_REPORTED_SIZE = 0xFFFF;

DWORD last_dialog_error = 0;

BOOL fail_dialog(DWORD error)
{
    last_dialog_error = error;
    return FALSE;
}

/* --- file dialogs: reading the request --- */

/* One string of the filter list, bounded; false at an unterminated one. */
bool next_filter_string(const char **at, std::string *text)
{
    size_t length = strnlen(*at, MAX_FILTER_TEXT);
    if (length == MAX_FILTER_TEXT)
        return false;
    text->assign(*at, length);
    *at += length + 1;
    return true;
}

/* "*.png;*.bmp" as Qt's pattern list "*.png *.bmp"; "*.*" as "*". */
QString qt_patterns(const std::string &patterns)
{
    QStringList out;
    for (const QString &pattern : QString::fromUtf8(patterns.c_str()).split(';', Qt::SkipEmptyParts)) {
        QString trimmed = pattern.trimmed();
        out << (trimmed == "*.*" ? QString("*") : trimmed);
    }
    return out.join(' ');
}

QStringList read_filters(LPCSTR list)
{
    QStringList filters;
    const char *at = list;
    for (int i = 0; at != NULL && i < MAX_FILTER_PAIRS; i++) {
        std::string description, patterns;
        if (!next_filter_string(&at, &description) || description.empty())
            break;
        if (!next_filter_string(&at, &patterns) || patterns.empty())
            break;
        filters << QString::fromUtf8(description.c_str()) + " (" + qt_patterns(patterns) + ")";
    }
    return filters;
}

/* The starting folder and name from lpstrFile (bounded by nMaxFile: a
   buffer with no terminator inside offers nothing) and lpstrInitialDir. */
void read_initial_file(const OPENFILENAMEA *ofn, FileRequest *request)
{
    size_t length = strnlen(ofn->lpstrFile, ofn->nMaxFile);
    std::string initial = length < ofn->nMaxFile ? std::string(ofn->lpstrFile, length) : std::string();
    size_t slash = initial.rfind('/');
    if (slash != std::string::npos) {
        request->folder = initial.substr(0, slash == 0 ? 1 : slash);
        request->name = initial.substr(slash + 1);
    } else {
        request->name = initial;
        if (ofn->lpstrInitialDir != NULL)
            request->folder = ofn->lpstrInitialDir;
    }
}

bool valid_file_record(const OPENFILENAMEA *ofn, DWORD *error)
{
    if (ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A && ofn->lStructSize != sizeof(OPENFILENAMEA)) {
        *error = CDERR_STRUCTSIZE;
        return false;
    }
    *error = CDERR_INITIALIZATION;
    if (ofn->lpstrFile == NULL || ofn->nMaxFile == 0)
        return false;
    *error = CDERR_DIALOGFAILURE;
    if ((ofn->Flags & ~SUPPORTED_FILE_FLAGS) != 0 || ofn->lpstrCustomFilter != NULL)
        return false;
    return ofn->lStructSize != sizeof(OPENFILENAMEA) || ofn->FlagsEx == 0;
}

FileRequest read_file_request(const OPENFILENAMEA *ofn, bool save)
{
    FileRequest request;
    request.save = save;
    request.owner = ofn->hwndOwner;
    request.flags = ofn->Flags;
    request.title = ofn->lpstrTitle != NULL ? QString::fromUtf8(ofn->lpstrTitle) : QString(save ? "Save As" : "Open");
    request.filters = read_filters(ofn->lpstrFilter);
    int index = (int)ofn->nFilterIndex;
    request.filter_index = index >= 1 && index <= request.filters.size() ? index : 1;
    read_initial_file(ofn, &request);
    if (ofn->lpstrDefExt != NULL)
        request.def_ext = ofn->lpstrDefExt[0] == '.' ? ofn->lpstrDefExt + 1 : ofn->lpstrDefExt;
    return request;
}

/* --- file dialogs: the Qt dialog --- */

/* QFileDialog does not check the folder of a name typed into it;
   OFN_PATHMUSTEXIST asks for that check before the dialog may close. */
class FileDialog : public QFileDialog {
public:
    FileDialog(QWidget *parent, const QString &title, bool must_exist)
        : QFileDialog(parent, title), path_must_exist(must_exist)
    {
    }

    void accept() override
    {
        QStringList chosen = selectedFiles();
        if (path_must_exist && !chosen.isEmpty()) {
            QFileInfo info(chosen.first());
            if (!info.isDir() && !QFileInfo(info.absolutePath()).isDir()) {
                QMessageBox::warning(this, windowTitle(),
                                     info.fileName() + "\nPath does not exist.\nCheck the path and try again.");
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    bool path_must_exist;
};

void set_up_file_dialog(QFileDialog *dialog, const FileRequest &request)
{
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails); /* descriptions shown as given */
    dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    bool must_exist = !request.save && (request.flags & OFN_FILEMUSTEXIST);
    dialog->setFileMode(must_exist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!(request.flags & OFN_OVERWRITEPROMPT))
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.filters.isEmpty()) {
        dialog->setNameFilters(request.filters);
        dialog->selectNameFilter(request.filters[request.filter_index - 1]);
    }
    if (!request.folder.empty())
        dialog->setDirectory(QFile::decodeName(request.folder.c_str()));
    if (!request.name.empty())
        dialog->selectFile(QFile::decodeName(request.name.c_str()));
    if (!request.def_ext.empty())
        dialog->setDefaultSuffix(QString::fromUtf8(request.def_ext.c_str()));
    dialog->setWindowModality(dialog->parentWidget() != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
}

FileResult run_file_dialog(const FileRequest &request)
{
    qt_ensure_application();
    /* OFN_FILEMUSTEXIST implies OFN_PATHMUSTEXIST, as on Windows. */
    bool path_must_exist = (request.flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) != 0;
    FileDialog dialog(qt_widget_of(request.owner), request.title, path_must_exist);
    set_up_file_dialog(&dialog, request);
    FileResult result{false, std::string(), request.filter_index};
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return result;
    result.ok = true;
    result.path = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
    int chosen = request.filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0)
        result.filter_index = chosen + 1;
    return result;
}

FileResult answer_file_dialog(const FileRequest &request)
{
    FileResult result;
    if (platform_seam != nullptr && platform_seam->file_dialog(&request, &result))
        return result;
    return run_file_dialog(request);
}

/* --- file dialogs: the result --- */

size_t name_offset(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

/* The default extension goes on a name given without one. */
std::string with_default_extension(const std::string &path, const std::string &def_ext)
{
    if (def_ext.empty() || path.find('.', name_offset(path)) != std::string::npos)
        return path;
    return path + "." + def_ext;
}

/* Offset of the extension: after the name's last '.'; at the terminator
   when there is none; 0 when the name ends with the '.', as on Windows. */
size_t extension_offset(const std::string &path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < name_offset(path))
        return path.size();
    return dot + 1 == path.size() ? 0 : dot + 1;
}

bool same_extension(const std::string &path, const std::string &def_ext)
{
    size_t at = extension_offset(path);
    return at != 0 && QString::fromUtf8(path.c_str() + at).compare(QString::fromUtf8(def_ext.c_str()),
                                                                       Qt::CaseInsensitive) == 0;
}

BOOL refuse_small_buffer(OPENFILENAMEA *ofn, size_t needed)
{
    if (ofn->nMaxFile >= 2) { /* the size needed, as Windows reports it */
        WORD size = (WORD)(needed < MAX_REPORTED_SIZE ? needed : MAX_REPORTED_SIZE);
        memcpy(ofn->lpstrFile, &size, sizeof size);
    }
    return fail_dialog(FNERR_BUFFERTOOSMALL);
}

BOOL store_file_result(OPENFILENAMEA *ofn, const FileRequest &request, const FileResult &result)
{
    std::string path = with_default_extension(result.path, request.def_ext);
    std::string title = path.substr(name_offset(path));
    if (path.size() + 1 > ofn->nMaxFile)
        return refuse_small_buffer(ofn, path.size() + 1);
    if (ofn->lpstrFileTitle != NULL && title.size() + 1 > ofn->nMaxFileTitle)
        return fail_dialog(FNERR_BUFFERTOOSMALL);
    memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    if (ofn->lpstrFileTitle != NULL)
        memcpy(ofn->lpstrFileTitle, title.c_str(), title.size() + 1);
    ofn->nFileOffset = (WORD)name_offset(path);
    ofn->nFileExtension = (WORD)extension_offset(path);
    ofn->nFilterIndex = (DWORD)result.filter_index;
    ofn->Flags &= ~(DWORD)(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
    if (!request.def_ext.empty() && !same_extension(path, request.def_ext))
        ofn->Flags |= OFN_EXTENSIONDIFFERENT;
    return TRUE;
}

BOOL file_dialog(LPOPENFILENAMEA ofn, bool save)
{
    last_dialog_error = 0;
    if (ofn == NULL)
        return fail_dialog(CDERR_INITIALIZATION);
    DWORD error = 0;
    if (!valid_file_record(ofn, &error))
        return fail_dialog(error);
    FileRequest request = read_file_request(ofn, save);
    FileResult result = answer_file_dialog(request);
    if (!result.ok)
        return FALSE; /* cancelled: CommDlgExtendedError says 0 */
    return store_file_result(ofn, request, result);
}

/* --- the colour chooser --- */

QColor qt_color(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF colorref_of(const QColor &color)
{
    return RGB(color.red(), color.green(), color.blue());
}

/* Runs the chooser; Qt's custom boxes hold the caller's colours already. */
bool run_color_dialog(HWND owner, COLORREF initial, COLORREF *chosen)
{
    QColorDialog dialog(qt_color(initial), qt_widget_of(owner));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setWindowTitle("Color");
    dialog.setWindowModality(dialog.parentWidget() != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *chosen = colorref_of(dialog.selectedColor());
    return true;
}

bool answer_color_dialog(const CHOOSECOLORA *cc, COLORREF initial, COLORREF *chosen)
{
    bool ok = false;
    if (platform_seam != nullptr && platform_seam->color_dialog(cc, initial, &ok, chosen))
        return ok;
    return run_color_dialog(cc->hwndOwner, initial, chosen);
}

bool valid_color_record(const CHOOSECOLORA *cc, DWORD *error)
{
    *error = CDERR_STRUCTSIZE;
    if (cc->lStructSize != sizeof(CHOOSECOLORA))
        return false;
    *error = CDERR_DIALOGFAILURE;
    if ((cc->Flags & ~SUPPORTED_COLOR_FLAGS) != 0)
        return false;
    *error = CDERR_INITIALIZATION;
    return cc->lpCustColors != NULL;
}

} // namespace

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn)
{
    return file_dialog(ofn, false);
}

BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn)
{
    return file_dialog(ofn, true);
}

BOOL WINAPI ChooseColorA(LPCHOOSECOLORA cc)
{
    last_dialog_error = 0;
    if (cc == NULL)
        return fail_dialog(CDERR_INITIALIZATION);
    DWORD error = 0;
    if (!valid_color_record(cc, &error))
        return fail_dialog(error);
    qt_ensure_application();
    COLORREF initial = (cc->Flags & CC_RGBINIT) ? cc->rgbResult & 0xFFFFFF : RGB(0, 0, 0);
    int boxes = QColorDialog::customCount() < CUSTOM_COLORS ? QColorDialog::customCount() : CUSTOM_COLORS;
    for (int i = 0; i < boxes; i++)
        QColorDialog::setCustomColor(i, qt_color(cc->lpCustColors[i]));
    COLORREF chosen = 0;
    if (!answer_color_dialog(cc, initial, &chosen))
        return FALSE; /* cancelled: everything stays as it was */
    cc->rgbResult = chosen;
    for (int i = 0; i < boxes; i++)
        cc->lpCustColors[i] = colorref_of(QColorDialog::customColor(i));
    return TRUE;
}

DWORD WINAPI CommDlgExtendedError(void)
{
    return last_dialog_error;
}
