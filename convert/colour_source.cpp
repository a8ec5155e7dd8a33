// An image's source colour space: a PNG's colour chunks read by walking
// the chunks before the image data, a packed bitmap's colour fields, each
// profile checked with Little CMS.
//
// The chunks are walked here rather than taken from libpng's info record:
// libpng 1.6 keeps one colour space, so an iCCP chunk after an sRGB chunk
// is dropped ("too many profiles") and a bad profile clears the validity
// of gAMA and sRGB beside it (while png_get_gAMA still answers); it knows
// no cICP at all. The PNG standard's order is decided from the chunks
// themselves.
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colour_profile.h"
#include "tavlin_internal.h"
#include "tavlin_layout.h"

namespace {

const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const uint32_t MAX_CHUNK_LENGTH = 0x7FFFFFFFu;
const uint32_t ICC_HEADER_BYTES = 132; // the 128-byte header and the tag count
// An iCCP chunk's name (up to 79 bytes and its null), method and stream:
// a stream longer than the largest profile taken plus this is passed over.
const uint32_t MAX_ICCP_CHUNK = TAVLIN_MAX_PROFILE_BYTES + 1024;
// The stream ended before what was asked for.
const int READ_ENDED = -1;

uint32_t read_le32(const uint8_t *at)
{
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

uint32_t read_be32(const uint8_t *at)
{
    return (uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | (uint32_t)at[3];
}

void assume_srgb(tavlin_colour_source *source)
{
    std::memset(source, 0, sizeof *source);
    source->kind = TAVLIN_COLOUR_ASSUMED_SRGB;
    source->intent = TAVLIN_INTENT_NONE;
}

// A profile usable as a source in `space`: see tavlin_colour.h.
bool profile_is_usable(const uint8_t *bytes, size_t size, cmsColorSpaceSignature space)
{
    if (size < ICC_HEADER_BYTES || size > TAVLIN_MAX_PROFILE_BYTES || read_be32(bytes) != size)
        return false;
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes, (cmsUInt32Number)size);
    if (profile == NULL)
        return false;
    cmsProfileClassSignature device = cmsGetDeviceClass(profile);
    bool usable = (device == cmsSigDisplayClass || device == cmsSigInputClass || device == cmsSigColorSpaceClass) &&
                  cmsGetColorSpace(profile) == space;
    if (usable) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform =
            srgb == NULL ? NULL
                         : cmsCreateTransform(profile, space == cmsSigGrayData ? TYPE_GRAY_16 : TYPE_RGB_16, srgb,
                                              TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        usable = transform != NULL;
        if (transform != NULL)
            cmsDeleteTransform(transform);
        if (srgb != NULL)
            cmsCloseProfile(srgb);
    }
    cmsCloseProfile(profile);
    return usable;
}

// Copies a usable profile into the source; false when memory runs out.
bool take_profile(tavlin_colour_source *source, const uint8_t *bytes, uint32_t size, cmsColorSpaceSignature space)
{
    void *copy = GlobalAlloc(GMEM_FIXED, size);
    if (copy == NULL)
        return false;
    std::memcpy(copy, bytes, size);
    source->kind = TAVLIN_COLOUR_ICC;
    source->profile = copy;
    source->profile_size = size;
    source->profile_space = (uint32_t)space;
    return true;
}

// Calibrated values are taken when a profile can be built from them.
bool calibrated_is_usable(tavlin_colour_source *source)
{
    source->kind = TAVLIN_COLOUR_CALIBRATED;
    cmsHPROFILE profile = tavlin_build_source_profile(source);
    if (profile == NULL)
        return false;
    cmsCloseProfile(profile);
    return true;
}

bool chromaticity_is_usable(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y) && x >= 0.0 && x <= 1.0 && y > 0.0 && y <= 1.0;
}

bool gamma_is_usable(double gamma)
{
    return std::isfinite(gamma) && gamma > 0.0;
}

bool calibrated_values_are_usable(const tavlin_colour_source *source)
{
    bool usable = chromaticity_is_usable(source->white_x, source->white_y);
    for (int i = 0; i < 3; ++i)
        usable = usable && chromaticity_is_usable(source->primaries_xy[i][0], source->primaries_xy[i][1]) &&
                 gamma_is_usable(source->gamma[i]);
    return usable;
}

// ---- PNG ----

// The colour chunks of a PNG before its image data: the first of each
// name whose length is right and whose CRC holds.
struct PngColourChunks {
    bool have_header;
    bool gray;
    bool have_cicp;
    uint8_t cicp[4];
    bool have_srgb;
    uint8_t srgb_intent;
    bool have_chrm;
    uint8_t chrm[32];
    bool have_gama;
    uint8_t gama[4];
    uint8_t *iccp; // malloc'd chunk data, or null
    uint32_t iccp_length;
};

int read_exact(tavlin_read_fn read, void *user, void *buffer, size_t size)
{
    unsigned char *at = static_cast<unsigned char *>(buffer);
    while (size > 0) {
        size_t got = 0;
        int result = read(user, at, size, &got);
        if (result != TAVLIN_READ_OK)
            return result == TAVLIN_READ_CANCELLED ? TAVLIN_READ_CANCELLED : TAVLIN_READ_FAILED;
        if (got > size)
            return TAVLIN_READ_FAILED;
        if (got == 0)
            return READ_ENDED;
        at += got;
        size -= got;
    }
    return TAVLIN_READ_OK;
}

int skip_bytes(tavlin_read_fn read, void *user, uint64_t count)
{
    unsigned char scratch[4096];
    while (count > 0) {
        size_t part = count < sizeof scratch ? (size_t)count : sizeof scratch;
        int result = read_exact(read, user, scratch, part);
        if (result != TAVLIN_READ_OK)
            return result;
        count -= part;
    }
    return TAVLIN_READ_OK;
}

bool crc_holds(const uint8_t *type, const uint8_t *data, uint32_t length, const uint8_t *stored)
{
    uLong crc = crc32(0L, type, 4);
    crc = crc32(crc, data, length);
    return crc == read_be32(stored);
}

// The place a chunk of this name and length is kept, or null for one not
// wanted (another name, a wrong length, a name already had).
uint8_t *chunk_store(PngColourChunks *chunks, const uint8_t *type, uint32_t length, bool **have)
{
    struct Wanted {
        const char *name;
        uint32_t length;
        bool PngColourChunks::*have;
        uint8_t *data;
    };
    const Wanted wanted[] = {
        {"cICP", 4, &PngColourChunks::have_cicp, chunks->cicp},
        {"sRGB", 1, &PngColourChunks::have_srgb, &chunks->srgb_intent},
        {"cHRM", 32, &PngColourChunks::have_chrm, chunks->chrm},
        {"gAMA", 4, &PngColourChunks::have_gama, chunks->gama},
    };
    for (const Wanted &w : wanted) {
        if (std::memcmp(type, w.name, 4) == 0) {
            *have = &(chunks->*w.have);
            return length == w.length && !**have ? w.data : NULL;
        }
    }
    return NULL;
}

// Reads one chunk's data and CRC into `data` and marks it had when the CRC
// holds.
int read_checked(tavlin_read_fn read, void *user, const uint8_t *type, uint8_t *data, uint32_t length, bool *have)
{
    uint8_t crc[4];
    int result = read_exact(read, user, data, length);
    if (result == TAVLIN_READ_OK)
        result = read_exact(read, user, crc, 4);
    if (result == TAVLIN_READ_OK)
        *have = crc_holds(type, data, length, crc);
    return result;
}

int read_iccp_chunk(tavlin_read_fn read, void *user, const uint8_t *type, uint32_t length, PngColourChunks *chunks)
{
    uint8_t *data = static_cast<uint8_t *>(std::malloc(length > 0 ? length : 1));
    if (data == NULL)
        return TAVLIN_READ_FAILED;
    bool had = false;
    int result = read_checked(read, user, type, data, length, &had);
    if (had) {
        chunks->iccp = data;
        chunks->iccp_length = length;
    } else {
        std::free(data);
    }
    return result;
}

// One chunk after IHDR. *done is set at the image data, the palette, the
// end, or a length no PNG has.
int read_png_chunk(tavlin_read_fn read, void *user, PngColourChunks *chunks, bool *done)
{
    uint8_t head[8];
    int result = read_exact(read, user, head, sizeof head);
    if (result != TAVLIN_READ_OK)
        return result;
    uint32_t length = read_be32(head);
    const uint8_t *type = head + 4;
    if (length > MAX_CHUNK_LENGTH || std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "PLTE", 4) == 0 ||
        std::memcmp(type, "IEND", 4) == 0) {
        *done = true;
        return TAVLIN_READ_OK;
    }
    if (std::memcmp(type, "iCCP", 4) == 0 && chunks->iccp == NULL && length <= MAX_ICCP_CHUNK)
        return read_iccp_chunk(read, user, type, length, chunks);
    bool *have = NULL;
    uint8_t *store = chunk_store(chunks, type, length, &have);
    if (store != NULL)
        return read_checked(read, user, type, store, length, have);
    return skip_bytes(read, user, (uint64_t)length + 4);
}

