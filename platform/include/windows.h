/* Glimmerbox's own Win32 subset: just the types, constants and calls that the
   viewer and the tavlin library use, with the Windows signatures. Each area
   lives in a header of its own under win32/; this header pulls them all in,
   as the real one does. */
#ifndef GLIMMERBOX_WINDOWS_H
#define GLIMMERBOX_WINDOWS_H

#include "win32/base.h"
#include "win32/memory.h"
#include "win32/module.h"
#include "win32/file.h"
#include "win32/code_page.h"
#include "win32/thread.h"
#include "win32/registry.h"
#include "win32/gdi.h"
#include "win32/user.h"
#include "win32/dialog.h"
#include "win32/commdlg.h"
#include "win32/shell.h"
#include "win32/clipboard.h"
#include "win32/process.h"

#endif
