// A canvas shown as the decoder shows a PNG. The decoder's display of an
// 8-bit RGBA pixel depends on that sample, its alpha, the file's bKGD,
// gamma and the request alone, one channel at a time; so a generated RGBA
// image holding every sample at every alpha, with the file's chunks that
// decide the display, is decoded once through decode_png_file's own
// decoder (from memory), and its pixels become the decoder's tables
// (decode_pipeline.h's PixelMap) that every canvas is mapped through.
//
// A view for a display takes the file's colour chunks into the probe too,
// which is decoded as tavlin_decode_for_display decodes before it converts
// (composited in linear light, samples in the file's encoding); each row
// mapped is then converted by the same transform that decode would run.
#include <cstring>

#include <zlib.h>

#include "animation_internal.h"
#include "decode_pipeline.h"
#include "tavlin_alpha.h"
#include "tavlin_display.h"
#include "tavlin_internal.h"
#include "tavlin_layout.h"

namespace {

const uint32_t PROBE_SIZE = 256; /* every sample across, every alpha down */
const int RGBA_BYTES = 4;
const int BGR_BYTES = 3;
const uint32_t PHYS_LENGTH = 9;
const uint32_t GAMA_LENGTH = 4;
const uint32_t SRGB_LENGTH = 1;
/* Room for the probe's chunks beside its image data. */
const size_t PROBE_CHUNK_ROOM = 256;

}  // namespace

struct TavlinCanvasView {
    PixelMap map;
    /* The probe's header, for the canvas's resolution (and, with the
       alpha kept, its bit fields and colour space): header_size bytes. */
    BYTE header[TAVLIN_ALPHA_HEADER_SIZE];
    DWORD header_size;
    bool keep_alpha;     /* canvases shown as 32-bit blocks with their alpha */
    ColourStage *colour; /* the display's conversion, or null */
};

