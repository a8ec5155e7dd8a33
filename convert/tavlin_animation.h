/* tavlin: animated PNGs (the acTL, fcTL and fdAT chunks), frame by frame.

   Three steps, each with its own record:
   - tavlin_animation_parse walks a whole PNG file held in memory, chunk by
     chunk, every CRC checked, and gives its animation: the canvas (the
     IHDR's size), the frames with their rectangles, delays and operations,
     and where each frame's data lies. A file that is no well-formed
     animation gives null, and is shown as the still PNG it also is: no
     acTL before the first IDAT, or a damaged or inconsistent animation
     (a bad CRC, a truncated chunk, sequence numbers out of order or
     missing, a frame that doesn't fit the canvas or has no size, more or
     fewer frames than acTL says, fdAT before its fcTL, a frame without
     data, a first frame that is not the whole canvas at (0, 0)).
   - A TavlinCanvas composes the frames in order on an RGBA canvas (8 bits
     a sample, straight alpha, top row first): each frame's PNG stream is
     built in memory (the signature, IHDR with the frame's size, the chunks
     before IDAT that decoding needs, the frame's data as IDAT, IEND) and
     read through libpng to 8-bit RGBA, then blended (SOURCE or OVER) into
     its rectangle; before the next frame the rectangle is disposed of
     (NONE, BACKGROUND: transparent black, PREVIOUS: as it was before the
     frame; PREVIOUS on the first frame counts as BACKGROUND). Each play
     starts from a transparent black canvas.
   - A TavlinCanvasView shows a canvas as decode_png_file shows a PNG: it
     is made once from a DecodeRequest's flags and custom colour, by
     decoding through decode_png_file's own decoder a small generated image
     that carries the file's bKGD, gAMA, sRGB and pHYs and every sample at
     every alpha; what the decoder makes of it (background composition,
     gamma correction) becomes the tables every canvas goes through into a
     24-bit packed DIB.

   Nothing here keeps state outside its records; each record is used on one
   thread at a time, and the file's bytes must stay in place while an
   animation made from them is in use. */
#ifndef TAVLIN_ANIMATION_H
#define TAVLIN_ANIMATION_H

#include <stddef.h>
#include <stdint.h>

#include "tavlin.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TAVLIN_DISPOSE_NONE 0
#define TAVLIN_DISPOSE_BACKGROUND 1
#define TAVLIN_DISPOSE_PREVIOUS 2

#define TAVLIN_BLEND_SOURCE 0
#define TAVLIN_BLEND_OVER 1

/* A delay of 0 shows the next frame as soon as it may. */
#define TAVLIN_DEFAULT_DELAY_DEN 100

typedef struct TavlinFrame {
    uint32_t width;
    uint32_t height;
    uint32_t x_offset;
    uint32_t y_offset;
    uint16_t delay_num;
    uint16_t delay_den; /* as stored: 0 means TAVLIN_DEFAULT_DELAY_DEN */
    uint8_t dispose_op;
    uint8_t blend_op;
    /* The frame's data chunks, in the animation's list. */
    uint32_t first_data;
    uint32_t data_count;
} TavlinFrame;

typedef struct TavlinAnimation TavlinAnimation;

/* The animation of the file in bytes[0 .. size), or null (see above; also
   when memory runs out). Freed with tavlin_animation_free (null is fine). */
TavlinAnimation *tavlin_animation_parse(const void *bytes, size_t size);
void tavlin_animation_free(TavlinAnimation *animation);

uint32_t tavlin_animation_width(const TavlinAnimation *animation);
uint32_t tavlin_animation_height(const TavlinAnimation *animation);
uint32_t tavlin_animation_frame_count(const TavlinAnimation *animation);
/* acTL's num_plays: 0 plays for ever. */
uint32_t tavlin_animation_plays(const TavlinAnimation *animation);
/* 1 when an fcTL comes before IDAT: the default image is then frame 0. */
int tavlin_animation_default_is_frame(const TavlinAnimation *animation);
/* Frame `index` (below the frame count), or null. */
const TavlinFrame *tavlin_animation_frame(const TavlinAnimation *animation, uint32_t index);
/* delay_num / delay_den seconds in milliseconds, rounded down. */
uint32_t tavlin_frame_delay_ms(const TavlinFrame *frame);

