/* Modules (kernel32): the program's own module, which WinMain receives as
   its instance. */
#ifndef GLIMMERBOX_WIN32_MODULE_H
#define GLIMMERBOX_WIN32_MODULE_H

#include "base.h"

#define ERROR_MOD_NOT_FOUND 126L

WIN32_EXTERN_C HMODULE WINAPI GetModuleHandleA(LPCSTR module_name);

#endif
