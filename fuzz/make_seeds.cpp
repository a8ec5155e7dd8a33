// Builds the seed corpora of the fuzz targets:
//   fuzz_seeds OUT_DIR PNGSUITE_DIR
// OUT_DIR/decode      every PngSuite file behind a few control bytes
// OUT_DIR/encode      small bitmaps of every kind behind encoder controls
// OUT_DIR/gdi_dib     the same bitmaps behind a few drawing choices
// OUT_DIR/viewer_bmp  the same bitmaps as BMP files
// OUT_DIR/layout_agree the same bitmaps as they are
// OUT_DIR/colour_source PNGs with each colour chunk (a profile made with
//                     Little CMS in iCCP), the PngSuite files with cHRM,
//                     sRGB or iCCP, and version-4 and version-5 bitmaps of each
//                     colour-space type, an embedded profile too
// OUT_DIR/animation   small animated PNGs: every dispose and blend
//                     operation, palette, gray with alpha, 16 bits,
//                     interlaced, data split over chunks, a default image
//                     outside the animation
// The bitmaps: 1, 4 and 8 bits (full and short colour tables), 16 bits
// (5-5-5, and bit fields 5-6-5 and 5-5-5), 24 bits, 32 bits (plain and bit
// fields), RLE8 and RLE4 with every escape, core headers, top-down rows,
// longer headers (108 and 124 bytes) and a single pixel.
#include <dirent.h>
#include <lcms2.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "apng_writer.h"

