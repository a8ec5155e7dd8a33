// The canvas of an animation: each frame's PNG stream built from the
// file's parts, read through libpng to 8-bit RGBA (from memory, through the
// decoder's own source callback and error hooks), and blended into its
// rectangle; the rectangle disposed of before the next frame.
//
// Memory while a play runs: the canvas, the frame's stream, the frame's
// pixels (only for OVER: a SOURCE frame is read straight into the canvas),
// and one saved rectangle for a PREVIOUS frame.
#include <csetjmp>
#include <cstring>

#include "animation_internal.h"
#include "tavlin_internal.h"

namespace {

const uint32_t NO_FRAME = UINT32_MAX;
const int RGBA_BYTES = 4;

}  // namespace

struct TavlinCanvas {
    const TavlinAnimation *animation;
    uint8_t *pixels;
    uint8_t *stream;   /* the frame's PNG stream */
    uint8_t *frame;    /* the frame's pixels, for OVER */
    size_t frame_capacity;
    uint8_t *saved;    /* the rectangle under a PREVIOUS frame */
    size_t saved_capacity;
    png_bytep *rows;   /* one pointer per canvas row */
    uint32_t shown;
};

namespace {

size_t canvas_row_bytes(const TavlinAnimation *animation)
{
    return (size_t)animation->width * RGBA_BYTES;
}

/* ---- The frame's stream ------------------------------------------------ */

uint8_t *put_frame_header(uint8_t *out, const TavlinAnimation *animation, const TavlinFrame *frame)
{
    std::memcpy(out, PNG_SIGNATURE, PNG_SIGNATURE_BYTES);
    out += PNG_SIGNATURE_BYTES;
    uint8_t header[PNG_IHDR_LENGTH];
    write_be32(header, frame->width);
    write_be32(header + 4, frame->height);
    header[8] = animation->bit_depth;
    header[9] = animation->color_type;
    header[10] = 0; /* deflate */
    header[11] = 0; /* adaptive filtering */
    header[12] = animation->interlace;
    return put_png_chunk(out, "IHDR", header, PNG_IHDR_LENGTH);
}

/* The signature, IHDR with the frame's size, the decoding chunks as the
   file has them, each data chunk as an IDAT of its own, IEND. */
size_t build_frame_stream(const TavlinAnimation *animation, const TavlinFrame *frame, uint8_t *stream)
{
    uint8_t *out = put_frame_header(stream, animation, frame);
    for (int i = 0; i < ANIMATION_DECODING_CHUNKS; i++) {
        const FileSpan *chunk = &animation->decoding[i];
        std::memcpy(out, animation->bytes + chunk->offset, chunk->length);
        out += chunk->length;
    }
    for (uint32_t d = 0; d < frame->data_count; d++) {
        const FileSpan *data = &animation->data[frame->first_data + d];
        out = put_png_chunk(out, "IDAT", animation->bytes + data->offset, data->length);
    }
    out = put_png_chunk(out, "IEND", NULL, 0);
    return (size_t)(out - stream);
}

/* ---- Reading a frame to RGBA ------------------------------------------- */

struct FrameHeld {
    png_structp volatile png;
    png_infop volatile info;
};

/* Every pixel format to 8-bit RGBA: palettes and low depths expanded, a
   colour key into alpha, 16-bit samples by their high byte (as the
   decoder reduces them), gray to RGB, an opaque alpha where none is. */
void set_up_rgba(png_structp png, png_infop info)
{
    int color_type = png_get_color_type(png, info);
    bool key = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (color_type == PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) < 8 || key)
        png_set_expand(png);
    if (png_get_bit_depth(png, info) == 16)
        png_set_strip_16(png);
    if ((color_type & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    if ((color_type & PNG_COLOR_MASK_ALPHA) == 0 && !key)
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

int32_t frame_steps(const uint8_t *stream, size_t size, const TavlinFrame *frame, png_bytep *rows,
                    ErrorContext *context, FrameHeld *held)
{
    held->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, context, libpng_error_hook, libpng_warning_hook);
    if (held->png == NULL)
        return CONV_ERR_OUT_OF_MEMORY;
    held->info = png_create_info_struct(held->png);
    if (held->info == NULL)
        return CONV_ERR_OUT_OF_MEMORY;
    png_structp png = held->png;
    png_infop info = held->info;
    TavlinMemorySource memory = {stream, size, 0};
    DecodeSource source = {tavlin_read_memory, &memory};
    png_set_read_fn(png, &source, read_source_bytes);
    png_set_user_limits(png, MAX_IMAGE_DIMENSION, MAX_IMAGE_DIMENSION);
    png_read_info(png, info);
    set_up_rgba(png, info);
    if (png_get_rowbytes(png, info) != (size_t)frame->width * RGBA_BYTES)
        return CONV_ERR_INVALID_PNG;
    png_read_image(png, rows);
    png_read_end(png, NULL);
    return CONV_OK;
}

/* The frame's stream into the rows given (frame->height of them, each
   frame->width RGBA pixels). */
int32_t read_frame(const uint8_t *stream, size_t size, const TavlinFrame *frame, png_bytep *rows, char *error_text)
{
    FrameHeld held = {NULL, NULL};
    jmp_buf jump_target;
    ErrorContext context = {&jump_target, error_text};
    int32_t code;
    if (setjmp(jump_target) == 0)
        code = frame_steps(stream, size, frame, rows, &context, &held);
    else
        code = CONV_ERR_LIBPNG;
    png_structp png = held.png;
    png_infop info = held.info;
    if (png != NULL)
        png_destroy_read_struct(&png, &info, NULL);
    return code;
}

/* ---- Blending and disposing -------------------------------------------- */

uint8_t *canvas_at(const TavlinCanvas *canvas, uint32_t x, uint32_t y)
{
    return canvas->pixels + (size_t)y * canvas_row_bytes(canvas->animation) + (size_t)x * RGBA_BYTES;
}

/* Straight alpha, source over destination, rounded to the nearest. */
void blend_pixel_over(uint8_t *d, const uint8_t *s)
{
    unsigned sa = s[3];
    if (sa == 255 || d[3] == 0) {
        if (sa != 0)
            std::memcpy(d, s, RGBA_BYTES);
        return;
    }
    if (sa == 0)
        return;
    unsigned da = d[3];
    if (da == 255) {
        /* The general rule below with its alpha 255 x 255: the same
           rounding, by a constant divisor. */
        for (int c = 0; c < 3; c++)
            d[c] = (uint8_t)((s[c] * sa + d[c] * (255 - sa) + 127) / 255);
        return;
    }
    unsigned under = da * (255 - sa);
    unsigned total = sa * 255 + under; /* the result's alpha x 255 */
    for (int c = 0; c < 3; c++)
        d[c] = (uint8_t)((s[c] * sa * 255 + d[c] * under + total / 2) / total);
    d[3] = (uint8_t)((total + 127) / 255);
}

void blend_frame_over(TavlinCanvas *canvas, const TavlinFrame *frame)
{
    size_t frame_row = (size_t)frame->width * RGBA_BYTES;
    for (uint32_t y = 0; y < frame->height; y++) {
        uint8_t *d = canvas_at(canvas, frame->x_offset, frame->y_offset + y);
        const uint8_t *s = canvas->frame + y * frame_row;
        for (uint32_t x = 0; x < frame->width; x++)
            blend_pixel_over(d + x * RGBA_BYTES, s + x * RGBA_BYTES);
    }
}

/* Copies the frame's rectangle of the canvas to `to` (save) or back from
   `from` (restore); clears it when both are null. */
void move_rectangle(TavlinCanvas *canvas, const TavlinFrame *frame, uint8_t *to, const uint8_t *from)
{
    size_t bytes = (size_t)frame->width * RGBA_BYTES;
    for (uint32_t y = 0; y < frame->height; y++) {
        uint8_t *row = canvas_at(canvas, frame->x_offset, frame->y_offset + y);
        if (to != NULL)
            std::memcpy(to + y * bytes, row, bytes);
        else if (from != NULL)
            std::memcpy(row, from + y * bytes, bytes);
        else
            std::memset(row, 0, bytes);
    }
}

/* A scratch of at least `bytes`, grown as frames need. */
bool reserve(uint8_t **buffer, size_t *capacity, size_t bytes)
{
    if (*capacity >= bytes)
        return true;
    if (*buffer != NULL)
        GlobalFree(*buffer);
    *buffer = static_cast<uint8_t *>(GlobalAlloc(GMEM_FIXED, bytes));
    *capacity = *buffer != NULL ? bytes : 0;
    return *buffer != NULL;
}

size_t rectangle_bytes(const TavlinFrame *frame)
{
    return (size_t)frame->width * frame->height * RGBA_BYTES;
}

/* What the frame before `index` leaves behind it. */
void dispose_previous(TavlinCanvas *canvas, uint32_t index)
{
    const TavlinFrame *before = &canvas->animation->frames[index - 1];
    if (before->dispose_op == TAVLIN_DISPOSE_BACKGROUND || (before->dispose_op == TAVLIN_DISPOSE_PREVIOUS && index == 1))
        move_rectangle(canvas, before, NULL, NULL);
    else if (before->dispose_op == TAVLIN_DISPOSE_PREVIOUS)
        move_rectangle(canvas, before, NULL, canvas->saved);
}

/* The frame read into its place: straight into the canvas for SOURCE,
   into the frame's own pixels and blended for OVER. */
int32_t draw_frame(TavlinCanvas *canvas, const TavlinFrame *frame, char *error_text)
{
    size_t size = build_frame_stream(canvas->animation, frame, canvas->stream);
    bool over = frame->blend_op == TAVLIN_BLEND_OVER;
    if (over && !reserve(&canvas->frame, &canvas->frame_capacity, rectangle_bytes(frame)))
        return CONV_ERR_OUT_OF_MEMORY;
    for (uint32_t y = 0; y < frame->height; y++)
        canvas->rows[y] = over ? canvas->frame + (size_t)y * frame->width * RGBA_BYTES
                               : canvas_at(canvas, frame->x_offset, frame->y_offset + y);
    int32_t code = read_frame(canvas->stream, size, frame, canvas->rows, error_text);
    if (code == CONV_OK && over)
        blend_frame_over(canvas, frame);
    return code;
}

int32_t compose_next(TavlinCanvas *canvas, uint32_t index, char *error_text)
{
    const TavlinAnimation *animation = canvas->animation;
    const TavlinFrame *frame = &animation->frames[index];
    if (index == 0)
        std::memset(canvas->pixels, 0, canvas_row_bytes(animation) * animation->height);
    else
        dispose_previous(canvas, index);
    if (frame->dispose_op == TAVLIN_DISPOSE_PREVIOUS && index > 0) {
        if (!reserve(&canvas->saved, &canvas->saved_capacity, rectangle_bytes(frame)))
            return CONV_ERR_OUT_OF_MEMORY;
        move_rectangle(canvas, frame, canvas->saved, NULL);
    }
    int32_t code = draw_frame(canvas, frame, error_text);
    canvas->shown = code == CONV_OK ? index : NO_FRAME;
    return code;
}

}  // namespace

extern "C" TavlinCanvas *tavlin_canvas_create(const TavlinAnimation *animation)
{
    TavlinCanvas *canvas = static_cast<TavlinCanvas *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(TavlinCanvas)));
    if (canvas == NULL)
        return NULL;
    canvas->animation = animation;
    canvas->shown = NO_FRAME;
    uint64_t bytes = (uint64_t)canvas_row_bytes(animation) * animation->height;
    if (bytes <= (uint64_t)SIZE_MAX / 2 && animation->width <= MAX_IMAGE_DIMENSION &&
        animation->height <= MAX_IMAGE_DIMENSION) {
        canvas->pixels = static_cast<uint8_t *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, (size_t)bytes));
        canvas->stream = static_cast<uint8_t *>(GlobalAlloc(GMEM_FIXED, animation->largest_stream));
        canvas->rows = static_cast<png_bytep *>(GlobalAlloc(GMEM_FIXED, animation->height * sizeof(png_bytep)));
    }
    if (canvas->pixels == NULL || canvas->stream == NULL || canvas->rows == NULL) {
        tavlin_canvas_free(canvas);
        return NULL;
    }
    return canvas;
}