namespace {

/* The file's bKGD as an 8-bit RGB colour in the file's gamma, reduced as
   the decoder reduces it: a palette index by its colour, low gray depths
   scaled up, 16-bit samples by their high byte. False when the file has
   none that can be read. */
bool background_colour(const TavlinAnimation *animation, uint8_t rgb[3])
{
    const uint8_t *data = animation->bytes + animation->background.offset;
    uint32_t length = animation->background.length;
    bool wide = animation->bit_depth == 16;
    if (animation->color_type == PNG_COLOR_TYPE_PALETTE) {
        const FileSpan *plte = &animation->decoding[0];
        if (length != 1 || plte->length == 0 || (uint32_t)data[0] * 3 + 3 > plte->length - PNG_CHUNK_OVERHEAD)
            return false;
        std::memcpy(rgb, animation->bytes + plte->offset + 8 + data[0] * 3, 3);
        return true;
    }
    if ((animation->color_type & PNG_COLOR_MASK_COLOR) == 0) {
        if (length != 2)
            return false;
        unsigned gray = (unsigned)(data[0] << 8 | data[1]);
        if (wide)
            gray >>= 8;
        else if (animation->bit_depth < 8)
            gray = (gray & ((1u << animation->bit_depth) - 1)) * 255u / ((1u << animation->bit_depth) - 1u);
        rgb[0] = rgb[1] = rgb[2] = (uint8_t)gray;
        return true;
    }
    if (length != 6)
        return false;
    for (int c = 0; c < 3; c++)
        rgb[c] = wide ? data[2 * c] : data[2 * c + 1];
    return true;
}

/* The indices in the decoding chunks of gAMA, cHRM, sRGB and iCCP. */
const int COLOUR_CHUNKS[] = {2, 3, 4, 5};
const int COLOUR_CHUNK_COUNT = 4;

/* The file's colour chunks whole, in the file's order (libpng keeps the
   first of sRGB and iCCP, and judges gAMA and cHRM by what came before). */
uint8_t *put_colour_chunks(const TavlinAnimation *animation, uint8_t *out)
{
    const FileSpan *spans[COLOUR_CHUNK_COUNT];
    int count = 0;
    for (int i = 0; i < COLOUR_CHUNK_COUNT; i++) {
        const FileSpan *span = &animation->decoding[COLOUR_CHUNKS[i]];
        int at = count++;
        for (; at > 0 && spans[at - 1]->offset > span->offset; at--)
            spans[at] = spans[at - 1];
        spans[at] = span;
    }
    for (int i = 0; i < count; i++) {
        std::memcpy(out, animation->bytes + spans[i]->offset, spans[i]->length);
        out += spans[i]->length;
    }
    return out;
}

/* The probe's chunks before IDAT: the file's sRGB and gAMA (for a display:
   its colour chunks), bKGD and pHYs. */
uint8_t *put_probe_chunks(const TavlinAnimation *animation, uint8_t *out, bool colour_chunks)
{
    if (colour_chunks)
        out = put_colour_chunks(animation, out);
    else if (animation->srgb.length == SRGB_LENGTH)
        out = put_png_chunk(out, "sRGB", animation->bytes + animation->srgb.offset, SRGB_LENGTH);
    if (!colour_chunks && animation->gamma.length == GAMA_LENGTH)
        out = put_png_chunk(out, "gAMA", animation->bytes + animation->gamma.offset, GAMA_LENGTH);
    uint8_t rgb[3];
    if (animation->background.length > 0 && background_colour(animation, rgb)) {
        uint8_t bkgd[6] = {0, rgb[0], 0, rgb[1], 0, rgb[2]};
        out = put_png_chunk(out, "bKGD", bkgd, sizeof bkgd);
    }
    if (animation->resolution.length == PHYS_LENGTH)
        out = put_png_chunk(out, "pHYs", animation->bytes + animation->resolution.offset, PHYS_LENGTH);
    return out;
}

/* Row a: pixel v is (v, v, v, a); each row starts with filter type 0. */
void fill_probe_rows(uint8_t *raw)
{
    for (uint32_t a = 0; a < PROBE_SIZE; a++) {
        uint8_t *row = raw + a * (1 + PROBE_SIZE * RGBA_BYTES);
        row[0] = 0;
        for (uint32_t v = 0; v < PROBE_SIZE; v++) {
            std::memset(row + 1 + v * RGBA_BYTES, (int)v, 3);
            row[1 + v * RGBA_BYTES + 3] = (uint8_t)a;
        }
    }
}

/* The probe as a PNG stream in `stream` (its size into *size); false when
   zlib can't store it. */
bool build_probe(const TavlinAnimation *animation, bool colour_chunks, uint8_t *stream, size_t capacity, uint8_t *raw,
                 size_t raw_size, size_t *size)
{
    std::memcpy(stream, PNG_SIGNATURE, PNG_SIGNATURE_BYTES);
    uint8_t header[PNG_IHDR_LENGTH] = {0};
    write_be32(header, PROBE_SIZE);
    write_be32(header + 4, PROBE_SIZE);
    header[8] = 8;
    header[9] = PNG_COLOR_TYPE_RGB_ALPHA;
    uint8_t *out = put_png_chunk(stream + PNG_SIGNATURE_BYTES, "IHDR", header, PNG_IHDR_LENGTH);
    out = put_probe_chunks(animation, out, colour_chunks);
    fill_probe_rows(raw);
    uLongf packed = (uLongf)(capacity - (size_t)(out - stream) - 2 * PNG_CHUNK_OVERHEAD);
    if (compress2(out + 8, &packed, raw, (uLong)raw_size, Z_BEST_SPEED) != Z_OK)
        return false;
    out = put_png_chunk(out, "IDAT", out + 8, (uint32_t)packed);
    out = put_png_chunk(out, "IEND", NULL, 0);
    *size = (size_t)(out - stream);
    return true;
}

/* The probe's decoded pixels, row a pixel v, as the tables: output byte c
   (blue, green, red) of sample v at alpha a. With the alpha kept, each
   pixel's fourth byte must be its alpha as it was: the view copies it. */
bool take_tables(const DecodeRequest *probe, TavlinCanvasView *view)
{
    const BITMAPINFOHEADER *header = static_cast<const BITMAPINFOHEADER *>(probe->dib);
    int pixel_bytes = view->keep_alpha ? RGBA_BYTES : BGR_BYTES;
    if (header->biBitCount != pixel_bytes * 8 || header->biWidth != (LONG)PROBE_SIZE ||
        probe->header_size > sizeof view->header || probe->bits_offset != probe->header_size)
        return false;
    uint32_t stride = PROBE_SIZE * (uint32_t)pixel_bytes;
    for (uint32_t a = 0; a < PROBE_SIZE; a++) {
        const uint8_t *row = probe->bits + (PROBE_SIZE - 1 - a) * stride; /* bottom-up */
        for (uint32_t v = 0; v < PROBE_SIZE; v++) {
            const uint8_t *pixel = row + v * (uint32_t)pixel_bytes;
            for (int c = 0; c < BGR_BYTES; c++)
                view->map.table[c][a][v] = pixel[c];
            if (view->keep_alpha && pixel[3] != a)
                return false;
        }
    }
    view->map.in_channels = RGBA_BYTES;
    view->map.out_channels = BGR_BYTES;
    for (int c = 0; c < BGR_BYTES; c++)
        view->map.source[c] = 2 - c;
    std::memcpy(view->header, header, probe->header_size);
    view->header_size = probe->header_size;
    return true;
}

/* The file's own properties in the request's full form. */
void describe_file(const TavlinAnimation *animation, DecodeRequest *request)
{
    if (request->struct_size != DECODE_FULL_SIZE)
        return;
    static const int CHANNELS[7] = {1, 0, 3, 1, 2, 0, 4};
    request->color_type = animation->color_type;
    request->bit_depth = animation->bit_depth;
    request->bits_per_pixel = animation->bit_depth * (animation->color_type < 7 ? CHANNELS[animation->color_type] : 1);
    request->interlace_method = animation->interlace;
}

/* Room for the file's colour chunks in the probe, for a display. */
size_t colour_chunk_bytes(const TavlinAnimation *animation)
{
    size_t bytes = 0;
    for (int i = 0; i < COLOUR_CHUNK_COUNT; i++)
        bytes += animation->decoding[COLOUR_CHUNKS[i]].length;
    return bytes;
}

int32_t decode_probe(const TavlinAnimation *animation, DecodeRequest *request, TavlinCanvasView *view)
{
    bool colour_chunks = view->colour != NULL;
    size_t raw_size = (size_t)PROBE_SIZE * (1 + PROBE_SIZE * RGBA_BYTES);
    size_t capacity = compressBound((uLong)raw_size) + PROBE_CHUNK_ROOM;
    if (colour_chunks)
        capacity += colour_chunk_bytes(animation);
    uint8_t *raw = static_cast<uint8_t *>(GlobalAlloc(GMEM_FIXED, raw_size));
    uint8_t *stream = static_cast<uint8_t *>(GlobalAlloc(GMEM_FIXED, capacity));
    int32_t code = CONV_ERR_OUT_OF_MEMORY;
    size_t size = 0;
    if (raw != NULL && stream != NULL && build_probe(animation, colour_chunks, stream, capacity, raw, raw_size, &size)) {
        TavlinMemorySource source = {stream, size, 0};
        code = colour_chunks ? decode_before_conversion(view->colour, request, tavlin_read_memory, &source)
                             : tavlin_decode_source(request, tavlin_read_memory, &source);
    }
    if (code == CONV_OK) {
        if (!take_tables(request, view))
            code = CONV_ERR_INVALID_PNG;
        GlobalFree(request->dib);
    }
    if (raw != NULL)
        GlobalFree(raw);
    if (stream != NULL)
        GlobalFree(stream);
    return code;
}

void clear_block_fields(DecodeRequest *request)
{
    request->dib = NULL;
    request->dib_size = 0;
    request->header_size = 0;
    request->bits_offset = 0;
    request->palette = NULL;
    request->palette_entries = 0;
    request->bits = NULL;
}

}  // namespace

