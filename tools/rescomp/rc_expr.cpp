/* rescomp's integer expressions and the Windows constants a script may
   name. The constants come from our own Win32 headers, so a script and the
   program agree on every value. */
#include "rescomp.h"

#include <windows.h>

#include <string.h>

/* Resource scripts name unlabelled controls so; Windows defines it for
   resource scripts only, not in windows.h. */
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

namespace {

/* Constants that a script may use but that the program never needs. */
constexpr int64_t SS_CENTER_STYLE = 0x0001;
constexpr int64_t SS_RIGHT_STYLE = 0x0002;
constexpr int64_t ES_CENTER_STYLE = 0x0001;
constexpr int64_t ES_RIGHT_STYLE = 0x0002;

struct Builtin {
    const char *name;
    int64_t value;
};

#define BUILTIN(name) {#name, (int64_t)(name)}
const Builtin BUILTINS[] = {
    BUILTIN(WS_OVERLAPPED), BUILTIN(WS_POPUP), BUILTIN(WS_CHILD), BUILTIN(WS_MINIMIZE),
    BUILTIN(WS_VISIBLE), BUILTIN(WS_DISABLED), BUILTIN(WS_CLIPSIBLINGS), BUILTIN(WS_CLIPCHILDREN),
    BUILTIN(WS_MAXIMIZE), BUILTIN(WS_CAPTION), BUILTIN(WS_BORDER), BUILTIN(WS_DLGFRAME),
    BUILTIN(WS_VSCROLL), BUILTIN(WS_HSCROLL), BUILTIN(WS_SYSMENU), BUILTIN(WS_THICKFRAME),
    BUILTIN(WS_GROUP), BUILTIN(WS_TABSTOP), BUILTIN(WS_MINIMIZEBOX), BUILTIN(WS_MAXIMIZEBOX),
    BUILTIN(WS_OVERLAPPEDWINDOW),
    BUILTIN(DS_ABSALIGN), BUILTIN(DS_SYSMODAL), BUILTIN(DS_3DLOOK), BUILTIN(DS_FIXEDSYS),
    BUILTIN(DS_LOCALEDIT), BUILTIN(DS_SETFONT), BUILTIN(DS_MODALFRAME), BUILTIN(DS_CENTER),
    BUILTIN(DS_SHELLFONT),
    BUILTIN(BS_PUSHBUTTON), BUILTIN(BS_DEFPUSHBUTTON),
    BUILTIN(SS_LEFT), BUILTIN(SS_ICON), {"SS_CENTER", SS_CENTER_STYLE}, {"SS_RIGHT", SS_RIGHT_STYLE},
    BUILTIN(ES_LEFT), BUILTIN(ES_MULTILINE), BUILTIN(ES_AUTOVSCROLL), BUILTIN(ES_AUTOHSCROLL),
    BUILTIN(ES_READONLY), {"ES_CENTER", ES_CENTER_STYLE}, {"ES_RIGHT", ES_RIGHT_STYLE},
    BUILTIN(IDOK), BUILTIN(IDCANCEL), BUILTIN(IDABORT), BUILTIN(IDRETRY), BUILTIN(IDIGNORE),
    BUILTIN(IDYES), BUILTIN(IDNO), BUILTIN(IDC_STATIC),
    BUILTIN(VK_BACK), BUILTIN(VK_TAB), BUILTIN(VK_RETURN), BUILTIN(VK_SHIFT), BUILTIN(VK_CONTROL),
    BUILTIN(VK_MENU), BUILTIN(VK_ESCAPE), BUILTIN(VK_SPACE), BUILTIN(VK_PRIOR), BUILTIN(VK_NEXT),
    BUILTIN(VK_END), BUILTIN(VK_HOME), BUILTIN(VK_LEFT), BUILTIN(VK_UP), BUILTIN(VK_RIGHT),
    BUILTIN(VK_DOWN), BUILTIN(VK_INSERT), BUILTIN(VK_DELETE),
    BUILTIN(VK_F1), BUILTIN(VK_F2), BUILTIN(VK_F3), BUILTIN(VK_F4), BUILTIN(VK_F5), BUILTIN(VK_F6),
    BUILTIN(VK_F7), BUILTIN(VK_F8), BUILTIN(VK_F9), BUILTIN(VK_F10), BUILTIN(VK_F11), BUILTIN(VK_F12),
    BUILTIN(VK_ADD), BUILTIN(VK_SUBTRACT), BUILTIN(VK_OEM_PLUS), BUILTIN(VK_OEM_MINUS),
    BUILTIN(VK_OEM_COMMA), BUILTIN(VK_OEM_PERIOD),
    /* LANGUAGE statements */
    {"LANG_NEUTRAL", 0x00}, {"LANG_ENGLISH", 0x09}, {"SUBLANG_NEUTRAL", 0x00}, {"SUBLANG_DEFAULT", 0x01},
    {"SUBLANG_SYS_DEFAULT", 0x02}, {"SUBLANG_ENGLISH_US", 0x01}, {"SUBLANG_ENGLISH_UK", 0x02},
};
#undef BUILTIN

struct ExprState {
    RcContext *ctx;
    const std::vector<Token> *tokens;
    size_t pos;
    size_t end;
    bool in_directive;
};

const Token &current(const ExprState *s)
{
    static const Token none = {TOK_END, "", 0, 0, 0};
    return s->pos < s->end ? (*s->tokens)[s->pos] : none;
}

bool is_punct(const ExprState *s, const char *text)
{
    const Token &t = current(s);
    return t.kind == TOK_PUNCT && t.text == text;
}

/* Two-character operators arrive as two punctuation tokens. */
bool is_pair(const ExprState *s, char first, char second)
{
    if (!is_punct(s, std::string(1, first).c_str()) || s->pos + 1 >= s->end)
        return false;
    const Token &n = (*s->tokens)[s->pos + 1];
    return n.kind == TOK_PUNCT && n.text[0] == second;
}

const Token &error_token(const ExprState *s)
{
    if (s->pos < s->end)
        return (*s->tokens)[s->pos];
    return s->pos > 0 ? (*s->tokens)[s->pos - 1] : (*s->tokens)[0];
}

bool fail(ExprState *s, const char *what)
{
    const Token &t = error_token(s);
    rc_error(s->ctx, t.file, t.line, "%s", what);
    return false;
}

bool parse_binary(ExprState *s, int level, int64_t *value);

bool parse_identifier(ExprState *s, int64_t *value)
{
    const Token &t = current(s);
    s->pos++;
    if (rc_builtin_constant(t.text, value))
        return true;
    if (s->in_directive) {
        *value = 0;
        return true;
    }
    rc_error(s->ctx, t.file, t.line, "unknown identifier '%s'", t.text.c_str());
    return false;
}

bool parse_unary(ExprState *s, int64_t *value)
{
    const Token &t = current(s);
    if (t.kind == TOK_NUMBER) {
        *value = t.value;
        s->pos++;
        return true;
    }
    if (t.kind == TOK_IDENT && strcasecmp(t.text.c_str(), "NOT") == 0) {
        s->pos++;
        if (!parse_unary(s, value))
            return false;
        *value = ~*value;
        return true;
    }
    if (t.kind == TOK_IDENT)
        return parse_identifier(s, value);
    if (t.kind == TOK_PUNCT && (t.text == "-" || t.text == "~" || t.text == "!" || t.text == "+")) {
        char op = t.text[0];
        s->pos++;
        if (!parse_unary(s, value))
            return false;
        *value = op == '-' ? -*value : op == '~' ? ~*value : op == '!' ? !*value : *value;
        return true;
    }
    if (is_punct(s, "(")) {
        s->pos++;
        if (!parse_binary(s, 0, value))
            return false;
        if (!is_punct(s, ")"))
            return fail(s, "missing ')' in an expression");
        s->pos++;
        return true;
    }
    return fail(s, t.kind == TOK_END ? "expression expected at the end" : "expression expected");
}

/* Binary operators by level, loosest first. */
struct Operator {
    int level;
    char first;
    char second; /* 0: single character */
};

const Operator OPERATORS[] = {
    {1, '|', '|'}, {2, '&', '&'}, {3, '|', 0}, {4, '^', 0}, {5, '&', 0}, {6, '=', '='}, {6, '!', '='},
    {7, '<', '='}, {7, '>', '='}, {7, '<', 0}, {7, '>', 0}, {8, '<', '<'}, {8, '>', '>'},
    {9, '+', 0}, {9, '-', 0}, {10, '*', 0}, {10, '/', 0}, {10, '%', 0},
};
constexpr int TOP_LEVEL = 10;

/* The operator at the cursor on `level`, longest match first. */
const Operator *operator_at(const ExprState *s, int level)
{
    for (const Operator &op : OPERATORS)
        if (op.level == level && op.second != 0 && is_pair(s, op.first, op.second))
            return &op;
    for (const Operator &op : OPERATORS) {
        if (op.level != level || op.second != 0 || !is_punct(s, std::string(1, op.first).c_str()))
            continue;
        /* '|' must not be the start of '||', nor '<' of '<<' or '<=' */
        bool longer = false;
        for (const Operator &other : OPERATORS)
            if (other.second != 0 && other.first == op.first && is_pair(s, other.first, other.second))
                longer = true;
        if (!longer)
            return &op;
    }
    return nullptr;
}

bool apply(ExprState *s, const Operator *op, int64_t left, int64_t right, int64_t *value)
{
    switch (op->first * 256 + op->second) {
    case '|' * 256 + '|': *value = left || right; return true;
    case '&' * 256 + '&': *value = left && right; return true;
    case '|' * 256: *value = left | right; return true;
    case '^' * 256: *value = left ^ right; return true;
    case '&' * 256: *value = left & right; return true;
    case '=' * 256 + '=': *value = left == right; return true;
    case '!' * 256 + '=': *value = left != right; return true;
    case '<' * 256 + '=': *value = left <= right; return true;
    case '>' * 256 + '=': *value = left >= right; return true;
    case '<' * 256: *value = left < right; return true;
    case '>' * 256: *value = left > right; return true;
    case '<' * 256 + '<': *value = (int64_t)((uint64_t)left << (right & 63)); return true;
    case '>' * 256 + '>': *value = left >> (right & 63); return true;
    case '+' * 256: *value = left + right; return true;
    case '-' * 256: *value = left - right; return true;
    case '*' * 256: *value = left * right; return true;
    default:
        if (right == 0)
            return fail(s, "division by zero");
        *value = op->first == '/' ? left / right : left % right;
        return true;
    }
}

bool parse_binary(ExprState *s, int level, int64_t *value)
{
    if (level > TOP_LEVEL)
        return parse_unary(s, value);
    if (!parse_binary(s, level + 1, value))
        return false;
    for (const Operator *op; (op = operator_at(s, level)) != nullptr;) {
        s->pos += op->second != 0 ? 2 : 1;
        int64_t right;
        if (!parse_binary(s, level + 1, &right) || !apply(s, op, *value, right, value))
            return false;
        *value &= 0xFFFFFFFFll;
        if (*value & 0x80000000ll)
            *value -= 0x100000000ll;
    }
    return true;
}

} // namespace

