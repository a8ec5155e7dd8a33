/* Keys (user32): Qt's keys as Windows virtual-key codes, the key messages'
   lParam, the characters TranslateMessage makes, and GetKeyState, which
   reports the keys as of the last key message taken from the queue. */
#include "user_internal.h"

#include <Qt>

namespace {

/* Virtual keys beyond those our headers name. */
constexpr UINT VK_PAUSE_KEY = 0x13;
constexpr UINT VK_CAPITAL_KEY = 0x14;
constexpr UINT VK_PRINT_KEY = 0x2C;
constexpr UINT VK_NUMPAD0_KEY = 0x60;
constexpr UINT VK_MULTIPLY_KEY = 0x6A;
constexpr UINT VK_ADD_KEY = 0x6B;
constexpr UINT VK_SUBTRACT_KEY = 0x6D;
constexpr UINT VK_DECIMAL_KEY = 0x6E;
constexpr UINT VK_DIVIDE_KEY = 0x6F;
constexpr UINT VK_NUMLOCK_KEY = 0x90;
constexpr UINT VK_SCROLL_KEY = 0x91;

/* Down (0x80) and toggled (0x01) per virtual key. */
BYTE key_states[256];

// The tables are scanned from the top and the first match wins. user_virtual_key searches by
// qt_key, user_qt_key_for by vk.
struct KeyPair {
    int qt_key;
    UINT vk;
};

// Row order decides the reverse lookup where several Qt keys share a code: VK_TAB gives Key_Tab
// rather than Key_Backtab, and 0xBA gives Key_Semicolon. Keep the preferred Qt key first.
const KeyPair NAMED_KEYS[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB}, {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU}, {Qt::Key_Pause, VK_PAUSE_KEY},
    {Qt::Key_CapsLock, VK_CAPITAL_KEY}, {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR}, {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_End, VK_END}, {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT}, {Qt::Key_Up, VK_UP}, {Qt::Key_Right, VK_RIGHT}, {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Print, VK_PRINT_KEY}, {Qt::Key_Insert, VK_INSERT}, {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_NumLock, VK_NUMLOCK_KEY}, {Qt::Key_ScrollLock, VK_SCROLL_KEY},
    /* the US layout's punctuation keys, shifted or not */
    {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA}, {Qt::Key_Equal, 0xBB}, {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC}, {Qt::Key_Less, 0xBC}, {Qt::Key_Minus, 0xBD}, {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE}, {Qt::Key_Greater, 0xBE}, {Qt::Key_Slash, 0xBF}, {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB}, {Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC}, {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE}, {Qt::Key_QuoteDbl, 0xDE},
    /* shifted digits */
    {Qt::Key_Exclam, '1'}, {Qt::Key_At, '2'}, {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'}, {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'}, {Qt::Key_ParenRight, '0'},
};

// Searched before NAMED_KEYS for keypad keys, because the same Qt key means something else on the
// main block: Key_Asterisk is VK_MULTIPLY_KEY here but '8' there.
const KeyPair KEYPAD_KEYS[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY_KEY}, {Qt::Key_Plus, VK_ADD_KEY}, {Qt::Key_Minus, VK_SUBTRACT_KEY},
    {Qt::Key_Period, VK_DECIMAL_KEY}, {Qt::Key_Comma, VK_DECIMAL_KEY}, {Qt::Key_Slash, VK_DIVIDE_KEY},
};

/* Keys that Windows marks as extended (bit 24 of lParam). */
bool is_extended(UINT vk)
{
    // The range from VK_PRIOR to VK_DOWN takes in paging, End, Home and the four arrows, whose
    // codes are consecutive.
    return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_DIVIDE_KEY ||
           vk == VK_NUMLOCK_KEY;
}

void set_down(UINT vk, bool down)
{
    // Must run before the down bit is written, since it tells a fresh press from an auto-repeat.
    // From 0x00 a press gives 0x81, its release 0x01, the next press 0x80 and its release 0x00;
    // repeats in between change nothing.
    if (down && !(key_states[vk & 0xFF] & 0x80))
        key_states[vk & 0xFF] ^= 0x01; /* each press toggles */
    key_states[vk & 0xFF] = (BYTE)(down ? key_states[vk & 0xFF] | 0x80 : key_states[vk & 0xFF] & ~0x80);
}

} // namespace

UINT user_virtual_key(int qt_key, bool keypad)
{
    if (keypad && qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9)
        return VK_NUMPAD0_KEY + (UINT)(qt_key - Qt::Key_0);
    // A keypad key missing from this table falls through to the general lookups, so keypad Enter
    // still becomes VK_RETURN.
    if (keypad)
        for (const KeyPair &k : KEYPAD_KEYS)
            if (k.qt_key == qt_key)
                return k.vk;
    if ((qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) || (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9))
        return (UINT)qt_key; /* the same codes as ASCII upper case letters and digits */
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24)
        return VK_F1 + (UINT)(qt_key - Qt::Key_F1);
    for (const KeyPair &k : NAMED_KEYS)
        if (k.qt_key == qt_key)
            return k.vk;
    // 0 means that no virtual key corresponds.
    return 0;
}

