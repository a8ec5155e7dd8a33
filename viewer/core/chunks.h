/* What a file holds, chunk by chunk: for a PNG file every chunk in file
   order with its length and the state of its CRC, and what the ancillary
   chunks say (the texts of tEXt, zTXt and iTXt decompressed, tIME, pHYs,
   sBIT, the iCCP profile's name and description, acTL, the eXIf
   orientation and camera fields); for a BMP file its headers, bit fields,
   colour space and colour table. Plain code on Win32 file calls, zlib and
   Little CMS, no window system and no state: the viewer's Image Details
   dialog shows the text, and any tool may print it.

   Nothing outside the file is read. A chunk whose length runs past the end
   of the file ends the listing with a note; a text is shown up to
   DETAILS_VALUE_MAX bytes, a compressed one inflated up to
   DETAILS_INFLATE_MAX bytes (a compression bomb costs no more); bytes that
   are not UTF-8 in an iTXt chunk are shown as '?', with a note. */
#ifndef GLIMMERBOX_CHUNKS_H
#define GLIMMERBOX_CHUNKS_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

/* The whole text at most, terminating NUL not counted; past it the listing
   ends with a note. */
#define DETAILS_TEXT_MAX ((size_t)4 << 20)
/* Bytes of one text value shown. */
#define DETAILS_VALUE_MAX 2048
/* Bytes a zTXt or iTXt text is inflated to at most. */
#define DETAILS_INFLATE_MAX ((size_t)64 << 10)
/* Bytes of an iCCP profile inflated at most. */
#define DETAILS_PROFILE_MAX ((size_t)16 << 20)
/* Bytes of one chunk's data read into memory to be looked at; the rest
   only passes through the CRC. */
#define DETAILS_CHUNK_READ_MAX ((size_t)4 << 20)

/* The text, lines ended by "\r\n" as a multi-line edit control takes them:
   length bytes and a NUL at text (malloc'd; free_details_text). */
struct DetailsText {
    char *text;
    size_t length;
    size_t capacity;
    int cut; /* DETAILS_TEXT_MAX was reached */
};

/* The details of the file at path into *details (emptied first). Gives 1,
   or 0 when the file can't be opened or read, or when memory ran out (the
   text then says why, or is null). */
int build_file_details(const char *path, DetailsText *details);
/* The same for a file's bytes already in memory. */
int build_bytes_details(const BYTE *bytes, size_t size, DetailsText *details);
void free_details_text(DetailsText *details);

/* What an EXIF Orientation value (1 to 8) asks of a viewer, in words
   ("shown turned right" for 6), "" for another. */
const char *exif_orientation_text(unsigned orientation);

#endif
