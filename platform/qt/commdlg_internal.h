/* Inside the platform: a file dialog's request and its answer, as the
   common dialogs (commdlg.cpp) and a testing library see them. */
#ifndef GLIMMERBOX_COMMDLG_INTERNAL_H
#define GLIMMERBOX_COMMDLG_INTERNAL_H

#include <windows.h>

#include <QString>
#include <QStringList>

#include <string>

/* What a file dialog is asked to do, gathered from the record. */
struct FileRequest {
    bool save;
    HWND owner;
    DWORD flags;
    QString title;
    QStringList filters;
    int filter_index; /* 1-based, within filters */
    std::string folder;
    std::string name;
    std::string def_ext; /* without a leading '.' */
};

struct FileResult {
    bool ok;
    std::string path;
    int filter_index;
};

#endif