// Undoes user_virtual_key for the main keys. Keypad codes and function keys above F12 give 0.
int user_qt_key_for(UINT vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return (int)vk;
    if (vk >= VK_F1 && vk <= VK_F12)
        return Qt::Key_F1 + (int)(vk - VK_F1);
    for (const KeyPair &k : NAMED_KEYS)
        if (k.vk == vk)
            return k.qt_key;
    return 0;
}

// Packs the key message's lParam. Releasing VK_LEFT with scan code 0x4B and no Alt gives
// 0xC14B0001: count 1, scan code, extended, was down, going up.
LPARAM user_key_lparam(UINT vk, quint32 scan_code, bool alt, bool repeat, bool release)
{
    DWORD value = 1; /* repeat count */
    // Masked to eight bits so that a larger scan code can't spill into the extended flag at bit
    // 24.
    value |= (DWORD)(scan_code & 0xFF) << 16;
    if (is_extended(vk))
        value |= 1u << 24;
    if (alt)
        value |= 1u << 29;
    if (repeat || release)
        value |= 1u << 30; /* the key was down before */
    if (release)
        value |= 1u << 31;
    // Going through LONG sign-extends bit 31, so a release is negative in a 64-bit LPARAM too.
    return (LPARAM)(LONG)value;
}

/* The character of a key on the US layout, as TranslateMessage gives it. */
bool user_key_char(UINT vk, BYTE modifiers, char *c)
{
    bool shift = (modifiers & KEY_SHIFT) != 0, control = (modifiers & KEY_CONTROL) != 0;
    // Control wins over Shift: 'C' gives 3 with Control, 'C' with Shift alone and 'c' with
    // neither.
    if (vk >= 'A' && vk <= 'Z') {
        *c = control ? (char)(vk - 'A' + 1) : (char)(shift ? vk : vk + ('a' - 'A'));
        return true;
    }
    // Beyond the letters, Control yields no character. A false return leaves *c unwritten.
    if (control)
        return false;
    // Indexed by the digit's value, hence the ')' of 0 first; Shift+2 picks '@'.
    static const char shifted_digits[] = ")!@#$%^&*(";
    if (vk >= '0' && vk <= '9') {
        *c = shift ? shifted_digits[vk - '0'] : (char)vk;
        return true;
    }
    if (vk >= VK_NUMPAD0_KEY && vk <= VK_NUMPAD0_KEY + 9) {
        *c = (char)('0' + (vk - VK_NUMPAD0_KEY));
        return true;
    }
    switch (vk) {
    case VK_SPACE: *c = ' '; return true;
    case VK_RETURN: *c = '\r'; return true;
    case VK_BACK: *c = '\b'; return true;
    case VK_TAB: *c = '\t'; return true;
    case VK_ESCAPE: *c = 0x1B; return true;
    default: return false;
    }
}

// Updates the table that GetKeyState and user_modifiers_now read; messages other than key presses
// and releases leave it alone.
void user_note_key_message(const MSG *msg, BYTE modifiers, bool has_modifiers)
{
    bool down = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool up = msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
    if (!down && !up)
        return;
    if (has_modifiers) {
        set_down(VK_SHIFT, (modifiers & KEY_SHIFT) != 0);
        set_down(VK_CONTROL, (modifiers & KEY_CONTROL) != 0);
        set_down(VK_MENU, (modifiers & KEY_ALT) != 0);
    }
    // Comes after the modifiers so that the message's own key has the last word: a Shift release
    // ends as up even if the modifiers still include KEY_SHIFT.
    set_down((UINT)msg->wParam, down);
}

BYTE user_modifiers_now(void)
{
    BYTE m = 0;
    if (key_states[VK_SHIFT] & 0x80)
        m |= KEY_SHIFT;
    if (key_states[VK_CONTROL] & 0x80)
        m |= KEY_CONTROL;
    if (key_states[VK_MENU] & 0x80)
        m |= KEY_ALT;
    return m;
}

// Forgets the toggles as well as the pressed keys.
void user_reset_key_state(void)
{
    for (BYTE &state : key_states)
        state = 0;
}

SHORT WINAPI GetKeyState(int virtual_key)
{
    // The mask keeps any argument inside the 256 entries. A key that is down and toggled returns
    // 0xFF81, which is -127 as a SHORT, so callers can test for a negative value.
    BYTE state = key_states[virtual_key & 0xFF];
    /* down: the high bit (Windows returns 0xFF80); toggled: the low bit */
    return (SHORT)((state & 0x80 ? 0xFF80 : 0) | (state & 0x01));
}
