/* The grid's folder listed on a worker thread of its own: the entries a
   step goes over (folder.cpp), in the order of the steps, with each file's
   size and time of writing, and its kind by its first two bytes, read
   again only for a file that is new or whose size or time changed since
   the listing before, so that a look at an unchanged folder opens no file. The record is the user-interface
   thread's until the start and again once posted (WM_APP_GRID_LISTED);
   the worker touches only the record and the files. */
#include "viewer.h"

#include <stdlib.h>
#include <string.h>

namespace {

int same_stamp(const GridEntry *a, const GridEntry *b)
{
    return a->size_high == b->size_high && a->size_low == b->size_low &&
           a->written.dwLowDateTime == b->written.dwLowDateTime &&
           a->written.dwHighDateTime == b->written.dwHighDateTime;
}

/* The entry known before under the same name, looked for from `hint` on
   (both lists keep the steps' order, so it is mostly there). */
const GridEntry *find_known(const GridListing *listing, const char *name, size_t *hint)
{
    for (size_t n = 0; n < listing->known_count; n++) {
        size_t i = (*hint + n) % listing->known_count;
        if (strcmp(listing->known[i].name, name) == 0) {
            *hint = i + 1;
            return &listing->known[i];
        }
    }
    return NULL;
}

/* The entry for one of the folder's; 0 when it is no image (or gone). */
int read_entry(GridListing *listing, const FolderEntry *found, size_t *hint, GridEntry *entry)
{
    char path[MAX_PATH];
    const char *name = found->name;
    if (strlen(listing->folder) + strlen(name) >= sizeof path)
        return 0;
    copy_text(path, sizeof path, listing->folder);
    append_text(path, sizeof path, name);
    copy_text(entry->name, sizeof entry->name, name);
    entry->size_high = (DWORD)(found->size >> 32);
    entry->size_low = (DWORD)found->size;
    entry->written.dwHighDateTime = (DWORD)(found->written >> 32);
    entry->written.dwLowDateTime = (DWORD)found->written;
    const GridEntry *known = find_known(listing, name, hint);
    entry->kind = known && same_stamp(known, entry) ? known->kind : file_signature(path);
    return entry->kind != FILE_KIND_OTHER;
}

int same_entries(const GridListing *listing)
{
    if (listing->count != listing->known_count)
        return 0;
    for (size_t i = 0; i < listing->count; i++)
        if (strcmp(listing->images[i].name, listing->known[i].name) != 0 ||
            !same_stamp(&listing->images[i], &listing->known[i]))
            return 0;
    return 1;
}

void list_images(GridListing *listing)
{
    FolderListing found;
    if (!list_folder(listing->folder, &listing->order, &found, &listing->cancel))
        return;
    listing->images = found.count ? (GridEntry *)malloc(found.count * sizeof *listing->images) : NULL;
    size_t hint = 0;
    if (found.count == 0 || listing->images) {
        for (size_t i = 0; i < found.count && !listing->cancel.load(); i++) {
            GridEntry *entry = &listing->images[listing->count];
            if (read_entry(listing, &found.entries[i], &hint, entry))
                listing->count++;
        }
        listing->listed = !listing->cancel.load();
    }
    free_folder_listing(&found);
    listing->changed = listing->listed && !same_entries(listing);
}

DWORD WINAPI listing_worker(LPVOID parameter)
{
    GridListing *listing = (GridListing *)parameter;
    list_images(listing);
    PostMessageA(listing->window, WM_APP_GRID_LISTED, 0, (LPARAM)listing);
    return 0;
}

} // namespace

GridListing *start_grid_listing(HWND window, const char *folder, const FolderOrder *order, const GridEntry *known,
                                size_t known_count)
{
    GridListing *listing = new GridListing();
    copy_text(listing->folder, sizeof listing->folder, folder);
    listing->order = *order;
    listing->window = window;
    if (known_count > 0) {
        listing->known = (GridEntry *)malloc(known_count * sizeof *known);
        if (listing->known) {
            memcpy(listing->known, known, known_count * sizeof *known);
            listing->known_count = known_count;
        }
    }
    listing->thread = CreateThread(NULL, 0, listing_worker, listing, 0, NULL);
    if (!listing->thread) {
        free(listing->known);
        delete listing;
        return NULL;
    }
    return listing;
}

void free_grid_listing(GridListing *listing)
{
    if (!listing)
        return;
    WaitForSingleObject(listing->thread, INFINITE);
    CloseHandle(listing->thread);
    free(listing->known);
    free(listing->images);
    delete listing;
}

void drop_grid_listing(GridListing *listing)
{
    if (!listing)
        return;
    listing->cancel.store(true);
    free_grid_listing(listing);
}
