/* Testing seam: see win32_testing.h. */
#ifndef GLIMMERBOX_WIN32_TESTING_SHELL_H
#define GLIMMERBOX_WIN32_TESTING_SHELL_H

#include "base.h"

#endif
