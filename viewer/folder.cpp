/* The images of a folder in the order the user chose (FolderOrder): by
   name as file managers show them (the collation of the user's locale,
   without regard to case, runs of digits as numbers, "img2" before
   "img10", as StrCmpLogicalW orders them; ties by the bytes of the name),
   by the time of last writing or by size, ties by name; any of them the
   other way round. An image is a regular, visible file whose first two
   bytes say PNG or BMP, whatever its name; the folder is listed afresh for
   each search, so files that came or went are seen, and only the files on
   the way are opened. Plain code on files and the C heap, safe on any
   thread. */
#include "viewer.h"

#include "bmp_file.h"
#include <shlwapi.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>

namespace {

/* Room for a name in UTF-16: the names of a folder are shorter than
   MAX_PATH bytes, and no byte gives more than one unit. */
constexpr int NAME_UNITS = MAX_PATH;

/* A name as StrCmpLogicalW takes it: its first NAME_UNITS - 1 bytes in
   UTF-16, NUL-terminated. The names come from the ANSI calls, so they are
   in the ANSI code page (UTF-8 on Linux); a byte sequence that is not
   valid there becomes U+FFFD, so that every name has a place. */
void wide_name(const char *name, WCHAR *wide)
{
    int length = (int)strnlen(name, NAME_UNITS - 1);
    int units = length > 0 ? MultiByteToWideChar(CP_ACP, 0, name, length, wide, NAME_UNITS - 1) : 0;
    wide[units] = 0;
}

uint64_t file_time_value(FILETIME time)
{
    return (uint64_t)time.dwHighDateTime << 32 | time.dwLowDateTime;
}

int add_entry(FolderListing *list, const WIN32_FIND_DATAA *found)
{
    if (list->count == list->capacity) {
        size_t capacity = list->capacity ? list->capacity * 2 : 64;
        FolderEntry *grown = (FolderEntry *)realloc(list->entries, capacity * sizeof *grown);
        if (!grown)
            return 0;
        list->entries = grown;
        list->capacity = capacity;
    }
    size_t length = strlen(found->cFileName) + 1;
    char *copy = (char *)malloc(length);
    if (!copy)
        return 0;
    memcpy(copy, found->cFileName, length);
    FolderEntry *entry = &list->entries[list->count++];
    entry->name = copy;
    entry->written = file_time_value(found->ftLastWriteTime);
    entry->size = (uint64_t)found->nFileSizeHigh << 32 | found->nFileSizeLow;
    return 1;
}

/* Folders, devices and hidden files are never images. */
int may_be_image(const WIN32_FIND_DATAA *entry)
{
    const DWORD not_images = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_HIDDEN;
    return (entry->dwFileAttributes & not_images) == 0 && entry->cFileName[0] != '.';
}

/* The folder part of a path, up to its last '/' (empty for a bare name),
   into folder; 0 when it doesn't fit. */
int folder_of(const char *path, char *folder, size_t size)
{
    size_t length = (size_t)(display_name(path) - path);
    if (length + 2 > size) /* room for the wildcard */
        return 0;
    memcpy(folder, path, length);
    folder[length] = '\0';
    return 1;
}

int cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load();
}

/* Where a search for `from` starts in the ordered list: its own entry,
   or where it would stand by what it is now (a file that went: by its
   name alone). */
FolderEntry entry_of(const FolderListing *list, const char *from)
{
    const char *name = display_name(from);
    for (size_t i = 0; i < list->count; i++)
        if (strcmp(list->entries[i].name, name) == 0)
            return list->entries[i];
    FolderEntry entry = {(char *)name, 0, 0};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(from, GetFileExInfoStandard, &data)) {
        entry.written = file_time_value(data.ftLastWriteTime);
        entry.size = (uint64_t)data.nFileSizeHigh << 32 | data.nFileSizeLow;
    }
    return entry;
}

