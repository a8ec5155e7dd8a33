/* PNG files of the thumbnails: a picture's rows streamed from libpng
   through the box filter into its tile, and a tile written as a cache
   entry. A libpng error leaves through libpng's own jump buffer, armed
   once the structures exist; one clean-up serves every exit, and the jump
   frame holds nothing with a destructor. Why a file failed is not told:
   its tile shows it broken. */
#include "thumbnail_parts.h"

#include "bmp_file.h"
#include "viewer_core.h"

#include <png.h>
#include <setjmp.h>
#include <string.h>

namespace {

/* The display gamma, and the file gamma of sRGB files and of files that
   give none, as the viewer decodes them. */
const double SCREEN_GAMMA = 2.2;
const double DEFAULT_FILE_GAMMA = 0.45455;

/* Channels of the tiles: blue, green, red, alpha. */
const png_uint_32 TILE_CHANNELS = 4;

/* What a reduced decode holds, in global memory so that it keeps its
   contents across libpng's jump. */
struct PngWork {
    ThumbnailReader reader;
    TileReducer reducer;
    BYTE *row;
    int channels; /* of the rows: 4, or 3 for an opaque picture */
};

void png_failed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp)
{
}

void read_callback(png_structp png, png_bytep data, size_t length)
{
    if (!read_thumbnail_bytes((ThumbnailReader *)png_get_io_ptr(png), data, length))
        png_error(png, "Read Error");
}

void write_callback(png_structp png, png_bytep data, size_t length)
{
    DWORD put = 0;
    if (!WriteFile((HANDLE)png_get_io_ptr(png), data, (DWORD)length, &put, NULL) || put != length)
        png_error(png, "Write Error");
}

void flush_callback(png_structp) {}

double file_gamma(png_structp png, png_infop info)
{
    int intent;
    double gamma;
    if (png_get_sRGB(png, info, &intent))
        return DEFAULT_FILE_GAMMA;
    if (png_get_gAMA(png, info, &gamma))
        return gamma;
    return DEFAULT_FILE_GAMMA;
}

/* A picture's chunks that play no part in its tile pass unread, as the
   viewer's decoder passes them: a broken one fails neither. An entry of the
   cache is read with its texts, the keys. */