int read_png_header(tavlin_read_fn read, void *user, PngColourChunks *chunks)
{
    uint8_t start[8 + 8 + 13 + 4];
    int result = read_exact(read, user, start, sizeof start);
    if (result != TAVLIN_READ_OK)
        return result;
    const uint8_t *header = start + 8;
    if (std::memcmp(start, PNG_SIGNATURE, 8) != 0 || read_be32(header) != 13 ||
        std::memcmp(header + 4, "IHDR", 4) != 0 || !crc_holds(header + 4, header + 8, 13, header + 21))
        return READ_ENDED;
    uint8_t color_type = header[8 + 9];
    chunks->have_header = true;
    chunks->gray = (color_type & PNG_COLOR_MASK_COLOR) == 0;
    return TAVLIN_READ_OK;
}

int read_png_chunks(tavlin_read_fn read, void *user, PngColourChunks *chunks)
{
    int result = read_png_header(read, user, chunks);
    bool done = false;
    while (result == TAVLIN_READ_OK && !done)
        result = read_png_chunk(read, user, chunks, &done);
    return result;
}

// cICP: only the cases named in tavlin_colour.h.
bool cicp_is_usable(const uint8_t *cicp)
{
    bool primaries = cicp[0] == TAVLIN_CICP_PRIMARIES_BT709 || cicp[0] == TAVLIN_CICP_PRIMARIES_DISPLAY_P3;
    bool transfer = cicp[1] == TAVLIN_CICP_TRANSFER_BT709 || cicp[1] == TAVLIN_CICP_TRANSFER_SRGB;
    return primaries && transfer && cicp[2] == 0 && cicp[3] == 1;
}