namespace {

#define SEED_MAX_BYTES 16384
#define SEED_PATH_SIZE 1024

struct Seed {
    uint8_t bytes[SEED_MAX_BYTES];
    size_t size;
};

void put(Seed *s, const void *data, size_t n)
{
    if (n == 0 || s->size + n > SEED_MAX_BYTES)
        return;
    std::memcpy(s->bytes + s->size, data, n);
    s->size += n;
}

void put_u8(Seed *s, unsigned v)
{
    uint8_t b = (uint8_t)v;
    put(s, &b, 1);
}

void put_u16(Seed *s, unsigned v)
{
    put_u8(s, v & 0xFF);
    put_u8(s, (v >> 8) & 0xFF);
}

void put_u32(Seed *s, uint32_t v)
{
    put_u16(s, v & 0xFFFF);
    put_u16(s, v >> 16);
}

struct DibSpec {
    const char *name;
    uint32_t header_size; // 12, 40, 108 or 124
    int32_t width;
    int32_t height;       // negative: top-down
    unsigned bit_count;
    uint32_t compression;
    uint32_t colors_used;
    const uint32_t *masks; // BI_BITFIELDS
    const uint8_t *runs;   // RLE data
    size_t runs_size;
};

uint32_t row_bytes(int32_t width, unsigned bit_count)
{
    return ((uint32_t)width * bit_count + 31) / 32 * 4;
}

void put_header(Seed *s, const DibSpec *d)
{
    if (d->header_size == 12) {
        put_u32(s, 12);
        put_u16(s, (unsigned)d->width);
        put_u16(s, (unsigned)d->height);
        put_u16(s, 1);
        put_u16(s, d->bit_count);
        return;
    }
    uint32_t rows = row_bytes(d->width, d->bit_count) * (uint32_t)(d->height < 0 ? -d->height : d->height);
    put_u32(s, d->header_size);
    put_u32(s, (uint32_t)d->width);
    put_u32(s, (uint32_t)d->height);
    put_u16(s, 1);
    put_u16(s, d->bit_count);
    put_u32(s, d->compression);
    put_u32(s, d->runs ? (uint32_t)d->runs_size : rows);
    put_u32(s, 2835);
    put_u32(s, 2835);
    put_u32(s, d->colors_used);
    put_u32(s, 0);
    for (uint32_t i = 40; i < d->header_size; i += 4) // later header fields: masks first
        put_u32(s, d->masks && i < 52 ? d->masks[(i - 40) / 4] : 0);
}

void put_table(Seed *s, const DibSpec *d)
{
    if (d->compression == 3 && d->header_size == 40) {
        for (int i = 0; i < 3; i++)
            put_u32(s, d->masks[i]);
        return;
    }
    if (d->bit_count > 8)
        return;
    unsigned count = d->colors_used != 0 ? d->colors_used : 1u << d->bit_count;
    for (unsigned i = 0; i < count; i++) {
        put_u8(s, i * 37);
        put_u8(s, 255 - i * 11);
        put_u8(s, i * 5);
        if (d->header_size != 12)
            put_u8(s, 0);
    }
}

void put_pixels(Seed *s, const DibSpec *d)
{
    if (d->runs) {
        put(s, d->runs, d->runs_size);
        return;
    }
    uint32_t rows = (uint32_t)(d->height < 0 ? -d->height : d->height);
    uint32_t stride = row_bytes(d->width, d->bit_count);
    unsigned count = d->colors_used != 0 ? d->colors_used : 1u << (d->bit_count > 8 ? 8 : d->bit_count);
    for (uint32_t y = 0; y < rows; y++)
        for (uint32_t i = 0; i < stride; i++) {
            unsigned v = (y * 31 + i * 7) & 0xFF;
            if (d->bit_count == 8)
                v %= count; // indices inside the table
            if (d->bit_count == 4)
                v = (v % count) << 4 | ((v + 1) % count);
            put_u8(s, v);
        }
}

void build_dib(Seed *s, const DibSpec *d)
{
    s->size = 0;
    put_header(s, d);
    put_table(s, d);
    put_pixels(s, d);
}

const uint32_t MASKS_565[3] = {0xF800, 0x07E0, 0x001F};
const uint32_t MASKS_555[3] = {0x7C00, 0x03E0, 0x001F};
const uint32_t MASKS_888[3] = {0xFF0000, 0x00FF00, 0x0000FF};

// 8 x 4 RLE8: runs, an absolute run, end of line, a delta, end of bitmap.
const uint8_t RUNS_RLE8[] = {4, 1, 0, 4, 2, 3, 4, 5, 0, 0, 8, 7, 0, 0, 2, 5, 0, 2, 3, 1, 3, 9, 0, 1};
// 8 x 4 RLE4: the same escapes, with an odd absolute run padded to a word.
const uint8_t RUNS_RLE4[] = {8, 0x12, 0, 0, 0, 6, 0x34, 0x56, 0x70, 0, 2, 0xFF, 0, 0,
                             0, 2, 2, 1, 6, 0xAB, 0, 1};

const DibSpec DIBS[] = {
    {"info1", 40, 13, 5, 1, 0, 0, nullptr, nullptr, 0},
    {"info4", 40, 7, 4, 4, 0, 0, nullptr, nullptr, 0},
    {"info4_used5", 40, 7, 4, 4, 0, 5, nullptr, nullptr, 0},
    {"info8", 40, 9, 3, 8, 0, 0, nullptr, nullptr, 0},
    {"info8_used16", 40, 9, 3, 8, 0, 16, nullptr, nullptr, 0},
    {"info8_topdown", 40, 9, -3, 8, 0, 0, nullptr, nullptr, 0},
    {"info16", 40, 5, 3, 16, 0, 0, nullptr, nullptr, 0},
    {"fields565", 40, 5, 3, 16, 3, 0, MASKS_565, nullptr, 0},
    {"fields555", 40, 5, 3, 16, 3, 0, MASKS_555, nullptr, 0},
    {"info24", 40, 5, 3, 24, 0, 0, nullptr, nullptr, 0},
    {"info24_topdown", 40, 5, -3, 24, 0, 0, nullptr, nullptr, 0},
    {"info24_1x1", 40, 1, 1, 24, 0, 0, nullptr, nullptr, 0},
    {"info32", 40, 4, 3, 32, 0, 0, nullptr, nullptr, 0},
    {"fields888", 40, 4, 3, 32, 3, 0, MASKS_888, nullptr, 0},
    {"rle8", 40, 8, 4, 8, 1, 0, nullptr, RUNS_RLE8, sizeof RUNS_RLE8},
    {"rle4", 40, 8, 4, 4, 2, 0, nullptr, RUNS_RLE4, sizeof RUNS_RLE4},
    {"core1", 12, 13, 5, 1, 0, 0, nullptr, nullptr, 0},
    {"core4", 12, 7, 4, 4, 0, 0, nullptr, nullptr, 0},
    {"core8", 12, 9, 3, 8, 0, 0, nullptr, nullptr, 0},
    {"core24", 12, 5, 3, 24, 0, 0, nullptr, nullptr, 0},
    {"v4_24", 108, 5, 3, 24, 0, 0, nullptr, nullptr, 0},
    {"v5_fields565", 124, 5, 3, 16, 3, 0, MASKS_565, nullptr, 0},
};

bool write_seed(const char *folder, const char *name, const uint8_t *prefix, size_t prefix_size, const Seed *s)
{
    char path[SEED_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s/%s", folder, name);
    FILE *file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    bool ok = std::fwrite(prefix, 1, prefix_size, file) == prefix_size &&
              std::fwrite(s->bytes, 1, s->size, file) == s->size;
    return std::fclose(file) == 0 && ok;
}

bool make_folder(const char *out, const char *name, char *folder)
{
    std::snprintf(folder, SEED_PATH_SIZE, "%s/%s", out, name);
    mkdir(out, 0755);
    return mkdir(folder, 0755) == 0 || errno == EEXIST;
}

// Encoder controls: plain; interlaced with separate bits; no sRGB and no text.
bool encode_seeds(const char *out, const Seed *s, const char *name)
{
    static const uint8_t controls[3] = {0x00, 0x05, 0x0A};
    char folder[SEED_PATH_SIZE], file[SEED_PATH_SIZE];
    bool ok = make_folder(out, "encode", folder);
    for (int i = 0; i < 3; i++) {
        std::snprintf(file, sizeof file, "%s-%02x", name, controls[i]);
        ok = write_seed(folder, file, &controls[i], 1, s) && ok;
    }
    return ok;
}

// Drawings: one to one; reduced; enlarged and mirrored with clipping and a
// shifted source; a bits offset of its own; and one to one again, also into
// 1-bit, 5-6-5 and top-down 5-5-5 sections.
bool gdi_seeds(const char *out, const Seed *s, const char *name)
{
    static const uint8_t controls[7][6] = {{0x02, 0, 0, 0x44, 0, 0},       {0x02, 3, 2, 0x54, 0, 0},
                                           {0x10, 0xD0, 45, 0x33, 0x5A, 0}, {0x0A, 20, 20, 0x44, 0x80, 16},
                                           {0x22, 0, 0, 0x44, 0, 0},       {0x82, 0, 0, 0x44, 0, 0},
                                           {0xE2, 0, 0, 0x44, 0, 0}};
    char folder[SEED_PATH_SIZE], file[SEED_PATH_SIZE];
    bool ok = make_folder(out, "gdi_dib", folder);
    for (int i = 0; i < 7; i++) {
        std::snprintf(file, sizeof file, "%s-%d", name, i);
        ok = write_seed(folder, file, controls[i], 6, s) && ok;
    }
    return ok;
}

// A BMP file: "BM", the file size, reserved bytes (client size and Stretch
// for the fuzz case), the bits offset after header and table.
bool viewer_seed(const char *out, const Seed *s, const DibSpec *d)
{
    uint32_t table = 0;
    if (d->compression == 3 && d->header_size == 40)
        table = 12;
    else if (d->bit_count <= 8)
        table = (d->colors_used != 0 ? d->colors_used : 1u << d->bit_count) * (d->header_size == 12 ? 3 : 4);
    uint8_t header[14] = {'B', 'M'};
    uint32_t file_size = 14 + (uint32_t)s->size, off_bits = 14 + d->header_size + table;
    std::memcpy(header + 2, &file_size, 4);
    header[6] = 1;
    header[7] = 20;
    header[8] = 9;
    std::memcpy(header + 10, &off_bits, 4);
    char folder[SEED_PATH_SIZE], file[SEED_PATH_SIZE];
    std::snprintf(file, sizeof file, "%s.bmp", d->name);
    return make_folder(out, "viewer_bmp", folder) && write_seed(folder, file, header, 14, s);
}

bool layout_seed(const char *out, const Seed *s, const char *name)
{
    char folder[SEED_PATH_SIZE];
    return make_folder(out, "layout_agree", folder) && write_seed(folder, name, nullptr, 0, s);
}

bool bitmap_seeds(const char *out)
{
    static Seed seed;
    bool ok = true;
    for (const DibSpec &d : DIBS) {
        build_dib(&seed, &d);
        ok = encode_seeds(out, &seed, d.name) && gdi_seeds(out, &seed, d.name) && viewer_seed(out, &seed, &d) &&
             layout_seed(out, &seed, d.name) && ok;
    }
    return ok;
}

bool read_file(const char *path, Seed *s)
{
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    s->size = std::fread(s->bytes, 1, SEED_MAX_BYTES, file);
    std::fclose(file);
    return s->size > 0;
}

// Each PngSuite file with CRC repair and all flags, with CRC repair and no
// flags (the complementary decode then has them all), and in the short form
// as it is, CRC errors kept.
bool png_seeds(const char *out, const char *suite)
{
    static const uint8_t controls[3] = {0x87, 0xA0, 0x0F};
    char folder[SEED_PATH_SIZE], path[SEED_PATH_SIZE], file[SEED_PATH_SIZE];
    if (!make_folder(out, "decode", folder))
        return false;
    DIR *dir = opendir(suite);
    if (dir == nullptr)
        return false;
    static Seed seed;
    int count = 0;
    while (struct dirent *entry = readdir(dir)) {
        size_t length = std::strlen(entry->d_name);
        if (length < 5 || std::strcmp(entry->d_name + length - 4, ".png") != 0)
            continue;
        std::snprintf(path, sizeof path, "%s/%s", suite, entry->d_name);
        if (!read_file(path, &seed))
            continue;
        for (int i = 0; i < 3; i++) {
            std::snprintf(file, sizeof file, "%.*s-%02x", (int)(length - 4), entry->d_name, controls[i]);
            if (write_seed(folder, file, &controls[i], 1, &seed))
                count++;
        }
    }
    closedir(dir);
    return count > 0;
}

// ---- colour_source ----

// The colour_source control byte: CRCs repaired, reads of 7 bytes.
const uint8_t COLOUR_CONTROL = 0x87;

void put_be32(Seed *s, uint32_t v)
{
    put_u8(s, v >> 24);
    put_u8(s, (v >> 16) & 0xFF);
    put_u8(s, (v >> 8) & 0xFF);
    put_u8(s, v & 0xFF);
}

void put_png_chunk(Seed *s, const char *name, const uint8_t *data, uint32_t length)
{
    put_be32(s, length);
    size_t start = s->size;
    put(s, name, 4);
    put(s, data, length);
    put_be32(s, (uint32_t)crc32(0, s->bytes + start, length + 4));
}

// A small RGB matrix-shaper profile; its size in *size (0 when none).
bool make_profile(uint8_t *bytes, uint32_t capacity, uint32_t *size)
{
    cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve *curve = cmsBuildGamma(NULL, 2.2);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = curve != NULL ? cmsCreateRGBProfile(&white, &primaries, curves) : NULL;
    cmsUInt32Number length = 0;
    bool ok = profile != NULL && cmsSaveProfileToMem(profile, NULL, &length) && length <= capacity &&
              cmsSaveProfileToMem(profile, bytes, &length);
    *size = ok ? length : 0;
    if (profile != NULL)
        cmsCloseProfile(profile);
    if (curve != NULL)
        cmsFreeToneCurve(curve);
    return ok;
}

// A 1 x 1 RGB PNG with the one colour chunk given.
void build_colour_png(Seed *s, const char *name, const uint8_t *data, uint32_t length)
{
    static const uint8_t header[13] = {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0};
    static const uint8_t row[4] = {0, 10, 20, 30};
    uint8_t pixels[64];
    uLongf packed = sizeof pixels;
    compress2(pixels, &packed, row, sizeof row, 9);
    s->size = 0;
    put(s, "\x89PNG\r\n\x1a\n", 8);
    put_png_chunk(s, "IHDR", header, sizeof header);
    if (name != nullptr)
        put_png_chunk(s, name, data, length);
    put_png_chunk(s, "IDAT", pixels, (uint32_t)packed);
    put_png_chunk(s, "IEND", nullptr, 0);
}

bool colour_png_seeds(const char *folder, const uint8_t *profile, uint32_t profile_size)
{
    static const uint8_t chrm[32] = {0, 0, 0x7A, 0x26, 0, 0, 0x80, 0x84, 0, 0, 0xFA, 0, 0, 0, 0x80, 0xE8,
                                     0, 0, 0x75, 0x30, 0, 0, 0xEA, 0x60, 0, 0, 0x3A, 0x98, 0, 0, 0x17, 0x70};
    static const uint8_t gama[4] = {0, 0, 0xB1, 0x8F}, srgb[1] = {1}, cicp[4] = {12, 13, 0, 1};
    static uint8_t iccp[SEED_MAX_BYTES];
    static Seed seed;
    bool ok = true;
    const struct {
        const char *file, *name;
        const uint8_t *data;
        uint32_t length;
    } chunks[] = {{"png-none", nullptr, nullptr, 0}, {"png-srgb", "sRGB", srgb, 1}, {"png-chrm", "cHRM", chrm, 32},
                  {"png-gama", "gAMA", gama, 4},     {"png-cicp", "cICP", cicp, 4}};
    for (const auto &c : chunks) {
        build_colour_png(&seed, c.name, c.data, c.length);
        ok = write_seed(folder, c.file, &COLOUR_CONTROL, 1, &seed) && ok;
    }
    std::memcpy(iccp, "seed\0\0", 6);
    uLongf packed = sizeof iccp - 6;
    if (profile_size == 0 || compress2(iccp + 6, &packed, profile, profile_size, 9) != Z_OK)
        return false;
    build_colour_png(&seed, "iCCP", iccp, (uint32_t)packed + 6);
    return write_seed(folder, "png-iccp", &COLOUR_CONTROL, 1, &seed) && ok;
}

// A 1 x 1 24-bit bitmap of a version-4 or version-5 header and a colour-
// space type; calibrated values, an intent, and a profile after the row.
void build_colour_dib(Seed *s, uint32_t header_size, uint32_t type, const uint8_t *profile, uint32_t profile_size)
{
    static const DibSpec spec = {"colour", 124, 1, 1, 24, 0, 0, nullptr, nullptr, 0};
    DibSpec d = spec;
    d.header_size = header_size;
    s->size = 0;
    put_header(s, &d);
    std::memcpy(s->bytes + 56, &type, 4);
    for (int i = 0; i < 3; i++) {
        uint32_t xyz = 1u << 28, gamma = 0x23333; // 0.25 and 2.2
        std::memcpy(s->bytes + 60 + 16 * i, &xyz, 4);
        std::memcpy(s->bytes + 96 + 4 * i, &gamma, 4);
    }
    if (header_size >= 124) {
        uint32_t intent = 4, offset = header_size + 4;
        std::memcpy(s->bytes + 108, &intent, 4);
        std::memcpy(s->bytes + 112, &offset, 4);
        std::memcpy(s->bytes + 116, &profile_size, 4);
    }
    put_pixels(s, &d);
    put(s, profile, profile_size);
}

bool colour_dib_seeds(const char *folder, const uint8_t *profile, uint32_t profile_size)
{
    const struct {
        const char *file;
        uint32_t header_size, type;
        bool profile;
    } dibs[] = {{"v4-srgb", 108, 0x73524742, false},     {"v4-calibrated", 108, 0, false},
                {"v5-windows", 124, 0x57696E20, false},  {"v5-calibrated", 124, 0, false},
                {"v5-embedded", 124, 0x4D424544, true},  {"v5-linked", 124, 0x4C494E4B, false}};
    static Seed seed;
    bool ok = true;
    for (const auto &d : dibs) {
        build_colour_dib(&seed, d.header_size, d.type, d.profile ? profile : nullptr, d.profile ? profile_size : 0);
        ok = write_seed(folder, d.file, &COLOUR_CONTROL, 1, &seed) && ok;
    }
    return ok;
}

bool has_colour_chunk(const Seed *s)
{
    static const char *const names[] = {"cHRM", "sRGB", "iCCP"};
    for (const char *name : names) {
        for (size_t at = 0; at + 4 <= s->size; at++) {
            if (std::memcmp(s->bytes + at, name, 4) == 0)
                return true;
        }
    }
    return false;
}

bool colour_suite_seeds(const char *folder, const char *suite)
{
    DIR *dir = opendir(suite);
    if (dir == nullptr)
        return false;
    static Seed seed;
    char path[SEED_PATH_SIZE];
    bool ok = true;
    while (struct dirent *entry = readdir(dir)) {
        size_t length = std::strlen(entry->d_name);
        if (length < 5 || std::strcmp(entry->d_name + length - 4, ".png") != 0)
            continue;
        std::snprintf(path, sizeof path, "%s/%s", suite, entry->d_name);
        if (read_file(path, &seed) && has_colour_chunk(&seed))
            ok = write_seed(folder, entry->d_name, &COLOUR_CONTROL, 1, &seed) && ok;
    }
    closedir(dir);
    return ok;
}

bool colour_seeds(const char *out, const char *suite)
{
    static uint8_t profile[SEED_MAX_BYTES / 2];
    uint32_t profile_size = 0;
    char folder[SEED_PATH_SIZE];
    if (!make_folder(out, "colour_source", folder) || !make_profile(profile, sizeof profile, &profile_size))
        return false;
    bool ok = colour_png_seeds(folder, profile, profile_size);
    ok = colour_dib_seeds(folder, profile, profile_size) && ok;
    return colour_suite_seeds(folder, suite) && ok;
}

// ---- animation ----

std::vector<uint8_t> seed_pixels(uint32_t w, uint32_t h, uint8_t seed, uint8_t alpha)
{
    std::vector<uint8_t> p;
    for (uint32_t i = 0; i < w * h; i++)
        p.insert(p.end(), {(uint8_t)(seed + 40 * i), (uint8_t)(seed * 3), (uint8_t)(i * 9), alpha});
    return p;
}

// Three frames on a 6x5 canvas in the format given, the second with the
// operations given.
ApngSpec seed_animation(int color_type, int depth, int interlace, uint8_t dispose, uint8_t blend)
{
    ApngSpec spec;
    spec.width = 6;
    spec.height = 5;
    spec.color_type = color_type;
    spec.bit_depth = depth;
    spec.interlace = interlace;
    bool gray = color_type == 4;
    uint8_t alpha = color_type == 2 ? 255 : 130;
    auto pixels = [&](uint32_t w, uint32_t h, uint8_t seed) {
        std::vector<uint8_t> p = seed_pixels(w, h, seed, alpha);
        for (size_t i = 0; gray && i < p.size(); i += 4)
            p[i + 1] = p[i + 2] = p[i];
        return p;
    };
    spec.frames.push_back({6, 5, 0, 0, 1, 10, 0, 0, pixels(6, 5, 10)});
    spec.frames.push_back({3, 2, 2, 1, 1, 0, dispose, blend, pixels(3, 2, 90)});
    spec.frames.push_back({6, 1, 0, 4, 3, 100, 0, 1, pixels(6, 1, 160)});
    spec.frames[2].pieces = 2;
    return spec;
}

bool write_animation_seed(const char *folder, const char *name, const ApngSpec &spec)
{
    std::vector<uint8_t> bytes = write_apng(spec);
    static Seed seed;
    if (bytes.size() > sizeof seed.bytes)
        return false;
    std::memcpy(seed.bytes, bytes.data(), bytes.size());
    seed.size = bytes.size();
    const uint8_t control = 0x07; /* every display option */
    return write_seed(folder, name, &control, 1, &seed);
}

bool animation_seeds(const char *out)
{
    char folder[SEED_PATH_SIZE];
    if (!make_folder(out, "animation", folder))
        return false;
    bool ok = true;
    char name[64];
    for (int dispose = 0; dispose <= 2; dispose++)
        for (int blend = 0; blend <= 1; blend++) {
            std::snprintf(name, sizeof name, "rgba-dispose%d-blend%d", dispose, blend);
            ok = write_animation_seed(folder, name, seed_animation(6, 8, 0, (uint8_t)dispose, (uint8_t)blend)) && ok;
        }
    ok = write_animation_seed(folder, "gray-alpha-interlaced", seed_animation(4, 8, 1, 2, 1)) && ok;
    ok = write_animation_seed(folder, "rgb16", seed_animation(2, 16, 0, 1, 0)) && ok;
    ApngSpec outside = seed_animation(6, 16, 1, 2, 1);
    outside.default_is_frame = false;
    outside.still = seed_pixels(6, 5, 7, 255);
    ok = write_animation_seed(folder, "default-outside", outside) && ok;
    ApngSpec palette = seed_animation(3, 8, 0, 1, 1);
    palette.palette = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0};
    for (ApngFrameSpec &f : palette.frames)
        for (size_t i = 0; i < f.rgba.size(); i += 4)
            std::memcpy(&f.rgba[i], &palette.palette[(i / 4 % 3) * 4], 4);
    return write_animation_seed(folder, "palette-trns", palette) && ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT_DIR PNGSUITE_DIR\n");
        return 2;
    }
    bool ok = bitmap_seeds(argv[1]);
    ok = png_seeds(argv[1], argv[2]) && ok;
    ok = colour_seeds(argv[1], argv[2]) && ok;
    ok = animation_seeds(argv[1]) && ok;
    if (!ok)
        std::fprintf(stderr, "fuzz_seeds: some seeds could not be written\n");
    return ok ? 0 : 1;
}
