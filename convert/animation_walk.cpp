// tavlin_animation_parse: the chunk walker. The file is walked twice with
// the same rules, first to count the frames and their data chunks, then to
// fill the lists sized by that count; any rule broken on the way gives no
// animation, and the file is then shown as the still PNG it also is.
#include <cstring>

#include <zlib.h>

#include "animation_internal.h"
#include "tavlin_internal.h"

const uint8_t PNG_SIGNATURE[PNG_SIGNATURE_BYTES] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint8_t *put_png_chunk(uint8_t *out, const char *type, const uint8_t *data, uint32_t length)
{
    write_be32(out, length);
    std::memcpy(out + 4, type, 4);
    if (length > 0)
        std::memcpy(out + 8, data, length);
    uLong crc = crc32(0L, out + 4, 4 + length);
    write_be32(out + 8 + length, (uint32_t)crc);
    return out + PNG_CHUNK_OVERHEAD + length;
}

namespace {

/* The PNG format's largest chunk length. */
const uint32_t MAX_CHUNK_LENGTH = 0x7FFFFFFFu;
const uint32_t ACTL_LENGTH = 8;
const uint32_t FCTL_LENGTH = 26;
const uint32_t SEQUENCE_BYTES = 4;

const char *const DECODING_CHUNK_TYPES[ANIMATION_DECODING_CHUNKS] = {"PLTE", "tRNS", "gAMA", "cHRM",
                                                                     "sRGB", "iCCP", "sBIT"};

/* One chunk as the walker meets it. */
struct Chunk {
    size_t offset; /* of its length field */
    uint32_t length;
    char type[5];
    const uint8_t *data;
};

/* Where the walk stands. */
struct Walk {
    TavlinAnimation *animation; /* its lists null while counting */
    bool seen_actl;
    bool seen_idat;
    bool idat_ended;    /* a chunk other than IDAT came after IDAT */
    uint32_t sequence;  /* the next sequence number expected */
    uint32_t frames;    /* fcTLs so far */
    bool current_has_data;
    bool current_uses_idat; /* the current frame is the default image */
    uint32_t data_chunks;
    size_t data_bytes;         /* of the current frame's IDAT chunks so far */
    size_t largest_data_bytes; /* of any frame's */
    size_t fixed_stream_bytes; /* signature, IHDR, the decoding chunks, IEND */
};

bool type_is(const Chunk *chunk, const char *type)
{
    return std::memcmp(chunk->type, type, 4) == 0;
}

/* The chunk at *offset, its CRC checked; false when it is cut short or
   damaged. */
bool read_chunk(const uint8_t *bytes, size_t size, size_t *offset, Chunk *chunk)
{
    if (size - *offset < PNG_CHUNK_OVERHEAD)
        return false;
    const uint8_t *p = bytes + *offset;
    uint32_t length = read_be32(p);
    if (length > MAX_CHUNK_LENGTH || size - *offset - PNG_CHUNK_OVERHEAD < length)
        return false;
    uLong crc = crc32(0L, p + 4, 4 + length);
    if ((uint32_t)crc != read_be32(p + 8 + length))
        return false;
    chunk->offset = *offset;
    chunk->length = length;
    std::memcpy(chunk->type, p + 4, 4);
    chunk->type[4] = '\0';
    chunk->data = p + 8;
    *offset += PNG_CHUNK_OVERHEAD + length;
    return true;
}

bool read_header(const Chunk *chunk, TavlinAnimation *animation)
{
    if (!type_is(chunk, "IHDR") || chunk->length != PNG_IHDR_LENGTH)
        return false;
    animation->width = read_be32(chunk->data);
    animation->height = read_be32(chunk->data + 4);
    animation->bit_depth = chunk->data[8];
    animation->color_type = chunk->data[9];
    animation->interlace = chunk->data[12];
    return animation->width > 0 && animation->height > 0;
}

bool read_actl(const Chunk *chunk, Walk *walk)
{
    if (walk->seen_actl || walk->seen_idat || chunk->length != ACTL_LENGTH)
        return false;
    walk->seen_actl = true;
    walk->animation->frame_count = read_be32(chunk->data);
    walk->animation->plays = read_be32(chunk->data + 4);
    return walk->animation->frame_count > 0;
}

bool take_sequence(const Chunk *chunk, Walk *walk)
{
    if (read_be32(chunk->data) != walk->sequence)
        return false;
    walk->sequence++;
    return true;
}

/* The frame's rectangle lies on the canvas; the first is the canvas. */
bool frame_fits(const TavlinFrame *frame, const TavlinAnimation *animation, uint32_t index)
{
    if (frame->width == 0 || frame->height == 0)
        return false;
    if ((uint64_t)frame->x_offset + frame->width > animation->width ||
        (uint64_t)frame->y_offset + frame->height > animation->height)
        return false;
    if (frame->dispose_op > TAVLIN_DISPOSE_PREVIOUS || frame->blend_op > TAVLIN_BLEND_OVER)
        return false;
    if (index == 0)
        return frame->x_offset == 0 && frame->y_offset == 0 && frame->width == animation->width &&
               frame->height == animation->height;
    return true;
}

void read_frame_fields(const uint8_t *data, TavlinFrame *frame)
{
    frame->width = read_be32(data + 4);
    frame->height = read_be32(data + 8);
    frame->x_offset = read_be32(data + 12);
    frame->y_offset = read_be32(data + 16);
    frame->delay_num = (uint16_t)(data[20] << 8 | data[21]);
    frame->delay_den = (uint16_t)(data[22] << 8 | data[23]);
    frame->dispose_op = data[24];
    frame->blend_op = data[25];
}

void end_frame_stream(Walk *walk)
{
    if (walk->data_bytes > walk->largest_data_bytes)
        walk->largest_data_bytes = walk->data_bytes;
}

bool read_fctl(const Chunk *chunk, Walk *walk)
{
    TavlinAnimation *animation = walk->animation;
    if (!walk->seen_actl || chunk->length != FCTL_LENGTH || !take_sequence(chunk, walk))
        return false;
    if (walk->frames >= animation->frame_count || (walk->frames > 0 && !walk->current_has_data))
        return false;
    TavlinFrame frame;
    read_frame_fields(chunk->data, &frame);
    frame.first_data = walk->data_chunks;
    frame.data_count = 0;
    if (!frame_fits(&frame, animation, walk->frames))
        return false;
    end_frame_stream(walk);
    if (animation->frames != NULL)
        animation->frames[walk->frames] = frame;
    walk->current_uses_idat = !walk->seen_idat;
    walk->current_has_data = false;
    walk->data_bytes = 0;
    walk->frames++;
    if (walk->current_uses_idat)
        animation->default_is_frame = 1;
    return true;
}

/* One data chunk of the current frame: `skip` bytes of sequence number
   before the compressed data (4 in fdAT, none in IDAT). */
void add_frame_data(const Chunk *chunk, uint32_t skip, Walk *walk)
{
    TavlinAnimation *animation = walk->animation;
    if (animation->data != NULL) {
        animation->data[walk->data_chunks] = FileSpan{chunk->offset + 8 + skip, chunk->length - skip};
        animation->frames[walk->frames - 1].data_count++;
    }
    walk->data_chunks++;
    walk->current_has_data = true;
    walk->data_bytes += PNG_CHUNK_OVERHEAD + chunk->length - skip;
}

bool read_idat(const Chunk *chunk, Walk *walk)
{
    if (walk->idat_ended)
        return false;
    walk->seen_idat = true;
    if (walk->seen_actl && walk->current_uses_idat && walk->frames > 0)
        add_frame_data(chunk, 0, walk);
    return true;
}

bool read_fdat(const Chunk *chunk, Walk *walk)
{
    if (!walk->seen_actl || chunk->length < SEQUENCE_BYTES || !take_sequence(chunk, walk))
        return false;
    if (walk->frames == 0 || walk->current_uses_idat)
        return false; /* fdAT before its fcTL */
    add_frame_data(chunk, SEQUENCE_BYTES, walk);
    return true;
}

/* The chunks before IDAT that a frame's stream carries, and those that
   the view reads; the first of each kind counts. */
void note_ancillary(const Chunk *chunk, Walk *walk)
{
    TavlinAnimation *animation = walk->animation;
    if (walk->seen_idat)
        return;
    for (int i = 0; i < ANIMATION_DECODING_CHUNKS; i++)
        if (type_is(chunk, DECODING_CHUNK_TYPES[i]) && animation->decoding[i].length == 0) {
            animation->decoding[i] = FileSpan{chunk->offset, PNG_CHUNK_OVERHEAD + chunk->length};
            walk->fixed_stream_bytes += PNG_CHUNK_OVERHEAD + chunk->length;
        }
    FileSpan data = {chunk->offset + 8, chunk->length};
    if (type_is(chunk, "bKGD") && animation->background.length == 0)
        animation->background = data;
    else if (type_is(chunk, "pHYs") && animation->resolution.length == 0)
        animation->resolution = data;
    if (type_is(chunk, "gAMA") && animation->gamma.length == 0)
        animation->gamma = data;
    else if (type_is(chunk, "sRGB") && animation->srgb.length == 0)
        animation->srgb = data;
}

bool read_body_chunk(const Chunk *chunk, Walk *walk)
{
    if (type_is(chunk, "IDAT"))
        return read_idat(chunk, walk);
    if (walk->seen_idat)
        walk->idat_ended = true;
    if (type_is(chunk, "acTL"))
        return read_actl(chunk, walk);
    if (type_is(chunk, "fcTL"))
        return read_fctl(chunk, walk);
    if (type_is(chunk, "fdAT"))
        return read_fdat(chunk, walk);
    if (type_is(chunk, "IHDR"))
        return false;
    note_ancillary(chunk, walk);
    return true;
}

/* Every frame that acTL announced came, each with its data. */
bool walk_complete(const Walk *walk)
{
    return walk->seen_actl && walk->seen_idat && walk->frames == walk->animation->frame_count &&
           walk->current_has_data;
}

bool walk_file(TavlinAnimation *animation, Walk *walk)
{
    const uint8_t *bytes = animation->bytes;
    size_t size = animation->size;
    if (size < PNG_SIGNATURE_BYTES || std::memcmp(bytes, PNG_SIGNATURE, PNG_SIGNATURE_BYTES) != 0)
        return false;
    size_t offset = PNG_SIGNATURE_BYTES;
    Chunk chunk;
    if (!read_chunk(bytes, size, &offset, &chunk) || !read_header(&chunk, animation))
        return false;
    std::memset(walk, 0, sizeof *walk);
    walk->animation = animation;
    walk->fixed_stream_bytes = PNG_SIGNATURE_BYTES + 2 * PNG_CHUNK_OVERHEAD + PNG_IHDR_LENGTH;
    for (;;) {
        if (!read_chunk(bytes, size, &offset, &chunk))
            return false;
        if (type_is(&chunk, "IEND"))
            break;
        if (!read_body_chunk(&chunk, walk))
            return false;
    }
    end_frame_stream(walk);
    animation->largest_stream = walk->fixed_stream_bytes + walk->largest_data_bytes;
    return walk_complete(walk);
}

void clear_walk_results(TavlinAnimation *animation)
{
    std::memset(animation->decoding, 0, sizeof animation->decoding);
    animation->background = FileSpan{0, 0};
    animation->resolution = FileSpan{0, 0};
    animation->gamma = FileSpan{0, 0};
    animation->srgb = FileSpan{0, 0};
    animation->default_is_frame = 0;
    animation->largest_stream = 0;
}

/* The lists, sized by the counting walk. */
bool allocate_lists(TavlinAnimation *animation, const Walk *counted)
{
    animation->frames =
        static_cast<TavlinFrame *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, counted->frames * sizeof(TavlinFrame)));
    animation->data = static_cast<FileSpan *>(
        GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, counted->data_chunks * sizeof(FileSpan)));
    animation->data_count = counted->data_chunks;
    return animation->frames != NULL && animation->data != NULL;
}

}  // namespace

