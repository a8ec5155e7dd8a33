/* Kernel file handles. Paths are narrow strings in the system's encoding
   (UTF-8 here). */
#ifndef GLIMMERBOX_WIN32_FILE_H
#define GLIMMERBOX_WIN32_FILE_H

#include "base.h"

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

#define GENERIC_READ 0x80000000UL
#define GENERIC_WRITE 0x40000000UL

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_NORMAL 0x00000080

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

WIN32_EXTERN_C HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share_mode,
                                         LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                         DWORD flags_and_attributes, HANDLE template_file);
WIN32_EXTERN_C BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD to_read, LPDWORD read,
                                    LPOVERLAPPED overlapped);
WIN32_EXTERN_C BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD to_write, LPDWORD written,
                                     LPOVERLAPPED overlapped);
WIN32_EXTERN_C DWORD WINAPI GetFileSize(HANDLE file, LPDWORD size_high);

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define ERROR_NEGATIVE_SEEK 131L

WIN32_EXTERN_C DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD move_method);

/* The path of the file a handle is open on, links resolved. Only
   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS (0) is supported. */
#define FILE_NAME_NORMALIZED 0x0
#define FILE_NAME_OPENED 0x8
#define VOLUME_NAME_DOS 0x0
#define VOLUME_NAME_GUID 0x1
#define VOLUME_NAME_NT 0x2
#define VOLUME_NAME_NONE 0x4

WIN32_EXTERN_C DWORD WINAPI GetFinalPathNameByHandleA(HANDLE file, LPSTR file_path, DWORD size, DWORD flags);
WIN32_EXTERN_C BOOL WINAPI CloseHandle(HANDLE object);

/* Replacing a file whole (the viewer's saves): a unique temporary file in
   the target's folder, renamed over the target once complete. */
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008

WIN32_EXTERN_C UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR temp_file_name);
WIN32_EXTERN_C BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR new_name, DWORD flags);
WIN32_EXTERN_C BOOL WINAPI DeleteFileA(LPCSTR name);

#endif