/* Where the search starts in the ordered list and which way it walks. */
void search_start(const FolderListing *list, const char *from, const FolderOrder *order, int step, size_t *start,
                  int *forward)
{
    *forward = step == STEP_NEXT || step == STEP_FIRST;
    if (step == STEP_FIRST) {
        *start = 0;
        return;
    }
    if (step == STEP_LAST) {
        *start = list->count;
        return;
    }
    /* the first entry after `from` (next) or the end of those before (previous) */
    FolderEntry here = entry_of(list, from);
    size_t i = 0;
    while (i < list->count && compare_folder_entries(&list->entries[i], &here, order) < (step == STEP_NEXT ? 1 : 0))
        i++;
    *start = i;
}

/* Walks from start (forward) or down from start (backward) to the first
   image, into found; 0 also once the search is cancelled. */
int walk_to_image(const char *(*name_at)(const void *, size_t), const void *list, size_t count, const char *folder,
                  size_t start, int forward, char *found, size_t size, const std::atomic<bool> *cancel)
{
    char path[MAX_PATH];
    for (size_t n = 0; n < count && !cancelled(cancel); n++) {
        size_t i;
        if (forward) {
            i = start + n;
            if (i >= count)
                return 0;
        } else {
            if (n >= start)
                return 0;
            i = start - 1 - n;
        }
        const char *name = name_at(list, i);
        if (strlen(folder) + strlen(name) >= sizeof path)
            continue; /* a path no file_path could hold */
        copy_text(path, sizeof path, folder);
        append_text(path, sizeof path, name);
        if (file_signature(path) != FILE_KIND_OTHER) {
            copy_text(found, size, path);
            return 1;
        }
    }
    return 0;
}

const char *listed_name(const void *list, size_t i)
{
    return ((const FolderListing *)list)->entries[i].name;
}

const char *given_name(const void *names, size_t i)
{
    return ((char *const *)names)[i];
}

} // namespace

