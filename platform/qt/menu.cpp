/* Menus (user32): a window's menu bar, made from its class's menu resource,
   on a QMenuBar. Each item keeps its Win32 state (grayed, disabled,
   checked), which its QAction shows. The text after a tab in an item is the
   accelerator's name, which Qt's menus show in their right-hand column: no
   Qt shortcut is installed, the accelerator table does that work. Opening a
   popup of the bar sends WM_INITMENU first, then WM_INITMENUPOPUP. */
#include "user_internal.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace {

constexpr int MAX_MENUS = 128;
constexpr int MAX_MENU_ITEMS = 64;
constexpr int MAX_MENU_DEPTH = 8;
constexpr UINT STATE_BITS = MF_GRAYED | MF_DISABLED | MF_CHECKED;

struct MenuItem {
    UINT id;
    UINT flags; /* STATE_BITS, MF_SEPARATOR, MF_POPUP, MFT_RADIOCHECK */
    int submenu; /* menu slot of a popup */
    QAction *action;
};

struct MenuRecord {
    HMENU handle; /* null: free */
    HWND owner;
    int count;
    MenuItem items[MAX_MENU_ITEMS];
    QWidget *widget; /* the QMenuBar or QMenu */
};

MenuRecord menus[MAX_MENUS];
unsigned next_serial = 1;

MenuRecord *menu_record(HMENU menu)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(menu);
    int slot = (int)(value & 0xFF);
    if (menu == nullptr || slot >= MAX_MENUS || menus[slot].handle != menu)
        return nullptr;
    return &menus[slot];
}

MenuRecord *new_menu(HWND owner, QWidget *widget)
{
    for (int slot = 0; slot < MAX_MENUS; slot++) {
        if (menus[slot].handle != nullptr)
            continue;
        menus[slot] = MenuRecord{};
        unsigned serial = next_serial++ & 0xFFFFFFu;
        menus[slot].handle = reinterpret_cast<HMENU>((uintptr_t)(serial << 8 | 0x80000000u | (unsigned)slot));
        menus[slot].owner = owner;
        menus[slot].widget = widget;
        return &menus[slot];
    }
    return nullptr;
}

