// The ring of bands between libpng's reader and the workers that map and
// place them.
//
// Band b lives in slot b mod slots. The reader fills band after band in
// order, waiting while the slot of the next one still holds a band not yet
// placed; the workers take the filled bands in order. One lock guards the
// counters; the rows themselves are the reader's until band_read and then
// one worker's until it marks the slot free.
#include "decode_pipeline.h"

#include <windows.h>

#include <pthread.h>

#include <cstdlib>

/* Slots in the ring for each worker, so that the reader runs ahead of them. */
#define SLOTS_PER_WORKER 2
#define EXTRA_SLOTS 2
#define MAX_WORKERS 64

struct BandPipeline {
    BandTarget target;
    uint32_t band_rows;
    uint32_t band_count;
    uint32_t slots;
    BYTE *ring;
    uint32_t *slot_free_for; /* the band that each slot may take next */
    pthread_mutex_t lock;
    pthread_cond_t band_ready;
    pthread_cond_t slot_free;
    uint32_t bands_read;
    uint32_t next_to_map;
    int idle_workers;    /* waiting for a band: the reader wakes one */
    bool reader_waiting; /* for a slot: the worker that frees it wakes it */
    bool cancelled;
    int workers;
    HANDLE threads[MAX_WORKERS];
};

namespace {

BYTE *slot_buffer(BandPipeline *p, uint32_t band)
{
    return p->ring + (size_t)(band % p->slots) * p->band_rows * p->target.row_bytes;
}

uint32_t band_height(const BandPipeline *p, uint32_t band)
{
    uint32_t first = band * p->band_rows;
    uint32_t left = p->target.height - first;
    return left < p->band_rows ? left : p->band_rows;
}

/* Image row y (0 = top) lands at bits + (height - 1 - y) x stride. */
void place_band(const BandPipeline *p, const BYTE *buffer, uint32_t band)
{
    const BandTarget *t = &p->target;
    uint32_t first = band * p->band_rows;
    uint32_t rows = band_height(p, band);
    for (uint32_t r = 0; r < rows; r++) {
        BYTE *row = t->bits + (size_t)(t->height - 1 - (first + r)) * t->stride;
        const BYTE *read = buffer + (size_t)r * t->row_bytes;
        if (t->map != NULL)
            map_row(t->map, read, row, t->width);
        if (t->convert != NULL)
            t->convert(t->convert_context, t->map != NULL ? row : read, row, t->width);
    }
}

/* Called with the lock held: the slot of `band` may take the band one
   ring's length later. */
void free_slot(BandPipeline *p, uint32_t band)
{
    p->slot_free_for[band % p->slots] = band + p->slots;
    if (p->reader_waiting)
        pthread_cond_signal(&p->slot_free);
}

DWORD WINAPI map_bands(LPVOID argument)
{
    BandPipeline *p = static_cast<BandPipeline *>(argument);
    pthread_mutex_lock(&p->lock);
    for (;;) {
        while (!p->cancelled && p->next_to_map < p->band_count && p->next_to_map >= p->bands_read) {
            p->idle_workers++;
            pthread_cond_wait(&p->band_ready, &p->lock);
            p->idle_workers--;
        }
        if (p->cancelled || p->next_to_map >= p->band_count)
            break;
        uint32_t band = p->next_to_map++;
        pthread_mutex_unlock(&p->lock);
        place_band(p, slot_buffer(p, band), band);
        pthread_mutex_lock(&p->lock);
        free_slot(p, band);
    }
    pthread_mutex_unlock(&p->lock);
    return 0;
}

void free_pipeline(BandPipeline *p)
{
    pthread_cond_destroy(&p->slot_free);
    pthread_cond_destroy(&p->band_ready);
    pthread_mutex_destroy(&p->lock);
    std::free(p->slot_free_for);
    std::free(p->ring);
    std::free(p);
}

void join_workers(BandPipeline *p)
{
    for (int i = 0; i < p->workers; i++) {
        WaitForSingleObject(p->threads[i], INFINITE);
        CloseHandle(p->threads[i]);
    }
    p->workers = 0;
}

/* As many workers as the system lets us start, up to `wanted`. */
void start_workers(BandPipeline *p, int wanted)
{
    if (wanted > MAX_WORKERS)
        wanted = MAX_WORKERS;
    while (p->workers < wanted && (p->threads[p->workers] = CreateThread(NULL, 0, map_bands, p, 0, NULL)) != NULL)
        p->workers++;
}

}  // namespace

