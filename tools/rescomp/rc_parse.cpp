/* rescomp's parser: the resource statements of the subset (MENU,
   ACCELERATORS, DIALOG, DIALOGEX, ICON, LANGUAGE) into resource models.
   Keywords are matched without regard to case, as the Windows resource
   compiler does; statements outside the subset are refused. */
#include "rescomp.h"

#include "rc_runtime.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

namespace {

/* Memory options that old scripts put after the type; they mean nothing. */
const char *const MEMORY_OPTIONS[] = {"PRELOAD", "LOADONCALL", "FIXED", "MOVEABLE", "DISCARDABLE", "PURE",
                                      "IMPURE", "SHARED", "NONSHARED"};

struct Parser {
    RcContext *ctx;
    const std::vector<Token> *tokens;
    size_t pos;
};

const Token &peek(const Parser *p)
{
    return (*p->tokens)[p->pos];
}

const Token &take(Parser *p)
{
    const Token &t = (*p->tokens)[p->pos];
    if (t.kind != TOK_END)
        p->pos++;
    return t;
}

bool is_word(const Token &t, const char *word)
{
    return t.kind == TOK_IDENT && strcasecmp(t.text.c_str(), word) == 0;
}

bool is_punct(const Token &t, const char *text)
{
    return t.kind == TOK_PUNCT && t.text == text;
}

bool fail_at(Parser *p, const Token &t, const char *format, const char *detail = "")
{
    char message[512];
    snprintf(message, sizeof message, format, detail);
    rc_error(p->ctx, t.file, t.line, "%s", message);
    return false;
}

std::string describe(const Token &t)
{
    switch (t.kind) {
    case TOK_END: return "the end of the file";
    case TOK_STRING: return "a string";
    case TOK_NUMBER: return "a number";
    default: return "'" + t.text + "'";
    }
}

bool expect_comma(Parser *p)
{
    if (is_punct(peek(p), ",")) {
        take(p);
        return true;
    }
    return fail_at(p, peek(p), "',' expected before %s", describe(peek(p)).c_str());
}

bool accept_comma(Parser *p)
{
    if (!is_punct(peek(p), ","))
        return false;
    take(p);
    return true;
}

bool is_begin(const Token &t)
{
    return is_word(t, "BEGIN") || is_punct(t, "{");
}

bool is_end(const Token &t)
{
    return is_word(t, "END") || is_punct(t, "}");
}

bool expect_begin(Parser *p)
{
    if (is_begin(peek(p))) {
        take(p);
        return true;
    }
    return fail_at(p, peek(p), "BEGIN expected before %s", describe(peek(p)).c_str());
}

/* An expression ends where no operator continues it. */
bool parse_int(Parser *p, int *value)
{
    int64_t v = 0;
    if (!rc_eval(p->ctx, *p->tokens, &p->pos, p->tokens->size() - 1, false, &v))
        return false;
    *value = (int)v;
    return true;
}

bool parse_style(Parser *p, uint32_t default_style, uint32_t *style)
{
    return rc_eval_style(p->ctx, *p->tokens, &p->pos, p->tokens->size() - 1, default_style, style);
}

bool parse_string(Parser *p, std::string *text, const char *what)
{
    if (peek(p).kind != TOK_STRING)
        return fail_at(p, peek(p), "%s", (std::string(what) + " expected before " + describe(peek(p))).c_str());
    *text = take(p).text;
    return true;
}

std::string upper(const std::string &s)
{
    std::string u = s;
    for (char &c : u)
        c = (char)toupper((unsigned char)c);
    return u;
}

/* A resource name, or the text of an icon control: a word, a string or a
   number (a #define'd name arrives as its number). */
bool parse_name(Parser *p, NameModel *name)
{
    const Token &t = peek(p);
    if (t.kind == TOK_IDENT || t.kind == TOK_STRING) {
        *name = {true, upper(take(p).text), 0};
        if (name->text.empty())
            return fail_at(p, t, "empty resource name");
        return true;
    }
    int id;
    if (t.kind != TOK_NUMBER && !is_punct(t, "-") && !is_punct(t, "("))
        return fail_at(p, t, "a resource name expected before %s", describe(t).c_str());
    if (!parse_int(p, &id))
        return false;
    *name = {false, "", id & 0xFFFF};
    return true;
}

/* ---- MENU ---- */

bool parse_menu_options(Parser *p, uint32_t *flags)
{
    while (accept_comma(p) || (peek(p).kind == TOK_IDENT && !is_end(peek(p)) && !is_begin(peek(p)) &&
                               peek(p).line == (*p->tokens)[p->pos - 1].line)) {
        const Token &t = take(p);
        if (is_word(t, "GRAYED"))
            *flags |= MF_GRAYED;
        else if (is_word(t, "INACTIVE"))
            *flags |= MF_DISABLED;
        else if (is_word(t, "CHECKED"))
            *flags |= MF_CHECKED;
        else
            return fail_at(p, t, "menu option %s is not supported", describe(t).c_str());
    }
    return true;
}

bool parse_menu_body(Parser *p, std::vector<MenuEntryModel> *entries, int depth);

bool parse_menu_item(Parser *p, std::vector<MenuEntryModel> *entries)
{
    if (is_word(peek(p), "SEPARATOR")) {
        take(p);
        entries->push_back({RC_MENU_SEPARATOR, 0, 0, ""});
        return true;
    }
    MenuEntryModel item = {RC_MENU_ITEM, 0, 0, ""};
    if (!parse_string(p, &item.text, "the item's text") || !expect_comma(p) || !parse_int(p, &item.id) ||
        !parse_menu_options(p, &item.flags))
        return false;
    if (item.id < 0 || item.id > 0xFFFF)
        return fail_at(p, (*p->tokens)[p->pos - 1], "menu item identifier out of range (0 to 65535)");
    entries->push_back(item);
    return true;
}

bool parse_popup(Parser *p, std::vector<MenuEntryModel> *entries, int depth)
{
    MenuEntryModel popup = {RC_MENU_POPUP, 0, 0, ""};
    if (!parse_string(p, &popup.text, "the popup's text") || !parse_menu_options(p, &popup.flags))
        return false;
    entries->push_back(popup);
    if (!expect_begin(p) || !parse_menu_body(p, entries, depth + 1))
        return false;
    entries->push_back({RC_MENU_END, 0, 0, ""});
    return true;
}

bool parse_menu_body(Parser *p, std::vector<MenuEntryModel> *entries, int depth)
{
    if (depth > 16)
        return fail_at(p, peek(p), "menu nested too deeply");
    for (;;) {
        const Token &t = take(p);
        if (is_end(t))
            return true;
        if (is_word(t, "MENUITEM")) {
            if (!parse_menu_item(p, entries))
                return false;
        } else if (is_word(t, "POPUP")) {
            if (!parse_popup(p, entries, depth))
                return false;
        } else {
            return fail_at(p, t, "MENUITEM, POPUP or END expected, not %s", describe(t).c_str());
        }
    }
}

/* ---- ACCELERATORS ---- */

bool accel_event(Parser *p, AccelModel *accel, bool *caret, bool *lower_letter)
{
    const Token &t = peek(p);
    if (t.kind != TOK_STRING)
        return parse_int(p, &accel->key);
    std::string text = take(p).text;
    if (text.size() == 2 && text[0] == '^' && isalpha((unsigned char)text[1])) {
        accel->key = toupper((unsigned char)text[1]) - 'A' + 1; /* "^C" is Ctrl+C as a character */
        *caret = true;
        return true;
    }
    if (text.size() != 1)
        return fail_at(p, t, "an accelerator key is one character or ^ and a letter, not \"%s\"", text.c_str());
    accel->key = (unsigned char)text[0];
    *lower_letter = islower((unsigned char)text[0]) != 0;
    return true;
}

bool accel_options(Parser *p, AccelModel *accel, bool *ascii_named)
{
    while (accept_comma(p)) {
        const Token &t = take(p);
        if (is_word(t, "VIRTKEY"))
            accel->flags |= FVIRTKEY;
        else if (is_word(t, "ASCII"))
            *ascii_named = true;
        else if (is_word(t, "NOINVERT"))
            accel->flags |= FNOINVERT;
        else if (is_word(t, "SHIFT"))
            accel->flags |= FSHIFT;
        else if (is_word(t, "CONTROL"))
            accel->flags |= FCONTROL;
        else if (is_word(t, "ALT"))
            accel->flags |= FALT;
        else
            return fail_at(p, t, "accelerator option %s is not one of VIRTKEY, ASCII, NOINVERT, SHIFT, CONTROL, ALT",
                           describe(t).c_str());
    }
    return true;
}

bool parse_accelerator(Parser *p, std::vector<AccelModel> *accels)
{
    const Token &first = peek(p);
    AccelModel accel = {0, 0, 0};
    bool caret = false, lower_letter = false, ascii_named = false;
    if (!accel_event(p, &accel, &caret, &lower_letter) || !expect_comma(p) || !parse_int(p, &accel.command) ||
        !accel_options(p, &accel, &ascii_named))
        return false;
    bool virtkey = (accel.flags & FVIRTKEY) != 0;
    if (virtkey && ascii_named)
        return fail_at(p, first, "an accelerator can't be both VIRTKEY and ASCII");
    if (virtkey && caret)
        return fail_at(p, first, "\"^\" keys can't be VIRTKEY; write \"C\", ..., VIRTKEY, CONTROL");
    if (virtkey && lower_letter)
        return fail_at(p, first, "a VIRTKEY letter is written in upper case");
    if (!virtkey && (accel.flags & (FSHIFT | FCONTROL)))
        return fail_at(p, first, "SHIFT and CONTROL need VIRTKEY");
    if (accel.key < 0 || accel.key > 0xFFFF || accel.command < 0 || accel.command > 0xFFFF)
        return fail_at(p, first, "accelerator key or command out of range (0 to 65535)");
    accels->push_back(accel);
    return true;
}

bool parse_accelerators(Parser *p, ResourceModel *res)
{
    if (!expect_begin(p))
        return false;
    while (!is_end(peek(p))) {
        if (peek(p).kind == TOK_END)
            return fail_at(p, peek(p), "END expected before the end of the file");
        if (!parse_accelerator(p, &res->accelerators))
            return false;
    }
    take(p);
    return true;
}

/* ---- DIALOG ---- */

struct ControlKind {
    const char *keyword;
    const char *class_name;
    uint32_t default_style; /* besides WS_CHILD | WS_VISIBLE */
    bool has_text;
};

const ControlKind CONTROL_KINDS[] = {
    {"DEFPUSHBUTTON", "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, true},
    {"PUSHBUTTON", "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, true},
    {"LTEXT", "STATIC", SS_LEFT | WS_GROUP, true},
    {"CTEXT", "STATIC", 0x0001 | WS_GROUP, true},
    {"RTEXT", "STATIC", 0x0002 | WS_GROUP, true},
    {"ICON", "STATIC", SS_ICON, true},
    {"EDITTEXT", "EDIT", ES_LEFT | WS_BORDER | WS_TABSTOP, false},
};

bool control_geometry(Parser *p, ControlModel *c)
{
    return parse_int(p, &c->x) && expect_comma(p) && parse_int(p, &c->y) && expect_comma(p) &&
           parse_int(p, &c->cx) && expect_comma(p) && parse_int(p, &c->cy);
}

bool optional_styles(Parser *p, ControlModel *c, uint32_t default_style)
{
    c->style = default_style;
    if (accept_comma(p) && !parse_style(p, default_style, &c->style))
        return false;
    if (accept_comma(p) && !parse_style(p, 0, &c->ex_style))
        return false;
    return true;
}

/* DEFPUSHBUTTON, PUSHBUTTON, LTEXT, CTEXT, RTEXT, ICON, EDITTEXT. */
bool parse_short_control(Parser *p, const ControlKind *kind, ControlModel *c)
{
    uint32_t base = WS_CHILD | WS_VISIBLE | kind->default_style;
    c->class_name = kind->class_name;
    if (kind->has_text) {
        bool icon = strcmp(kind->keyword, "ICON") == 0;
        if (icon && !parse_name(p, &c->text))
            return false;
        if (!icon && !parse_string(p, &c->text.text, "the control's text"))
            return false;
        if (!expect_comma(p))
            return false;
    }
    if (!parse_int(p, &c->id) || !expect_comma(p) || !parse_int(p, &c->x) || !expect_comma(p) ||
        !parse_int(p, &c->y))
        return false;
    if (strcmp(kind->keyword, "ICON") == 0 && !is_punct(peek(p), ",")) {
        c->style = base;
        return true; /* an icon's size is optional: it takes the icon's */
    }
    if (!expect_comma(p) || !parse_int(p, &c->cx) || !expect_comma(p) || !parse_int(p, &c->cy))
        return false;
    return optional_styles(p, c, base);
}

bool parse_class_name(Parser *p, std::string *name)
{
    const Token &t = take(p);
    if (t.kind != TOK_STRING && t.kind != TOK_IDENT)
        return fail_at(p, t, "a control class expected before %s", describe(t).c_str());
    *name = upper(t.text);
    return true;
}

/* CONTROL text, id, class, style, x, y, cx, cy [, exstyle] */
bool parse_control(Parser *p, ControlModel *c)
{
    if (peek(p).kind == TOK_STRING) {
        c->text = {true, take(p).text, 0};
    } else if (!parse_name(p, &c->text)) {
        return false;
    }
    if (!expect_comma(p) || !parse_int(p, &c->id) || !expect_comma(p) || !parse_class_name(p, &c->class_name) ||
        !expect_comma(p) || !parse_style(p, WS_CHILD | WS_VISIBLE, &c->style) || !expect_comma(p) ||
        !control_geometry(p, c))
        return false;
    if (accept_comma(p) && !parse_style(p, 0, &c->ex_style))
        return false;
    return true;
}

/* What our dialog manager can build; anything else is refused here, at
   build time. */
bool check_control(Parser *p, const Token &at, const ControlModel *c)
{
    if (c->class_name == "BUTTON") {
        if ((c->style & 0x0F) > BS_DEFPUSHBUTTON)
            return fail_at(p, at, "button style %s is not supported (push buttons only)",
                           std::to_string(c->style & 0x0F).c_str());
    } else if (c->class_name == "STATIC") {
        if ((c->style & 0x1F) > SS_ICON)
            return fail_at(p, at, "static style %s is not supported (left, centre, right text or an icon)",
                           std::to_string(c->style & 0x1F).c_str());
    } else if (c->class_name != "EDIT") {
        return fail_at(p, at, "control class \"%s\" is not supported (BUTTON, EDIT or STATIC)",
                       c->class_name.c_str());
    }
    if (c->ex_style != 0)
        return fail_at(p, at, "extended control styles are not supported");
    int values[] = {c->x, c->y, c->cx, c->cy};
    for (int v : values)
        if (v < -32768 || v > 32767)
            return fail_at(p, at, "control position or size out of range");
    return true;
}

bool parse_dialog_control(Parser *p, const Token &keyword, DialogModel *dialog)
{
    ControlModel c = {"", {true, "", 0}, 0, 0, 0, 0, 0, 0, 0, keyword.file, keyword.line};
    bool ok = false;
    if (is_word(keyword, "CONTROL")) {
        ok = parse_control(p, &c);
    } else {
        const ControlKind *kind = nullptr;
        for (const ControlKind &k : CONTROL_KINDS)
            if (is_word(keyword, k.keyword))
                kind = &k;
        if (kind == nullptr)
            return fail_at(p, keyword, "control statement %s is not supported", describe(keyword).c_str());
        ok = parse_short_control(p, kind, &c);
    }
    if (!ok || !check_control(p, keyword, &c))
        return false;
    dialog->controls.push_back(c);
    return true;
}

bool parse_font(Parser *p, DialogModel *dialog)
{
    if (!parse_int(p, &dialog->font_size) || !expect_comma(p) ||
        !parse_string(p, &dialog->font_name, "the font's name"))
        return false;
    int charset = 0;
    if (accept_comma(p) && !parse_int(p, &dialog->font_weight))
        return false;
    if (accept_comma(p) && !parse_int(p, &dialog->font_italic))
        return false;
    if (accept_comma(p) && !parse_int(p, &charset))
        return false;
    if (dialog->font_size <= 0 || dialog->font_size > 200)
        return fail_at(p, (*p->tokens)[p->pos - 1], "font size out of range");
    return true;
}

bool parse_dialog_statement(Parser *p, const Token &t, DialogModel *dialog, bool *styled)
{
    int ignored;
    if (is_word(t, "STYLE")) {
        *styled = true;
        return parse_style(p, 0, &dialog->style);
    }
    if (is_word(t, "EXSTYLE"))
        return parse_style(p, 0, &dialog->ex_style);
    if (is_word(t, "CAPTION"))
        return parse_string(p, &dialog->caption, "the caption");
    if (is_word(t, "FONT"))
        return parse_font(p, dialog);
    if (is_word(t, "LANGUAGE"))
        return parse_int(p, &ignored) && expect_comma(p) && parse_int(p, &ignored);
    if (is_word(t, "CHARACTERISTICS") || is_word(t, "VERSION"))
        return parse_int(p, &ignored);
    return fail_at(p, t, "dialog statement %s is not supported", describe(t).c_str());
}

bool parse_dialog(Parser *p, ResourceModel *res, bool extended)
{
    DialogModel &d = res->dialog;
    d = DialogModel{extended, 0, 0, 0, 0, 0, 0, "", "", 0, 0, 0, {}};
    int help_id = 0;
    if (!parse_int(p, &d.x) || !expect_comma(p) || !parse_int(p, &d.y) || !expect_comma(p) ||
        !parse_int(p, &d.cx) || !expect_comma(p) || !parse_int(p, &d.cy))
        return false;
    if (extended && accept_comma(p) && !parse_int(p, &help_id))
        return false;
    bool styled = false;
    while (!is_begin(peek(p))) {
        const Token &t = take(p);
        if (t.kind == TOK_END)
            return fail_at(p, t, "BEGIN expected before the end of the file");
        if (!parse_dialog_statement(p, t, &d, &styled))
            return false;
    }
    take(p);
    if (!styled)
        d.style = WS_POPUP | WS_BORDER | WS_SYSMENU; /* the resource compiler's default */
    if (!d.caption.empty())
        d.style |= WS_CAPTION;
    if (!d.font_name.empty())
        d.style |= DS_SETFONT;
    if (d.ex_style != 0)
        return fail_at(p, peek(p), "extended dialog styles are not supported");
    for (;;) {
        const Token &t = take(p);
        if (is_end(t))
            return true;
        if (t.kind == TOK_END)
            return fail_at(p, t, "END expected before the end of the file");
        if (!parse_dialog_control(p, t, &d))
            return false;
    }
}

/* ---- ICON ---- */

uint32_t little32(const std::vector<unsigned char> &b, size_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

unsigned little16(const std::vector<unsigned char> &b, size_t at)
{
    return (unsigned)b[at] | (unsigned)b[at + 1] << 8;
}

/* NULL when the bytes are an icon file whose images lie inside it, each a
   PNG or a bitmap with a 40-byte header. */
const char *icon_problem(const std::vector<unsigned char> &b)
{
    if (b.size() < 6 || little16(b, 0) != 0 || little16(b, 2) != 1)
        return "not an icon file";
    unsigned count = little16(b, 4);
    if (count == 0)
        return "an icon file without images";
    if (b.size() < 6 + 16 * (size_t)count)
        return "the icon file's directory is cut short";
    for (unsigned i = 0; i < count; i++) {
        size_t entry = 6 + 16 * (size_t)i;
        uint32_t size = little32(b, entry + 8), offset = little32(b, entry + 12);
        if (size < 40 || offset > b.size() || size > b.size() - offset)
            return "an icon image lies outside the file";
        bool png = b[offset] == 0x89 && b[offset + 1] == 'P' && b[offset + 2] == 'N' && b[offset + 3] == 'G';
        if (!png && little32(b, offset) != 40)
            return "an icon image is neither PNG nor a bitmap with a 40-byte header";
    }
    return nullptr;
}

bool read_icon(Parser *p, const Token &at, const std::string &name, std::vector<unsigned char> *bytes)
{
    std::string path = rc_find_file(p->ctx, at.file, name);
    FILE *file = path.empty() ? nullptr : fopen(path.c_str(), "rb");
    if (file == nullptr)
        return fail_at(p, at, "can't find icon file '%s'", name.c_str());
    unsigned char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0 && bytes->size() < (64u << 20))
        bytes->insert(bytes->end(), buffer, buffer + got);
    bool read_error = ferror(file) != 0;
    fclose(file);
    p->ctx->files.push_back(path);
    if (read_error)
        return fail_at(p, at, "can't read icon file '%s'", name.c_str());
    const char *problem = icon_problem(*bytes);
    if (problem != nullptr)
        return fail_at(p, at, "%s", (name + ": " + problem).c_str());
    return true;
}

bool parse_icon(Parser *p, ResourceModel *res)
{
    const Token &t = peek(p);
    std::string name;
    if (!parse_string(p, &name, "the icon's file name"))
        return false;
    return read_icon(p, t, name, &res->icon);
}

/* ---- statements ---- */

void skip_memory_options(Parser *p)
{
    for (bool again = true; again;) {
        again = false;
        for (const char *option : MEMORY_OPTIONS)
            if (is_word(peek(p), option)) {
                take(p);
                accept_comma(p);
                again = true;
            }
    }
}

/* LANGUAGE, CHARACTERISTICS and VERSION may stand before a block. */
bool skip_block_options(Parser *p)
{
    int ignored;
    for (;;) {
        if (is_word(peek(p), "LANGUAGE")) {
            take(p);
            if (!parse_int(p, &ignored) || !expect_comma(p) || !parse_int(p, &ignored))
                return false;
        } else if (is_word(peek(p), "CHARACTERISTICS") || is_word(peek(p), "VERSION")) {
            take(p);
            if (!parse_int(p, &ignored))
                return false;
        } else {
            return true;
        }
    }
}

bool same_name(const NameModel &a, const NameModel &b)
{
    return a.is_text == b.is_text && (a.is_text ? a.text == b.text : a.id == b.id);
}

bool parse_resource_body(Parser *p, const Token &type, ResourceModel *res)
{
    skip_memory_options(p);
    if (is_word(type, "MENU")) {
        res->type = RC_TYPE_MENU;
        return skip_block_options(p) && expect_begin(p) && parse_menu_body(p, &res->menu, 0);
    }
    if (is_word(type, "ACCELERATORS")) {
        res->type = RC_TYPE_ACCELERATORS;
        return skip_block_options(p) && parse_accelerators(p, res);
    }
    if (is_word(type, "DIALOG") || is_word(type, "DIALOGEX")) {
        res->type = RC_TYPE_DIALOG;
        return parse_dialog(p, res, is_word(type, "DIALOGEX"));
    }
    if (is_word(type, "ICON")) {
        res->type = RC_TYPE_ICON;
        return parse_icon(p, res);
    }
    return fail_at(p, type, "resource type %s is not supported (MENU, ACCELERATORS, DIALOG, DIALOGEX, ICON)",
                   describe(type).c_str());
}

bool parse_resource(Parser *p, std::vector<ResourceModel> *resources)
{
    const Token &first = peek(p);
    ResourceModel res{};
    res.file = first.file;
    res.line = first.line;
    if (!parse_name(p, &res.name))
        return false;
    const Token &type = take(p);
    if (type.kind != TOK_IDENT)
        return fail_at(p, type, "a resource type expected before %s", describe(type).c_str());
    if (!parse_resource_body(p, type, &res))
        return false;
    for (const ResourceModel &other : *resources)
        if (other.type == res.type && same_name(other.name, res.name))
            return fail_at(p, first, "resource %s defined twice", describe(first).c_str());
    resources->push_back(res);
    return true;
}

bool find_icon(const std::vector<ResourceModel> &resources, const NameModel &name)
{
    for (const ResourceModel &r : resources)
        if (r.type == RC_TYPE_ICON && same_name(r.name, name))
            return true;
    return false;
}

/* Every icon control names an icon of the script. */
bool check_icon_controls(RcContext *ctx, const std::vector<ResourceModel> &resources)
{
    for (const ResourceModel &r : resources) {
        if (r.type != RC_TYPE_DIALOG)
            continue;
        for (const ControlModel &c : r.dialog.controls) {
            if (c.class_name != "STATIC" || (c.style & 0x1F) != SS_ICON)
                continue;
            NameModel name = c.text;
            if (name.is_text)
                name.text = upper(name.text);
            if (!find_icon(resources, name)) {
                std::string shown = name.is_text ? name.text : "#" + std::to_string(name.id);
                rc_error(ctx, c.file, c.line, "icon control names the icon '%s', which the script doesn't define",
                         shown.c_str());
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool rc_parse(RcContext *ctx, const std::vector<Token> &tokens, std::vector<ResourceModel> *resources)
{
    Parser p = {ctx, &tokens, 0};
    int ignored;
    while (peek(&p).kind != TOK_END) {
        if (is_word(peek(&p), "LANGUAGE")) {
            take(&p);
            if (!parse_int(&p, &ignored) || !expect_comma(&p) || !parse_int(&p, &ignored))
                return false;
        } else if (!parse_resource(&p, resources)) {
            return false;
        }
    }
    return check_icon_controls(ctx, *resources);
}
