/* rescomp, our resource compiler: the pieces it is made of. It reads the
   subset of the resource-script language that our programs use (#include of
   a header of #defines, MENU, ACCELERATORS, DIALOG/DIALOGEX and ICON) and
   writes a C++ source that registers the resources with the window manager
   (rc_runtime.h). A script outside the subset is refused with file:line. */
#ifndef GLIMMERBOX_RESCOMP_H
#define GLIMMERBOX_RESCOMP_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

enum TokenKind { TOK_END, TOK_IDENT, TOK_NUMBER, TOK_STRING, TOK_PUNCT };

struct Token {
    TokenKind kind;
    std::string text; /* identifier, decoded string bytes, or punctuation */
    int64_t value;    /* numbers */
    int file;         /* index into RcContext::files */
    int line;
};

struct Macro {
    std::vector<Token> body;
    bool function_like;
};

struct RcContext {
    std::vector<std::string> files;        /* every file read, for messages and the depfile */
    std::vector<std::string> include_dirs; /* -I, searched after the including file's folder */
    std::string script_dir;                /* the folder of the main script */
    std::map<std::string, Macro> macros;
    bool failed;
};

/* A resource name: text (upper case) or ordinal. */
struct NameModel {
    bool is_text;
    std::string text;
    int id;
};

struct MenuEntryModel {
    int kind; /* RC_MENU_* */
    int id;
    uint32_t flags;
    std::string text;
};

struct AccelModel {
    int flags; /* FVIRTKEY, FNOINVERT, FSHIFT, FCONTROL, FALT */
    int key;
    int command;
};

struct ControlModel {
    std::string class_name; /* upper case */
    NameModel text;
    int id;
    uint32_t style;
    uint32_t ex_style;
    int x, y, cx, cy;
    int file, line;
};

struct DialogModel {
    bool extended;
    uint32_t style;
    uint32_t ex_style;
    int x, y, cx, cy;
    std::string caption;
    std::string font_name;
    int font_size;
    int font_weight;
    int font_italic;
    std::vector<ControlModel> controls;
};

struct ResourceModel {
    int type; /* RC_TYPE_* */
    NameModel name;
    int file, line;
    std::vector<MenuEntryModel> menu;
    std::vector<AccelModel> accelerators;
    DialogModel dialog;
    std::vector<unsigned char> icon;
};

/* Reports "file:line: error: ..." on standard error and marks the context
   failed. line 0 leaves the line out. */
void rc_error(RcContext *ctx, int file, int line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

/* rc_preprocess.cpp: reads `path` with its includes into tokens, macros
   expanded. false after an error was reported. */
bool rc_preprocess(RcContext *ctx, const std::string &path, std::vector<Token> *tokens);

/* Finds a file named in the script: relative names are looked for beside
   the file that names them, then beside the main script, then in the -I
   folders. Empty when none exists. */
std::string rc_find_file(const RcContext *ctx, int from_file, const std::string &name);

/* rc_expr.cpp: integer expressions over tokens [*pos, end). In a script,
   identifiers are Windows constants (an unknown one is an error); in #if,
   unknown identifiers count 0. */
bool rc_eval(RcContext *ctx, const std::vector<Token> &tokens, size_t *pos, size_t end, bool in_directive,
             int64_t *value);

/* A style: `default_style` with each `| X` ORed in and each `NOT X` cleared,
   left to right. */
bool rc_eval_style(RcContext *ctx, const std::vector<Token> &tokens, size_t *pos, size_t end,
                   uint32_t default_style, uint32_t *style);

bool rc_builtin_constant(const std::string &name, int64_t *value);

/* rc_parse.cpp */
bool rc_parse(RcContext *ctx, const std::vector<Token> &tokens, std::vector<ResourceModel> *resources);

/* rc_emit.cpp */
std::string rc_emit_source(const std::string &script_name, const std::vector<ResourceModel> &resources);
std::string rc_emit_depfile(const RcContext *ctx, const std::string &output,
                            const std::vector<std::string> &extra);

#endif