BandPipeline *start_band_pipeline(const BandTarget *target, uint32_t band_rows, int workers)
{
    BandPipeline *p = static_cast<BandPipeline *>(std::calloc(1, sizeof(BandPipeline)));
    if (p == NULL)
        return NULL;
    p->target = *target;
    p->band_rows = band_rows < 1 ? 1 : band_rows;
    p->band_count = (uint32_t)(((uint64_t)target->height + p->band_rows - 1) / p->band_rows);
    uint32_t wanted_slots = workers > 0 ? (uint32_t)workers * SLOTS_PER_WORKER + EXTRA_SLOTS : 1;
    p->slots = wanted_slots < p->band_count ? wanted_slots : (p->band_count > 0 ? p->band_count : 1);
    p->ring = static_cast<BYTE *>(std::malloc((size_t)p->slots * p->band_rows * target->row_bytes));
    p->slot_free_for = static_cast<uint32_t *>(std::malloc(p->slots * sizeof(uint32_t)));
    pthread_mutex_init(&p->lock, NULL);
    pthread_cond_init(&p->band_ready, NULL);
    pthread_cond_init(&p->slot_free, NULL);
    if (p->ring == NULL || p->slot_free_for == NULL) {
        free_pipeline(p);
        return NULL;
    }
    for (uint32_t s = 0; s < p->slots; s++)
        p->slot_free_for[s] = s;
    start_workers(p, workers);
    return p;
}

BYTE *next_band_buffer(BandPipeline *p, uint32_t *first_row, uint32_t *rows)
{
    uint32_t band = p->bands_read; /* only the reader moves it */
    pthread_mutex_lock(&p->lock);
    while (p->slot_free_for[band % p->slots] != band) {
        p->reader_waiting = true;
        pthread_cond_wait(&p->slot_free, &p->lock);
        p->reader_waiting = false;
    }
    pthread_mutex_unlock(&p->lock);
    *first_row = band * p->band_rows;
    *rows = band_height(p, band);
    return slot_buffer(p, band);
}

void band_read(BandPipeline *p)
{
    uint32_t band = p->bands_read;
    if (p->workers == 0) {
        place_band(p, slot_buffer(p, band), band);
        p->bands_read++;
        p->slot_free_for[band % p->slots] = band + p->slots;
        return;
    }
    pthread_mutex_lock(&p->lock);
    p->bands_read++;
    if (p->bands_read == p->band_count)
        pthread_cond_broadcast(&p->band_ready); /* every worker may leave now */
    else if (p->idle_workers > 0)
        pthread_cond_signal(&p->band_ready);
    pthread_mutex_unlock(&p->lock);
}

void finish_band_pipeline(BandPipeline *p)
{
    join_workers(p); /* each leaves once every band is taken and placed */
    free_pipeline(p);
}

void cancel_band_pipeline(BandPipeline *p)
{
    pthread_mutex_lock(&p->lock);
    p->cancelled = true;
    pthread_cond_broadcast(&p->band_ready);
    pthread_mutex_unlock(&p->lock);
    join_workers(p);
    free_pipeline(p);
}

namespace {

/* The common kinds spelt out, so that the compiler keeps the channel
   counts in registers; each does what the general loop does. */
void map_rgba_row(const PixelMap *map, const BYTE *source, BYTE *target, uint32_t width)
{
    for (uint32_t x = 0; x < width; x++, source += 4, target += 3) {
        unsigned a = source[3];
        target[0] = map->table[0][a][source[map->source[0]]];
        target[1] = map->table[1][a][source[map->source[1]]];
        target[2] = map->table[2][a][source[map->source[2]]];
    }
}

void map_rgb_row(const PixelMap *map, const BYTE *source, BYTE *target, uint32_t width)
{
    for (uint32_t x = 0; x < width; x++, source += 3, target += 3) {
        target[0] = map->table[0][0][source[map->source[0]]];
        target[1] = map->table[1][0][source[map->source[1]]];
        target[2] = map->table[2][0][source[map->source[2]]];
    }
}

void map_any_row(const PixelMap *map, const BYTE *source, BYTE *target, uint32_t width)
{
    const int in = map->in_channels;
    const int out = map->out_channels;
    const bool alpha = in == 2 || in == 4;
    for (uint32_t x = 0; x < width; x++, source += in, target += out) {
        unsigned a = alpha ? source[in - 1] : 0;
        for (int c = 0; c < out; c++)
            target[c] = map->table[c][a][source[map->source[c]]];
    }
}

}  // namespace

void map_row(const PixelMap *map, const BYTE *source, BYTE *target, uint32_t width)
{
    if (map->in_channels == 4 && map->out_channels == 3)
        map_rgba_row(map, source, target, width);
    else if (map->in_channels == 3 && map->out_channels == 3)
        map_rgb_row(map, source, target, width);
    else
        map_any_row(map, source, target, width);
}
