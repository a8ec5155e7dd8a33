/* A PNG's eXIf orientation: the chunk found among those before the image
   data, its CRC checked, its TIFF structure read in either byte order with
   every offset held inside the chunk, and the Orientation tag of its first
   image directory turned into the flip and quarter turns that show the
   picture upright. Plain code on files and global memory. */
#include "orientation.h"

#include "bmp_file.h"
#include "viewer_core.h"

#include <string.h>
#include <zlib.h>

namespace {

constexpr BYTE PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t CHUNK_HEAD = 8; /* length and type */
constexpr size_t CHUNK_CRC = 4;
/* An eXIf chunk longer than this is not read: an orientation lies in its
   first directory, and a camera's chunk is a few kilobytes. */
constexpr DWORD EXIF_READ_MAX = 1u << 20;

constexpr WORD TIFF_ORIENTATION_TAG = 0x0112;
constexpr WORD TIFF_SHORT = 3;
constexpr size_t TIFF_HEADER = 8;
constexpr size_t TIFF_ENTRY = 12;

struct TiffReader {
    const BYTE *data;
    size_t size;
    bool big_endian;
};

/* 0 past the end: a value that no caller takes. */
DWORD tiff_value(const TiffReader *t, size_t at, int bytes)
{
    if (at > t->size || (size_t)bytes > t->size - at)
        return 0;
    DWORD value = 0;
    for (int i = 0; i < bytes; i++) {
        int shift = t->big_endian ? 8 * (bytes - 1 - i) : 8 * i;
        value |= (DWORD)t->data[at + i] << shift;
    }
    return value;
}

/* The eXIf chunk's data, with its CRC right, into a new fixed block. */
BYTE *read_exif_data(HANDLE file, const BYTE head[CHUNK_HEAD], DWORD length)
{
    BYTE *data = (BYTE *)GlobalAlloc(GMEM_FIXED, length + CHUNK_CRC);
    if (!data)
        return NULL;
    if (read_exactly(file, data, length + (DWORD)CHUNK_CRC)) {
        uLong crc = crc32(crc32(0L, head + 4, 4), data, length);
        if (crc == read_be32(data + length))
            return data;
    }
    GlobalFree(data);
    return NULL;
}

/* Walks the chunks up to the image data; the orientation of the first
   eXIf chunk, or 0. */
int walk_chunks(HANDLE file)
{
    BYTE head[CHUNK_HEAD];
    while (read_exactly(file, head, sizeof head)) {
        DWORD length = read_be32(head);
        if (length > 0x7FFFFFFF - CHUNK_CRC || memcmp(head + 4, "IDAT", 4) == 0 || memcmp(head + 4, "IEND", 4) == 0)
            return 0;
        if (memcmp(head + 4, "eXIf", 4) == 0) {
            if (length > EXIF_READ_MAX)
                return 0;
            BYTE *data = read_exif_data(file, head, length);
            int orientation = data ? tiff_orientation(data, length) : 0;
            if (data)
                GlobalFree(data);
            return orientation;
        }
        if (SetFilePointer(file, (LONG)(length + CHUNK_CRC), NULL, FILE_CURRENT) == INVALID_SET_FILE_POINTER)
            return 0;
    }
    return 0;
}

} // namespace

int tiff_orientation(const BYTE *data, size_t size)
{
    if (size < TIFF_HEADER)
        return 0;
    TiffReader t = {data, size, false};
    if (memcmp(data, "MM", 2) == 0)
        t.big_endian = true;
    else if (memcmp(data, "II", 2) != 0)
        return 0;
    if (tiff_value(&t, 2, 2) != 42)
        return 0;
    DWORD directory = tiff_value(&t, 4, 4);
    if (directory < TIFF_HEADER || directory > size - 2)
        return 0;
    DWORD entries = tiff_value(&t, directory, 2);
    for (DWORD i = 0; i < entries; i++) {
        size_t at = directory + 2 + (size_t)i * TIFF_ENTRY;
        if (at + TIFF_ENTRY > size)
            return 0;
        if (tiff_value(&t, at, 2) != TIFF_ORIENTATION_TAG)
            continue;
        DWORD value = tiff_value(&t, at + 8, 2);
        if (tiff_value(&t, at + 2, 2) != TIFF_SHORT || tiff_value(&t, at + 4, 4) != 1 || value < 1 || value > 8)
            return 0;
        return (int)value;
    }
    return 0;
}

int read_png_orientation(const char *path)
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BYTE signature[sizeof PNG_SIGNATURE];
    int orientation = 0;
    if (read_exactly(file, signature, sizeof signature) && memcmp(signature, PNG_SIGNATURE, sizeof signature) == 0)
        orientation = walk_chunks(file);
    CloseHandle(file);
    return orientation;
}

/* Orientation n shows the stored picture: 2 mirrored, 3 a half turn, 4
   mirrored top to bottom, 5 mirrored and a quarter anticlockwise (its
   rows become columns), 6 a quarter clockwise, 7 mirrored and a quarter
   clockwise, 8 a quarter anticlockwise. */
OrientationTurn orientation_turn(int orientation)
{
    static const OrientationTurn turns[9] = {{0, 0}, {0, 0}, {1, 0}, {0, 2}, {1, 2}, {1, 3}, {0, 1}, {1, 1}, {0, 3}};
    return orientation >= 1 && orientation <= 8 ? turns[orientation] : turns[1];
}

/* The flip first, then the quarter turns (three of them as one to the
   left). Gives TURN_OK with the new block, or the failure with nothing
   held; a turn of nothing (orientation 1) is TURN_ERR_BAD_TURN. */
int turn_dib_as(const BYTE *dib, DWORD dib_size, DWORD bits_offset, OrientationTurn turn, TurnedDib *turned)
{
    int steps[3], count = 0;
    if (turn.flipped)
        steps[count++] = TURN_FLIP_HORIZONTAL;
    if (turn.quarters == 3)
        steps[count++] = TURN_LEFT;
    for (int q = 0; q < turn.quarters && turn.quarters != 3; q++)
        steps[count++] = TURN_RIGHT;
    TurnedDib now = {NULL, dib_size, bits_offset};
    int result = count > 0 ? TURN_OK : TURN_ERR_BAD_TURN;
    for (int i = 0; i < count && result == TURN_OK; i++) {
        TurnedDib next;
        result = turn_dib(now.dib ? now.dib : dib, now.dib_size, now.bits_offset, steps[i], &next);
        if (now.dib)
            GlobalFree(now.dib);
        now = result == TURN_OK ? next : TurnedDib{NULL, 0, 0};
    }
    *turned = now;
    return result;
}
