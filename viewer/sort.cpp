/* The View menu's Sort By: the order in which stepping, the slideshow,
   First and Last (and the grid) go through the folder of the image on
   display: by name, by the time of last writing or by size, ties by name,
   and any of them reversed. The order is a setting (viewer.folder_order);
   each search lists the folder afresh in the order of its time, so a
   change takes effect at the next step. The image decoded ahead for the
   old order serves a step only when it is that step's image. */
#include "viewer.h"

#include "resource.h"

namespace {

void sort_by(HWND window, DWORD by)
{
    viewer.folder_order.by = by;
    forget_positions(); /* the places counted were in the old order */
    schedule_preload(window); /* the image ahead in the new order */
}

void toggle_reverse(HWND window)
{
    viewer.folder_order.reverse = viewer.folder_order.reverse ? 0 : 1;
    forget_positions();
    schedule_preload(window);
}

} // namespace

int on_sort_command(HWND window, WORD command)
{
    switch (command) {
    case CMD_SORT_BY_NAME: sort_by(window, SORT_BY_NAME); return 1;
    case CMD_SORT_BY_DATE: sort_by(window, SORT_BY_DATE); return 1;
    case CMD_SORT_BY_SIZE: sort_by(window, SORT_BY_SIZE); return 1;
    case CMD_SORT_REVERSE: toggle_reverse(window); return 1;
    }
    return 0;
}

void update_sort_menu_state(HMENU menu)
{
    CheckMenuRadioItem(menu, CMD_SORT_BY_NAME, CMD_SORT_BY_SIZE, CMD_SORT_BY_NAME + viewer.folder_order.by,
                       MF_BYCOMMAND);
    CheckMenuItem(menu, CMD_SORT_REVERSE, MF_BYCOMMAND | (viewer.folder_order.reverse ? MF_CHECKED : MF_UNCHECKED));
}
