// Writes a C file that holds our Win32 headers to the real ones: compiled
// against the Windows headers of a MinGW-w64 cross compiler, it fails on
// every constant, function, type or record of ours that differs from
// Windows'.
//
//   fidelity_probe_gen OUT.c HEADER...
//
// What it writes for each thing our headers declare (they are written in a
// plain, regular style, which the reader below relies on):
// - object-like macros: the same kind (integer or pointer) and value as
//   Windows' macro of that name; a macro that only renames a function-like
//   macro must exist there;
// - function-like macros with an expression body: the same value as ours
//   for a few sample arguments;
// - functions: the name must be declared by Windows already, and our
//   declaration repeated after theirs must be compatible (C's rule for a
//   redeclaration, which compares the return and parameter types);
// - typedefs: repeated after Windows' (C11 allows a repeat only of the
//   same type), except that the fixed-width host types that give DWORD,
//   LONG and the pointer-sized integers their Windows widths are compared
//   by size and signedness instead;
// - enumerations (typedef enum): each enumerator with Windows' value;
// - handles (DECLARE_HANDLE): the same distinct pointer type;
// - records: a mirror of our record built from our field list must have
//   Windows' size, and each field Windows' offset and type; the tag and the
//   pointer typedefs must match too.
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

struct Probe {
    std::string text;
    std::set<std::string> functions;      // our functions, by name
    std::set<std::string> function_macros; // our function-like macros
    int unchecked;
    bool emit; // false in the first pass, which only collects names
};

bool is_identifier_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_identifier(const std::string &word)
{
    if (word.empty() || (word[0] >= '0' && word[0] <= '9'))
        return false;
    for (char c : word)
        if (!is_identifier_char(c))
            return false;
    return true;
}

