/* rescomp's preprocessor: comments, #include, #define/#undef, the
   conditionals, and the tokens of the script with its object-like macros
   expanded. As with the Windows resource compiler, a header (.h or .c) only
   contributes its directives: its C declarations are skipped. */
#include "rescomp.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <set>

namespace {

constexpr int MAX_INCLUDE_DEPTH = 32;
constexpr int MAX_EXPANSION_DEPTH = 64;

/* The system headers a script may include for the Windows constants, which
   rescomp knows by itself. */
const char *const SYSTEM_HEADERS[] = {"windows.h", "winres.h", "winresrc.h", "winuser.h", "afxres.h",
                                      "commctrl.h", "richedit.h", "dlgs.h", "winver.h", "ntdef.h"};

struct Conditional {
    bool active;       /* lines in this branch count */
    bool taken;        /* some branch of this #if was active */
    bool outer_active; /* the enclosing region counts */
};

struct FileState {
    RcContext *ctx;
    int file;
    bool directives_only;
    int depth;
    std::vector<Conditional> conditionals;
    std::vector<Token> *out;
};

bool exists_as_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string folder_of(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool read_whole_file(const std::string &path, std::string *text)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text->append(buffer, got);
    bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

bool ends_with_header_extension(const std::string &path)
{
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = path.substr(dot + 1);
    for (char &c : ext)
        c = (char)tolower((unsigned char)c);
    return ext == "h" || ext == "hpp" || ext == "c";
}

/* Replaces comments by spaces, keeping line breaks and string literals. */
void strip_comments(std::string *text)
{
    std::string &s = *text;
    bool in_string = false;
    for (size_t i = 0; i < s.size(); i++) {
        if (in_string) {
            if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] != '\n')
                i++;
            else if (s[i] == '"' || s[i] == '\n')
                in_string = false;
        } else if (s[i] == '"') {
            in_string = true;
        } else if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n')
                s[i++] = ' ';
            i--;
        } else if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            s[i] = s[i + 1] = ' ';
            for (i += 2; i < s.size() && !(s[i] == '*' && i + 1 < s.size() && s[i + 1] == '/'); i++)
                if (s[i] != '\n')
                    s[i] = ' ';
            if (i < s.size())
                s[i] = s[i + 1] = ' ', i++;
        }
    }
}

/* Splits into lines; a backslash at the end of a line joins the next one
   (the joined line keeps the first line's number). */
std::vector<std::pair<int, std::string>> logical_lines(const std::string &text)
{
    std::vector<std::pair<int, std::string>> lines;
    std::string current;
    int line = 1, start = 1;
    for (size_t i = 0; i <= text.size(); i++) {
        if (i < text.size() && text[i] != '\n') {
            if (text[i] != '\r')
                current += text[i];
            continue;
        }
        if (!current.empty() && current.back() == '\\' && i < text.size()) {
            current.pop_back();
            line++;
            continue;
        }
        lines.push_back({start, current});
        current.clear();
        start = ++line;
    }
    return lines;
}

bool decode_escape(const std::string &s, size_t *i, std::string *out)
{
    char c = s[*i];
    switch (c) {
    case 'n': *out += '\n'; return true;
    case 't': *out += '\t'; return true;
    case 'r': *out += '\r'; return true;
    case 'a': *out += '\a'; return true;
    case '0': *out += '\0'; return true;
    case '\\': *out += '\\'; return true;
    case '"': *out += '"'; return true;
    case '\'': *out += '\''; return true;
    case 'x': {
        int value = 0, digits = 0;
        while (*i + 1 < s.size() && isxdigit((unsigned char)s[*i + 1]) && digits < 2) {
            char h = s[++*i];
            value = value * 16 + (isdigit((unsigned char)h) ? h - '0' : tolower((unsigned char)h) - 'a' + 10);
            digits++;
        }
        if (digits == 0)
            return false;
        *out += (char)value;
        return true;
    }
    default:
        return false;
    }
}

