/* Modules (kernel32): a program here is one module, with no libraries
   loaded by name. */
#include <windows.h>

#include <stdint.h>

namespace {

/* Windows loads programs at this address; any non-null value would do. */
const uintptr_t MODULE_BASE = 0x400000;

} // namespace

HMODULE WINAPI GetModuleHandleA(LPCSTR module_name)
{
    if (module_name != NULL) {
        SetLastError(ERROR_MOD_NOT_FOUND); /* only the program itself is loaded */
        return NULL;
    }
    return reinterpret_cast<HMODULE>(MODULE_BASE);
}
