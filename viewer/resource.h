/* Identifiers shared by the resource script and the viewer's code. The
   resources themselves have names: MENUMAIN, ACCELTABLE, ICONMAIN, ABOUTDLG
   and INFODLG. */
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

/* Dialog controls. */
#define IDC_ABOUT_TEXT 1000
#define IDC_INFO_TEXT 1001

#endif
