/* Identifiers of the window-manager tests' resource script. */
#ifndef TEST_RESOURCE_H
#define TEST_RESOURCE_H

/* Command numbers must differ and fit in 16 bits, as WM_COMMAND carries them in a low word. */
#define CMD_OPEN 40003
#define CMD_SAVE 40012
#define CMD_COPY 40014
#define CMD_STRETCH 40002
#define CMD_GRAYED 40020
#define CMD_NESTED 40021
#define CMD_SHIFTED 40022
#define CMD_ALT 40023
#define CMD_CHAR 40024
#define CMD_CTRL_CHAR 40025
#define CMD_HOME 40026
#define CMD_EXIT 40001

#define IDC_TEXT 1000
#define IDC_INFO 1001
#define IDC_OTHER 1002

/* Also written out as "#101" in the resource tests; change both together. */
#define ICON_BY_NUMBER 101
#define DIALOG_BY_NUMBER 200

#endif
