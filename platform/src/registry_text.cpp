/* The text of a key's values file: see registry_text.h. */
#include "registry_text.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_map>

/* --- writing --- */

namespace {

void append_quoted(std::string *out, const std::string &text)
{
    static const char hex[] = "0123456789abcdef";
    out->push_back('"');
    for (unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out->push_back('\\');
            out->push_back((char)c);
        } else if (c < 0x20 || c == 0x7F) {
            out->append("\\x");
            out->push_back(hex[c >> 4]);
            out->push_back(hex[c & 15]);
        } else {
            out->push_back((char)c);
        }
    }
    out->push_back('"');
}

bool is_plain_string(const RegistryValue &value)
{
    if (value.type != REG_SZ || value.data.empty() || value.data.back() != '\0')
        return false;
    return value.data.find('\0') == value.data.size() - 1;
}

void append_hex_list(std::string *out, const std::string &data)
{
    char byte[4];
    for (size_t i = 0; i < data.size(); i++) {
        snprintf(byte, sizeof byte, i == 0 ? "%02x" : ",%02x", (unsigned char)data[i]);
        out->append(byte, i == 0 ? 2 : 3);
    }
}

void append_value_line(std::string *out, const RegistryValue &value)
{
    char prefix[32];
    if (value.name.empty())
        out->push_back('@');
    else
        append_quoted(out, value.name);
    out->push_back('=');
    if (value.type == REG_DWORD && value.data.size() == 4) {
        DWORD number = 0;
        memcpy(&number, value.data.data(), 4); /* little-endian, as stored */
        snprintf(prefix, sizeof prefix, "dword:%08x", (unsigned)number);
        out->append(prefix);
    } else if (is_plain_string(value)) {
        append_quoted(out, value.data.substr(0, value.data.size() - 1));
    } else {
        if (value.type == REG_BINARY)
            snprintf(prefix, sizeof prefix, "hex:");
        else
            snprintf(prefix, sizeof prefix, "hex(%x):", (unsigned)value.type);
        out->append(prefix);
        append_hex_list(out, value.data);
    }
    out->push_back('\n');
}

} // namespace

std::string registry_format_values(const RegistryValues &values, const char *header)
{
    std::string text;
    if (header != nullptr) {
        text.append(header);
        text.push_back('\n');
    }
    for (const RegistryValue &value : values)
        append_value_line(&text, value);
    return text;
}

/* --- reading --- */

