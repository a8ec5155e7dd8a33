/* Identifiers of winapp's resources. */
#ifndef WINAPP_RESOURCE_H
#define WINAPP_RESOURCE_H

#define CMD_EXIT 100
#define CMD_HELLO 101
#define CMD_COLOR 102

#define IDC_HELLO_TEXT 1000

#endif
