/* Inside advapi32: the text of a registry key's values file, one value a
   line in the manner of a registry export, after an optional comment line:
       "stretchmode"=dword:00000001
       "custcolors"=hex:80,00,80,00,...
       "title"="text"                (REG_SZ holding one terminated string)
       "other"=hex(7):61,00,00      (any other type or shape, byte for byte)
       @=dword:00000000             (the default, unnamed value)
   Names and strings escape '\\', '"' and control bytes (\xHH). Reading takes
   every complete line that parses exactly and passes over the rest
   (comments, blank lines, damage, an unfinished last line), so a corrupt or
   truncated text reads as missing values. Both take time linear in the
   text's size. */
#ifndef GLIMMERBOX_REGISTRY_TEXT_H
#define GLIMMERBOX_REGISTRY_TEXT_H

#include <windows.h>

#include <string>
#include <vector>

/* Windows' longest value name; the largest value this store holds. */
constexpr size_t REGISTRY_MAX_VALUE_NAME = 16383;
constexpr DWORD REGISTRY_MAX_VALUE_DATA = 1u << 20;

/* One value: "" names the default value; data holds its bytes as stored
   (a REG_DWORD little-endian, a REG_SZ with its terminator). */
struct RegistryValue {
    std::string name;
    DWORD type;
    std::string data;
};

typedef std::vector<RegistryValue> RegistryValues;

/* The text of `values` in their order, after `header` and a newline when
   header is not null. */
std::string registry_format_values(const RegistryValues &values, const char *header);

/* The values of a text, in the order of their lines. Of a name given
   again (names compare without regard to ASCII case) the last line counts,
   in the place of the first. */
RegistryValues registry_parse_values(const std::string &text);

#endif
