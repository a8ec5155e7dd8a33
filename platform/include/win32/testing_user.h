/* Testing seam: see win32_testing.h. */
#ifndef GLIMMERBOX_WIN32_TESTING_USER_H
#define GLIMMERBOX_WIN32_TESTING_USER_H

#include "base.h"

#endif
