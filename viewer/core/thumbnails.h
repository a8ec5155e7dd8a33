/* Thumbnails of the folder's images, for the grid: a file's picture reduced
   to fit a square tile, taken from the thumbnail cache that desktop file
   managers share (the freedesktop.org thumbnail layout, under the user's
   cache folder; on Windows the same layout under the local application
   data folder) while its entry is fresh, otherwise made by a reduced decode
   that streams the file's rows through a box filter, never holding the
   image at its full size, and then stored in that cache. Plain code on our
   Win32 subset's plain core, the conversion library and libpng: no window
   system, no state kept between calls. */
#ifndef GLIMMERBOX_THUMBNAILS_H
#define GLIMMERBOX_THUMBNAILS_H

#include <windows.h>

/* A thumbnail: at most tile_px on its longer side, aspect kept, at least 1 x 1. */
typedef struct ThumbnailTile {
    int width, height;
    unsigned char *pixels;   /* width*height*4 bytes, top-down rows, B G R A, straight (not premultiplied) alpha */
} ThumbnailTile;

typedef enum ThumbnailOutcome { THUMBNAIL_MADE, THUMBNAIL_FAILED, THUMBNAIL_CANCELLED } ThumbnailOutcome;

/* Gives the file's thumbnail: from the shared cache (normal for tile_px <= 128, large above) when its entry is
   fresh, otherwise by a reduced decode, which is then stored in the cache (or a fail entry for a file that can't
   be read). *cancel (when not NULL) is polled between rows; nonzero stops the work: THUMBNAIL_CANCELLED.
   Safe to call on several worker threads at once. The caller releases the tile with release_thumbnail. */
ThumbnailOutcome thumbnail_for_file(const char *path, int tile_px, const volatile LONG *cancel, ThumbnailTile *out);
void release_thumbnail(ThumbnailTile *tile);

#endif