/* A string literal starting at s[*i] == '"'; doubled quotes stand for one,
   as in resource scripts, and C escapes are understood. */
bool lex_string(RcContext *ctx, int file, int line, const std::string &s, size_t *i, std::string *out)
{
    for (size_t j = *i + 1; j < s.size(); j++) {
        if (s[j] == '"') {
            if (j + 1 < s.size() && s[j + 1] == '"') {
                *out += '"';
                j++;
                continue;
            }
            *i = j + 1;
            return true;
        }
        if (s[j] == '\\' && j + 1 < s.size()) {
            j++;
            if (!decode_escape(s, &j, out)) {
                rc_error(ctx, file, line, "unknown escape '\\%c' in a string", s[j]);
                return false;
            }
            continue;
        }
        *out += s[j];
    }
    rc_error(ctx, file, line, "string without its closing quote");
    return false;
}

bool lex_number(RcContext *ctx, int file, int line, const std::string &s, size_t *i, int64_t *value)
{
    size_t j = *i;
    int base = 10;
    if (s[j] == '0' && j + 1 < s.size() && (s[j + 1] == 'x' || s[j + 1] == 'X')) {
        base = 16;
        j += 2;
    } else if (s[j] == '0') {
        base = 8;
    }
    uint64_t v = 0;
    size_t digits_start = j;
    for (; j < s.size() && isxdigit((unsigned char)s[j]); j++) {
        int d = isdigit((unsigned char)s[j]) ? s[j] - '0' : tolower((unsigned char)s[j]) - 'a' + 10;
        if (d >= base) {
            rc_error(ctx, file, line, "bad digit '%c' in a number", s[j]);
            return false;
        }
        v = v * (uint64_t)base + (uint64_t)d;
        if (v > 0xFFFFFFFFull) {
            rc_error(ctx, file, line, "number too large");
            return false;
        }
    }
    if (base == 16 && j == digits_start) {
        rc_error(ctx, file, line, "hexadecimal number without digits");
        return false;
    }
    while (j < s.size() && strchr("uUlL", s[j]) != nullptr && s[j] != '\0')
        j++;
    if (j < s.size() && (isalnum((unsigned char)s[j]) || s[j] == '_')) {
        rc_error(ctx, file, line, "bad character '%c' after a number", s[j]);
        return false;
    }
    *value = (int64_t)v;
    *i = j;
    return true;
}

Token make_token(TokenKind kind, const std::string &text, int64_t value, int file, int line)
{
    Token t;
    t.kind = kind;
    t.text = text;
    t.value = value;
    t.file = file;
    t.line = line;
    return t;
}

/* One token at s[*i] (blanks already skipped). */
bool lex_one(RcContext *ctx, int file, int line, const std::string &s, size_t *i, std::vector<Token> *out)
{
    unsigned char c = (unsigned char)s[*i];
    if (c == 'L' && *i + 1 < s.size() && s[*i + 1] == '"')
        (*i)++, c = '"';
    if (c == '"') {
        std::string text;
        if (!lex_string(ctx, file, line, s, i, &text))
            return false;
        out->push_back(make_token(TOK_STRING, text, 0, file, line));
    } else if (isdigit(c)) {
        int64_t value;
        if (!lex_number(ctx, file, line, s, i, &value))
            return false;
        out->push_back(make_token(TOK_NUMBER, "", value, file, line));
    } else if (isalpha(c) || c == '_') {
        size_t j = *i;
        while (j < s.size() && (isalnum((unsigned char)s[j]) || s[j] == '_'))
            j++;
        out->push_back(make_token(TOK_IDENT, s.substr(*i, j - *i), 0, file, line));
        *i = j;
    } else if (c == '\'' && *i + 2 < s.size() && s[*i + 2] == '\'') {
        out->push_back(make_token(TOK_NUMBER, "", (unsigned char)s[*i + 1], file, line));
        *i += 3;
    } else if (strchr(",|&+-~()!*/%<>=^{}", c) != nullptr && c != '\0') {
        out->push_back(make_token(TOK_PUNCT, std::string(1, (char)c), 0, file, line));
        (*i)++;
    } else {
        rc_error(ctx, file, line, "unexpected character '%c'", c);
        return false;
    }
    return true;
}

