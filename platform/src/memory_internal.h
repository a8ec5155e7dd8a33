/* Inside the platform: what global memory tells GDI about its blocks. */
#ifndef GLIMMERBOX_MEMORY_INTERNAL_H
#define GLIMMERBOX_MEMORY_INTERNAL_H

#include <windows.h>

/* When address lies inside a live global block (fixed, or moveable and
   locked), gives the number of bytes readable from address to the end of
   that block and returns TRUE; otherwise returns FALSE. */
BOOL global_readable_extent(LPCVOID address, SIZE_T *readable);

#endif
