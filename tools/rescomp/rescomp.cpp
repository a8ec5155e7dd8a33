/* rescomp: compiles a resource script into a C++ source that registers its
   resources with our window manager.

     rescomp [-I dir]... [--require TYPE:NAME]... [--depfile file] -o out.cpp script.rc

   --require names a resource that the program loads (TYPE is MENU,
   ACCELERATORS, DIALOG or ICON; NAME a name or a number): a script without
   it fails the build instead of the program at run time. Errors are written
   as "file:line: error: message" and the exit status is 1; the output is
   written only when the whole script was read. */
#include "rescomp.h"

#include "rc_runtime.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct Options {
    std::string script;
    std::string output;
    std::string depfile;
    std::vector<std::string> requires_;
    std::vector<std::string> include_dirs;
};

const char USAGE[] =
    "usage: rescomp [-I dir]... [--require TYPE:NAME]... [--depfile file] -o out.cpp script.rc\n";

bool parse_arguments(int argc, char **argv, Options *options)
{
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "-o" && has_value)
            options->output = argv[++i];
        else if (arg == "--depfile" && has_value)
            options->depfile = argv[++i];
        else if (arg == "--require" && has_value)
            options->requires_.push_back(argv[++i]);
        else if (arg == "-I" && has_value)
            options->include_dirs.push_back(argv[++i]);
        else if (arg.size() > 2 && arg.compare(0, 2, "-I") == 0)
            options->include_dirs.push_back(arg.substr(2));
        else if (!arg.empty() && arg[0] != '-' && options->script.empty())
            options->script = arg;
        else
            return false;
    }
    return !options->script.empty() && !options->output.empty();
}

struct TypeName {
    const char *word;
    int type;
};

const TypeName TYPE_NAMES[] = {
    {"MENU", RC_TYPE_MENU}, {"ACCELERATORS", RC_TYPE_ACCELERATORS}, {"DIALOG", RC_TYPE_DIALOG}, {"ICON", RC_TYPE_ICON}};

bool defines(const std::vector<ResourceModel> &resources, int type, const std::string &name)
{
    bool numeric = !name.empty() && strspn(name.c_str(), "0123456789") == name.size();
    for (const ResourceModel &r : resources) {
        if (r.type != type)
            continue;
        if (numeric ? !r.name.is_text && r.name.id == atoi(name.c_str()) : r.name.is_text && r.name.text == name)
            return true;
    }
    return false;
}

/* Each --require TYPE:NAME must be defined by the script. */
bool check_required(RcContext *ctx, const Options &options, const std::vector<ResourceModel> &resources)
{
    for (const std::string &req : options.requires_) {
        size_t colon = req.find(':');
        std::string type_word = req.substr(0, colon), name = colon == std::string::npos ? "" : req.substr(colon + 1);
        for (char &c : name)
            c = (char)toupper((unsigned char)c);
        const TypeName *type = nullptr;
        for (const TypeName &t : TYPE_NAMES)
            if (strcasecmp(t.word, type_word.c_str()) == 0)
                type = &t;
        if (type == nullptr || name.empty()) {
            rc_error(ctx, -1, 0, "bad --require '%s' (TYPE:NAME with TYPE MENU, ACCELERATORS, DIALOG or ICON)",
                     req.c_str());
            return false;
        }
        if (!defines(resources, type->type, name)) {
            rc_error(ctx, 0, 0, "the program needs %s %s, which the script doesn't define", type->word, name.c_str());
            return false;
        }
    }
    return true;
}

bool write_file(const std::string &path, const std::string &text)
{
    std::string temporary = path + ".tmp";
    FILE *file = fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = fclose(file) == 0 && ok;
    if (ok && rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    remove(temporary.c_str());
    return false;
}

std::string base_name(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int compile(const Options &options)
{
    RcContext ctx;
    ctx.include_dirs = options.include_dirs;
    ctx.failed = false;
    std::vector<Token> tokens;
    std::vector<ResourceModel> resources;
    if (!rc_preprocess(&ctx, options.script, &tokens) || !rc_parse(&ctx, tokens, &resources) ||
        !check_required(&ctx, options, resources))
        return 1;
    if (!write_file(options.output, rc_emit_source(base_name(options.script), resources))) {
        rc_error(&ctx, -1, 0, "can't write '%s'", options.output.c_str());
        return 1;
    }
    if (!options.depfile.empty() && !write_file(options.depfile, rc_emit_depfile(&ctx, options.output, {}))) {
        rc_error(&ctx, -1, 0, "can't write '%s'", options.depfile.c_str());
        return 1;
    }
    return 0;
}

} // namespace

void rc_error(RcContext *ctx, int file, int line, const char *format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (file >= 0 && file < (int)ctx->files.size() && line > 0)
        fprintf(stderr, "%s:%d: error: %s\n", ctx->files[file].c_str(), line, message);
    else if (file >= 0 && file < (int)ctx->files.size())
        fprintf(stderr, "%s: error: %s\n", ctx->files[file].c_str(), message);
    else
        fprintf(stderr, "rescomp: error: %s\n", message);
    ctx->failed = true;
}

int main(int argc, char **argv)
{
    Options options;
    if (!parse_arguments(argc, argv, &options)) {
        fputs(USAGE, stderr);
        return 2;
    }
    return compile(options);
}
