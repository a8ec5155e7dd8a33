/* Inside the platform: the records by which a program's compiled resource
   script hands its menus, accelerator tables, dialog templates and icons to
   the window manager. rescomp writes a C++ source that fills these records
   and registers them while the program starts; LoadAcceleratorsA, LoadIconA,
   DialogBoxParamA and the class menu find them by name. Plain data. */
#ifndef GLIMMERBOX_RC_RUNTIME_H
#define GLIMMERBOX_RC_RUNTIME_H

#include <windows.h>

/* Resource types, with the numbers that Windows gives them. */
#define RC_TYPE_MENU 4
#define RC_TYPE_DIALOG 5
#define RC_TYPE_ACCELERATORS 9
#define RC_TYPE_ICON 14

/* A resource name: a text (stored in upper case) or, when text is null, a
   16-bit ordinal. */
struct RcName {
    const char *text;
    WORD id;
};

/* A menu, flattened in script order: a popup opens a level that its END
   entry closes. */
#define RC_MENU_ITEM 0
#define RC_MENU_SEPARATOR 1
#define RC_MENU_POPUP 2
#define RC_MENU_END 3

struct RcMenuEntry {
    int kind;
    WORD id;
    UINT flags; /* MF_GRAYED, MF_DISABLED, MF_CHECKED */
    const char *text;
};

struct RcDialogControl {
    const char *class_name; /* "BUTTON", "EDIT" or "STATIC" */
    RcName text;            /* an icon's resource name for SS_ICON */
    int id;
    DWORD style;
    DWORD ex_style;
    short x;
    short y;
    short cx;
    short cy;
};

struct RcDialog {
    DWORD style;
    DWORD ex_style;
    short x;
    short y;
    short cx;
    short cy;
    const char *caption;
    const char *font_name; /* "" without FONT */
    WORD font_size;        /* points */
    WORD font_weight;
    BYTE font_italic;
    BYTE extended;         /* DIALOGEX */
    const RcDialogControl *controls;
    int control_count;
};

/* `data` points to RcMenuEntry[count], ACCEL[count], one RcDialog, or the
   `count` bytes of an .ico file. */
struct RcResource {
    int type;
    RcName name;
    const void *data;
    unsigned count;
};

struct RcModule {
    const char *script; /* the .rc file it came from */
    const RcResource *resources;
    int count;
};

/* Called by the generated source while the program starts; returns the
   number of modules registered so far, or 0 when the table is full. */
int rc_register_module(const RcModule *module);

/* The resource of `type` called `name` (a text, "#123", or an ordinal made
   with MAKEINTRESOURCE), or null with GetLastError set to
   ERROR_RESOURCE_NAME_NOT_FOUND (or ERROR_RESOURCE_TYPE_NOT_FOUND when no
   registered script has a resource of that type). */
const RcResource *rc_find_resource(int type, LPCSTR name);

/* Writes the name as the script wrote it ("ABOUTDLG", or "#100" for an
   ordinal) into text, always terminated. */
void rc_format_name(LPCSTR name, char *text, size_t size);

#endif
