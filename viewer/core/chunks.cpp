/* The Image Details text: a PNG file's chunks and what they say, a BMP
   file's headers (chunks.h). The file is read once from its start; of each
   chunk at most DETAILS_CHUNK_READ_MAX bytes are kept in memory, the rest
   passes through the CRC only. */
#include "chunks.h"

#include "bmp_check.h"
#include "bmp_file.h"
#include "tavlin_layout.h"
#include "viewer_core.h"

#include <lcms2.h>
#include <zlib.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

/* The largest chunk length the PNG format allows. */
constexpr uint32_t PNG_LENGTH_MAX = 0x7FFFFFFFu;
constexpr size_t PASS_BLOCK = 64 << 10;
/* Of the BMP file: its file header, the longest header, four masks and a
   full colour table. */
constexpr size_t BMP_FRONT_MAX = BMP_FILE_HEADER_SIZE + 124 + 16 + 256 * 4;
constexpr size_t NOTE_ROOM = 200;

const BYTE PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

/* The file, or bytes in memory, read forward. */
struct Source {
    HANDLE file;
    const BYTE *bytes;
    uint64_t size;
    uint64_t position;
};

int read_source(Source *source, void *into, size_t count)
{
    if (count > source->size - source->position)
        return 0;
    if (source->bytes) {
        memcpy(into, source->bytes + source->position, count);
    } else {
        BYTE *at = (BYTE *)into;
        for (size_t done = 0; done < count;) {
            DWORD want = (DWORD)(count - done > PASS_BLOCK ? PASS_BLOCK : count - done), got = 0;
            if (!ReadFile(source->file, at + done, want, &got, NULL) || got == 0)
                return 0;
            done += got;
        }
    }
    source->position += count;
    return 1;
}

/* --- The text --- */

int grow_text(DetailsText *d, size_t more)
{
    size_t need = d->length + more + 1;
    if (need <= d->capacity)
        return 1;
    size_t capacity = d->capacity ? d->capacity : 4096;
    while (capacity < need)
        capacity *= 2;
    char *grown = (char *)realloc(d->text, capacity);
    if (!grown)
        return 0;
    d->text = grown;
    d->capacity = capacity;
    return 1;
}

void append_raw(DetailsText *d, const char *bytes, size_t count)
{
    if (!d->text)
        return;
    if (!grow_text(d, count)) {
        free(d->text);
        d->text = NULL;
        return;
    }
    memcpy(d->text + d->length, bytes, count);
    d->length += count;
    d->text[d->length] = '\0';
}

/* Appends count bytes; past DETAILS_TEXT_MAX nothing more goes in. */
void add_bytes(DetailsText *d, const char *bytes, size_t count)
{
    if (d->cut)
        return;
    if (d->length + count > DETAILS_TEXT_MAX)
        d->cut = 1;
    else
        append_raw(d, bytes, count);
}

void add_text(DetailsText *d, const char *text)
{
    add_bytes(d, text, strlen(text));
}

void add_line(DetailsText *d, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

void add_line(DetailsText *d, const char *format, ...)
{
    char line[DIALOG_LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    add_text(d, line);
    add_text(d, "\r\n");
}

/* The length of the UTF-8 sequence at p (at most left bytes), 0 when it
   is not one (overlong forms, surrogates and values past U+10FFFF too). */
size_t utf8_sequence(const BYTE *p, size_t left)
{
    BYTE c = p[0];
    if (c < 0x80)
        return 1;
    size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || length > left)
        return 0;
    for (size_t i = 1; i < length; i++)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F) || (c == 0xF0 && p[1] < 0x90) ||
        (c == 0xF4 && p[1] > 0x8F))
        return 0;
    return length;
}

#define VALUE_LATIN1 0
#define VALUE_UTF8 1

/* A text value from the file, on indented lines: a line break of any kind
   starts a new line, other control characters become '?', Latin-1 becomes
   UTF-8. Gives 1 when bytes that are no UTF-8 were replaced. */
