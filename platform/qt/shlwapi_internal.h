/* Inside the platform: the two roads by which StrCmpLogicalW orders names,
   for the tests that hold one to the other. */
#ifndef GLIMMERBOX_SHLWAPI_INTERNAL_H
#define GLIMMERBOX_SHLWAPI_INTERNAL_H

#include <windows.h>

enum ShlwapiRoad {
    SHLWAPI_NUMERIC_MODE,   /* the collator reads the numbers */
    SHLWAPI_COUNTED_DIGITS, /* each run of '0' to '9' counted, then collated as text;
                               the numeric mode where a string holds another number */
};

/* The order of two NUL-terminated strings, -1, 0 or 1, by that road (in
   the C locale both are the same plain order). StrCmpLogicalW takes the
   counted road. */
int shlwapi_order(PCWSTR a, PCWSTR b, ShlwapiRoad road);

#endif
