/* The BMP file module of the viewer and the command-line converter: a BMP
   file read into its block and checked (bmp_check.h), a block written as a
   BMP file, the two-byte signature that tells a file's kind, and the
   replacement of a file whole through a temporary file beside it. Plain
   Win32 file calls, no window system; the last error tells why a call
   failed. */
#ifndef GLIMMERBOX_BMP_FILE_H
#define GLIMMERBOX_BMP_FILE_H

#include <windows.h>

#include <stddef.h>

/* Results of read_bmp_file_data; bmp_read_message gives the text of each. */
#define BMP_READ_OK 0
#define BMP_READ_NO_SIZE 1
#define BMP_READ_INVALID 2
#define BMP_READ_NO_MEMORY 3
#define BMP_READ_FAILED 4

/* What a file's first two bytes make it. */
#define FILE_KIND_OTHER 0
#define FILE_KIND_PNG 1
#define FILE_KIND_BMP 2

/* Paths the module builds for a replacement (the target a link leads to,
   the temporary file beside it), terminating NUL included. */
#define REPLACE_PATH_SIZE 4096

/* A BMP file read whole: the packed bitmap in a fixed, zero-filled global
   block of the file's size (its last 14 bytes stay zero). `finished` is 0
   when the file looks still being written (bmp_block_is_finished). */
struct BmpBlock {
    BYTE *block;
    DWORD dib_size;
    DWORD bits_offset;
    int finished;
};

/* Opens an existing file for reading, others may read it too. Only a
   regular file opens, at once: a pipe without a writer does not block. */
HANDLE open_file_for_reading(const char *path);

/* The first two bytes, from the start of the open file, which is left at
   its start again; zeros when the file is shorter. 0 when a read fails. */
int read_file_signature(HANDLE file, BYTE signature[2]);
int file_kind(const BYTE signature[2]);
/* What the file at path is by its first two bytes, as open_image_file tells
   it; FILE_KIND_OTHER also when it can't be read or is no regular file. */
int file_signature(const char *path);

/* Reads the whole open file from its start into a new block and checks the
   bitmap; the block is the caller's on BMP_READ_OK (GlobalFree). */
int read_bmp_file_data(HANDLE file, BmpBlock *bmp);
/* The same for a BMP file's bytes already in memory (size of them). */
int read_bmp_file_bytes(const BYTE *bytes, DWORD size, BmpBlock *bmp);
const char *bmp_read_message(int result);

/* Any file's bytes, read whole: a fixed global block of *size bytes (the
   caller's, GlobalFree), or null when the file can't be opened or read or
   the memory isn't there (the last error set). An animated PNG is read so. */
BYTE *read_whole_file(const char *path, DWORD *size);
/* Reads exactly size bytes: 1, or 0 when the read fails or comes short. */
int read_exactly(HANDLE file, void *buffer, DWORD size);

/* The size and time of last writing of the file a handle is open on, in
   the fields that GetFileAttributesExA fills (the rest zero). */
int read_file_stamp(HANDLE file, WIN32_FILE_ATTRIBUTE_DATA *stamp);

/* Why a file call failed, in words, for the converter's messages. */
const char *file_error_text(DWORD error);

/* Replacing a file whole, as fopen(target, "wb") would write it but never
   leaving it half written: a target that exists must be a file this
   process may write, and a symbolic link is followed, so that the file it
   leads to is replaced and the link stays. begin_file_replacement creates
   an empty temporary file beside the file to be replaced, its path no
   longer than that file's own, into temp (temp_size characters);
   finish_file_replacement puts it in the target's place, or removes it
   when that fails, leaving the target as it was. Each gives 1, or 0 with
   the last error set. */
int begin_file_replacement(const char *target, char *temp, size_t temp_size);
int finish_file_replacement(const char *temp, const char *target);

/* Writes the 14-byte file header and the block to the file at path: the
   Save As BMP form. 0 when the file can't be opened or a write or the
   close fails. */
int write_bmp_file_data(const char *path, const void *dib, DWORD dib_size, DWORD bits_offset);

/* The whole save: a temporary file, the BMP written into it, the
   replacement. 0 with the last error set, the target untouched. */
int save_bmp_file(const char *target, const void *dib, DWORD dib_size, DWORD bits_offset);

#endif
