/* Base types of our Win32 subset: integer types with the Windows widths (LONG
   and DWORD are 32 bits, as on Windows, even though long is 64 bits here),
   handles, and the plain records shared by several areas. */
#ifndef GLIMMERBOX_WIN32_BASE_H
#define GLIMMERBOX_WIN32_BASE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
/* Gives the Windows type names, handles, packing macros and error numbers to code built where long
   has 64 bits. The clipboard, dialog, file and GDI headers include it and build on its typedefs,
   so a width changed here changes the records and prototypes that use it. Prototypes carry
   WIN32_EXTERN_C so that C and C++ callers link to the same unmangled symbols. */
#define WIN32_EXTERN_C extern "C"
#else
#define WIN32_EXTERN_C
#endif

/* Calling conventions mean nothing on this platform. */
#define WINAPI
#define CALLBACK
#define APIENTRY
#define WINAPIV

#ifndef CONST
#define CONST const
#endif
#define VOID void

#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif

#ifndef MAX_PATH
/* Counts the terminating null, so the longest name has 259 bytes. It also sizes cFileName in
   WIN32_FIND_DATAA. */
#define MAX_PATH 260
#endif

typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int BOOL;
typedef int INT;
typedef unsigned int UINT;
typedef char CHAR;
typedef short SHORT;
typedef unsigned short USHORT;
typedef BYTE BOOLEAN;
typedef float FLOAT;
/* A UTF-16 code unit: 16 bits, as on Windows (wchar_t is 32 bits here, so
   the W calls take WCHAR and never wchar_t). */
typedef unsigned short WCHAR;

/* These follow the pointer width, unlike LONG and DWORD; a pointer cast through DWORD would lose
   its upper half here. */
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef size_t SIZE_T;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

typedef void *PVOID;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef CHAR *LPSTR;
typedef const CHAR *LPCSTR;
typedef const CHAR *LPCCH;
typedef WCHAR *PWSTR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *PCWSTR;
typedef const WCHAR *LPCWSTR;
typedef BYTE *LPBYTE;
typedef const BYTE *LPCBYTE;
typedef DWORD *LPDWORD;
typedef DWORD *PDWORD;
typedef LONG *LPLONG;
typedef LONG *PLONG;
typedef WORD *LPWORD;
typedef int *LPINT;
typedef BOOL *LPBOOL;

typedef DWORD COLORREF;
typedef DWORD *LPCOLORREF;

typedef void *HANDLE;
typedef HANDLE *PHANDLE;

/* Distinct handle types, as with STRICT on Windows. */
#define DECLARE_HANDLE(name) \
    struct name##__ { int unused; }; \
    typedef struct name##__ *name
/* Each name points to a struct tag of its own, so C++ rejects an HBRUSH passed as an HDC. */
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HKEY);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HACCEL);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HRGN);
DECLARE_HANDLE(HPALETTE);
DECLARE_HANDLE(HDROP);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
/* Being void *, this takes an HBRUSH or HBITMAP without a cast, but C++ needs a cast on the way
   back. */
typedef HANDLE HGDIOBJ;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HKEY *PHKEY;
typedef LONG LSTATUS;

#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
/* The high half becomes a DWORD before the shift, so its bit 15 never lands in the sign bit of an
   int. MAKELONG(0x10, 0x20) is 0x00200010. */
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
/* The cast keeps bits 16 to 31 and drops the rest of a 64-bit argument. */
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))

/* Resource names: a small integer stands in for a name. */
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
/* True when no bit above 15 is set: MAKEINTRESOURCEA(5) passes, and so does a null pointer. */
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

/* Red goes in the low byte: RGB(0x12, 0x34, 0x56) is 0x00563412. Arguments are cut to a byte, so
   256 becomes 0. */
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT *LPCRECT;

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

/* Error values (GetLastError, registry results). */
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_CANNOT_MAKE 82L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_DISCARDED 157L
#define ERROR_NOT_LOCKED 158L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_DIRECTORY 267L
#define ERROR_ARITHMETIC_OVERFLOW 534L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_BADKEY 1010L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_KEY_DELETED 1018L
#define ERROR_INVALID_OWNER 1307L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#define ERROR_CANT_RESOLVE_FILENAME 1921L

/* Read this straight after the failing call, before another call can replace the value. */
WIN32_EXTERN_C DWORD WINAPI GetLastError(void);
WIN32_EXTERN_C void WINAPI SetLastError(DWORD error);

#endif