void show_state(const MenuItem &item)
{
    if (item.action == nullptr || (item.flags & MF_SEPARATOR))
        return;
    bool checked = (item.flags & MF_CHECKED) != 0;
    /* Qt shows MF_DISABLED like MF_GRAYED: it has no look for an item that
       looks enabled but can't be chosen */
    item.action->setEnabled((item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
    item.action->setCheckable(checked); /* an unchecked item shows no box at all, as on Windows */
    /* Qt draws a bullet for an action of an exclusive group: a radio item
       is the one action of a group of its own. */
    bool radio = (item.flags & MFT_RADIOCHECK) != 0;
    if (radio && item.action->actionGroup() == nullptr)
        (new QActionGroup(item.action->parent()))->addAction(item.action);
    else if (!radio && item.action->actionGroup() != nullptr)
        delete item.action->actionGroup(); /* its one action leaves it; nothing is left behind */
    item.action->setChecked(checked);
}

int slot_of(const MenuRecord *m)
{
    return (int)(m - menus);
}

/* Opening a popup of the menu bar is activating the menu bar. */
void connect_popup(QMenu *popup, HWND owner, HMENU bar, HMENU handle, int index, bool top_level)
{
    QObject::connect(popup, &QMenu::aboutToShow, [owner, bar, handle, index, top_level]() {
        if (top_level)
            SendMessageA(owner, WM_INITMENU, (WPARAM)bar, 0);
        SendMessageA(owner, WM_INITMENUPOPUP, (WPARAM)handle, MAKELPARAM(index, FALSE));
    });
}

void connect_item(QAction *action, HWND owner, HMENU menu, int index, UINT id)
{
    QObject::connect(action, &QAction::triggered, [owner, menu, index, id]() {
        MenuRecord *m = menu_record(menu);
        if (m != nullptr)
            show_state(m->items[index]); /* Qt flips a checkable action by itself: undo that */
        PostMessageA(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    });
}

bool build_level(MenuRecord *menu, HMENU bar, const RcMenuEntry *entries, int count, int *pos, int depth);

bool add_popup(MenuRecord *menu, HMENU bar, MenuItem *item, const RcMenuEntry &e, const RcMenuEntry *entries,
               int count, int *pos, int depth)
{
    QMenu *popup = new QMenu(QString::fromUtf8(e.text), menu->widget);
    MenuRecord *sub = new_menu(menu->owner, popup);
    if (sub == nullptr)
        return false;
    item->flags = MF_POPUP | (e.flags & STATE_BITS);
    item->submenu = slot_of(sub);
    item->action = popup->menuAction();
    menu->widget->addAction(item->action);
    connect_popup(popup, menu->owner, bar, sub->handle, menu->count - 1, menu->handle == bar);
    return build_level(sub, bar, entries, count, pos, depth + 1);
}

bool build_level(MenuRecord *menu, HMENU bar, const RcMenuEntry *entries, int count, int *pos, int depth)
{
    while (*pos < count) {
        const RcMenuEntry &e = entries[(*pos)++];
        if (e.kind == RC_MENU_END)
            return true;
        if (menu->count == MAX_MENU_ITEMS || depth > MAX_MENU_DEPTH)
            return false;
        MenuItem *item = &menu->items[menu->count++];
        *item = MenuItem{0, 0, -1, nullptr};
        if (e.kind == RC_MENU_POPUP) {
            if (!add_popup(menu, bar, item, e, entries, count, pos, depth))
                return false;
        } else if (e.kind == RC_MENU_SEPARATOR) {
            item->flags = MF_SEPARATOR;
            item->action = new QAction(menu->widget);
            item->action->setSeparator(true);
            menu->widget->addAction(item->action);
        } else {
            item->id = e.id;
            item->flags = e.flags & STATE_BITS;
            item->action = new QAction(QString::fromUtf8(e.text), menu->widget);
            item->action->setData(e.id); /* the command, for whoever walks Qt's menus */
            menu->widget->addAction(item->action);
            connect_item(item->action, menu->owner, menu->handle, menu->count - 1, e.id);
        }
        show_state(*item);
    }
    return true;
}

/* MF_BYCOMMAND looks through the popups too, depth first. */
MenuItem *find_command(MenuRecord *menu, UINT id, MenuRecord **holder, int *index, int depth)
{
    for (int i = 0; i < menu->count && depth <= MAX_MENU_DEPTH; i++) {
        MenuItem *item = &menu->items[i];
        if (item->flags & MF_POPUP) {
            MenuItem *found = find_command(&menus[item->submenu], id, holder, index, depth + 1);
            if (found != nullptr)
                return found;
        } else if (!(item->flags & MF_SEPARATOR) && item->id == id) {
            if (holder != nullptr)
                *holder = menu;
            if (index != nullptr)
                *index = i;
            return item;
        }
    }
    return nullptr;
}

/* The item that a menu call names, or null; flags beyond `allowed` (and
   MF_BYPOSITION) are refused. */
MenuItem *locate(HMENU menu, UINT id, UINT flags, UINT allowed, bool *failed)
{
    MenuRecord *m = menu_record(menu);
    *failed = true;
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    if (flags & ~(allowed | MF_BYPOSITION)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return nullptr;
    }
    *failed = false;
    if (flags & MF_BYPOSITION)
        return id < (UINT)m->count ? &m->items[id] : nullptr;
    return find_command(m, id, nullptr, nullptr, 0);
}

} // namespace

HMENU user_create_menu_bar(WindowRecord *record, const RcResource *resource)
{
    /* Inside the window, as on Windows. Said before the bar is made, so that
       it never asks the platform for a global menu bar of the desktop
       (over D-Bus, while the window starts) only to drop it. */
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QMenuBar *bar = new QMenuBar(record->widget);
    record->widget->layout()->setMenuBar(bar);
    MenuRecord *m = new_menu(record->handle, bar);
    if (m == nullptr)
        return nullptr;
    int pos = 0;
    const RcMenuEntry *entries = static_cast<const RcMenuEntry *>(resource->data);
    if (!build_level(m, m->handle, entries, (int)resource->count, &pos, 0)) {
        user_free_menus_of(record->handle);
        delete bar;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return m->handle;
}

void user_free_menus_of(HWND window)
{
    for (MenuRecord &m : menus)
        if (m.handle != nullptr && m.owner == window)
            m = MenuRecord{};
}

bool user_menu_command_state(HMENU menu, UINT id, UINT *state)
{
    MenuRecord *m = menu_record(menu);
    MenuItem *item = m != nullptr ? find_command(m, id, nullptr, nullptr, 0) : nullptr;
    if (item == nullptr)
        return false;
    *state = item->flags;
    return true;
}

/* The popup holding command id, and its position in its parent. */
HMENU user_menu_popup_of(HMENU menu, UINT id)
{
    MenuRecord *m = menu_record(menu);
    MenuRecord *holder = nullptr;
    if (m == nullptr || find_command(m, id, &holder, nullptr, 0) == nullptr)
        return nullptr;
    return holder->handle;
}

QMenu *user_menu_popup_widget(HMENU bar, int position)
{
    MenuRecord *m = menu_record(bar);
    if (m == nullptr || position < 0 || position >= m->count || !(m->items[position].flags & MF_POPUP))
        return nullptr;
    return qobject_cast<QMenu *>(menus[m->items[position].submenu].widget);
}

QAction *user_menu_action(HMENU menu, UINT id)
{
    MenuRecord *m = menu_record(menu);
    MenuItem *item = m != nullptr ? find_command(m, id, nullptr, nullptr, 0) : nullptr;
    return item != nullptr ? item->action : nullptr;
}

HMENU WINAPI GetMenu(HWND window)
{
    WindowRecord *record = user_window(window);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return record->kind == WINDOW_TOP ? record->menu : nullptr;
}

BOOL WINAPI EnableMenuItem(HMENU menu, UINT id, UINT enable)
{
    bool failed;
    MenuItem *item = locate(menu, id, enable, MF_GRAYED | MF_DISABLED, &failed);
    if (item == nullptr)
        return -1; /* the item doesn't exist */
    UINT previous = item->flags & (MF_GRAYED | MF_DISABLED);
    item->flags = (item->flags & ~(UINT)(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    show_state(*item);
    return (BOOL)previous;
}

DWORD WINAPI CheckMenuItem(HMENU menu, UINT id, UINT check)
{
    bool failed;
    MenuItem *item = locate(menu, id, check, MF_CHECKED, &failed);
    if (item == nullptr)
        return (DWORD)-1;
    DWORD previous = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~(UINT)MF_CHECKED) | (check & MF_CHECKED);
    show_state(*item);
    return previous;
}

/* Checks one item of a group as a radio item, and clears the check and
   the radio type of the others: by command, the items from first to last
   in the popup that holds first; by position, those of the menu itself. */
BOOL WINAPI CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags)
{
    MenuRecord *m = menu_record(menu);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (flags & ~(UINT)MF_BYPOSITION) {
        SetLastError(ERROR_INVALID_FLAGS);
        return FALSE;
    }
    bool by_position = (flags & MF_BYPOSITION) != 0;
    MenuRecord *holder = m;
    if (!by_position && find_command(m, first, &holder, nullptr, 0) == nullptr) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    bool checked = false;
    for (int i = 0; i < holder->count; i++) {
        MenuItem &item = holder->items[i];
        UINT key = by_position ? (UINT)i : item.id;
        if ((item.flags & (MF_POPUP | MF_SEPARATOR)) || key < first || key > last)
            continue;
        item.flags &= ~(UINT)(MF_CHECKED | MFT_RADIOCHECK);
        if (key == check) {
            item.flags |= MF_CHECKED | MFT_RADIOCHECK;
            checked = true;
        }
        show_state(item);
    }
    /* Windows reports failure when the item to check was not in the range,
       having cleared the others all the same. */
    if (!checked)
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return checked ? TRUE : FALSE;
}

UINT WINAPI GetMenuState(HMENU menu, UINT id, UINT flags)
{
    bool failed;
    MenuItem *item = locate(menu, id, flags, 0, &failed);
    if (item == nullptr)
        return (UINT)-1;
    if (item->flags & MF_POPUP) /* a popup: its item count in the high byte */
        return (UINT)(menus[item->submenu].count << 8) | (item->flags & 0xFF);
    return item->flags;
}