bool rc_builtin_constant(const std::string &name, int64_t *value)
{
    for (const Builtin &b : BUILTINS) {
        if (name == b.name) {
            *value = b.value;
            return true;
        }
    }
    return false;
}

bool rc_eval(RcContext *ctx, const std::vector<Token> &tokens, size_t *pos, size_t end, bool in_directive,
             int64_t *value)
{
    ExprState s = {ctx, &tokens, *pos, end, in_directive};
    if (!parse_binary(&s, 0, value))
        return false;
    *pos = s.pos;
    return true;
}

bool rc_eval_style(RcContext *ctx, const std::vector<Token> &tokens, size_t *pos, size_t end,
                   uint32_t default_style, uint32_t *style)
{
    ExprState s = {ctx, &tokens, *pos, end, false};
    uint32_t acc = default_style;
    for (;;) {
        bool clear = current(&s).kind == TOK_IDENT && strcasecmp(current(&s).text.c_str(), "NOT") == 0;
        if (clear)
            s.pos++;
        int64_t term;
        /* a term binds tighter than the '|' that separates terms */
        if (!parse_binary(&s, 4, &term))
            return false;
        acc = clear ? acc & ~(uint32_t)term : acc | (uint32_t)term;
        if (!is_punct(&s, "|") || is_pair(&s, '|', '|'))
            break;
        s.pos++;
    }
    *pos = s.pos;
    *style = acc;
    return true;
}