std::string trim(const std::string &text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

std::string collapse_spaces(const std::string &text)
{
    std::string out;
    for (char c : text) {
        bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (space && (out.empty() || out.back() == ' '))
            continue;
        out.push_back(space ? ' ' : c);
    }
    return trim(out);
}

// Comments out, backslash-continued lines joined.
std::string strip_comments(const std::string &source)
{
    std::string out;
    for (size_t i = 0; i < source.size(); i++) {
        if (source.compare(i, 2, "/*") == 0) {
            size_t end = source.find("*/", i + 2);
            i = end == std::string::npos ? source.size() : end + 1;
            out.push_back(' ');
        } else if (source.compare(i, 2, "//") == 0) {
            while (i < source.size() && source[i] != '\n')
                i++;
            out.push_back('\n');
        } else if (source.compare(i, 2, "\\\n") == 0) {
            i++;
        } else {
            out.push_back(source[i]);
        }
    }
    return out;
}

bool skipped_macro(const std::string &name)
{
    return name.rfind("GLIMMERBOX_", 0) == 0 || name == "WIN32_EXTERN_C";
}

bool is_c_keyword(const std::string &word)
{
    static const char *const words[] = {"const", "void", "volatile", "int", "char", "short", "long",
                                        "unsigned", "signed", "float", "double", nullptr};
    for (int i = 0; words[i] != nullptr; i++)
        if (word == words[i])
            return true;
    return false;
}

void add_line(Probe *probe, const std::string &line)
{
    if (!probe->emit)
        return;
    probe->text += line;
    probe->text += '\n';
}

void check_object_macro(Probe *probe, const std::string &name, const std::string &body)
{
    if (body.empty() || is_c_keyword(body))
        return; // calling conventions, CONST, VOID: nothing to compare
    if (is_identifier(body) && probe->function_macros.count(body)) {
        add_line(probe, "#ifndef " + name + "\n#error \"" + name + " is not a macro of Windows' headers\"\n#endif");
        return;
    }
    if (is_identifier(body) && probe->functions.count(body)) {
        add_line(probe, "_Static_assert(__builtin_types_compatible_p(__typeof__(" + name + "), __typeof__(" + body +
                            ")), \"" + name + " names another function\");");
        return;
    }
    add_line(probe, "_Static_assert(__builtin_classify_type(" + name + ") == __builtin_classify_type(" + body +
                        ") && (ULONG_PTR)(" + name + ") == (ULONG_PTR)(" + body + "), \"" + name +
                        " differs from Windows\");");
}

// Sample arguments: distinct, with bits in every byte, so that masks and
// shifts show.
std::string sample_arguments(size_t count)
{
    static const char *const samples[] = {"0x8765F4E3", "0x12AB34CD", "0x0FEDCBA9", "0x5A6B7C8D"};
    std::string out;
    for (size_t i = 0; i < count && i < 4; i++)
        out += std::string(i ? ", " : "") + samples[i];
    return out;
}

void check_function_macro(Probe *probe, const std::string &name, const std::string &params, const std::string &body)
{
    if (body.find("struct") != std::string::npos || body.find("typedef") != std::string::npos ||
        body.find(';') != std::string::npos) {
        add_line(probe, "#ifndef " + name + "\n#error \"" + name + " is not a macro of Windows' headers\"\n#endif");
        return;
    }
    size_t count = params.empty() ? 0 : 1;
    for (char c : params)
        count += c == ',';
    if (count > 4) {
        probe->unchecked++;
        return;
    }
    std::string ours = "GLIMMER_OURS_" + name;
    std::string args = sample_arguments(count);
    add_line(probe, "#define " + ours + "(" + params + ") " + body);
    add_line(probe, "_Static_assert((ULONG_PTR)(" + name + "(" + args + ")) == (ULONG_PTR)(" + ours + "(" + args +
                        ")), \"" + name + " computes something else than Windows'\");");
}

void handle_define(Probe *probe, const std::string &line)
{
    size_t at = line.find("define") + 6;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        at++;
    size_t end = at;
    while (end < line.size() && is_identifier_char(line[end]))
        end++;
    std::string name = line.substr(at, end - at);
    if (name.empty() || skipped_macro(name))
        return;
    if (end < line.size() && line[end] == '(') {
        size_t close = line.find(')', end);
        if (close == std::string::npos)
            return;
        probe->function_macros.insert(name);
        check_function_macro(probe, name, line.substr(end + 1, close - end - 1), trim(line.substr(close + 1)));
        return;
    }
    check_object_macro(probe, name, trim(line.substr(end)));
}

void handle_directive(Probe *probe, const std::string &line)
{
    std::string directive = collapse_spaces(line.substr(1));
    if (directive.rfind("define", 0) == 0)
        handle_define(probe, line);
    else if (directive.rfind("pragma pack", 0) == 0)
        add_line(probe, "#" + directive); // the mirrors are packed as ours are
}

// The identifier just before the first '(' of a declaration.
std::string function_name(const std::string &declaration)
{
    size_t paren = declaration.find('(');
    if (paren == std::string::npos)
        return std::string();
    size_t end = declaration.find_last_not_of(' ', paren - 1);
    size_t start = end;
    while (start > 0 && is_identifier_char(declaration[start - 1]))
        start--;
    return declaration.substr(start, end - start + 1);
}

void check_function(Probe *probe, const std::string &declaration)
{
    std::string name = function_name(declaration);
    if (name.empty())
        return;
    probe->functions.insert(name);
    add_line(probe, "#ifdef " + name + "\n/* " + name + " is a macro in Windows' headers */\n#else");
    add_line(probe, "typedef __typeof__(" + name + ") glimmer_declared_" + name + ";");
    add_line(probe, "__declspec(dllimport) " + declaration + ";\n#endif"); // dllimport, as Windows declares it
}

bool uses_host_width_type(const std::string &text)
{
    static const char *const types[] = {"int32_t", "uint32_t", "int64_t", "uint64_t", "intptr_t", "uintptr_t",
                                        "size_t", "int16_t", "uint16_t", "int8_t", "uint8_t", nullptr};
    for (int i = 0; types[i] != nullptr; i++) {
        size_t at = text.find(types[i]);
        if (at != std::string::npos && (at == 0 || !is_identifier_char(text[at - 1])) &&
            !is_identifier_char(text[at + strlen(types[i])]))
            return true;
    }
    return false;
}

void check_typedef(Probe *probe, const std::string &declaration)
{
    if (!uses_host_width_type(declaration)) {
        add_line(probe, declaration + ";");
        return;
    }
    // typedef <host type> NAME: same size and signedness as Windows' NAME.
    size_t last_space = declaration.find_last_of(' ');
    std::string name = declaration.substr(last_space + 1);
    std::string type = declaration.substr(8, last_space - 8);
    add_line(probe, "_Static_assert(sizeof(" + name + ") == sizeof(" + type + ") && ((" + name + ")-1 < (" + name +
                        ")0) == ((" + type + ")-1 < (" + type + ")0), \"" + name + " has another width\");");
}

// The declared name of one field: the identifier after '*' in a function
// pointer, else the last identifier outside brackets.
std::string field_name(const std::string &field)
{
    size_t pointer = field.find("(");
    std::string text = field;
    if (pointer != std::string::npos && field.find('*', pointer) != std::string::npos) {
        size_t star = field.find('*', pointer);
        size_t close = field.find(')', star);
        text = field.substr(star + 1, close - star - 1);
    } else {
        size_t bracket = text.find('[');
        if (bracket != std::string::npos)
            text = text.substr(0, bracket);
    }
    text = trim(text);
    size_t start = text.size();
    while (start > 0 && is_identifier_char(text[start - 1]))
        start--;
    return text.substr(start);
}

std::vector<std::string> split_names(const std::string &list)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos)
            comma = list.size();
        std::string name = trim(list.substr(at, comma - at));
        if (!name.empty())
            names.push_back(name);
        at = comma + 1;
    }
    return names;
}

