/* Inside the testing library: what its parts give the seam table
   (testing_user.cpp installs it). */
#ifndef GLIMMERBOX_TESTING_INTERNAL_H
#define GLIMMERBOX_TESTING_INTERNAL_H

#include <windows.h>

struct FileRequest;
struct FileResult;

/* testing_script.cpp: the next step of WIN32UI_SCRIPT; false when there
   was none to take. */
bool seam_script_step(void);

/* testing_shell.cpp: the common dialogs' hooks (see seam.h). */
bool seam_file_dialog(const FileRequest *request, FileResult *result);
bool seam_color_dialog(const CHOOSECOLORA *cc, COLORREF initial, bool *ok, COLORREF *chosen);

#endif
