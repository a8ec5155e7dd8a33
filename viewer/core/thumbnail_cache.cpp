/* The thumbnail cache that desktop programs share (the freedesktop.org
   thumbnail layout): under the user's cache folder, thumbnails/normal holds
   entries of at most 128 pixels a side, thumbnails/large of at most 256,
   each a PNG named by the MD5 of its file's URI that carries the URI, the
   file's time of last writing (Thumb::MTime, seconds since 1970) and its
   size; an entry serves while those still match the file. Our records of
   files that can't be read stand in thumbnails/fail/glimmerbox-1.0 in the
   same form. Entries are written to a temporary file in their folder and
   renamed into place, readable by the user alone in folders only the user
   may open. Plain Win32 file calls, and the POSIX modes on Linux. */
#include "thumbnail_parts.h"

#include "bmp_file.h"
#include "md5.h"
#include "viewer_core.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
const char SEPARATOR = '\\';
#else
const char SEPARATOR = '/';
#endif

/* FILETIME counts 100-nanosecond steps from 1601; MTime seconds from 1970. */
const int64_t FILETIME_AT_1970 = 116444736000000000LL;
const int64_t FILETIME_PER_SECOND = 10000000;

/* The start of our temporary files' names in the cache's folders. */
const char TEMP_PREFIX[] = "gbx";

/* Bytes a URI's path keeps as they are, beside letters and digits. */
const char URI_KEPT[] = "-._~!$&'()*+,;=:@/";

/* The file a thumbnail is asked for, as the cache knows it. */
struct SourceFile {
    ThumbnailKeys keys; /* its URI, time and size in the entries' form */
    int cached;         /* it has a URI and the cache a folder */
};

int kept_in_uri(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           (byte != 0 && strchr(URI_KEPT, byte) != NULL);
}

/* The path made absolute, with forward slashes, in UTF-8. */
int uri_path(const char *path, char *absolute, size_t size)
{
#ifdef _WIN32
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path, sizeof full, full, NULL);
    WCHAR wide[MAX_PATH];
    if (length == 0 || length >= sizeof full)
        return 0;
    int units = MultiByteToWideChar(CP_ACP, 0, full, -1, wide, MAX_PATH);
    if (units == 0 || WideCharToMultiByte(CP_UTF8, 0, wide, -1, absolute, (int)size, NULL, NULL) == 0)
        return 0;
    for (char *c = absolute; *c != '\0'; c++)
        if (*c == '\\')
            *c = '/';
    return 1;
#else
    if (path[0] == '/') {
        if (strlen(path) >= size)
            return 0;
        copy_text(absolute, size, path);
        return 1;
    }
    char folder[THUMBNAIL_PATH_SIZE];
    if (getcwd(folder, sizeof folder) == NULL)
        return 0;
    int length = snprintf(absolute, size, "%s/%s", folder, path);
    return length > 0 && (size_t)length < size;
#endif
}

int make_folder(const char *folder)
{
#ifdef _WIN32
    return CreateDirectoryA(folder, NULL) || GetLastError() == ERROR_ALREADY_EXISTS;
#else
    struct stat info;
    return mkdir(folder, 0700) == 0 || (stat(folder, &info) == 0 && S_ISDIR(info.st_mode));
#endif
}

/* Only the user may read the entry. */
void keep_private(const char *path)
{
#ifdef _WIN32
    (void)path; /* the local application data folder is the user's alone */
#else
    chmod(path, 0600);
#endif
}

/* The base of the cache: the user's cache folder. */
int cache_base(char *base, size_t size)
{
#ifdef _WIN32
    const char *local = getenv("LOCALAPPDATA");
    if (local == NULL || local[0] == '\0' || strlen(local) >= size)
        return 0;
    copy_text(base, size, local);
    return 1;
#else
    const char *cache = getenv("XDG_CACHE_HOME");
    if (cache != NULL && cache[0] == '/') {
        if (strlen(cache) >= size)
            return 0;
        copy_text(base, size, cache);
        return 1;
    }
    const char *home = getenv("HOME");
    if (home == NULL || home[0] != '/')
        return 0;
    int length = snprintf(base, size, "%s/.cache", home);
    return length > 0 && (size_t)length < size;
#endif
}

/* The folder of a kind and every folder above it up to the base. */
int make_folders(const char *kind)
{
    char folder[THUMBNAIL_PATH_SIZE];
    if (!cache_base(folder, sizeof folder) || !make_folder(folder))
        return 0;
    size_t base_length = strlen(folder);
    if (!thumbnail_folder(kind, folder, sizeof folder))
        return 0;
    for (char *at = folder + base_length + 1; *at != '\0'; at++) {
        if (*at != SEPARATOR)
            continue;
        *at = '\0';
        int made = make_folder(folder);
        *at = SEPARATOR;
        if (!made)
            return 0;
    }
    return make_folder(folder);
}

/* A key's decimal number; 0 when it is no plain number. */
int read_number(const char *text, unsigned long long *number)
{
    if (text[0] < '0' || text[0] > '9')
        return 0;
    char *end = NULL;
    *number = strtoull(text, &end, 10);
    return *end == '\0';
}

