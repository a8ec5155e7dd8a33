/* Kernel file handles. Paths are narrow strings in the system's encoding
   (UTF-8 here). */
#ifndef GLIMMERBOX_WIN32_FILE_H
#define GLIMMERBOX_WIN32_FILE_H

#include "base.h"

/* Opens, reads, writes, replaces and lists files through Win32-style calls. CreateFileA yields a
   handle for the read, write, size and seek calls until CloseHandle, while FindFirstFileA yields a
   search handle that goes to FindNextFileA and ends with FindClose. A whole-file save takes a name
   from GetTempFileNameA, writes and closes that file, then moves it over the target with
   MoveFileExA. OVERLAPPED has no members here, so callers can pass a pointer to one but cannot
   create one. */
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
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080

/* CreateFileA and FindFirstFileA return this on failure, not NULL, so a null test would miss it. */
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
/* A real size can have the same low half: 0x1FFFFFFFF bytes gives this value with 1 in size_high.
   GetLastError tells the two cases apart. */
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

WIN32_EXTERN_C HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share_mode,
                                         LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                         DWORD flags_and_attributes, HANDLE template_file);
WIN32_EXTERN_C BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD to_read, LPDWORD read,
                                    LPOVERLAPPED overlapped);
WIN32_EXTERN_C BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD to_write, LPDWORD written,
                                     LPOVERLAPPED overlapped);
/* Writes what the file holds to the disk; the handle needs GENERIC_WRITE. */
WIN32_EXTERN_C BOOL WINAPI FlushFileBuffers(HANDLE file);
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

/* With unique 0 the call also creates the empty file, so a save that is given up has to delete it. */
WIN32_EXTERN_C UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR temp_file_name);
WIN32_EXTERN_C BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR new_name, DWORD flags);
WIN32_EXTERN_C BOOL WINAPI DeleteFileA(LPCSTR name);

/* Reading a folder and a file's attributes without opening it. */
#define ERROR_NO_MORE_FILES 18L

/* Join the halves as ((uint64_t)high << 32) | low before comparing two times; the low half alone
   wraps about every seven minutes. */
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    /* The high half comes first: 1 here and 0 in nFileSizeLow means 4 GiB. */
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    /* Holds the bare name, so the caller must put the folder in front before opening it. */
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;

typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;

WIN32_EXTERN_C HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
WIN32_EXTERN_C BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
WIN32_EXTERN_C BOOL WINAPI FindClose(HANDLE find);
WIN32_EXTERN_C BOOL WINAPI GetFileAttributesExA(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID information);

/* The times of the file a handle is open on (any of the three may be
   null); the handle needs GENERIC_READ. */
WIN32_EXTERN_C BOOL WINAPI GetFileTime(HANDLE file, LPFILETIME creation_time, LPFILETIME last_access_time,
                                       LPFILETIME last_write_time);

#endif