namespace {

struct Cursor {
    const char *at;
    const char *end;
};

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool take(Cursor *cursor, const char *word)
{
    size_t length = strlen(word);
    if ((size_t)(cursor->end - cursor->at) < length || memcmp(cursor->at, word, length) != 0)
        return false;
    cursor->at += length;
    return true;
}

bool take_hex_byte(Cursor *cursor, unsigned char *byte)
{
    if (cursor->end - cursor->at < 2)
        return false;
    int high = hex_digit(cursor->at[0]), low = hex_digit(cursor->at[1]);
    if (high < 0 || low < 0)
        return false;
    *byte = (unsigned char)(high * 16 + low);
    cursor->at += 2;
    return true;
}

/* A quoted text with its escapes; NUL bytes are refused. */
bool take_quoted(Cursor *cursor, std::string *text)
{
    if (!take(cursor, "\""))
        return false;
    while (cursor->at < cursor->end) {
        char c = *cursor->at++;
        if (c == '"')
            return true;
        if (c != '\\') {
            text->push_back(c);
            continue;
        }
        unsigned char byte = 0;
        if (take(cursor, "\\") || take(cursor, "\""))
            text->push_back(cursor->at[-1]);
        else if (take(cursor, "x") && take_hex_byte(cursor, &byte) && byte != 0)
            text->push_back((char)byte);
        else
            return false;
    }
    return false; /* no closing quote */
}

bool take_hex_list(Cursor *cursor, std::string *data)
{
    unsigned char byte = 0;
    if (cursor->at == cursor->end)
        return true; /* no bytes at all */
    if (!take_hex_byte(cursor, &byte))
        return false;
    data->push_back((char)byte);
    while (cursor->at < cursor->end) {
        if (!take(cursor, ",") || !take_hex_byte(cursor, &byte))
            return false;
        data->push_back((char)byte);
    }
    return data->size() <= REGISTRY_MAX_VALUE_DATA;
}

bool take_type_number(Cursor *cursor, DWORD *type)
{
    uint64_t number = 0;
    int digits = 0;
    while (cursor->at < cursor->end && hex_digit(*cursor->at) >= 0 && digits < 8) {
        number = number * 16 + (uint64_t)hex_digit(*cursor->at++);
        digits++;
    }
    *type = (DWORD)number;
    return digits > 0 && take(cursor, "):");
}

bool take_dword(Cursor *cursor, std::string *data)
{
    DWORD number = 0;
    for (int i = 0; i < 8; i++) {
        int digit = cursor->at < cursor->end ? hex_digit(*cursor->at++) : -1;
        if (digit < 0)
            return false;
        number = number * 16 + (DWORD)digit;
    }
    data->assign((const char *)&number, 4);
    return cursor->at == cursor->end;
}

/* The part after '=': the type and the data, to the end of the line. */
bool take_data(Cursor *cursor, RegistryValue *value)
{
    if (take(cursor, "dword:")) {
        value->type = REG_DWORD;
        return take_dword(cursor, &value->data);
    }
    if (cursor->at < cursor->end && *cursor->at == '"') {
        value->type = REG_SZ;
        if (!take_quoted(cursor, &value->data) || cursor->at != cursor->end)
            return false;
        value->data.push_back('\0');
        return true;
    }
    if (take(cursor, "hex:")) {
        value->type = REG_BINARY;
        return take_hex_list(cursor, &value->data);
    }
    return take(cursor, "hex(") && take_type_number(cursor, &value->type) && take_hex_list(cursor, &value->data);
}

bool parse_value_line(const char *line, const char *end, RegistryValue *value)
{
    Cursor cursor{line, end};
    if (!take(&cursor, "@")) {
        if (!take_quoted(&cursor, &value->name) || value->name.empty() ||
            value->name.size() > REGISTRY_MAX_VALUE_NAME)
            return false;
    }
    return take(&cursor, "=") && take_data(&cursor, value);
}

/* A value name as names compare: ASCII letters in lower case. */
std::string folded_name(const std::string &name)
{
    std::string folded(name);
    for (char &c : folded)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return folded;
}

typedef std::unordered_map<std::string, size_t> NameIndex; /* folded name: place in the list */

void store_parsed(RegistryValues *values, NameIndex *index, RegistryValue &parsed)
{
    auto placed = index->emplace(folded_name(parsed.name), values->size());
    if (!placed.second) /* a repeated name: the later line counts */
        (*values)[placed.first->second] = std::move(parsed);
    else
        values->push_back(std::move(parsed));
}

} // namespace

/* Every complete line that parses; comments, blank lines and anything else
   are passed over. */
RegistryValues registry_parse_values(const std::string &text)
{
    RegistryValues values;
    NameIndex index;
    size_t lines = (size_t)std::count(text.begin(), text.end(), '\n');
    values.reserve(lines);
    index.reserve(lines);
    size_t at = 0;
    while (at < text.size()) {
        size_t newline = text.find('\n', at);
        if (newline == std::string::npos)
            break; /* an unfinished last line: cut short, not trusted */
        const char *line = text.data() + at;
        RegistryValue parsed{std::string(), REG_NONE, std::string()};
        if (line[0] != ';' && line[0] != '#' && parse_value_line(line, text.data() + newline, &parsed))
            store_parsed(&values, &index, parsed);
        at = newline + 1;
    }
    return values;
}
