/* What the decoder and the encoder share inside tavlin: the error context
   that libpng carries back to the entry point, the hooks, and the message
   table. Nothing here outlives a call. */
#ifndef TAVLIN_INTERNAL_H
#define TAVLIN_INTERNAL_H

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <png.h>

#include "tavlin.h"
#include "tavlin_source.h"

/* Largest width or height either entry point accepts. */
#define MAX_IMAGE_DIMENSION 1000000

/* One per call, in the entry point's own frame: libpng's error pointer. */
struct ErrorContext {
    jmp_buf *jump_target;
    char *error_text;
};

/* Writes the standard message of a result code 1 to 9; nothing otherwise. */
void conversion_message(int code, char *buffer);

/* When the call's text is still empty, writes the code's standard message. */
void finish_error_text(int code, char *buffer);

/* Formats into a buffer of ERROR_TEXT_SIZE chars, cut silently. */
void format_error_text(char *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));

[[noreturn]] void libpng_error_hook(png_structp png, png_const_charp message);
void libpng_warning_hook(png_structp png, png_const_charp message);

/* Gamma-corrects one colour in place by libpng's rule for its 8-bit gamma
   table: each byte v becomes 255 x (v / 255)^(1 / (screen x file gamma)),
   rounded; nothing changes while that product lies within 0.05 of 1. The
   decoder corrects background colours and gray ramps with it. */
void gamma_adjust_color(double screen_gamma, double file_gamma, BYTE *red, BYTE *green, BYTE *blue);

/* How decode_png_file spreads its pixel work over threads. Zero in a field
   means the decoder's own choice; the result never depends on these. */
struct DecodeTuning {
    int threads;         /* 1: everything on the calling thread; 0: one per core */
    uint32_t band_rows;  /* rows handed to a worker at a time */
    uint64_t min_pixels; /* smaller images stay on libpng's own row loop; 0: the default */
    bool libpng_only;    /* every image on libpng's own row loop */
    /* For decode_png_file_tuned. Null: the decode runs to its end.
       Otherwise the file is read through read_cancellable_file with this
       flag; once it is set, the call ends with CONV_ERR_LIBPNG and
       "[libpng] Decoding cancelled", having freed everything. A source
       decode cancels through its own read function instead. */
    const std::atomic<bool> *cancel;
    /* With DECODE_GAMMA_CORRECT off: a composited image is still blended in
       linear light by the file's gamma, its samples otherwise left in the
       file's own encoding, for a colour transform to follow. */
    bool linear_blend;
    /* A decode for a display: the conversion that the band road runs on
       each band's 24-bit rows as it places them (colour_convert.cpp), and
       the decoder notes when it has so converted every row; null: none. */
    struct ColourStage *colour;
};

/* A decode for a display's colour conversion, as the decoder sees it. */
struct ColourStage;
/* Whether it converts rows of blue, green and red (a gray source converts
   colour tables only). */
bool colour_stage_converts_rows(const ColourStage *stage);
/* Whether its source is a gray profile (which takes gray samples only). */
bool colour_stage_gray_source(const ColourStage *stage);
/* Readies it for 16-bit rows of blue, green, red (`gray` false) or of gray
   samples (a gray source only), on the calling thread before any band;
   false when it can't take them (they are then reduced to 8 bits first). */
bool colour_stage_take_sixteen(ColourStage *stage, bool gray);
/* One row of `width` pixels, on any thread: 8-bit blue, green, red (in
   and out may be the same), or 16-bit samples in native byte order (as
   colour_stage_take_sixteen readied it) from `in` into 8-bit blue, green,
   red at `out`. */
void colour_stage_row(const ColourStage *stage, const BYTE *in, BYTE *out, uint32_t width, bool sixteen);
/* One row of `width` pixels of blue, green, red and a fourth byte (a kept
   alpha), in place, the fourth byte left as it is: as the decoder converts
   a block decoded with its alpha kept. */
void colour_stage_alpha_row(const ColourStage *stage, BYTE *row, uint32_t width);
/* Every row of the block went through colour_stage_row as it was placed. */
void colour_stage_rows_done(ColourStage *stage);
/* A conversion of 8-bit blue, green, red rows from `source` to the
   display, for pixels decoded some other way than a PNG stream of their
   own (an animation's canvases): null when tavlin_decode_for_display
   converts nothing (both sRGB, or no transform can be built) or converts
   colour tables only (a gray profile). Closed with close_row_conversion
   (null is fine); its rows go through colour_stage_row, from any thread. */
ColourStage *open_row_conversion(const struct tavlin_colour_source *source, const struct tavlin_display *display);
void close_row_conversion(ColourStage *stage);
/* tavlin_decode_for_display's decode under an open conversion, its block
   left unconverted: composited in linear light and in the source's
   encoding as that conversion takes it, the background reported in the
   display's colours. */
int32_t decode_before_conversion(ColourStage *stage, DecodeRequest *request, tavlin_read_fn read, void *user);
/* encode_png_file, with `profile` (null: none) written as an iCCP chunk in
   place of the sRGB and gAMA chunks (tavlin_save_colour.h). */
struct tavlin_saved_profile;
int encode_png_with_profile(const EncodeRequest *request, const tavlin_saved_profile *profile);

/* The processors this process may run on (its affinity mask), at least 1:
   the decoder's default number of threads is no more than these. */
int decode_processor_count(void);

/* decode_png_file and tavlin_decode_source with the given tuning; null
   gives the defaults. */
int32_t decode_png_file_tuned(DecodeRequest *request, const DecodeTuning *tuning);
int32_t decode_source_tuned(DecodeRequest *request, tavlin_read_fn read, void *user, const DecodeTuning *tuning);

/* tavlin_decode_for_display (tavlin_display.h) with the given tuning. */
struct tavlin_colour_source;
struct tavlin_display;
int32_t decode_for_display_tuned(DecodeRequest *request, tavlin_read_fn read, void *user,
                                 const tavlin_colour_source *source, const tavlin_display *display,
                                 const DecodeTuning *tuning);

/* A decode's source while libpng reads it: its io pointer. */
struct DecodeSource {
    tavlin_read_fn read;
    void *user;
};

/* libpng's read callback over a DecodeSource: fills all of `length`,
   asking the source as often as it takes, or leaves through libpng's error
   path with "Decoding cancelled" or "Read Error" as tavlin_source.h says. */
void read_source_bytes(png_structp png, png_bytep data, size_t length);

/* An open file as a source that stops once a flag is set: every read first
   looks at the flag (when there is one), and gives TAVLIN_READ_CANCELLED
   once it is set; a file that can't be read gives TAVLIN_READ_FAILED. */
struct CancellableFile {
    FILE *file;
    const std::atomic<bool> *cancel; /* null: never cancelled */
};

/* The read function of a CancellableFile passed as `user`. */
int read_cancellable_file(void *user, void *buffer, size_t size, size_t *got);

#endif
