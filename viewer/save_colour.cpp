/* What Save As PNG and Save As BMP write of an image whose file has a
   colour space of its own: that space, read from the file again, and the
   pixels in it, so that the file saved shows the colours the viewer shows. */
#include "viewer.h"

#include "tavlin_save_colour.h"

#include <string.h>

namespace {

int image_turned(void)
{
    return viewer.turn_flipped || viewer.turn_quarters != 0;
}

/* A BMP file's colour space: the block on display holds its header as the
   file does until it is turned (a turn doesn't carry an embedded profile);
   then the file is read again. */
void read_bmp_colour_source(tavlin_colour_source *source)
{
    if (!image_turned()) {
        tavlin_read_dib_colour_source(viewer.dib, viewer.dib_size, source);
        return;
    }
    BmpBlock bmp;
    int read = read_bmp_path(viewer.file_path, &bmp) == BMP_READ_OK;
    tavlin_read_dib_colour_source(read ? bmp.block : NULL, read ? bmp.dib_size : 0, source);
    if (read)
        GlobalFree(bmp.block);
}

void read_file_colour_source(tavlin_colour_source *source)
{
    int format = viewer.properties.file_format;
    if (format == FORMAT_PNG)
        tavlin_read_png_colour_file(viewer.file_path, source);
    else if (format == FORMAT_BMP)
        read_bmp_colour_source(source);
}

/* The PNG file decoded again, its pixels in its own colour space, and
   turned as the image on display; an animation's frame on display as it
   is in that space. */
int take_pixels_in_source_space(SavedImage *saved)
{
    if (animation_frame_pixels(&saved->block))
        return 1;
    DecodeRequest request;
    char error_text[ERROR_TEXT_SIZE];
    fill_png_request(&request, viewer.file_path, error_text, &viewer.decode);
    if (tavlin_decode_file_in_source_space(&request, &saved->source) != CONV_OK)
        return 0;
    FileBlock *block = &saved->block;
    *block = FileBlock{NULL, request.dib_size, request.bits_offset, (BYTE *)request.dib};
    if (!turn_as_shown(block))
        return 0;
    block->dib = block->own;
    return 1;
}

} // namespace

int take_saved_image(SavedImage *saved)
{
    memset(saved, 0, sizeof *saved);
    tavlin_release_colour_source(&saved->source); /* sRGB assumed */
    if (!viewer.dib)
        return 0;
    if (viewer.decode.colour_management)
        read_file_colour_source(&saved->source);
    int taken = viewer.properties.file_format == FORMAT_PNG && !tavlin_colour_is_srgb(&saved->source)
                    ? take_pixels_in_source_space(saved)
                    : take_file_pixels(&saved->block);
    if (!taken)
        release_saved_image(saved);
    return taken;
}

void release_saved_image(SavedImage *saved)
{
    release_file_pixels(&saved->block);
    tavlin_release_colour_source(&saved->source);
}

/* A block that holds a colour space of its own (a BMP file's, not turned)
   is written as it is; any other is given the file's in a version-5
   header. Without a profile to save, the block as it is. */
void bmp_block_to_save(const SavedImage *saved, FileBlock *out)
{
    const FileBlock *block = &saved->block;
    *out = FileBlock{block->dib, block->dib_size, block->bits_offset, NULL};
    if (tavlin_colour_is_srgb(&saved->source))
        return;
    tavlin_colour_source own;
    tavlin_read_dib_colour_source(block->dib, block->dib_size, &own);
    int has_own = !tavlin_colour_is_srgb(&own);
    tavlin_release_colour_source(&own);
    tavlin_saved_profile profile;
    if (has_own || !tavlin_make_saved_profile(&saved->source, &profile))
        return;
    uint32_t size = 0, bits_offset = 0;
    BYTE *embedded = (BYTE *)tavlin_dib_with_profile(block->dib, block->dib_size, block->bits_offset, &profile, &size,
                                                     &bits_offset);
    tavlin_release_saved_profile(&profile);
    if (embedded)
        *out = FileBlock{embedded, size, bits_offset, embedded};
}