// An iCCP chunk's profile, inflated into a new malloc'd block (null when
// the chunk is malformed or the profile larger than is taken).
uint8_t *inflate_iccp(const uint8_t *data, uint32_t length, uint32_t *size)
{
    const uint8_t *name_end = static_cast<const uint8_t *>(std::memchr(data, 0, length < 80 ? length : 80));
    if (name_end == NULL || name_end == data || (uint32_t)(name_end - data) + 2 > length || name_end[1] != 0)
        return NULL;
    uint8_t *profile = static_cast<uint8_t *>(std::malloc(TAVLIN_MAX_PROFILE_BYTES));
    if (profile == NULL)
        return NULL;
    z_stream stream = {};
    stream.next_in = const_cast<Bytef *>(name_end + 2);
    stream.avail_in = (uInt)(length - (uint32_t)(name_end + 2 - data));
    stream.next_out = profile;
    stream.avail_out = TAVLIN_MAX_PROFILE_BYTES;
    int status = inflateInit(&stream);
    if (status == Z_OK) {
        status = inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
    }
    if (status != Z_STREAM_END) {
        std::free(profile);
        return NULL;
    }
    *size = (uint32_t)stream.total_out;
    return profile;
}

bool take_iccp(tavlin_colour_source *source, const PngColourChunks *chunks, bool *out_of_memory)
{
    uint32_t size = 0;
    uint8_t *profile = inflate_iccp(chunks->iccp, chunks->iccp_length, &size);
    if (profile == NULL)
        return false;
    cmsColorSpaceSignature space = chunks->gray ? cmsSigGrayData : cmsSigRgbData;
    bool taken = false;
    if (profile_is_usable(profile, size, space)) {
        taken = take_profile(source, profile, size, space);
        *out_of_memory = !taken;
    }
    std::free(profile);
    return taken;
}