int add_value(DetailsText *d, const char *prefix, const BYTE *bytes, size_t count, int encoding)
{
    char out[DETAILS_VALUE_MAX * 4 + 64];
    size_t n = 0;
    int invalid = 0;
    add_text(d, prefix);
    for (size_t i = 0; i < count && n + 8 < sizeof out;) {
        BYTE c = bytes[i];
        if (c == '\r' || c == '\n') {
            i += c == '\r' && i + 1 < count && bytes[i + 1] == '\n' ? 2 : 1;
            memcpy(out + n, "\r\n\t", 3);
            n += 3;
        } else if (c < 0x20 || c == 0x7F) {
            out[n++] = '?';
            i++;
        } else if (c < 0x80) {
            out[n++] = (char)c;
            i++;
        } else if (encoding == VALUE_LATIN1) {
            out[n++] = (char)(0xC0 | c >> 6);
            out[n++] = (char)(0x80 | (c & 0x3F));
            i++;
        } else {
            size_t length = utf8_sequence(bytes + i, count - i);
            if (length == 0) {
                out[n++] = '?';
                invalid = 1;
                i++;
            } else {
                memcpy(out + n, bytes + i, length);
                n += length;
                i += length;
            }
        }
    }
    add_bytes(d, out, n);
    add_text(d, "\r\n");
    return invalid;
}

/* A text value on its own lines: of the `total` bytes it has, the first
   (at most DETAILS_VALUE_MAX) of the `count` at hand. */
void add_text_value(DetailsText *d, const BYTE *bytes, size_t count, uint64_t total, int encoding)
{
    size_t shown = count > DETAILS_VALUE_MAX ? DETAILS_VALUE_MAX : count;
    if (add_value(d, "\t", bytes, shown, encoding))
        add_line(d, "\t(bytes that are not UTF-8 shown as ?)");
    if (shown < total)
        add_line(d, "\t(cut: the first %zu of %llu bytes shown)", shown, (unsigned long long)total);
}

/* --- Decompression --- */

/* How an inflate ended. */
#define INFLATED_WHOLE 0   /* the stream ended */
#define INFLATED_CUT 1     /* the limit was reached first */
#define INFLATED_SHORT 2   /* the input ended first */
#define INFLATED_DAMAGED 3 /* not a zlib stream, or a broken one */

/* Inflates at most limit bytes of the zlib stream into a new block (*out,
   the caller's to free()), their count in *made; gives INFLATED_... */
int inflate_limited(const BYTE *in, size_t in_size, size_t limit, BYTE **out, size_t *made)
{
    *made = 0;
    *out = (BYTE *)malloc(limit + 1);
    if (!*out)
        return INFLATED_DAMAGED;
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK)
        return INFLATED_DAMAGED;
    stream.next_in = (Bytef *)in;
    stream.avail_in = (uInt)(in_size > 0x7FFFFFFF ? 0x7FFFFFFF : in_size);
    stream.next_out = *out;
    stream.avail_out = (uInt)limit;
    int result = inflate(&stream, Z_FINISH);
    *made = limit - stream.avail_out;
    inflateEnd(&stream);
    if (result == Z_STREAM_END)
        return INFLATED_WHOLE;
    if (result != Z_OK && result != Z_BUF_ERROR)
        return INFLATED_DAMAGED;
    return stream.avail_out == 0 ? INFLATED_CUT : INFLATED_SHORT;
}

/* --- PNG chunks --- */

struct Chunk {
    char type[5];
    uint32_t length;
    const BYTE *data; /* the first `held` bytes of the data */
    size_t held;
};

/* The NUL-ended keyword at the start of the data (1 to 79 bytes), its
   length; 0 when there is none. */
size_t keyword_length(const Chunk *c)
{
    size_t limit = c->held < 80 ? c->held : 80;
    const void *nul = memchr(c->data, 0, limit);
    return nul ? (size_t)((const BYTE *)nul - c->data) : 0;
}

void add_keyword_line(DetailsText *d, const Chunk *c, size_t length, const char *after)
{
    char keyword[81];
    memcpy(keyword, c->data, length);
    keyword[length] = '\0';
    for (size_t i = 0; i < length; i++)
        if ((BYTE)keyword[i] < 0x20 || (BYTE)keyword[i] >= 0x7F)
            keyword[i] = '?';
    add_line(d, "\tKeyword: %s%s", keyword, after);
}

int chunk_whole(const Chunk *c)
{
    return c->held == c->length;
}

void describe_text(DetailsText *d, const Chunk *c)
{
    size_t k = keyword_length(c);
    if (k == 0) {
        add_line(d, "\t(no keyword: not a valid text chunk)");
        return;
    }
    add_keyword_line(d, c, k, "");
    add_text_value(d, c->data + k + 1, c->held - k - 1, c->length - k - 1, VALUE_LATIN1);
}

