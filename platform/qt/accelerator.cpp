/* Accelerator tables (user32): LoadAcceleratorsA finds the table among the
   program's resources; TranslateAcceleratorA matches key messages against it
   by virtual key and the Shift, Ctrl and Alt state that GetKeyState reports,
   or character messages by character, and sends WM_COMMAND with 1 in the
   high word of wParam. */
#include "user_internal.h"

namespace {

constexpr int MAX_TABLES = 16;

struct AcceleratorTable {
    const RcResource *resource; /* null: free */
};

AcceleratorTable tables[MAX_TABLES];

/* Handles are the slot plus one, tagged so they are told from other handles. */
constexpr uintptr_t TABLE_TAG = 0x7A000000;

const AcceleratorTable *table_of(HACCEL table)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(table);
    if ((value & ~(uintptr_t)0xFF) != TABLE_TAG || value - TABLE_TAG == 0 || value - TABLE_TAG > MAX_TABLES)
        return nullptr;
    const AcceleratorTable *t = &tables[value - TABLE_TAG - 1];
    return t->resource != nullptr ? t : nullptr;
}

bool modifiers_match(BYTE virt, bool shift, bool control, bool alt)
{
    return ((virt & FSHIFT) != 0) == shift && ((virt & FCONTROL) != 0) == control && ((virt & FALT) != 0) == alt;
}

/* The entry that the message selects, or null. */
const ACCEL *match(const AcceleratorTable *t, const MSG *msg)
{
    bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!key && !character)
        return nullptr;
    bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
    bool alt = GetKeyState(VK_MENU) < 0;
    const ACCEL *entries = static_cast<const ACCEL *>(t->resource->data);
    for (unsigned i = 0; i < t->resource->count; i++) {
        const ACCEL &a = entries[i];
        if (a.key != (WORD)msg->wParam)
            continue;
        if ((a.fVirt & FVIRTKEY) && key && modifiers_match(a.fVirt, shift, control, alt))
            return &a;
        /* a character entry: the character says Shift and Ctrl already */
        if (!(a.fVirt & FVIRTKEY) && character && ((a.fVirt & FALT) != 0) == alt)
            return &a;
    }
    return nullptr;
}

/* Whether the command may be sent. A command that is an item of the
   window's menu gets the menu prepared first (WM_INITMENU and
   WM_INITMENUPOPUP, as though the user opened it), and is not sent while
   that item is grayed or disabled, as on Windows. */
bool command_allowed(HWND window, WORD command)
{
    HMENU menu = GetMenu(window);
    UINT state;
    if (menu == nullptr || !user_menu_command_state(menu, command, &state))
        return true;
    SendMessageA(window, WM_INITMENU, (WPARAM)menu, 0);
    HMENU popup = user_menu_popup_of(menu, command);
    if (popup != nullptr && popup != menu)
        SendMessageA(window, WM_INITMENUPOPUP, (WPARAM)popup, 0);
    if (!IsWindow(window) || !user_menu_command_state(menu, command, &state))
        return false;
    return (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

} // namespace

HACCEL WINAPI LoadAcceleratorsA(HINSTANCE, LPCSTR table_name)
{
    const RcResource *resource = rc_find_resource(RC_TYPE_ACCELERATORS, table_name);
    if (resource == nullptr)
        return nullptr;
    int free_slot = -1;
    for (int i = 0; i < MAX_TABLES; i++) {
        if (tables[i].resource == resource) /* the same table each time, as on Windows */
            return reinterpret_cast<HACCEL>(TABLE_TAG + (uintptr_t)i + 1);
        if (tables[i].resource == nullptr && free_slot < 0)
            free_slot = i;
    }
    if (free_slot < 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    tables[free_slot].resource = resource;
    return reinterpret_cast<HACCEL>(TABLE_TAG + (uintptr_t)free_slot + 1);
}

int WINAPI TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg)
{
    const AcceleratorTable *t = table_of(table);
    if (t == nullptr || msg == nullptr || user_window(window) == nullptr) {
        SetLastError(t == nullptr ? ERROR_INVALID_ACCEL_HANDLE
                                  : msg == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const ACCEL *a = match(t, msg);
    if (a == nullptr)
        return 0;
    /* A disabled window (a modal dialog is running) gets no command; the key
       still counts as translated. */
    if (IsWindowEnabled(window) && command_allowed(window, a->cmd))
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(a->cmd, 1), 0);
    return 1;
}