extern "C" TavlinAnimation *tavlin_animation_parse(const void *bytes, size_t size)
{
    if (bytes == NULL)
        return NULL;
    TavlinAnimation *animation =
        static_cast<TavlinAnimation *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(TavlinAnimation)));
    if (animation == NULL)
        return NULL;
    animation->bytes = static_cast<const uint8_t *>(bytes);
    animation->size = size;
    Walk walk;
    bool ok = walk_file(animation, &walk) && allocate_lists(animation, &walk);
    if (ok) {
        clear_walk_results(animation);
        ok = walk_file(animation, &walk);
    }
    if (!ok) {
        tavlin_animation_free(animation);
        return NULL;
    }
    return animation;
}

extern "C" void tavlin_animation_free(TavlinAnimation *animation)
{
    if (animation == NULL)
        return;
    if (animation->frames != NULL)
        GlobalFree(animation->frames);
    if (animation->data != NULL)
        GlobalFree(animation->data);
    GlobalFree(animation);
}

extern "C" uint32_t tavlin_animation_width(const TavlinAnimation *animation)
{
    return animation->width;
}

extern "C" uint32_t tavlin_animation_height(const TavlinAnimation *animation)
{
    return animation->height;
}

extern "C" uint32_t tavlin_animation_frame_count(const TavlinAnimation *animation)
{
    return animation->frame_count;
}

extern "C" uint32_t tavlin_animation_plays(const TavlinAnimation *animation)
{
    return animation->plays;
}

extern "C" int tavlin_animation_default_is_frame(const TavlinAnimation *animation)
{
    return animation->default_is_frame;
}

extern "C" const TavlinFrame *tavlin_animation_frame(const TavlinAnimation *animation, uint32_t index)
{
    return index < animation->frame_count ? &animation->frames[index] : NULL;
}

extern "C" uint32_t tavlin_frame_delay_ms(const TavlinFrame *frame)
{
    uint32_t den = frame->delay_den != 0 ? frame->delay_den : TAVLIN_DEFAULT_DELAY_DEN;
    return (uint32_t)((uint64_t)frame->delay_num * 1000 / den);
}
