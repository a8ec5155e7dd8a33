/* The parts of the thumbnails module (thumbnails.h): the box filter that
   reduces streamed rows to a tile, the reduced decodes of PNG and BMP
   files, the writing of a thumbnail PNG, and the names of the cache's
   entries. Plain code on our Win32 subset's files and global memory and on
   libpng; every part keeps nothing between calls. */
#ifndef GLIMMERBOX_THUMBNAIL_PARTS_H
#define GLIMMERBOX_THUMBNAIL_PARTS_H

#include "thumbnails.h"

#include <stddef.h>
#include <stdint.h>

/* The sides of the cache's two kinds of entries. */
#define THUMBNAIL_NORMAL_SIDE 128
#define THUMBNAIL_LARGE_SIDE 256

/* The cache's folders under its base, and the folder of our own records
   of files that can't be read. */
#define THUMBNAIL_KIND_NORMAL "normal"
#define THUMBNAIL_KIND_LARGE "large"
#define THUMBNAIL_KIND_FAIL "fail/glimmerbox-1.0"

/* A file's URI: "file://", then at most MAX_PATH bytes three times over. */
#define THUMBNAIL_URI_SIZE 1024
/* Paths inside the cache, terminating NUL included. */
#define THUMBNAIL_PATH_SIZE 4096
/* A decimal number of the keys, terminating NUL included. */
#define THUMBNAIL_NUMBER_SIZE 24

/* What an entry says of the file it was made from: its Thumb::URI,
   Thumb::MTime and Thumb::Size texts ("" where the entry has none). */
struct ThumbnailKeys {
    char uri[THUMBNAIL_URI_SIZE];
    char mtime[THUMBNAIL_NUMBER_SIZE];
    char size[THUMBNAIL_NUMBER_SIZE];
};

/* The size of a thumbnail of a width x height image: the longer side
   max_side (never more than the image's own), the other in proportion,
   rounded, at least 1. */
void thumbnail_size(uint32_t width, uint32_t height, int max_side, int *tile_width, int *tile_height);

/* The box filter: each pixel of the tile is the mean of the block of the
   image's pixels that falls on it, its colour weighted by alpha (so that
   the colour of transparent pixels doesn't bleed into the rest), alpha
   straight. Pixels come in any order, each exactly once. */
struct TileReducer {
    uint32_t source_width, source_height;
    int width, height;
    uint32_t *columns;   /* the tile column of each image column */
    uint32_t *counts_x;  /* image columns per tile column */
    uint32_t *counts_y;  /* image rows per tile row */
    uint64_t *sums;      /* per tile pixel: the three colours as given (times alpha), alpha */
};
/* 0 when memory runs out (nothing is then held). */
int start_tile_reducer(TileReducer *reducer, uint32_t source_width, uint32_t source_height, int max_side);
/* count pixels of image row y, at columns first, first + step, ...: of
   4 bytes (three colours and alpha), or of 3 (the colours, opaque). */
void reduce_tile_pixels(TileReducer *reducer, uint32_t y, uint32_t first, uint32_t step, const BYTE *pixels,
                   uint32_t count, int channels);
/* The order of the colours the box filter was given. */
#define TILE_FROM_BGR 0
#define TILE_FROM_RGB 1
/* The tile into out (release_thumbnail), blue first whatever the order the
   pixels came in; 0 when memory runs out. */
int finish_tile_reducer(const TileReducer *reducer, int order, ThumbnailTile *out);
void release_tile_reducer(TileReducer *reducer);

/* Whether the caller's flag (when there is one) says to stop. */
int thumbnail_cancelled(const volatile LONG *cancel);

/* An open file read through a buffer of its own, from where it stands. */
#define THUMBNAIL_READ_BUFFER_SIZE 65536
struct ThumbnailReader {
    HANDLE file;
    DWORD at, filled;
    int failed; /* a read failed or came short of what was asked */
    BYTE buffer[THUMBNAIL_READ_BUFFER_SIZE];
};
void start_thumbnail_reader(ThumbnailReader *reader, HANDLE file);
/* Copies size bytes; 0 (and failed set) when the file ends before. */
int read_thumbnail_bytes(ThumbnailReader *reader, void *target, size_t size);

/* The reduced decode of a PNG file: its rows streamed through the box filter
   into a tile of at most max_side, interlaced images pass by pass; with
   display_gamma, gamma-corrected as the viewer shows the file by default.
   keys, when not null, receives the file's thumbnail keys. */
ThumbnailOutcome reduce_png_file(const char *path, int max_side, int display_gamma, const volatile LONG *cancel,
                                 ThumbnailTile *out, ThumbnailKeys *keys);
/* The same for a BMP file, its rows read one band at a time. */
ThumbnailOutcome reduce_bmp_file(const char *path, int max_side, const volatile LONG *cancel, ThumbnailTile *out);

/* Writes the tile as an 8-bit RGBA PNG with the keys as text chunks into the
   open file. 0 when libpng or a write fails. */
int write_thumbnail_png(HANDLE file, const ThumbnailTile *tile, const ThumbnailKeys *keys);

/* The file's URI: "file://" and its absolute path (Windows: "file:///C:/..."),
   in UTF-8, each byte but the letters, digits, "-._~!$&'()*+,;=:@" and "/"
   written as %XX. 0 when the path isn't absolute and can't be made so, or
   the URI doesn't fit. */
int thumbnail_uri(const char *path, char *uri, size_t size);
/* The cache's folder of a kind: $XDG_CACHE_HOME/thumbnails/kind, by default
   under ~/.cache; on Windows under %LOCALAPPDATA%. 0 when there is none. */
int thumbnail_folder(const char *kind, char *folder, size_t size);
/* The entry of a URI in a folder: the MD5 of the URI in lowercase hex, ".png". */
int thumbnail_entry_path(const char *folder, const char *uri, char *path, size_t size);

#endif
