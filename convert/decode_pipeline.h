/* The decoder's pixel work beside libpng's reading: libpng inflates and
   unfilters rows into a ring of bands on the calling thread, and worker
   threads map each finished band through per-channel tables and place it
   into the bottom-up block, converting its colours for a display as they
   go (RowConvert). Bands are whole rows and each row's
   output depends on that row alone, so the block is the same for any number
   of threads; with no workers the calling thread maps each band itself.
   Nothing outlives finish_band_pipeline or cancel_band_pipeline. */
#ifndef DECODE_PIPELINE_H
#define DECODE_PIPELINE_H

#include <cstddef>
#include <cstdint>

#include "tavlin_internal.h"

/* What one 8-bit sample becomes in each output byte, by its pixel's alpha:
   libpng's own result for that sample and alpha (for images without alpha,
   row 0 only). Output byte c of a pixel comes from input channel
   source[c]. */
struct PixelMap {
    int in_channels;  /* 2 gray+alpha, 3 RGB, 4 RGBA */
    int out_channels; /* 1 gray, 3 blue-green-red */
    int source[3];
    BYTE table[3][256][256]; /* [output byte][alpha][sample] */
};

/* A conversion run on each row as it is placed: on the block's row in
   place after the map, or, without a map, from the band's row into the
   block's. */
typedef void (*RowConvert)(void *context, const BYTE *in, BYTE *out, uint32_t width);

/* Where the bands go. */
struct BandTarget {
    const PixelMap *map; /* null: the rows go through `convert` alone */
    RowConvert convert;  /* null: none */
    void *convert_context;
    BYTE *bits;
    uint32_t stride;
    uint32_t width;
    uint32_t height;
    size_t row_bytes; /* of one input row */
};

struct BandPipeline;

/* The pipeline for one image, with its ring and up to `workers` threads
   (fewer if the system gives fewer; none maps on the calling thread).
   Null when memory runs out. */
BandPipeline *start_band_pipeline(const BandTarget *target, uint32_t band_rows, int workers);

/* The reader's side: the buffer for the next band (image rows from
   *first_row, *rows of them, each row_bytes long), once its slot is free;
   then band_read once the rows are in it. */
BYTE *next_band_buffer(BandPipeline *pipeline, uint32_t *first_row, uint32_t *rows);
void band_read(BandPipeline *pipeline);

/* Waits until every band is placed, joins the workers and frees the
   pipeline. */
void finish_band_pipeline(BandPipeline *pipeline);

/* Stops the workers between bands, joins them and frees the pipeline;
   the block is left half-filled, for the caller to free. */
void cancel_band_pipeline(BandPipeline *pipeline);

/* Maps one input row into one output row; the single place of the
   arithmetic, for the workers and the calling thread alike. */
void map_row(const PixelMap *map, const BYTE *source, BYTE *target, uint32_t width);

#endif