typedef struct TavlinCanvas TavlinCanvas;

/* A transparent black canvas for the animation (which must outlive it), or
   null when memory runs out. */
TavlinCanvas *tavlin_canvas_create(const TavlinAnimation *animation);
void tavlin_canvas_free(TavlinCanvas *canvas);

/* Makes the canvas what it is while frame `index` is on display: the next
   frame after the one composed last is composed onto it; frame 0 starts a
   play afresh; any other frame replays the play from frame 0. Gives CONV_OK,
   or the code and message (in error_text, ERROR_TEXT_SIZE chars, or null)
   of a frame's data that libpng can't read or of memory that runs out; the
   canvas then starts afresh at the next call. */
int32_t tavlin_canvas_compose(TavlinCanvas *canvas, uint32_t index, char *error_text);
/* The frame composed last, or UINT32_MAX before the first. */
uint32_t tavlin_canvas_frame(const TavlinCanvas *canvas);
/* The canvas: height rows of width RGBA pixels, top row first. */
const uint8_t *tavlin_canvas_pixels(const TavlinCanvas *canvas);

typedef struct TavlinCanvasView TavlinCanvasView;

/* The view of the animation's canvases under request's flags and custom
   colour (request->struct_size either form's; its other request fields as
   decode_png_file reads them; file_name is not read). On CONV_OK, *view is
   the caller's (freed with tavlin_canvas_view_free) and the request's
   result fields are those of a canvas shown: flags with DECODE_GOT_BG,
   DECODE_GOT_RESOLUTION and DECODE_GOT_GAMMA as the file's chunks give
   them, the background colour in use, the full form's properties of the
   file (its own colour type, depth and interlacing), dib null. Otherwise
   the code, the message in request->error_text, *view null. */
int32_t tavlin_canvas_view_create(const TavlinAnimation *animation, DecodeRequest *request,
                                  TavlinCanvasView **view);
/* A view whose canvases are shown as tavlin_decode_for_display
   (tavlin_display.h) shows a still PNG of the canvas's pixels that carries
   the file's chunks: `source` is the file's colour space as
   tavlin_read_png_colour_source reads it, `display` the display's profile
   (both read only during the call). The tables are then made by that
   decode before its conversion (composited in linear light by the file's
   gamma, the custom colour taken into the file's space), and each row
   shown goes through its transform; the background reported is the
   display's. When that decode converts nothing, or only colour tables (a
   gray profile), the view is tavlin_canvas_view_create's and converts
   nothing (tavlin_canvas_view_converts says which). */
int32_t tavlin_canvas_view_create_for_display(const TavlinAnimation *animation, DecodeRequest *request,
                                              const struct tavlin_colour_source *source,
                                              const struct tavlin_display *display, TavlinCanvasView **view);
int tavlin_canvas_view_converts(const TavlinCanvasView *view);
void tavlin_canvas_view_free(TavlinCanvasView *view);

/* The canvas shown: a new 24-bit packed DIB (fixed global memory, the
   caller's to GlobalFree) into request's dib, dib_size, header_size,
   bits_offset, palette, palette_entries and bits; CONV_OK, or
   CONV_ERR_OUT_OF_MEMORY with nothing allocated. A view made with
   TAVLIN_DECODE_KEEP_ALPHA (tavlin_alpha.h) in the request's flags shows
   each canvas as that flag decodes a still RGBA PNG of the canvas's pixels
   with the file's chunks: a 32-bit block with a version-5 header, colours
   gamma-corrected as the flags say (for a display: converted as that
   decode converts them), the canvas's alpha straight. */
int32_t tavlin_canvas_show(const TavlinCanvasView *view, const TavlinCanvas *canvas, DecodeRequest *request);
/* As tavlin_canvas_show, without the view's conversion for the display:
   the canvas in the file's own colour space (as tavlin_decode_in_source_space
   gives a still), for saving with the file's profile. */
int32_t tavlin_canvas_show_unconverted(const TavlinCanvasView *view, const TavlinCanvas *canvas,
                                       DecodeRequest *request);

#ifdef __cplusplus
}
#endif

#endif