void check_record_fields(Probe *probe, const std::string &record, const std::string &mirror,
                         const std::string &body)
{
    size_t at = 0;
    while (at < body.size()) {
        size_t semicolon = body.find(';', at);
        if (semicolon == std::string::npos)
            break;
        std::string field = trim(body.substr(at, semicolon - at));
        at = semicolon + 1;
        std::string name = field_name(field);
        if (field.empty() || field.find(',') != std::string::npos || field.find(':') != std::string::npos ||
            name.empty()) {
            probe->unchecked += !field.empty();
            continue;
        }
        add_line(probe, "_Static_assert(offsetof(" + record + ", " + name + ") == offsetof(" + mirror + ", " + name +
                            ") && __builtin_types_compatible_p(__typeof__(((" + record + " *)0)->" + name +
                            "), __typeof__(((" + mirror + " *)0)->" + name + ")), \"" + record + "." + name +
                            " differs from Windows\");");
    }
}

// typedef struct TAG { fields } NAME, *PNAME;
void check_record(Probe *probe, const std::string &declaration)
{
    size_t open = declaration.find('{');
    size_t close = declaration.rfind('}');
    std::string head = collapse_spaces(declaration.substr(0, open));
    std::string body = declaration.substr(open + 1, close - open - 1);
    if (body.find('{') != std::string::npos) {
        probe->unchecked++;
        return;
    }
    std::vector<std::string> names = split_names(declaration.substr(close + 1));
    if (names.empty())
        return;
    const std::string &record = names[0];
    std::string mirror = "struct glimmer_mirror_" + record;
    add_line(probe, mirror + " {" + body + "};");
    add_line(probe, "_Static_assert(sizeof(" + record + ") == sizeof(" + mirror + "), \"" + record +
                        " has another size than Windows'\");");
    check_record_fields(probe, record, mirror, body);
    std::string tag = trim(head.substr(strlen("typedef struct")));
    if (!tag.empty())
        add_line(probe, "_Static_assert(__builtin_types_compatible_p(struct " + tag + ", " + record + "), \"struct " +
                            tag + " is not " + record + "\");");
    for (size_t i = 1; i < names.size(); i++)
        if (names[i][0] == '*')
            add_line(probe, "_Static_assert(__builtin_types_compatible_p(" + names[i].substr(1) + ", " + record +
                                " *), \"" + names[i].substr(1) + "\");");
}