bool take_chrm_gama(tavlin_colour_source *source, const PngColourChunks *chunks)
{
    const double scale = 100000.0;
    source->white_x = read_be32(chunks->chrm) / scale;
    source->white_y = read_be32(chunks->chrm + 4) / scale;
    for (int i = 0; i < 3; ++i) {
        source->primaries_xy[i][0] = read_be32(chunks->chrm + 8 + 8 * i) / scale;
        source->primaries_xy[i][1] = read_be32(chunks->chrm + 12 + 8 * i) / scale;
    }
    uint32_t gama = read_be32(chunks->gama);
    for (int i = 0; i < 3; ++i)
        source->gamma[i] = gama > 0 && gama <= MAX_CHUNK_LENGTH ? scale / gama : 0.0;
    return calibrated_values_are_usable(source) && calibrated_is_usable(source);
}

// The first usable choice in the PNG standard's order. False only when
// memory ran out.
bool judge_png_chunks(const PngColourChunks *chunks, tavlin_colour_source *source)
{
    bool out_of_memory = false;
    if (chunks->have_cicp && cicp_is_usable(chunks->cicp)) {
        source->kind = TAVLIN_COLOUR_CICP;
        std::memcpy(source->cicp, chunks->cicp, 4);
    } else if (chunks->iccp != NULL && take_iccp(source, chunks, &out_of_memory)) {
    } else if (!out_of_memory && chunks->have_srgb && chunks->srgb_intent <= TAVLIN_INTENT_ABSOLUTE) {
        source->kind = TAVLIN_COLOUR_SRGB;
        source->intent = chunks->srgb_intent;
    } else if (!out_of_memory && chunks->have_chrm && chunks->have_gama && take_chrm_gama(source, chunks)) {
    } else {
        assume_srgb(source);
    }
    return !out_of_memory;
}

// ---- Packed bitmaps ----

int32_t dib_intent(uint32_t gamut_match)
{
    switch (gamut_match) {
    case 1: return TAVLIN_INTENT_SATURATION; // LCS_GM_BUSINESS
    case 2: return TAVLIN_INTENT_RELATIVE;   // LCS_GM_GRAPHICS
    case 4: return TAVLIN_INTENT_PERCEPTUAL; // LCS_GM_IMAGES
    case 8: return TAVLIN_INTENT_ABSOLUTE;   // LCS_GM_ABS_COLORIMETRIC
    default: return TAVLIN_INTENT_NONE;
    }
}

// An end point's CIE XYZ (2.30 fixed point) as chromaticities.
bool xyz_to_xy(double X, double Y, double Z, double *x, double *y)
{
    if (!(X >= 0.0 && Y >= 0.0 && Z >= 0.0 && X + Y + Z > 0.0))
        return false;
    cmsCIEXYZ xyz = {X, Y, Z};
    cmsCIExyY xyY;
    cmsXYZ2xyY(&xyY, &xyz);
    *x = xyY.x;
    *y = xyY.y;
    return true;
}

// The end points give the primaries; their sum, the white point.
bool take_dib_calibrated(tavlin_colour_source *source, const uint8_t *header)
{
    const double fixed_2_30 = 1073741824.0, fixed_16_16 = 65536.0;
    double white[3] = {0.0, 0.0, 0.0};
    bool usable = true;
    for (int i = 0; i < 3; ++i) {
        double xyz[3];
        for (int c = 0; c < 3; ++c) {
            xyz[c] = (int32_t)read_le32(header + TAVLIN_DIB_ENDPOINTS_OFFSET + 12 * i + 4 * c) / fixed_2_30;
            white[c] += xyz[c];
        }
        usable = usable && xyz_to_xy(xyz[0], xyz[1], xyz[2], &source->primaries_xy[i][0], &source->primaries_xy[i][1]);
        source->gamma[i] = read_le32(header + TAVLIN_DIB_GAMMA_OFFSET + 4 * i) / fixed_16_16;
    }
    usable = usable && xyz_to_xy(white[0], white[1], white[2], &source->white_x, &source->white_y);
    return usable && calibrated_values_are_usable(source) && calibrated_is_usable(source);
}

