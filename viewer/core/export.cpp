/* The image on display handed to the conversion library as a PNG file, as
   Save As PNG writes it. Plain code, no window system. */
#include "viewer_core.h"

#include "tavlin.h"
#include "tavlin_alpha.h"
#include "tavlin_save_colour.h"

#include <string.h>

int encode_dib_image(const char *path, const BYTE *dib, DWORD dib_size, DWORD bits_offset,
                     const tavlin_colour_source *source, unsigned flags, char *error_text)
{
    EncodeRequest request;
    memset(&request, 0, sizeof request);
    request.struct_size = ENCODE_REQUEST_SIZE;
    request.flags = flags;
    request.file_name = path;
    request.dib = dib;
    /* The block's true size, so that a bitmap whose bits don't fit in it
       is refused instead of read past its end. */
    request.dib_size = dib_size;
    /* The bits where the file put them: a BMP file may leave a gap between
       its colour table and its pixels. */
    if (bits_offset <= dib_size) {
        request.bits = dib + bits_offset;
        request.bits_size = dib_size - bits_offset;
    }
    request.software = APP_NAME;
    error_text[0] = '\0';
    request.error_text = error_text;
    return tavlin_encode_png_for_source(&request, source);
}

int encode_current_image(const char *path, char *error_text)
{
    return encode_dib_image(path, viewer.dib, viewer.dib_size, viewer.bits_offset, NULL, 0, error_text);
}