/* The compressed text from `at`, inflated within DETAILS_INFLATE_MAX. */
void add_compressed_value(DetailsText *d, const Chunk *c, size_t at, int encoding)
{
    BYTE *text = NULL;
    size_t made = 0;
    int ended = inflate_limited(c->data + at, c->held - at, DETAILS_INFLATE_MAX, &text, &made);
    if (made > 0 || ended == INFLATED_WHOLE)
        add_text_value(d, text, made, made, encoding);
    free(text);
    if (ended == INFLATED_CUT)
        add_line(d, "\t(cut: the text inflates to more than %zu bytes; no more was inflated)", DETAILS_INFLATE_MAX);
    else if (ended == INFLATED_SHORT && !chunk_whole(c))
        add_line(d, "\t(cut: only the first %zu bytes of the chunk were read)", c->held);
    else if (ended != INFLATED_WHOLE)
        add_line(d, "\t(the compressed text is damaged%s)", made > 0 ? " past here" : "");
}

void describe_ztxt(DetailsText *d, const Chunk *c)
{
    size_t k = keyword_length(c);
    if (k == 0 || k + 2 > c->held || c->data[k + 1] != 0) {
        add_line(d, "\t(no keyword or an unknown compression: not a valid zTXt chunk)");
        return;
    }
    add_keyword_line(d, c, k, " (compressed)");
    add_compressed_value(d, c, k + 2, VALUE_LATIN1);
}

/* The NUL-ended field at data[at...], its length (the NUL not counted);
   the size left when there is no NUL. */
size_t field_length(const Chunk *c, size_t at)
{
    const void *nul = at < c->held ? memchr(c->data + at, 0, c->held - at) : NULL;
    return nul ? (size_t)((const BYTE *)nul - (c->data + at)) : c->held - (at < c->held ? at : c->held);
}

void describe_itxt(DetailsText *d, const Chunk *c)
{
    size_t k = keyword_length(c);
    if (k == 0 || k + 3 > c->held) {
        add_line(d, "\t(no keyword: not a valid iTXt chunk)");
        return;
    }
    int compressed = c->data[k + 1];
    size_t at = k + 3;
    size_t language = field_length(c, at);
    size_t translated_at = at + language + 1;
    size_t translated = field_length(c, translated_at);
    size_t text_at = translated_at + translated + 1;
    if (text_at > c->held) {
        add_line(d, "\t(the language or translated keyword has no end: not a valid iTXt chunk)");
        return;
    }
    add_keyword_line(d, c, k, compressed ? " (compressed)" : "");
    add_value(d, "\tLanguage: ", c->data + at, language > 80 ? 80 : language, VALUE_UTF8);
    if (translated > 0 && add_value(d, "\tTranslated keyword: ", c->data + translated_at,
                                    translated > 200 ? 200 : translated, VALUE_UTF8))
        add_line(d, "\t(bytes that are not UTF-8 shown as ?)");
    if (compressed) {
        add_compressed_value(d, c, text_at, VALUE_UTF8);
        return;
    }
    add_text_value(d, c->data + text_at, c->held - text_at, c->length - text_at, VALUE_UTF8);
}

const char *const COLOUR_TYPE_WORDS[] = {"gray", "", "RGB", "palette", "gray and alpha", "", "RGBA"};

void describe_ihdr(DetailsText *d, const Chunk *c)
{
    if (c->length != 13 || c->held < 13)
        return;
    BYTE type = c->data[9];
    add_line(d, "\t%lu x %lu pixels, %u bits per sample, %s, %s", (unsigned long)read_be32(c->data),
             (unsigned long)read_be32(c->data + 4), c->data[8], type <= 6 ? COLOUR_TYPE_WORDS[type] : "unknown colour type",
             c->data[12] ? "interlaced (Adam7)" : "not interlaced");
}

void describe_time(DetailsText *d, const Chunk *c)
{
    if (c->held == 7)
        add_line(d, "\tLast changed: %04u-%02u-%02u %02u:%02u:%02u UTC", read_be16(c->data), c->data[2], c->data[3],
                 c->data[4], c->data[5], c->data[6]);
}