bool lex_line(RcContext *ctx, int file, int line, const std::string &s, size_t from, std::vector<Token> *out)
{
    for (size_t i = from; i < s.size();) {
        if (isspace((unsigned char)s[i]))
            i++;
        else if (!lex_one(ctx, file, line, s, &i, out))
            return false;
    }
    return true;
}

bool expand_into(RcContext *ctx, const Token &token, std::set<std::string> *active, int depth,
                 std::vector<Token> *out);

/* Appends tokens with object-like macros expanded; the expanded tokens take
   the line of the use. */
bool expand_tokens(RcContext *ctx, const std::vector<Token> &tokens, std::set<std::string> *active, int depth,
                   std::vector<Token> *out)
{
    for (size_t i = 0; i < tokens.size(); i++) {
        const Token &t = tokens[i];
        auto m = t.kind == TOK_IDENT ? ctx->macros.find(t.text) : ctx->macros.end();
        if (m == ctx->macros.end() || active->count(t.text) != 0) {
            out->push_back(t);
            continue;
        }
        if (m->second.function_like) {
            if (i + 1 < tokens.size() && tokens[i + 1].kind == TOK_PUNCT && tokens[i + 1].text == "(") {
                rc_error(ctx, t.file, t.line, "function-like macro '%s' is not supported", t.text.c_str());
                return false;
            }
            out->push_back(t);
            continue;
        }
        if (!expand_into(ctx, t, active, depth, out))
            return false;
    }
    return true;
}

bool expand_into(RcContext *ctx, const Token &token, std::set<std::string> *active, int depth,
                 std::vector<Token> *out)
{
    if (depth > MAX_EXPANSION_DEPTH) {
        rc_error(ctx, token.file, token.line, "macro '%s' expands too deeply", token.text.c_str());
        return false;
    }
    std::vector<Token> body = ctx->macros[token.text].body;
    for (Token &b : body) {
        b.file = token.file;
        b.line = token.line;
    }
    active->insert(token.text);
    bool ok = expand_tokens(ctx, body, active, depth + 1, out);
    active->erase(token.text);
    return ok;
}

bool region_active(const FileState *state)
{
    return state->conditionals.empty() || state->conditionals.back().active;
}

bool read_name(const std::string &s, size_t *i, std::string *name)
{
    while (*i < s.size() && isspace((unsigned char)s[*i]))
        (*i)++;
    size_t j = *i;
    while (j < s.size() && (isalnum((unsigned char)s[j]) || s[j] == '_'))
        j++;
    if (j == *i || isdigit((unsigned char)s[*i]))
        return false;
    *name = s.substr(*i, j - *i);
    *i = j;
    return true;
}

bool directive_define(FileState *state, int line, const std::string &s, size_t i)
{
    std::string name;
    if (!read_name(s, &i, &name)) {
        rc_error(state->ctx, state->file, line, "#define without a name");
        return false;
    }
    Macro macro;
    macro.function_like = i < s.size() && s[i] == '(';
    if (macro.function_like) {
        state->ctx->macros[name] = macro;
        return true;
    }
    if (!lex_line(state->ctx, state->file, line, s, i, &macro.body))
        return false;
    state->ctx->macros[name] = macro;
    return true;
}

/* `defined NAME` and `defined(NAME)` become 1 or 0 before expansion. */
bool replace_defined(FileState *state, int line, std::vector<Token> *tokens)
{
    std::vector<Token> out;
    for (size_t i = 0; i < tokens->size(); i++) {
        const Token &t = (*tokens)[i];
        if (t.kind != TOK_IDENT || t.text != "defined") {
            out.push_back(t);
            continue;
        }
        bool paren = i + 1 < tokens->size() && (*tokens)[i + 1].text == "(";
        size_t n = i + (paren ? 2 : 1);
        if (n >= tokens->size() || (*tokens)[n].kind != TOK_IDENT ||
            (paren && (n + 1 >= tokens->size() || (*tokens)[n + 1].text != ")"))) {
            rc_error(state->ctx, state->file, line, "bad 'defined' in #if");
            return false;
        }
        out.push_back(make_token(TOK_NUMBER, "", state->ctx->macros.count((*tokens)[n].text) ? 1 : 0,
                                 state->file, line));
        i = n + (paren ? 1 : 0);
    }
    *tokens = out;
    return true;
}

