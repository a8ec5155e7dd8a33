/* The program's resources, as its compiled resource scripts registered them
   while it started. Names are found without regard to case, "#123" names
   the ordinal 123, as on Windows; the instance handle is not consulted,
   since a program has only its own resources. */
#include "user_internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

constexpr int MAX_MODULES = 16;

/* Filled while the program starts, before main: plain data, set up before
   any constructor runs. */
const RcModule *modules[MAX_MODULES];
int module_count;

/* The ordinal that `name` stands for, or -1 for a text name. */
int ordinal_of(LPCSTR name)
{
    if (IS_INTRESOURCE(name))
        return (int)(uintptr_t)name;
    if (name[0] != '#' || name[1] == '\0' || strspn(name + 1, "0123456789") != strlen(name + 1))
        return -1;
    long value = strtol(name + 1, nullptr, 10);
    return value <= 0xFFFF ? (int)value : -1;
}

bool name_matches(const RcName &have, LPCSTR wanted, int ordinal)
{
    if (ordinal >= 0)
        return have.text == nullptr && have.id == ordinal;
    return have.text != nullptr && strcasecmp(have.text, wanted) == 0;
}

} // namespace

int rc_register_module(const RcModule *module)
{
    if (module_count == MAX_MODULES)
        return 0;
    modules[module_count++] = module;
    return module_count;
}

const RcResource *rc_find_resource(int type, LPCSTR name)
{
    if (name == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    int ordinal = ordinal_of(name);
    bool type_seen = false;
    for (int m = 0; m < module_count; m++) {
        for (int i = 0; i < modules[m]->count; i++) {
            const RcResource &r = modules[m]->resources[i];
            if (r.type != type)
                continue;
            type_seen = true;
            if (name_matches(r.name, name, ordinal))
                return &r;
        }
    }
    SetLastError(type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

void rc_format_name(LPCSTR name, char *text, size_t size)
{
    if (size == 0)
        return;
    if (name == nullptr)
        snprintf(text, size, "(null)");
    else if (IS_INTRESOURCE(name))
        snprintf(text, size, "#%u", (unsigned)(uintptr_t)name);
    else
        snprintf(text, size, "%s", name);
}
