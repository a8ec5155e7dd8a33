/* The images of a folder in the order file managers show them: the names
   in the collation of the user's locale, without regard to case, runs of
   digits as numbers ("img2" before "img10"), as StrCmpLogicalW orders
   them; ties by the bytes of the name. An image is a regular, visible file
   whose first two bytes say PNG or BMP, whatever its name; the folder is
   listed afresh for each search, so files that came or went are seen, and
   only the files on the way are opened. Plain code on files and the C
   heap, safe on any thread. */
#include "viewer.h"

#include "bmp_file.h"
#include <shlwapi.h>

#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace {

/* The names of a folder's entries that may be images. */
struct NameList {
    char **names;
    size_t count;
    size_t capacity;
};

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

int compare_entries(const void *a, const void *b)
{
    return compare_names(*(char *const *)a, *(char *const *)b);
}

void free_names(NameList *list)
{
    for (size_t i = 0; i < list->count; i++)
        free(list->names[i]);
    free(list->names);
    list->names = NULL;
    list->count = list->capacity = 0;
}

int add_name(NameList *list, const char *name)
{
    if (list->count == list->capacity) {
        size_t capacity = list->capacity ? list->capacity * 2 : 64;
        char **grown = (char **)realloc(list->names, capacity * sizeof *grown);
        if (!grown)
            return 0;
        list->names = grown;
        list->capacity = capacity;
    }
    size_t length = strlen(name) + 1;
    char *copy = (char *)malloc(length);
    if (!copy)
        return 0;
    memcpy(copy, name, length);
    list->names[list->count++] = copy;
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

/* The folder's candidate names, sorted; 0 when it can't be read or the
   search was cancelled. */
int list_folder(const char *folder, NameList *list, const std::atomic<bool> *cancel)
{
    char pattern[MAX_PATH];
    copy_text(pattern, sizeof pattern, folder);
    append_text(pattern, sizeof pattern, "*");
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(pattern, &entry);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    int complete = 1;
    do {
        if (may_be_image(&entry) && !add_name(list, entry.cFileName))
            complete = 0;
    } while (complete && !cancelled(cancel) && FindNextFileA(find, &entry));
    complete = complete && !cancelled(cancel);
    FindClose(find);
    if (!complete) {
        free_names(list);
        return 0;
    }
    /* An empty list has no array to give qsort. */
    if (list->count > 0)
        qsort(list->names, list->count, sizeof *list->names, compare_entries);
    return 1;
}

/* Where the search starts in the sorted list and which way it walks. */
void search_start(const NameList *list, const char *name, int step, size_t *start, int *forward)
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
    /* the first name after `name` (next) or the end of those before (previous) */
    size_t i = 0;
    while (i < list->count && compare_names(list->names[i], name) < (step == STEP_NEXT ? 1 : 0))
        i++;
    *start = i;
}

/* Walks from start (forward) or down from start (backward) to the first
   image, into found; 0 also once the search is cancelled. */
int walk_to_image(const NameList *list, const char *folder, size_t start, int forward, char *found, size_t size,
                  const std::atomic<bool> *cancel)
{
    char path[MAX_PATH];
    for (size_t n = 0; n < list->count && !cancelled(cancel); n++) {
        size_t i;
        if (forward) {
            i = start + n;
            if (i >= list->count)
                return 0;
        } else {
            if (n >= start)
                return 0;
            i = start - 1 - n;
        }
        if (strlen(folder) + strlen(list->names[i]) >= sizeof path)
            continue; /* a path no file_path could hold */
        copy_text(path, sizeof path, folder);
        append_text(path, sizeof path, list->names[i]);
        if (file_signature(path) != FILE_KIND_OTHER) {
            copy_text(found, size, path);
            return 1;
        }
    }
    return 0;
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

/* What a file is by its first two bytes, as open_image_file tells it;
   FILE_KIND_OTHER also when it can't be read or is no regular file. */
int file_signature(const char *path)
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE)
        return FILE_KIND_OTHER;
    BYTE signature[2] = {0, 0};
    int read = read_file_signature(file, signature);
    CloseHandle(file);
    return read ? file_kind(signature) : FILE_KIND_OTHER;
}

/* The image a step from the file `from` reaches in its folder, into found
   (size characters); 0 at an end of the folder or when it can't be read.
   Next and previous pass over `from` itself; first and last may give it.
   A cancel flag, when given, is read before each entry of the listing and
   each file of the walk: once it is set the search gives 0. */
int find_image_beside(const char *from, int step, char *found, size_t size, const std::atomic<bool> *cancel)
{
    char folder[MAX_PATH];
    if (!folder_of(from, folder, sizeof folder))
        return 0;
    NameList list = {NULL, 0, 0};
    if (!list_folder(folder, &list, cancel))
        return 0;
    size_t start;
    int forward;
    search_start(&list, display_name(from), step, &start, &forward);
    int result = walk_to_image(&list, folder, start, forward, found, size, cancel);
    free_names(&list);
    return result;
}

/* The same for a list of paths given in their order (the command line's
   files): the entry after or before the first one named `from`, or the
   first or last of the list, that is an image; 0 when `from` is not in
   the list, at an end, or once the flag is set. */
int find_listed_image(char *const *names, size_t count, const char *from, int step, char *found, size_t size,
                      const std::atomic<bool> *cancel)
{
    NameList list = {(char **)names, count, count};
    size_t start = step == STEP_LAST ? count : 0;
    if (step == STEP_NEXT || step == STEP_PREVIOUS) {
        size_t i = 0;
        while (i < count && strcmp(names[i], from) != 0)
            i++;
        if (i == count)
            return 0;
        start = step == STEP_NEXT ? i + 1 : i;
    }
    return walk_to_image(&list, "", start, step == STEP_NEXT || step == STEP_FIRST, found, size, cancel);
}

/* The images of path's folder in the steps' order (the first bytes of
   every candidate read), with the folder's time of writing taken before
   the listing; 0 when the folder can't be read or once the flag is set.
   Safe on any thread. */
int list_folder_images(const char *path, FolderImages *images, const std::atomic<bool> *cancel)
{
    *images = FolderImages();
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!folder_of(path, images->folder, sizeof images->folder) ||
        !GetFileAttributesExA(images->folder[0] ? images->folder : ".", GetFileExInfoStandard, &data))
        return 0;
    images->written = data.ftLastWriteTime;
    NameList all = {NULL, 0, 0}, found = {NULL, 0, 0};
    if (!list_folder(images->folder, &all, cancel))
        return 0;
    char candidate[MAX_PATH];
    int complete = 1;
    for (size_t i = 0; i < all.count && complete && !cancelled(cancel); i++) {
        if (strlen(images->folder) + strlen(all.names[i]) >= sizeof candidate)
            continue;
        copy_text(candidate, sizeof candidate, images->folder);
        append_text(candidate, sizeof candidate, all.names[i]);
        if (file_signature(candidate) != FILE_KIND_OTHER)
            complete = add_name(&found, all.names[i]);
    }
    free_names(&all);
    if (!complete || cancelled(cancel)) {
        free_names(&found);
        return 0;
    }
    images->names = found.names;
    images->count = found.count;
    return 1;
}

void free_folder_images(FolderImages *images)
{
    NameList list = {images->names, images->count, images->count};
    free_names(&list);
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