namespace {

/* The view, with `colour` (null: none) as its conversion, which it then
   holds. */
int32_t create_view(const TavlinAnimation *animation, DecodeRequest *request, ColourStage *colour,
                    TavlinCanvasView **view)
{
    *view = NULL;
    if (request == NULL || (request->struct_size != DECODE_FULL_SIZE && request->struct_size != DECODE_SHORT_SIZE)) {
        close_row_conversion(colour);
        return CONV_ERR_LIBRARY_VERSION;
    }
    TavlinCanvasView *made =
        static_cast<TavlinCanvasView *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(TavlinCanvasView)));
    if (made == NULL) {
        close_row_conversion(colour);
        if (request->error_text != NULL)
            conversion_message(CONV_ERR_OUT_OF_MEMORY, request->error_text);
        return CONV_ERR_OUT_OF_MEMORY;
    }
    made->colour = colour;
    made->keep_alpha = (request->flags & TAVLIN_DECODE_KEEP_ALPHA) != 0;
    int32_t code = decode_probe(animation, request, made);
    clear_block_fields(request);
    if (code != CONV_OK) {
        if (request->error_text != NULL)
            finish_error_text(code, request->error_text);
        tavlin_canvas_view_free(made);
        return code;
    }
    describe_file(animation, request);
    *view = made;
    return CONV_OK;
}

/* One canvas row mapped through the tables into blue, green, red and the
   canvas's alpha, straight. */