int same_number(const char *a, const char *b)
{
    unsigned long long x, y;
    return read_number(a, &x) && read_number(b, &y) && x == y;
}

/* An entry serves the file while its URI and time, and its size when it
   gives one, are the file's. */
int entry_is_fresh(const ThumbnailKeys *entry, const ThumbnailKeys *file)
{
    return strcmp(entry->uri, file->uri) == 0 && same_number(entry->mtime, file->mtime) &&
           (entry->size[0] == '\0' || same_number(entry->size, file->size));
}

/* Whether a file lies in the cache itself (or there is no cache): its
   pictures get no entries of their own, or each look at the cache's folder
   would add as many entries again. */
int inside_the_cache(const char *uri)
{
    char folder[THUMBNAIL_PATH_SIZE], cache_uri[THUMBNAIL_URI_SIZE];
    if (!thumbnail_folder("", folder, sizeof folder) || !thumbnail_uri(folder, cache_uri, sizeof cache_uri))
        return 1;
    return strncmp(uri, cache_uri, strlen(cache_uri)) == 0;
}

/* The file's keys; 0 when it can't be found or read: then the cache is
   neither read nor written for it, lest a file the user may not read
   leave a trace there. */
int read_source(const char *path, SourceFile *source)
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    int stamped = read_file_stamp(file, &data);
    CloseHandle(file);
    if (!stamped)
        return 0;
    memset(&source->keys, 0, sizeof source->keys);
    int64_t written = (int64_t)((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32 |
                                data.ftLastWriteTime.dwLowDateTime);
    int64_t seconds = (written - FILETIME_AT_1970) / FILETIME_PER_SECOND;
    uint64_t size = (uint64_t)data.nFileSizeHigh << 32 | data.nFileSizeLow;
    snprintf(source->keys.mtime, sizeof source->keys.mtime, "%lld", (long long)(seconds > 0 ? seconds : 0));
    snprintf(source->keys.size, sizeof source->keys.size, "%llu", (unsigned long long)size);
    source->cached = thumbnail_uri(path, source->keys.uri, sizeof source->keys.uri) &&
                     !inside_the_cache(source->keys.uri);
    return 1;
}

/* The entry of the file in a kind's folder, when there is one and it is
   fresh, into out at most max_side; THUMBNAIL_FAILED when there is none. */
ThumbnailOutcome read_entry(const SourceFile *source, const char *kind, int max_side, const volatile LONG *cancel,
                            ThumbnailTile *out)
{
    char folder[THUMBNAIL_PATH_SIZE], entry[THUMBNAIL_PATH_SIZE];
    if (!thumbnail_folder(kind, folder, sizeof folder) ||
        !thumbnail_entry_path(folder, source->keys.uri, entry, sizeof entry))
        return THUMBNAIL_FAILED;
    ThumbnailKeys keys;
    memset(&keys, 0, sizeof keys);
    ThumbnailOutcome outcome = reduce_png_file(entry, max_side, 0, cancel, out, &keys);
    if (outcome == THUMBNAIL_MADE && !entry_is_fresh(&keys, &source->keys)) {
        release_thumbnail(out);
        return THUMBNAIL_FAILED;
    }
    return outcome;
}

/* Writes the tile as the file's entry of a kind; 0 when it can't. The
   entry is written whole into a temporary file of the folder and renamed
   over the old one: a link there is replaced, not followed, and workers
   that write one entry at once leave one of theirs. */
int store_entry(const SourceFile *source, const char *kind, const ThumbnailTile *tile)
{
    char folder[THUMBNAIL_PATH_SIZE], entry[THUMBNAIL_PATH_SIZE], temp[MAX_PATH];
    if (!make_folders(kind) || !thumbnail_folder(kind, folder, sizeof folder) ||
        !thumbnail_entry_path(folder, source->keys.uri, entry, sizeof entry) ||
        GetTempFileNameA(folder, TEMP_PREFIX, 0, temp) == 0)
        return 0;
    keep_private(temp);
    HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, NULL, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    int written = file != INVALID_HANDLE_VALUE && write_thumbnail_png(file, tile, &source->keys);
    if (file != INVALID_HANDLE_VALUE && !CloseHandle(file))
        written = 0;
    if (!written || !MoveFileExA(temp, entry, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temp);
        return 0;
    }
    keep_private(entry); /* a replaced entry of another program's may have left its mode */
    return 1;
}

/* The record of a file that can't be read: a transparent pixel and the keys. */
void store_failure(const SourceFile *source)
{
    BYTE pixel[4] = {0, 0, 0, 0};
    ThumbnailTile tile = {1, 1, pixel};
    store_entry(source, THUMBNAIL_KIND_FAIL, &tile);
}