bool evaluate_condition(FileState *state, int line, const std::string &s, size_t i, bool *result)
{
    std::vector<Token> raw, expanded;
    if (!lex_line(state->ctx, state->file, line, s, i, &raw) || !replace_defined(state, line, &raw))
        return false;
    std::set<std::string> active;
    if (!expand_tokens(state->ctx, raw, &active, 0, &expanded))
        return false;
    if (expanded.empty()) {
        rc_error(state->ctx, state->file, line, "#if without a condition");
        return false;
    }
    size_t pos = 0;
    int64_t value = 0;
    if (!rc_eval(state->ctx, expanded, &pos, expanded.size(), true, &value))
        return false;
    if (pos != expanded.size()) {
        rc_error(state->ctx, state->file, line, "unexpected text after the #if condition");
        return false;
    }
    *result = value != 0;
    return true;
}

void push_conditional(FileState *state, bool condition)
{
    bool outer = region_active(state);
    state->conditionals.push_back({outer && condition, condition, outer});
}

bool directive_else(FileState *state, int line, const std::string &keyword, const std::string &s, size_t i)
{
    if (state->conditionals.empty()) {
        rc_error(state->ctx, state->file, line, "#%s without #if", keyword.c_str());
        return false;
    }
    Conditional &c = state->conditionals.back();
    if (keyword == "endif") {
        state->conditionals.pop_back();
        return true;
    }
    bool condition = true;
    if (keyword == "elif" && !c.taken && c.outer_active && !evaluate_condition(state, line, s, i, &condition))
        return false;
    c.active = c.outer_active && !c.taken && condition;
    c.taken = c.taken || c.active;
    return true;
}

bool preprocess_file(RcContext *ctx, const std::string &path, int depth, std::vector<Token> *out);

bool is_system_header(const std::string &name)
{
    std::string lower = name;
    for (char &c : lower)
        c = (char)tolower((unsigned char)c);
    for (const char *h : SYSTEM_HEADERS)
        if (lower == h)
            return true;
    return false;
}

bool directive_include(FileState *state, int line, const std::string &s, size_t i)
{
    while (i < s.size() && isspace((unsigned char)s[i]))
        i++;
    char close = i < s.size() && s[i] == '<' ? '>' : '"';
    size_t end = i < s.size() ? s.find(close, i + 1) : std::string::npos;
    if (i >= s.size() || (s[i] != '"' && s[i] != '<') || end == std::string::npos) {
        rc_error(state->ctx, state->file, line, "#include needs \"file\" or <file>");
        return false;
    }
    std::string name = s.substr(i + 1, end - i - 1);
    std::string found = rc_find_file(state->ctx, state->file, name);
    if (found.empty() && close == '>' && is_system_header(name))
        return true; /* the Windows constants are built in */
    if (found.empty()) {
        rc_error(state->ctx, state->file, line, "can't find include file '%s'", name.c_str());
        return false;
    }
    if (state->depth >= MAX_INCLUDE_DEPTH) {
        rc_error(state->ctx, state->file, line, "includes nested too deeply");
        return false;
    }
    return preprocess_file(state->ctx, found, state->depth + 1, state->out);
}