void describe_phys(DetailsText *d, const Chunk *c)
{
    if (c->held != 9)
        return;
    DWORD x = read_be32(c->data), y = read_be32(c->data + 4);
    if (c->data[8] == 1)
        add_line(d, "\t%lu x %lu pixels per metre (%.0f x %.0f dpi)", (unsigned long)x, (unsigned long)y,
                 x * 0.0254, y * 0.0254);
    else
        add_line(d, "\t%lu x %lu pixels per unit (aspect ratio only)", (unsigned long)x, (unsigned long)y);
}

void describe_sbit(DetailsText *d, const Chunk *c)
{
    static const char *const names[] = {"first", "second", "third", "fourth"};
    char line[DIALOG_LINE_SIZE] = "\tSignificant bits:";
    for (size_t i = 0; i < c->held && i < 4; i++)
        append_line(line, sizeof line, " %s %u", names[i], c->data[i]);
    add_line(d, "%s", line);
}

void describe_actl(DetailsText *d, const Chunk *c)
{
    if (c->held != 8)
        return;
    DWORD plays = read_be32(c->data + 4);
    if (plays == 0)
        add_line(d, "\tAnimation: %lu frames, played for ever", (unsigned long)read_be32(c->data));
    else
        add_line(d, "\tAnimation: %lu frames, played %lu times", (unsigned long)read_be32(c->data), (unsigned long)plays);
}

void describe_gama(DetailsText *d, const Chunk *c)
{
    if (c->held == 4)
        add_line(d, "\tGamma: %.5f", read_be32(c->data) / 100000.0);
}

void describe_srgb(DetailsText *d, const Chunk *c)
{
    static const char *const intents[] = {"perceptual", "relative colorimetric", "saturation",
                                          "absolute colorimetric"};
    if (c->held == 1)
        add_line(d, "\tsRGB, rendering intent %s", c->data[0] < 4 ? intents[c->data[0]] : "unknown");
}

void describe_plte(DetailsText *d, const Chunk *c)
{
    add_line(d, "\t%lu entries%s", (unsigned long)(c->length / 3), c->length % 3 ? " (and a broken one)" : "");
}

void describe_trns(DetailsText *d, const Chunk *c)
{
    if (c->held == 2)
        add_line(d, "\tTransparent gray level %u", read_be16(c->data));
    else if (c->held == 6)
        add_line(d, "\tTransparent colour %u, %u, %u", read_be16(c->data), read_be16(c->data + 2), read_be16(c->data + 4));
    add_line(d, "\t(%lu alpha entries when the image has a palette)", (unsigned long)c->length);
}

/* The profile's description tag, "" when it has none or is no profile. */
void profile_description(const BYTE *profile, size_t size, char *text, size_t text_size)
{
    text[0] = '\0';
    cmsHPROFILE handle = cmsOpenProfileFromMem(profile, (cmsUInt32Number)size);
    if (!handle)
        return;
    cmsUInt32Number got = cmsGetProfileInfoASCII(handle, cmsInfoDescription, "en", "US", text,
                                                 (cmsUInt32Number)text_size);
    if (got == 0)
        text[0] = '\0';
    text[text_size - 1] = '\0';
    cmsCloseProfile(handle);
}

void describe_iccp(DetailsText *d, const Chunk *c)
{
    size_t k = keyword_length(c);
    if (k == 0 || k + 2 > c->held) {
        add_line(d, "\t(no profile name: not a valid iCCP chunk)");
        return;
    }
    add_value(d, "\tProfile name: ", c->data, k, VALUE_LATIN1);
    BYTE *profile = NULL;
    size_t made = 0;
    int whole = inflate_limited(c->data + k + 2, c->held - k - 2, DETAILS_PROFILE_MAX, &profile, &made) ==
                INFLATED_WHOLE;
    char description[256];
    description[0] = '\0';
    if (whole)
        profile_description(profile, made, description, sizeof description);
    free(profile);
    if (!whole)
        add_line(d, "\t(the profile is damaged or larger than %zu bytes)", DETAILS_PROFILE_MAX);
    else if (description[0] == '\0')
        add_line(d, "\tProfile: %zu bytes, no description (or not a profile)", made);
    else {
        add_line(d, "\tProfile: %zu bytes", made);
        add_value(d, "\tDescription: ", (const BYTE *)description, strlen(description), VALUE_UTF8);
    }
}

/* --- eXIf: the TIFF structure, every offset checked against its size --- */

struct Tiff {
    const BYTE *data;
    size_t size;
    int big_endian;
};

DWORD tiff32(const Tiff *t, size_t at)
{
    const BYTE *p = t->data + at;
    return t->big_endian ? read_be32(p) : read_le32(p);
}