/* The reduced decode of the file by its first two bytes. */
ThumbnailOutcome reduce_file(const char *path, int max_side, const volatile LONG *cancel, ThumbnailTile *out)
{
    int kind = file_signature(path);
    if (kind == FILE_KIND_PNG)
        return reduce_png_file(path, max_side, 1, cancel, out, NULL);
    if (kind == FILE_KIND_BMP)
        return reduce_bmp_file(path, max_side, cancel, out);
    return THUMBNAIL_FAILED;
}

/* A tile made at the cache's side brought down to the tile asked for. */
int reduce_tile(const ThumbnailTile *tile, int max_side, ThumbnailTile *out)
{
    TileReducer reducer;
    if (!start_tile_reducer(&reducer, (uint32_t)tile->width, (uint32_t)tile->height, max_side))
        return 0;
    for (int y = 0; y < tile->height; y++)
        reduce_tile_pixels(&reducer, (uint32_t)y, 0, 1, tile->pixels + (size_t)y * tile->width * 4,
                      (uint32_t)tile->width, 4);
    int made = finish_tile_reducer(&reducer, TILE_FROM_BGR, out);
    release_tile_reducer(&reducer);
    return made;
}

/* Made afresh: decoded at the cache's side, stored, then fitted. */
ThumbnailOutcome make_thumbnail(const char *path, const SourceFile *source, const char *kind, int side,
                                int tile_px, const volatile LONG *cancel, ThumbnailTile *out)
{
    ThumbnailTile made = {0, 0, NULL};
    ThumbnailOutcome outcome = reduce_file(path, side, cancel, &made);
    if (outcome == THUMBNAIL_FAILED && source->cached)
        store_failure(source);
    if (outcome != THUMBNAIL_MADE)
        return outcome;
    if (source->cached)
        store_entry(source, kind, &made);
    if (made.width <= tile_px && made.height <= tile_px) {
        *out = made;
        return THUMBNAIL_MADE;
    }
    int fitted = reduce_tile(&made, tile_px, out);
    release_thumbnail(&made);
    return fitted ? THUMBNAIL_MADE : THUMBNAIL_FAILED;
}

} // namespace

int thumbnail_uri(const char *path, char *uri, size_t size)
{
    char absolute[THUMBNAIL_URI_SIZE];
    if (!uri_path(path, absolute, sizeof absolute))
        return 0;
    /* "file://" and the path: "/home/..." on Linux, "/C:/..." on Windows,
       where a UNC path's "//server/..." gives the server as the host. */
    const char *prefix = absolute[0] == '/' ? "file://" : "file:///";
    size_t length = strlen(prefix);
    if (length >= size)
        return 0;
    memcpy(uri, prefix, length);
    for (const unsigned char *c = (const unsigned char *)absolute; *c != '\0'; c++) {
        if (length + 4 > size)
            return 0;
        if (kept_in_uri(*c)) {
            uri[length++] = (char)*c;
        } else {
            snprintf(uri + length, 4, "%%%02X", *c);
            length += 3;
        }
    }
    uri[length] = '\0';
    return 1;
}

int thumbnail_folder(const char *kind, char *folder, size_t size)
{
    char base[THUMBNAIL_PATH_SIZE];
    if (!cache_base(base, sizeof base))
        return 0;
    int length = snprintf(folder, size, "%s%cthumbnails%c%s", base, SEPARATOR, SEPARATOR, kind);
    if (length <= 0 || (size_t)length >= size)
        return 0;
    for (char *at = folder + strlen(base); *at != '\0'; at++)
        if (*at == '/')
            *at = SEPARATOR;
    return 1;
}

int thumbnail_entry_path(const char *folder, const char *uri, char *path, size_t size)
{
    char hex[MD5_HEX_SIZE];
    md5_hex(uri, strlen(uri), hex);
    int length = snprintf(path, size, "%s%c%s.png", folder, SEPARATOR, hex);
    return length > 0 && (size_t)length < size;
}

ThumbnailOutcome thumbnail_for_file(const char *path, int tile_px, const volatile LONG *cancel, ThumbnailTile *out)
{
    out->width = out->height = 0;
    out->pixels = NULL;
    SourceFile source;
    if (tile_px < 1 || !read_source(path, &source))
        return THUMBNAIL_FAILED;
    const char *kind = tile_px <= THUMBNAIL_NORMAL_SIDE ? THUMBNAIL_KIND_NORMAL : THUMBNAIL_KIND_LARGE;
    int side = tile_px <= THUMBNAIL_NORMAL_SIDE ? THUMBNAIL_NORMAL_SIDE : THUMBNAIL_LARGE_SIDE;
    if (source.cached) {
        ThumbnailOutcome cached = read_entry(&source, kind, tile_px, cancel, out);
        if (cached != THUMBNAIL_FAILED)
            return cached;
        ThumbnailTile failure = {0, 0, NULL};
        cached = read_entry(&source, THUMBNAIL_KIND_FAIL, 1, cancel, &failure);
        release_thumbnail(&failure);
        if (cached != THUMBNAIL_FAILED)
            return cached == THUMBNAIL_MADE ? THUMBNAIL_FAILED : cached;
    }
    return make_thumbnail(path, &source, kind, side, tile_px, cancel, out);
}
