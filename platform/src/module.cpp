/* Modules (kernel32): a program here is one module, its instance at the
   address Windows loads programs at. No module is known by name, the
   program's own included: GetModuleHandleA refuses every name. */
#include <windows.h>

#include <stdint.h>

namespace {

/* Windows loads programs at this address; any non-null value would do. */
const uintptr_t MODULE_BASE = 0x400000;

} // namespace

HMODULE WINAPI GetModuleHandleA(LPCSTR module_name)
{
    if (module_name != NULL) {
        SetLastError(ERROR_MOD_NOT_FOUND); /* as for a library that is not loaded */
        return NULL;
    }
    return reinterpret_cast<HMODULE>(MODULE_BASE);
}