WORD tiff16(const Tiff *t, size_t at)
{
    const BYTE *p = t->data + at;
    return t->big_endian ? read_be16(p) : read_le16(p);
}

#define TIFF_ASCII 2
#define TIFF_SHORT 3
#define TIFF_LONG 4
#define TIFF_RATIONAL 5

struct TiffField {
    WORD tag;
    const char *name;
};

const TiffField MAIN_FIELDS[] = {{0x010F, "Make"},     {0x0110, "Model"},  {0x0131, "Software"},
                                 {0x0132, "DateTime"}, {0x013B, "Artist"}, {0x8298, "Copyright"}};
const TiffField EXIF_FIELDS[] = {{0x9003, "DateTimeOriginal"}, {0x829A, "ExposureTime"}, {0x829D, "FNumber"},
                                 {0x8827, "ISOSpeedRatings"},  {0x920A, "FocalLength"},  {0xA434, "LensModel"}};
constexpr WORD TAG_ORIENTATION = 0x0112;
constexpr WORD TAG_EXIF_IFD = 0x8769;
constexpr unsigned IFD_ENTRIES_MAX = 1000;

const char *field_name(const TiffField *fields, size_t count, WORD tag)
{
    for (size_t i = 0; i < count; i++)
        if (fields[i].tag == tag)
            return fields[i].name;
    return NULL;
}

/* Where an entry's value stands: inside the entry when it fits in 4
   bytes; 0 when it would lie outside the data. */
size_t value_place(const Tiff *t, size_t entry, size_t bytes)
{
    if (bytes <= 4)
        return entry + 8;
    DWORD at = tiff32(t, entry + 8);
    return at >= 8 && at <= t->size && bytes <= t->size - at ? at : 0;
}

void add_tiff_value(DetailsText *d, const Tiff *t, size_t entry, const char *name)
{
    WORD type = tiff16(t, entry + 2);
    DWORD count = tiff32(t, entry + 4);
    size_t unit = type == TIFF_ASCII      ? 1
                  : type == TIFF_SHORT    ? 2
                  : type == TIFF_LONG     ? 4
                  : type == TIFF_RATIONAL ? 8
                                          : 0;
    if (unit == 0 || count == 0 || count > t->size / unit)
        return;
    size_t at = value_place(t, entry, count * unit);
    if (at == 0)
        return;
    if (type == TIFF_ASCII) {
        const void *nul = memchr(t->data + at, 0, count);
        size_t length = nul ? (size_t)((const BYTE *)nul - (t->data + at)) : count;
        char prefix[64];
        snprintf(prefix, sizeof prefix, "\t%s: ", name);
        add_value(d, prefix, t->data + at, length > 200 ? 200 : length, VALUE_UTF8);
    } else if (type == TIFF_RATIONAL) {
        DWORD num = tiff32(t, at), den = tiff32(t, at + 4);
        if (den != 0)
            add_line(d, "\t%s: %lu/%lu (%.4g)", name, (unsigned long)num, (unsigned long)den, (double)num / den);
    } else {
        add_line(d, "\t%s: %lu", name, (unsigned long)(type == TIFF_SHORT ? tiff16(t, at) : tiff32(t, at)));
    }
}

/* The entries of the directory at `at` that the table names; the Exif
   directory's offset, when there is one, into *exif_at. */
void walk_ifd(DetailsText *d, const Tiff *t, size_t at, const TiffField *fields, size_t field_count,
              size_t *exif_at)
{
    if (at < 8 || at > t->size - 2 || t->size < 10)
        return;
    unsigned entries = tiff16(t, at);
    if (entries > IFD_ENTRIES_MAX || entries > (t->size - at - 2) / 12)
        entries = (unsigned)((t->size - at - 2) / 12);
    for (unsigned i = 0; i < entries; i++) {
        size_t entry = at + 2 + 12 * (size_t)i;
        WORD tag = tiff16(t, entry);
        if (exif_at && tag == TAG_EXIF_IFD && tiff16(t, entry + 2) == TIFF_LONG)
            *exif_at = tiff32(t, entry + 8);
        else if (exif_at && tag == TAG_ORIENTATION && tiff16(t, entry + 2) == TIFF_SHORT) {
            unsigned value = tiff16(t, entry + 8);
            const char *words = exif_orientation_text(value);
            add_line(d, "\tOrientation: %u%s%s%s", value, words[0] ? " (" : " (not a valid value", words,
                     ")");
        } else if (const char *name = field_name(fields, field_count, tag))
            add_tiff_value(d, t, entry, name);
    }
}