/* Directives that only matter inside an active region. */
bool active_directive(FileState *state, int line, const std::string &keyword, const std::string &s, size_t i)
{
    std::string name;
    if (keyword == "include")
        return directive_include(state, line, s, i);
    if (keyword == "define")
        return directive_define(state, line, s, i);
    if (keyword == "undef") {
        if (!read_name(s, &i, &name)) {
            rc_error(state->ctx, state->file, line, "#undef without a name");
            return false;
        }
        state->ctx->macros.erase(name);
        return true;
    }
    if (keyword == "pragma" || keyword == "line")
        return true;
    if (keyword == "error") {
        rc_error(state->ctx, state->file, line, "#error%s", s.substr(i).c_str());
        return false;
    }
    rc_error(state->ctx, state->file, line, "unknown directive '#%s'", keyword.c_str());
    return false;
}

bool directive(FileState *state, int line, const std::string &s, size_t i)
{
    std::string keyword;
    if (!read_name(s, &i, &keyword)) {
        if (i >= s.size())
            return true; /* a lone '#' */
        rc_error(state->ctx, state->file, line, "bad directive");
        return false;
    }
    if (keyword == "ifdef" || keyword == "ifndef") {
        std::string name;
        if (!read_name(s, &i, &name)) {
            rc_error(state->ctx, state->file, line, "#%s without a name", keyword.c_str());
            return false;
        }
        push_conditional(state, (state->ctx->macros.count(name) != 0) == (keyword == "ifdef"));
        return true;
    }
    if (keyword == "if") {
        bool condition = false;
        if (region_active(state) && !evaluate_condition(state, line, s, i, &condition))
            return false;
        push_conditional(state, condition);
        return true;
    }
    if (keyword == "elif" || keyword == "else" || keyword == "endif")
        return directive_else(state, line, keyword, s, i);
    if (!region_active(state))
        return true;
    return active_directive(state, line, keyword, s, i);
}

bool process_line(FileState *state, int line, const std::string &s)
{
    size_t i = 0;
    while (i < s.size() && isspace((unsigned char)s[i]))
        i++;
    if (i < s.size() && s[i] == '#')
        return directive(state, line, s, i + 1);
    if (!region_active(state) || state->directives_only || i == s.size())
        return true;
    std::vector<Token> raw;
    if (!lex_line(state->ctx, state->file, line, s, i, &raw))
        return false;
    std::set<std::string> active;
    return expand_tokens(state->ctx, raw, &active, 0, state->out);
}

bool preprocess_file(RcContext *ctx, const std::string &path, int depth, std::vector<Token> *out)
{
    std::string text;
    if (!read_whole_file(path, &text)) {
        rc_error(ctx, -1, 0, "can't read '%s'", path.c_str());
        return false;
    }
    ctx->files.push_back(path);
    FileState state = {ctx, (int)ctx->files.size() - 1, ends_with_header_extension(path), depth, {}, out};
    strip_comments(&text);
    for (const auto &line : logical_lines(text))
        if (!process_line(&state, line.first, line.second))
            return false;
    if (!state.conditionals.empty()) {
        rc_error(ctx, state.file, 0, "#if without #endif");
        return false;
    }
    return true;
}

} // namespace

std::string rc_find_file(const RcContext *ctx, int from_file, const std::string &name)
{
    if (!name.empty() && name[0] == '/')
        return exists_as_file(name) ? name : std::string();
    std::vector<std::string> dirs;
    if (from_file >= 0 && from_file < (int)ctx->files.size())
        dirs.push_back(folder_of(ctx->files[from_file]));
    dirs.push_back(ctx->script_dir);
    dirs.insert(dirs.end(), ctx->include_dirs.begin(), ctx->include_dirs.end());
    for (const std::string &dir : dirs) {
        std::string candidate = dir + "/" + name;
        if (exists_as_file(candidate))
            return candidate;
    }
    return std::string();
}

bool rc_preprocess(RcContext *ctx, const std::string &path, std::vector<Token> *tokens)
{
    ctx->script_dir = folder_of(path);
    if (!preprocess_file(ctx, path, 0, tokens))
        return false;
    Token end = make_token(TOK_END, "", 0, 0, 0);
    if (!tokens->empty()) {
        end.file = tokens->back().file;
        end.line = tokens->back().line;
    }
    tokens->push_back(end);
    return true;
}