void skip_unused_chunks(png_structp png)
{
    static const png_byte UNUSED_CHUNKS[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL\0hIST\0";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, UNUSED_CHUNKS, (int)(sizeof UNUSED_CHUNKS / 5));
}

/* Every kind of PNG to 8-bit red, green, blue and, unless it is opaque,
   alpha, straight; the box filter puts blue first as it finishes. */
void set_up_transforms(png_structp png, png_infop info, int display_gamma)
{
    int color_type = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    if ((color_type & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    if (display_gamma)
        png_set_gamma(png, SCREEN_GAMMA, file_gamma(png, info));
}

void take_keys(png_structp png, png_infop info, ThumbnailKeys *keys)
{
    png_textp texts = NULL;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; i++) {
        if (strcmp(texts[i].key, "Thumb::URI") == 0)
            copy_text(keys->uri, sizeof keys->uri, texts[i].text);
        else if (strcmp(texts[i].key, "Thumb::MTime") == 0)
            copy_text(keys->mtime, sizeof keys->mtime, texts[i].text);
        else if (strcmp(texts[i].key, "Thumb::Size") == 0)
            copy_text(keys->size, sizeof keys->size, texts[i].text);
    }
}

/* The rows of one pass (all of the image when it isn't interlaced) into
   the box filter; 0 once the work is cancelled. */
int reduce_pass(png_structp png, PngWork *work, int interlaced, int pass, const volatile LONG *cancel)
{
    png_uint_32 width = work->reducer.source_width, height = work->reducer.source_height;
    png_uint_32 columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
    png_uint_32 rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
    if (columns == 0 || rows == 0)
        return 1; /* libpng skips an empty pass */
    png_uint_32 first_row = interlaced ? PNG_PASS_START_ROW(pass) : 0;
    png_uint_32 row_step = interlaced ? PNG_PASS_ROW_OFFSET(pass) : 1;
    png_uint_32 first_column = interlaced ? PNG_PASS_START_COL(pass) : 0;
    png_uint_32 column_step = interlaced ? PNG_PASS_COL_OFFSET(pass) : 1;
    for (png_uint_32 r = 0; r < rows; r++) {
        if (thumbnail_cancelled(cancel))
            return 0;
        png_read_row(png, work->row, NULL);
        reduce_tile_pixels(&work->reducer, first_row + r * row_step, first_column, column_step, work->row, columns,
                      work->channels);
    }
    return 1;
}

/* Inside the jump frame: the header, the transforms, every pass. */
ThumbnailOutcome reduce_steps(png_structp png, png_infop info, PngWork *work, int max_side, int display_gamma,
                              const volatile LONG *cancel, ThumbnailTile *out, ThumbnailKeys *keys)
{
    png_set_read_fn(png, &work->reader, read_callback);
    if (keys == NULL)
        skip_unused_chunks(png);
    png_read_info(png, info);
    set_up_transforms(png, info, display_gamma);
    /* Without interlace handling libpng gives each pass's rows as they
       stand, so an interlaced picture needs no full-size block either. */
    png_read_update_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    work->channels = png_get_channels(png, info);
    if ((work->channels != 3 && work->channels != 4) || png_get_bit_depth(png, info) != 8 ||
        png_get_rowbytes(png, info) != (size_t)width * work->channels)
        return THUMBNAIL_FAILED;
    if (!start_tile_reducer(&work->reducer, width, height, max_side))
        return THUMBNAIL_FAILED;
    work->row = (BYTE *)GlobalAlloc(GMEM_FIXED, (size_t)width * work->channels);
    if (work->row == NULL)
        return THUMBNAIL_FAILED;
    int interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    for (int pass = 0; pass < (interlaced ? 7 : 1); pass++)
        if (!reduce_pass(png, work, interlaced, pass, cancel))
            return THUMBNAIL_CANCELLED;
    png_read_end(png, info);
    if (keys != NULL)
        take_keys(png, info, keys);
    return finish_tile_reducer(&work->reducer, TILE_FROM_RGB, out) ? THUMBNAIL_MADE : THUMBNAIL_FAILED;
}

ThumbnailOutcome run_reduce(PngWork *work, int max_side, int display_gamma, const volatile LONG *cancel,
                            ThumbnailTile *out, ThumbnailKeys *keys)
{
    png_structp volatile png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, png_failed, png_warned);
    png_infop volatile info = png != NULL ? png_create_info_struct(png) : NULL;
    volatile ThumbnailOutcome outcome = THUMBNAIL_FAILED;
    if (png != NULL && info != NULL && setjmp(png_jmpbuf(png)) == 0)
        outcome = reduce_steps(png, info, work, max_side, display_gamma, cancel, out, keys);
    png_structp held_png = png;
    png_infop held_info = info;
    png_destroy_read_struct(&held_png, &held_info, NULL);
    return outcome;
}

void add_text(png_text *texts, int *count, const char *key, const char *text)
{
    if (text[0] == '\0')
        return;
    memset(&texts[*count], 0, sizeof texts[*count]);
    texts[*count].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[*count].key = (png_charp)key;
    texts[*count].text = (png_charp)text;
    (*count)++;
}

void write_steps(png_structp png, png_infop info, HANDLE file, const ThumbnailTile *tile,
                 const ThumbnailKeys *keys)
{
    png_set_write_fn(png, file, write_callback, flush_callback);
    png_set_IHDR(png, info, (png_uint_32)tile->width, (png_uint_32)tile->height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_text texts[4];
    int count = 0;
    add_text(texts, &count, "Thumb::URI", keys->uri);
    add_text(texts, &count, "Thumb::MTime", keys->mtime);
    add_text(texts, &count, "Thumb::Size", keys->size);
    add_text(texts, &count, "Software", APP_NAME);
    png_set_text(png, info, texts, count);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < tile->height; y++)
        png_write_row(png, tile->pixels + (size_t)y * tile->width * TILE_CHANNELS);
    png_write_end(png, info);
}

} // namespace

ThumbnailOutcome reduce_png_file(const char *path, int max_side, int display_gamma, const volatile LONG *cancel,
                                 ThumbnailTile *out, ThumbnailKeys *keys)
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE)
        return THUMBNAIL_FAILED;
    PngWork *work = (PngWork *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(PngWork));
    ThumbnailOutcome outcome = THUMBNAIL_FAILED;
    if (work != NULL) {
        start_thumbnail_reader(&work->reader, file);
        outcome = run_reduce(work, max_side, display_gamma, cancel, out, keys);
        release_tile_reducer(&work->reducer);
        GlobalFree(work->row);
        GlobalFree(work);
    }
    CloseHandle(file);
    return outcome;
}

int write_thumbnail_png(HANDLE file, const ThumbnailTile *tile, const ThumbnailKeys *keys)
{
    png_structp volatile png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, png_failed, png_warned);
    png_infop volatile info = png != NULL ? png_create_info_struct(png) : NULL;
    volatile int written = 0;
    if (png != NULL && info != NULL && setjmp(png_jmpbuf(png)) == 0) {
        write_steps(png, info, file, tile, keys);
        written = 1;
    }
    png_structp held_png = png;
    png_infop held_info = info;
    png_destroy_write_struct(&held_png, &held_info);
    return written;
}