void describe_exif(DetailsText *d, const Chunk *c)
{
    Tiff t = {c->data, c->held, 0};
    if (c->held < 8 || !((memcmp(c->data, "II*\0", 4) == 0) || (memcmp(c->data, "MM\0*", 4) == 0))) {
        add_line(d, "\t(not a TIFF structure)");
        return;
    }
    t.big_endian = c->data[0] == 'M';
    size_t exif_at = 0;
    walk_ifd(d, &t, tiff32(&t, 4), MAIN_FIELDS, sizeof MAIN_FIELDS / sizeof MAIN_FIELDS[0], &exif_at);
    if (exif_at)
        walk_ifd(d, &t, exif_at, EXIF_FIELDS, sizeof EXIF_FIELDS / sizeof EXIF_FIELDS[0], NULL);
}

struct ChunkReader {
    const char *type;
    size_t keep; /* bytes of the data looked at */
    void (*describe)(DetailsText *, const Chunk *);
};

const ChunkReader READERS[] = {
    {"IHDR", 13, describe_ihdr},          {"PLTE", 0, describe_plte},
    {"tRNS", 6, describe_trns},           {"gAMA", 4, describe_gama},
    {"sRGB", 1, describe_srgb},           {"sBIT", 4, describe_sbit},
    {"pHYs", 9, describe_phys},           {"tIME", 7, describe_time},
    {"acTL", 8, describe_actl},           {"tEXt", 80 + DETAILS_VALUE_MAX, describe_text},
    {"zTXt", DETAILS_CHUNK_READ_MAX, describe_ztxt}, {"iTXt", DETAILS_CHUNK_READ_MAX, describe_itxt},
    {"iCCP", DETAILS_CHUNK_READ_MAX, describe_iccp}, {"eXIf", 1 << 16, describe_exif},
};

const ChunkReader *reader_for(const char *type)
{
    for (const ChunkReader &r : READERS)
        if (memcmp(r.type, type, 4) == 0)
            return &r;
    return NULL;
}

void printable_type(const BYTE *raw, char type[5])
{
    for (int i = 0; i < 4; i++)
        type[i] = (raw[i] >= 'A' && raw[i] <= 'Z') || (raw[i] >= 'a' && raw[i] <= 'z') ? (char)raw[i] : '?';
    type[4] = '\0';
}

/* Passes count bytes through the CRC. */
int pass_through(Source *source, uint64_t count, uLong *crc, BYTE *block)
{
    while (count > 0) {
        size_t step = count > PASS_BLOCK ? PASS_BLOCK : (size_t)count;
        if (!read_source(source, block, step))
            return 0;
        *crc = crc32(*crc, block, (uInt)step);
        count -= step;
    }
    return 1;
}

/* One chunk, from its length on; gives 0 when the listing ends with it. */
int list_chunk(DetailsText *d, Source *source, BYTE *held, BYTE *block, int *ended)
{
    BYTE head[8];
    if (!read_source(source, head, sizeof head)) {
        add_line(d, "(the file ends inside a chunk's length and type: %llu bytes after the last chunk)",
                 (unsigned long long)(source->size - source->position));
        return 0;
    }
    Chunk c;
    c.length = read_be32(head);
    printable_type(head + 4, c.type);
    uint64_t left = source->size - source->position;
    if (c.length > PNG_LENGTH_MAX || (uint64_t)c.length + 4 > left) {
        add_line(d, "%s\t%lu bytes\tits length runs past the end of the file (%llu bytes left): the listing "
                    "stops here",
                 c.type, (unsigned long)c.length, (unsigned long long)left);
        return 0;
    }
    const ChunkReader *reader = reader_for(c.type);
    size_t keep = reader ? (reader->keep && reader->keep < c.length ? reader->keep : c.length) : 0;
    if (keep > DETAILS_CHUNK_READ_MAX)
        keep = DETAILS_CHUNK_READ_MAX;
    uLong crc = crc32(crc32(0, NULL, 0), head + 4, 4);
    BYTE stored[4];
    if (!read_source(source, held, keep))
        return 0;
    crc = crc32(crc, held, (uInt)keep);
    if (!pass_through(source, c.length - keep, &crc, block) || !read_source(source, stored, 4))
        return 0;
    c.data = held;
    c.held = keep;
    add_line(d, "%s\t%lu bytes\tCRC %s", c.type, (unsigned long)c.length, read_be32(stored) == crc ? "good" : "BAD");
    if (reader)
        reader->describe(d, &c);
    *ended = memcmp(c.type, "IEND", 4) == 0;
    return 1;
}