// typedef enum TAG { A, B = 5, ... } NAME: each enumerator has Windows'
// value, and NAME is Windows' type of that name.
void check_enum(Probe *probe, const std::string &declaration)
{
    size_t open = declaration.find('{');
    size_t close = declaration.rfind('}');
    std::vector<std::string> names = split_names(declaration.substr(close + 1));
    long long value = 0;
    for (const std::string &item : split_names(declaration.substr(open + 1, close - open - 1))) {
        size_t equals = item.find('=');
        std::string name = trim(item.substr(0, equals));
        if (equals != std::string::npos)
            value = std::stoll(trim(item.substr(equals + 1)), nullptr, 0);
        add_line(probe, "_Static_assert(" + name + " == " + std::to_string(value) + ", \"" + name +
                            " has another value than Windows'\");");
        value++;
    }
    for (const std::string &name : names)
        if (name[0] != '*')
            add_line(probe, "_Static_assert(sizeof(" + name + ") == sizeof(int), \"" + name + "\");");
}

void check_handle(Probe *probe, const std::string &declaration)
{
    size_t open = declaration.find('(');
    size_t close = declaration.find(')');
    std::string name = trim(declaration.substr(open + 1, close - open - 1));
    add_line(probe, "_Static_assert(__builtin_types_compatible_p(" + name + ", struct " + name + "__ *), \"" + name +
                        " is another handle type\");");
}

void handle_declaration(Probe *probe, const std::string &raw)
{
    std::string declaration = collapse_spaces(raw);
    if (declaration.empty())
        return;
    if (declaration.rfind("WIN32_EXTERN_C ", 0) == 0)
        check_function(probe, declaration.substr(strlen("WIN32_EXTERN_C ")));
    else if (declaration.rfind("typedef struct", 0) == 0 && declaration.find('{') != std::string::npos)
        check_record(probe, declaration);
    else if (declaration.rfind("typedef enum", 0) == 0 && declaration.find('{') != std::string::npos)
        check_enum(probe, declaration);
    else if (declaration.rfind("typedef ", 0) == 0)
        check_typedef(probe, declaration);
    else if (declaration.rfind("DECLARE_HANDLE(", 0) == 0)
        check_handle(probe, declaration);
    else
        probe->unchecked++;
}

// Directives line by line; everything else split into declarations at the
// semicolons outside braces.
void read_header(Probe *probe, const std::string &source)
{
    std::string text = strip_comments(source);
    std::string pending;
    int depth = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t newline = text.find('\n', at);
        if (newline == std::string::npos)
            newline = text.size();
        std::string line = text.substr(at, newline - at);
        at = newline + 1;
        if (trim(line).rfind("#", 0) == 0 && depth == 0 && trim(pending).empty()) {
            handle_directive(probe, trim(line));
            continue;
        }
        for (char c : line) {
            depth += c == '{';
            depth -= c == '}';
            if (c == ';' && depth == 0) {
                handle_declaration(probe, pending);
                pending.clear();
            } else {
                pending.push_back(c);
            }
        }
        pending.push_back('\n');
        if (depth == 0 && trim(pending).rfind("DECLARE_HANDLE(", 0) == 0 && pending.find(')') != std::string::npos) {
            handle_declaration(probe, pending); // DECLARE_HANDLE(X) may end without ';'
            pending.clear();
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s OUT.c HEADER...\n", argv[0]);
        return 2;
    }
    std::vector<std::string> sources;
    for (int i = 2; i < argc; i++) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            fprintf(stderr, "%s: can't read %s\n", argv[0], argv[i]);
            return 2;
        }
        sources.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The first pass learns our function and function-like macro names, so
    // that a macro naming one is recognised wherever it stands.
    // shlwapi.h is apart from windows.h there as here.
    Probe probe{"#include <windows.h>\n#include <shlwapi.h>\n#include <stddef.h>\n#include <stdint.h>\n\n", {}, {}, 0,
                false};
    for (const std::string &source : sources)
        read_header(&probe, source);
    probe.emit = true;
    probe.unchecked = 0;
    for (size_t i = 0; i < sources.size(); i++) {
        add_line(&probe, "\n/* " + std::string(argv[i + 2]) + " */");
        read_header(&probe, sources[i]);
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << probe.text;
    if (!out) {
        fprintf(stderr, "%s: can't write %s\n", argv[0], argv[1]);
        return 2;
    }
    printf("%d declarations not checked (nested records, bit fields, several names in one line)\n", probe.unchecked);
    return 0;
}
