/* The per-user registry store (advapi32). */
#ifndef GLIMMERBOX_WIN32_REGISTRY_H
#define GLIMMERBOX_WIN32_REGISTRY_H

#include "base.h"

typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;

/* The cast through LONG makes the value negative before it widens: where LONG has 32 bits and a
   pointer 64, 0x80000001 becomes 0xFFFFFFFF80000001, as on Windows. Without it the upper half
   would be zero. */
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
/* A union of rights: 0x20000 | 0x0001 | 0x0008 | 0x0010. KEY_WRITE is 0x20000 | 0x0002 | 0x0004,
   so it carries no right to query values. */
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4

#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L

#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

WIN32_EXTERN_C LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM access,
                                            PHKEY result);
WIN32_EXTERN_C LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR key_class,
                                              DWORD options, REGSAM access,
                                              CONST LPSECURITY_ATTRIBUTES security, PHKEY result,
                                              LPDWORD disposition);
/* data_size goes both ways: the buffer's size in bytes on entry, the value's size on return, so it
   must be set again before each call. */
WIN32_EXTERN_C LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD reserved,
                                               LPDWORD type, LPBYTE data, LPDWORD data_size);
WIN32_EXTERN_C LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR value_name, DWORD reserved, DWORD type,
                                             CONST BYTE *data, DWORD data_size);
WIN32_EXTERN_C LSTATUS WINAPI RegCloseKey(HKEY key);

#endif