extern "C" void tavlin_canvas_free(TavlinCanvas *canvas)
{
    if (canvas == NULL)
        return;
    uint8_t *blocks[] = {canvas->pixels, canvas->stream, canvas->frame, canvas->saved};
    for (uint8_t *block : blocks)
        if (block != NULL)
            GlobalFree(block);
    if (canvas->rows != NULL)
        GlobalFree(canvas->rows);
    GlobalFree(canvas);
}

extern "C" int32_t tavlin_canvas_compose(TavlinCanvas *canvas, uint32_t index, char *error_text)
{
    char private_text[ERROR_TEXT_SIZE];
    char *text = error_text != NULL ? error_text : private_text;
    text[0] = '\0';
    if (index >= canvas->animation->frame_count)
        return CONV_ERR_GENERIC;
    int32_t code = CONV_OK;
    if (index == 0 || canvas->shown == NO_FRAME || index != canvas->shown + 1) {
        for (uint32_t i = 0; i < index && code == CONV_OK; i++)
            code = compose_next(canvas, i, text);
    }
    if (code == CONV_OK)
        code = compose_next(canvas, index, text);
    if (code != CONV_OK)
        finish_error_text(code, text);
    return code;
}

extern "C" uint32_t tavlin_canvas_frame(const TavlinCanvas *canvas)
{
    return canvas->shown;
}

const TavlinAnimation *canvas_animation(const TavlinCanvas *canvas)
{
    return canvas->animation;
}

extern "C" const uint8_t *tavlin_canvas_pixels(const TavlinCanvas *canvas)
{
    return canvas->pixels;
}