void list_png(DetailsText *d, Source *source)
{
    add_line(d, "PNG file, %llu bytes", (unsigned long long)source->size);
    add_line(d, "Chunks in file order (type, length, CRC):");
    BYTE *held = (BYTE *)malloc(DETAILS_CHUNK_READ_MAX);
    BYTE *block = (BYTE *)malloc(PASS_BLOCK);
    int ended = 0;
    unsigned long count = 0;
    if (!held || !block)
        add_line(d, "(out of memory)");
    else
        while (!ended && !d->cut && list_chunk(d, source, held, block, &ended))
            count++;
    free(block);
    free(held);
    if (ended && source->position < source->size)
        add_line(d, "(%llu bytes after IEND)", (unsigned long long)(source->size - source->position));
    else if (!ended && !d->cut)
        add_line(d, "(no IEND chunk)");
    add_line(d, "%lu chunks listed", count);
}

/* --- BMP --- */

const char *header_kind_name(int kind)
{
    switch (kind) {
    case TAVLIN_HEADER_CORE: return "BITMAPCOREHEADER (old-style)";
    case TAVLIN_HEADER_INFO: return "BITMAPINFOHEADER";
    case TAVLIN_HEADER_V2: return "BITMAPV2INFOHEADER";
    case TAVLIN_HEADER_V3: return "BITMAPV3INFOHEADER";
    case TAVLIN_HEADER_V4: return "BITMAPV4HEADER";
    }
    return "BITMAPV5HEADER";
}

const char *bmp_compression_name(uint32_t compression)
{
    static const char *const names[] = {"BI_RGB (none)", "BI_RLE8", "BI_RLE4", "BI_BITFIELDS", "BI_JPEG", "BI_PNG",
                                        "BI_ALPHABITFIELDS"};
    return compression < sizeof names / sizeof names[0] ? names[compression] : "unknown";
}

void describe_colour_space(DetailsText *d, const BYTE *h, size_t size, const tavlin_dib_layout *layout)
{
    if (layout->header_kind < TAVLIN_HEADER_V4 || size < TAVLIN_V4_HEADER_SIZE)
        return;
    DWORD type = read_le32(h + 56);
    const char *name = type == 0 ? "calibrated RGB (endpoints and gamma in the header)"
                       : type == 0x73524742 ? "sRGB"
                       : type == 0x57696E20 ? "the system's default (Win)"
                       : type == 0x4C494E4B ? "a linked profile (LINK)"
                       : type == 0x4D424544 ? "an embedded profile (MBED)"
                                            : "unknown";
    add_line(d, "Colour space:\t%s", name);
    if (layout->header_kind >= TAVLIN_HEADER_V5 && size >= TAVLIN_V5_HEADER_SIZE) {
        add_line(d, "Rendering intent:\t%lu", (unsigned long)read_le32(h + 108));
        if (type == 0x4C494E4B || type == 0x4D424544)
            add_line(d, "Profile:\t%lu bytes at byte %lu of the header", (unsigned long)read_le32(h + 116),
                     (unsigned long)read_le32(h + 112));
    }
}

