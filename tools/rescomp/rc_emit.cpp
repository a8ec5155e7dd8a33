/* rescomp's output: a C++ source that fills the records of rc_runtime.h and
   registers them while the program starts, and a make-style dependency file
   naming every file the script read. */
#include "rescomp.h"

#include "rc_runtime.h"

#include <stdio.h>

namespace {

std::string c_string(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c >= 0x7F || c == '?') {
            char escape[8];
            snprintf(escape, sizeof escape, "\\%03o", c); /* three digits: never runs into the next */
            out += escape;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

std::string name_record(const NameModel &name)
{
    if (name.is_text)
        return "{" + c_string(name.text) + ", 0}";
    return "{nullptr, " + std::to_string(name.id) + "}";
}

std::string hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

void emit_menu(std::string *out, int index, const ResourceModel &r)
{
    static const char *const KINDS[] = {"RC_MENU_ITEM", "RC_MENU_SEPARATOR", "RC_MENU_POPUP", "RC_MENU_END"};
    *out += "const RcMenuEntry resource_" + std::to_string(index) + "[] = {\n";
    for (const MenuEntryModel &e : r.menu)
        *out += "    {" + std::string(KINDS[e.kind]) + ", " + std::to_string(e.id) + ", " +
                std::to_string(e.flags) + ", " + c_string(e.text) + "},\n";
    *out += "};\n\n";
}

void emit_accelerators(std::string *out, int index, const ResourceModel &r)
{
    *out += "const ACCEL resource_" + std::to_string(index) + "[] = {\n";
    for (const AccelModel &a : r.accelerators)
        *out += "    {" + std::to_string(a.flags) + ", " + std::to_string(a.key) + ", " +
                std::to_string(a.command) + "},\n";
    *out += "};\n\n";
}

void emit_dialog(std::string *out, int index, const ResourceModel &r)
{
    const DialogModel &d = r.dialog;
    std::string controls = "nullptr";
    if (!d.controls.empty()) {
        controls = "resource_" + std::to_string(index) + "_controls";
        *out += "const RcDialogControl " + controls + "[] = {\n";
        for (const ControlModel &c : d.controls)
            *out += "    {" + c_string(c.class_name) + ", " + name_record(c.text) + ", " + std::to_string(c.id) +
                    ", " + hex(c.style) + ", " + hex(c.ex_style) + ", " + std::to_string(c.x) + ", " +
                    std::to_string(c.y) + ", " + std::to_string(c.cx) + ", " + std::to_string(c.cy) + "},\n";
        *out += "};\n";
    }
    *out += "const RcDialog resource_" + std::to_string(index) + " = {" + hex(d.style) + ", " + hex(d.ex_style) +
            ", " + std::to_string(d.x) + ", " + std::to_string(d.y) + ", " + std::to_string(d.cx) + ", " +
            std::to_string(d.cy) + ", " + c_string(d.caption) + ", " + c_string(d.font_name) + ", " +
            std::to_string(d.font_size) + ", " + std::to_string(d.font_weight) + ", " +
            std::to_string(d.font_italic) + ", " + (d.extended ? "1" : "0") + ", " + controls + ", " +
            std::to_string(d.controls.size()) + "};\n\n";
}

void emit_icon(std::string *out, int index, const ResourceModel &r)
{
    *out += "const unsigned char resource_" + std::to_string(index) + "[] = {";
    char byte[16];
    for (size_t i = 0; i < r.icon.size(); i++) {
        snprintf(byte, sizeof byte, "%s0x%02X,", i % 16 == 0 ? "\n    " : " ", r.icon[i]);
        *out += byte;
    }
    *out += "\n};\n\n";
}

const char *type_constant(int type)
{
    switch (type) {
    case RC_TYPE_MENU: return "RC_TYPE_MENU";
    case RC_TYPE_ACCELERATORS: return "RC_TYPE_ACCELERATORS";
    case RC_TYPE_DIALOG: return "RC_TYPE_DIALOG";
    default: return "RC_TYPE_ICON";
    }
}

std::string data_reference(int index, const ResourceModel &r)
{
    std::string name = "resource_" + std::to_string(index);
    switch (r.type) {
    case RC_TYPE_MENU: return name + ", " + std::to_string(r.menu.size());
    case RC_TYPE_ACCELERATORS: return name + ", " + std::to_string(r.accelerators.size());
    case RC_TYPE_DIALOG: return "&" + name + ", 1";
    default: return name + ", " + std::to_string(r.icon.size());
    }
}

std::string make_escape(const std::string &path)
{
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\')
            out += '\\';
        if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

} // namespace

std::string rc_emit_source(const std::string &script_name, const std::vector<ResourceModel> &resources)
{
    std::string out = "// Made by rescomp from " + script_name + "; edit the script, not this file.\n";
    out += "#include \"rc_runtime.h\"\n\nnamespace {\n\n";
    for (size_t i = 0; i < resources.size(); i++) {
        const ResourceModel &r = resources[i];
        if (r.type == RC_TYPE_MENU)
            emit_menu(&out, (int)i, r);
        else if (r.type == RC_TYPE_ACCELERATORS)
            emit_accelerators(&out, (int)i, r);
        else if (r.type == RC_TYPE_DIALOG)
            emit_dialog(&out, (int)i, r);
        else
            emit_icon(&out, (int)i, r);
    }
    std::string table = "nullptr";
    if (!resources.empty()) {
        table = "resources";
        out += "const RcResource resources[] = {\n";
        for (size_t i = 0; i < resources.size(); i++)
            out += "    {" + std::string(type_constant(resources[i].type)) + ", " + name_record(resources[i].name) +
                   ", " + data_reference((int)i, resources[i]) + "},\n";
        out += "};\n\n";
    }
    out += "const RcModule module = {" + c_string(script_name) + ", " + table + ", " +
           std::to_string(resources.size()) + "};\n";
    out += "[[maybe_unused]] const int registered = rc_register_module(&module);\n\n} // namespace\n";
    return out;
}

std::string rc_emit_depfile(const RcContext *ctx, const std::string &output,
                            const std::vector<std::string> &extra)
{
    std::string out = make_escape(output) + ":";
    for (const std::string &f : ctx->files)
        out += " \\\n  " + make_escape(f);
    for (const std::string &f : extra)
        out += " \\\n  " + make_escape(f);
    return out + "\n";
}