int compare_names(const char *a, const char *b)
{
    WCHAR wide_a[NAME_UNITS], wide_b[NAME_UNITS];
    wide_name(a, wide_a);
    wide_name(b, wide_b);
    int order = StrCmpLogicalW(wide_a, wide_b);
    if (order == 0)
        order = strcmp(a, b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int compare_folder_entries(const FolderEntry *a, const FolderEntry *b, const FolderOrder *order)
{
    int result = 0;
    if (order->by == SORT_BY_DATE)
        result = a->written < b->written ? -1 : a->written > b->written ? 1 : 0;
    else if (order->by == SORT_BY_SIZE)
        result = a->size < b->size ? -1 : a->size > b->size ? 1 : 0;
    if (result == 0)
        result = compare_names(a->name, b->name);
    return order->reverse ? -result : result;
}

void free_folder_listing(FolderListing *list)
{
    for (size_t i = 0; i < list->count; i++)
        free(list->entries[i].name);
    free(list->entries);
    list->entries = NULL;
    list->count = list->capacity = 0;
}

int list_folder(const char *folder, const FolderOrder *order, FolderListing *list, const std::atomic<bool> *cancel)
{
    *list = FolderListing{NULL, 0, 0};
    char pattern[MAX_PATH];
    if (strlen(folder) + 2 > sizeof pattern)
        return 0;
    copy_text(pattern, sizeof pattern, folder);
    append_text(pattern, sizeof pattern, "*");
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(pattern, &entry);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    int complete = 1;
    do {
        if (may_be_image(&entry) && !add_entry(list, &entry))
            complete = 0;
    } while (complete && !cancelled(cancel) && FindNextFileA(find, &entry));
    complete = complete && !cancelled(cancel);
    FindClose(find);
    if (!complete) {
        free_folder_listing(list);
        return 0;
    }
    std::sort(list->entries, list->entries + list->count, [order](const FolderEntry &a, const FolderEntry &b) {
        return compare_folder_entries(&a, &b, order) < 0;
    });
    return 1;
}

/* The image a step from the file `from` reaches in its folder, in the
   order given, into found (size characters); 0 at an end of the folder or
   when it can't be read. Next and previous pass over `from` itself; first
   and last may give it. A cancel flag, when given, is read before each
   entry of the listing and each file of the walk: once it is set the
   search gives 0. */
int find_image_beside(const char *from, int step, const FolderOrder *order, char *found, size_t size,
                      const std::atomic<bool> *cancel)
{
    char folder[MAX_PATH];
    if (!folder_of(from, folder, sizeof folder))
        return 0;
    FolderListing list;
    if (!list_folder(folder, order, &list, cancel))
        return 0;
    size_t start;
    int forward;
    search_start(&list, from, order, step, &start, &forward);
    int result = walk_to_image(listed_name, &list, list.count, folder, start, forward, found, size, cancel);
    free_folder_listing(&list);
    return result;
}

/* The same for a list of paths given in their order (the command line's
   files): the entry after or before the first one named `from`, or the
   first or last of the list, that is an image; 0 when `from` is not in
   the list, at an end, or once the flag is set. */
int find_listed_image(char *const *names, size_t count, const char *from, int step, char *found, size_t size,
                      const std::atomic<bool> *cancel)
{
    size_t start = step == STEP_LAST ? count : 0;
    if (step == STEP_NEXT || step == STEP_PREVIOUS) {
        size_t i = 0;
        while (i < count && strcmp(names[i], from) != 0)
            i++;
        if (i == count)
            return 0;
        start = step == STEP_NEXT ? i + 1 : i;
    }
    return walk_to_image(given_name, names, count, "", start, step == STEP_NEXT || step == STEP_FIRST, found, size,
                         cancel);
}

/* The images of path's folder in the steps' order (the first bytes of
   every candidate read), with the folder's time of writing taken before
   the listing; 0 when the folder can't be read or once the flag is set.
   Safe on any thread. */
int list_folder_images(const char *path, const FolderOrder *order, FolderImages *images,
                       const std::atomic<bool> *cancel)
{
    *images = FolderImages();
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!folder_of(path, images->folder, sizeof images->folder) ||
        !GetFileAttributesExA(images->folder[0] ? images->folder : ".", GetFileExInfoStandard, &data))
        return 0;
    images->written = data.ftLastWriteTime;
    FolderListing all;
    if (!list_folder(images->folder, order, &all, cancel))
        return 0;
    char **names = all.count ? (char **)malloc(all.count * sizeof *names) : NULL;
    if (all.count && !names) {
        free_folder_listing(&all);
        return 0;
    }
    char candidate[MAX_PATH];
    size_t found = 0;
    for (size_t i = 0; i < all.count && !cancelled(cancel); i++) {
        if (strlen(images->folder) + strlen(all.entries[i].name) >= sizeof candidate)
            continue;
        copy_text(candidate, sizeof candidate, images->folder);
        append_text(candidate, sizeof candidate, all.entries[i].name);
        if (file_signature(candidate) != FILE_KIND_OTHER) {
            names[found++] = all.entries[i].name; /* the name moves to the list of images */
            all.entries[i].name = NULL;
        }
    }
    free_folder_listing(&all);
    images->names = names;
    images->count = found;
    if (cancelled(cancel)) {
        free_folder_images(images);
        return 0;
    }
    return 1;
}

void free_folder_images(FolderImages *images)
{
    for (size_t i = 0; i < images->count; i++)
        free(images->names[i]);
    free(images->names);
    *images = FolderImages();
}

/* Whether the list is of path's folder as it is now (a file added, removed
   or renamed changes the folder's time of writing), and path's place in
   it from 1. */
int folder_images_place(const FolderImages *images, const char *path, size_t *place)
{
    char folder[MAX_PATH];
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (images->folder[0] == '\0' && images->names == NULL)
        return 0;
    if (!folder_of(path, folder, sizeof folder) || strcmp(folder, images->folder) != 0 ||
        !GetFileAttributesExA(folder[0] ? folder : ".", GetFileExInfoStandard, &data) ||
        data.ftLastWriteTime.dwLowDateTime != images->written.dwLowDateTime ||
        data.ftLastWriteTime.dwHighDateTime != images->written.dwHighDateTime)
        return 0;
    const char *name = display_name(path);
    for (size_t i = 0; i < images->count; i++)
        if (strcmp(images->names[i], name) == 0) {
            *place = i + 1;
            return 1;
        }
    return 0;
}
