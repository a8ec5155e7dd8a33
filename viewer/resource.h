/* Identifiers shared by the resource script and the viewer's code, and the
   main window's own messages and timers beside its commands. The resources
   themselves have names: MENUMAIN, ACCELTABLE, ICONMAIN, ABOUTDLG, INFODLG,
   INTERVALDLG and DETAILSDLG. */
#ifndef GLIMMERBOX_RESOURCE_H
#define GLIMMERBOX_RESOURCE_H

/* Commands: the low word of WM_COMMAND's first parameter. */
#define CMD_EXIT 40001
#define CMD_STRETCH 40002
#define CMD_OPEN 40003
#define CMD_CLOSE 40004
#define CMD_ABOUT 40005
#define CMD_SET_CUSTOM_BG 40006
#define CMD_USE_CUSTOM_BG 40008
#define CMD_USE_IMAGE_BG 40010
#define CMD_GAMMA_CORRECT 40011
#define CMD_SAVE_PNG 40012
#define CMD_SAVE_BMP 40013
#define CMD_COPY 40014
#define CMD_IMAGE_INFO 40015

/* The View menu's commands, and the keys' own commands that no menu item
   shows: the arrow keys move a zoomed image, or step when it fits. */
#define CMD_NEXT_IMAGE 40016
#define CMD_PREVIOUS_IMAGE 40017
#define CMD_FIRST_IMAGE 40018
#define CMD_LAST_IMAGE 40019
#define CMD_ZOOM_IN 40020
#define CMD_ZOOM_OUT 40021
#define CMD_ACTUAL_SIZE 40022
#define CMD_FIT_TO_WINDOW 40023
#define CMD_FULL_SCREEN 40024
#define CMD_LEAVE_FULL_SCREEN 40025
#define CMD_MOVE_LEFT 40026
#define CMD_MOVE_RIGHT 40027
#define CMD_MOVE_UP 40028
#define CMD_MOVE_DOWN 40029

/* The Image menu's commands, and the slideshow's in the View menu. */
#define CMD_ROTATE_RIGHT 40030
#define CMD_ROTATE_LEFT 40031
#define CMD_FLIP_HORIZONTAL 40032
#define CMD_FLIP_VERTICAL 40033
#define CMD_MOVE_TO_TRASH 40034
#define CMD_SLIDESHOW 40035
#define CMD_SLIDESHOW_INTERVAL 40036
#define CMD_COLOUR_MANAGEMENT 40037

/* An animated PNG's commands: the View menu's pause, and the keys that
   step one frame while paused. */
#define CMD_PAUSE_ANIMATION 40040
#define CMD_NEXT_FRAME 40041
#define CMD_PREVIOUS_FRAME 40042
/* The View menu's pixel items. */
#define CMD_SHOW_TRANSPARENCY 40050
#define CMD_EXIF_ORIENTATION 40051
/* The View menu's pixel tools. */
#define CMD_PIXEL_INSPECTOR 40052
#define CMD_IMAGE_DETAILS 40053
/* The thumbnail grid's command. */
#define CMD_THUMBNAILS 40060
/* The View menu's Sort By: the order of the folder's images. */
#define CMD_SORT_BY_NAME 40061
#define CMD_SORT_BY_DATE 40062
#define CMD_SORT_BY_SIZE 40063
#define CMD_SORT_REVERSE 40064

/* The main window's own messages. */
#define WM_APP_PRELOAD_START (WM_APP + 1) /* decode the next image ahead, if not done yet */
#define WM_APP_PRELOADED (WM_APP + 2)     /* wParam: the job's number; lParam: its LoadJob */
#define WM_APP_ANIMATION_FRAME (WM_APP + 10) /* the animation's worker left a frame: wParam its request */
#define WM_APP_POSITION_COUNTED (WM_APP + 20) /* wParam: the job's number; lParam: the position.cpp job */
#define WM_APP_SAMPLES_READ (WM_APP + 25) /* to the inspector: lParam, the samples read */
#define WM_APP_GRID_TILE (WM_APP + 30)    /* lParam: the grid's finished GridJob */
#define WM_APP_GRID_LISTED (WM_APP + 31)  /* lParam: the grid's finished GridListing */

/* The main window's timers: the one that watches the file on display
   (FOLLOW_PERIOD_MS), the slideshow's, and the one that takes a note away
   (NOTE_MS). */
#define TIMER_FOLLOW 1
#define TIMER_SLIDESHOW 2
#define TIMER_NOTE 3
/* The next frame of an animated PNG is due. */
#define TIMER_ANIMATION 10
#define TIMER_GRID_FOLLOW 30 /* the grid's look at its folder (GRID_FOLLOW_PERIOD_MS) */

/* Dialog controls. */
#define IDC_ABOUT_TEXT 1000
#define IDC_INFO_TEXT 1001
#define IDC_INTERVAL 1002
#define IDC_DETAILS_TEXT 1030

#endif