/* The file's first `have` bytes are in front already. */
void list_bmp(DetailsText *d, Source *source, BYTE *front, size_t have)
{
    size_t size = source->size < BMP_FRONT_MAX ? (size_t)source->size : BMP_FRONT_MAX;
    add_line(d, "BMP file, %llu bytes", (unsigned long long)source->size);
    if (!read_source(source, front + have, size - have) || size < BMP_FILE_HEADER_SIZE) {
        add_line(d, "(the file ends inside its file header)");
        return;
    }
    add_line(d, "File header:\tsize field %lu bytes, pixels at byte %lu", (unsigned long)read_le32(front + 2),
             (unsigned long)read_le32(front + 10));
    const BYTE *h = front + BMP_FILE_HEADER_SIZE;
    tavlin_dib_layout layout;
    int result = tavlin_read_dib_layout(h, size - BMP_FILE_HEADER_SIZE, &layout);
    if (result != TAVLIN_LAYOUT_OK && result != TAVLIN_LAYOUT_TABLE_CUT) {
        add_line(d, "(the bitmap header is cut or of an unknown size: %lu)", (unsigned long)layout.header_size);
        return;
    }
    add_line(d, "Header:\t%s, %lu bytes", header_kind_name(layout.header_kind), (unsigned long)layout.header_size);
    add_line(d, "Size:\t%ld x %lld pixels, %s", (long)layout.width, (long long)layout.height,
             layout.top_down ? "top row first" : "bottom row first");
    add_line(d, "Bits per pixel:\t%lu", (unsigned long)layout.bit_count);
    add_line(d, "Compression:\t%s (%lu)", bmp_compression_name(layout.compression), (unsigned long)layout.compression);
    if (!layout.core)
        add_line(d, "Image size field:\t%lu bytes", (unsigned long)layout.size_image);
    if (layout.mask_count)
        add_line(d, "Bit fields:\tred %08lX, green %08lX, blue %08lX%s", (unsigned long)layout.masks[0],
                 (unsigned long)layout.masks[1], (unsigned long)layout.masks[2], layout.mask_count == 4 ? "," : "");
    if (layout.mask_count == 4 || (layout.header_kind >= TAVLIN_HEADER_V3 && layout.masks[3]))
        add_line(d, "\talpha %08lX", (unsigned long)layout.masks[3]);
    describe_colour_space(d, h, size - BMP_FILE_HEADER_SIZE, &layout);
    add_line(d, "Colour table:\t%lu entries of %lu bytes (biClrUsed %lu)%s", (unsigned long)layout.table_entries,
             (unsigned long)layout.entry_size, (unsigned long)layout.colors_used,
             result == TAVLIN_LAYOUT_TABLE_CUT ? ", cut by the end of the file" : "");
    if (!layout.core)
        add_line(d, "Resolution:\t%ld x %ld pixels per metre", (long)layout.x_pels_per_meter,
                 (long)layout.y_pels_per_meter);
    uint64_t pixels = read_le32(front + 10);
    add_line(d, "Pixels start:\tat byte %llu of the file%s", (unsigned long long)pixels,
             pixels > source->size ? ", past its end" : "");
}

int list_source(Source *source, DetailsText *details)
{
    free_details_text(details);
    if (!grow_text(details, NOTE_ROOM))
        return 0;
    details->text[0] = '\0';
    BYTE front[BMP_FRONT_MAX] = {0};
    size_t have = source->size < 8 ? (size_t)source->size : 8;
    if (!read_source(source, front, have))
        have = 0;
    if (have == 8 && memcmp(front, PNG_SIGNATURE, 8) == 0) {
        list_png(details, source);
    } else if (have >= 2 && front[0] == 'B' && front[1] == 'M') {
        list_bmp(details, source, front, have);
    } else {
        add_line(details, "Neither a PNG nor a BMP file");
    }
    if (details->cut) {
        char note[NOTE_ROOM];
        int length = snprintf(note, sizeof note, "(the list is cut here: it would pass %zu bytes)\r\n",
                              DETAILS_TEXT_MAX);
        append_raw(details, note, (size_t)length);
    }
    return details->text != NULL;
}

} // namespace

const char *exif_orientation_text(unsigned orientation)
{
    static const char *const words[] = {"",
                                        "shown as stored",
                                        "shown flipped left to right",
                                        "shown turned half round",
                                        "shown flipped top to bottom",
                                        "shown flipped left to right, then turned left",
                                        "shown turned right",
                                        "shown flipped left to right, then turned right",
                                        "shown turned left"};
    return orientation >= 1 && orientation <= 8 ? words[orientation] : "";
}

int build_bytes_details(const BYTE *bytes, size_t size, DetailsText *details)
{
    Source source = {NULL, bytes, size, 0};
    return list_source(&source, details);
}

int build_file_details(const char *path, DetailsText *details)
{
    free_details_text(details);
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    int built = 0;
    if (low != INVALID_FILE_SIZE || GetLastError() == NO_ERROR) {
        Source source = {file, NULL, (uint64_t)high << 32 | low, 0};
        built = list_source(&source, details);
    }
    CloseHandle(file);
    return built;
}

void free_details_text(DetailsText *details)
{
    free(details->text);
    memset(details, 0, sizeof *details);
}