void map_alpha_row(const PixelMap *map, const uint8_t *rgba, BYTE *out, uint32_t width)
{
    for (uint32_t x = 0; x < width; x++, rgba += RGBA_BYTES, out += RGBA_BYTES) {
        uint8_t alpha = rgba[3];
        for (int c = 0; c < BGR_BYTES; c++)
            out[c] = map->table[c][alpha][rgba[map->source[c]]];
        out[3] = alpha;
    }
}

/* One canvas row into the block's row, converted by `colour` (null: none)
   as the decoder converts a still's. */
void show_row(const TavlinCanvasView *view, const ColourStage *colour, const uint8_t *rgba, BYTE *row,
              uint32_t width)
{
    if (view->keep_alpha) {
        map_alpha_row(&view->map, rgba, row, width);
        if (colour != NULL)
            colour_stage_alpha_row(colour, row, width);
        return;
    }
    map_row(&view->map, rgba, row, width);
    if (colour != NULL)
        colour_stage_row(colour, row, row, width, false);
}

/* Every row mapped through the tables, and converted when `convert` and
   the view has a conversion. */
int32_t show_canvas(const TavlinCanvasView *view, const TavlinCanvas *canvas, DecodeRequest *request, bool convert)
{
    const uint8_t *pixels = tavlin_canvas_pixels(canvas);
    const TavlinAnimation *animation = canvas_animation(canvas);
    uint32_t canvas_width = animation->width, canvas_height = animation->height;
    int pixel_bytes = view->keep_alpha ? RGBA_BYTES : BGR_BYTES;
    uint64_t stride = tavlin_dib_row_bytes(canvas_width, (unsigned)pixel_bytes * 8);
    uint64_t dib_size = view->header_size + stride * canvas_height;
    if (dib_size > UINT32_MAX)
        return CONV_ERR_OUT_OF_MEMORY;
    /* Not zero-filled: every byte is written below, each row's padding too. */
    BYTE *block = static_cast<BYTE *>(GlobalAlloc(GMEM_FIXED, (SIZE_T)dib_size));
    if (block == NULL)
        return CONV_ERR_OUT_OF_MEMORY;
    std::memcpy(block, view->header, view->header_size);
    BITMAPINFOHEADER *header = reinterpret_cast<BITMAPINFOHEADER *>(block);
    header->biWidth = (LONG)canvas_width;
    header->biHeight = (LONG)canvas_height;
    header->biSizeImage = (DWORD)(stride * canvas_height);
    BYTE *bits = block + view->header_size;
    size_t padding = (size_t)stride - (size_t)canvas_width * (size_t)pixel_bytes;
    const ColourStage *colour = convert ? view->colour : NULL;
    for (uint32_t y = 0; y < canvas_height; y++) {
        BYTE *row = bits + (size_t)(canvas_height - 1 - y) * stride;
        show_row(view, colour, pixels + (size_t)y * canvas_width * RGBA_BYTES, row, canvas_width);
        std::memset(row + stride - padding, 0, padding);
    }
    request->dib = block;
    request->dib_size = (uint32_t)dib_size;
    request->header_size = view->header_size;
    request->bits_offset = view->header_size;
    request->palette = reinterpret_cast<RGBQUAD *>(block + view->header_size);
    request->palette_entries = 0;
    request->bits = bits;
    return CONV_OK;
}

}  // namespace

extern "C" int32_t tavlin_canvas_view_create(const TavlinAnimation *animation, DecodeRequest *request,
                                             TavlinCanvasView **view)
{
    return create_view(animation, request, NULL, view);
}

extern "C" int32_t tavlin_canvas_view_create_for_display(const TavlinAnimation *animation, DecodeRequest *request,
                                                         const tavlin_colour_source *source,
                                                         const tavlin_display *display, TavlinCanvasView **view)
{
    return create_view(animation, request, open_row_conversion(source, display), view);
}

extern "C" int tavlin_canvas_view_converts(const TavlinCanvasView *view)
{
    return view != NULL && view->colour != NULL;
}

extern "C" void tavlin_canvas_view_free(TavlinCanvasView *view)
{
    if (view == NULL)
        return;
    close_row_conversion(view->colour);
    GlobalFree(view);
}

extern "C" int32_t tavlin_canvas_show(const TavlinCanvasView *view, const TavlinCanvas *canvas,
                                      DecodeRequest *request)
{
    return show_canvas(view, canvas, request, true);
}

extern "C" int32_t tavlin_canvas_show_unconverted(const TavlinCanvasView *view, const TavlinCanvas *canvas,
                                                  DecodeRequest *request)
{
    return show_canvas(view, canvas, request, false);
}