// A version-5 header's embedded profile: inside the block, past the header.
bool take_dib_profile(tavlin_colour_source *source, const uint8_t *dib, uint64_t size, uint32_t header_size,
                      bool *out_of_memory)
{
    uint32_t offset = read_le32(dib + TAVLIN_DIB_PROFILE_DATA_OFFSET);
    uint32_t profile_size = read_le32(dib + TAVLIN_DIB_PROFILE_SIZE_OFFSET);
    if (offset < header_size || offset > size || profile_size > size - offset ||
        !profile_is_usable(dib + offset, profile_size, cmsSigRgbData))
        return false;
    *out_of_memory = !take_profile(source, dib + offset, profile_size, cmsSigRgbData);
    return !*out_of_memory;
}

} // namespace

extern "C" int tavlin_read_png_colour_source(tavlin_read_fn read, void *user, tavlin_colour_source *source)
{
    assume_srgb(source);
    if (read == NULL)
        return TAVLIN_READ_FAILED;
    PngColourChunks chunks = {};
    int result = read_png_chunks(read, user, &chunks);
    if (result == READ_ENDED)
        result = TAVLIN_READ_OK;
    if (result == TAVLIN_READ_OK && chunks.have_header && !judge_png_chunks(&chunks, source))
        result = TAVLIN_READ_FAILED;
    std::free(chunks.iccp);
    return result;
}

extern "C" int tavlin_read_png_colour_file(const char *file_name, tavlin_colour_source *source)
{
    FILE *file = file_name != NULL ? std::fopen(file_name, "rb") : NULL;
    if (file == NULL) {
        assume_srgb(source);
        return TAVLIN_READ_FAILED;
    }
    CancellableFile input = {file, NULL};
    int result = tavlin_read_png_colour_source(read_cancellable_file, &input, source);
    std::fclose(file);
    return result;
}

extern "C" int tavlin_read_dib_colour_source(const void *dib, uint64_t size, tavlin_colour_source *source)
{
    assume_srgb(source);
    tavlin_dib_layout layout;
    int read = tavlin_read_dib_layout(dib, size, &layout);
    if ((read != TAVLIN_LAYOUT_OK && read != TAVLIN_LAYOUT_TABLE_CUT) || layout.header_kind < TAVLIN_HEADER_V4)
        return 1;
    const uint8_t *header = static_cast<const uint8_t *>(dib);
    uint32_t type = read_le32(header + TAVLIN_DIB_CS_TYPE_OFFSET);
    bool v5 = layout.header_kind == TAVLIN_HEADER_V5;
    int32_t intent = v5 ? dib_intent(read_le32(header + TAVLIN_DIB_INTENT_OFFSET)) : TAVLIN_INTENT_NONE;
    bool out_of_memory = false;
    if (type == TAVLIN_LCS_SRGB || type == TAVLIN_LCS_WINDOWS_COLOR_SPACE)
        source->kind = TAVLIN_COLOUR_SRGB;
    else if (type == TAVLIN_LCS_CALIBRATED_RGB && take_dib_calibrated(source, header)) {
    } else if (type == TAVLIN_PROFILE_EMBEDDED && v5 &&
               take_dib_profile(source, header, size, layout.header_size, &out_of_memory)) {
    } else {
        assume_srgb(source);
        return out_of_memory ? 0 : 1;
    }
    source->intent = intent;
    return 1;
}

extern "C" int tavlin_profile_is_usable(const void *bytes, size_t size, cmsColorSpaceSignature space)
{
    return profile_is_usable(static_cast<const uint8_t *>(bytes), size, space);
}

extern "C" void tavlin_release_colour_source(tavlin_colour_source *source)
{
    if (source->profile != NULL)
        GlobalFree(source->profile);
    assume_srgb(source);
}
