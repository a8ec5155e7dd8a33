// An image's colour space kept when it is saved (tavlin_save_colour.h):
// the profile to save, checked as the readers check one; a PNG written with
// it; a packed bitmap given a version-5 header that embeds it; and the
// decode that leaves a PNG's pixels in its own colour space.
#include <cstdio>
#include <cstring>

#include "colour_profile.h"
#include "tavlin_internal.h"
#include "tavlin_layout.h"
#include "tavlin_save_colour.h"

namespace {

const char DEFAULT_PROFILE_NAME[] = "ICC profile";

void clear_saved_profile(tavlin_saved_profile *saved)
{
    std::memset(saved, 0, sizeof *saved);
    saved->intent = TAVLIN_INTENT_PERCEPTUAL;
}

bool intent_given(int32_t intent)
{
    return intent >= TAVLIN_INTENT_PERCEPTUAL && intent <= TAVLIN_INTENT_ABSOLUTE;
}

// A PNG keyword's bytes: printable Latin-1.
bool keyword_byte(unsigned char c)
{
    return (c >= 32 && c <= 126) || c >= 161;
}

// The profile's description as a PNG keyword: other bytes (tabs, line
// ends) taken for spaces, runs of spaces made one, none at either end, cut
// at 79 bytes.
void name_from_description(cmsHPROFILE profile, char name[TAVLIN_PROFILE_NAME_SIZE])
{
    char description[256] = "";
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", description, sizeof description);
    description[sizeof description - 1] = '\0';
    size_t length = 0;
    for (const char *at = description; *at != '\0' && length < TAVLIN_PROFILE_NAME_LENGTH; ++at) {
        unsigned char c = keyword_byte((unsigned char)*at) ? (unsigned char)*at : ' ';
        if (c == ' ' && (length == 0 || name[length - 1] == ' '))
            continue;
        name[length++] = (char)c;
    }
    while (length > 0 && name[length - 1] == ' ')
        --length;
    name[length] = '\0';
    if (length == 0)
        std::memcpy(name, DEFAULT_PROFILE_NAME, sizeof DEFAULT_PROFILE_NAME);
}

// The bytes of a profile built from the source's values, its header naming
// the source's intent; a new fixed global block, or null.
void *save_built_profile(cmsHPROFILE profile, int32_t intent, uint32_t *size)
{
    if (intent_given(intent))
        cmsSetHeaderRenderingIntent(profile, (cmsUInt32Number)intent);
    cmsUInt32Number bytes = 0;
    if (!cmsSaveProfileToMem(profile, NULL, &bytes) || bytes == 0 || bytes > TAVLIN_MAX_PROFILE_BYTES)
        return NULL;
    void *block = GlobalAlloc(GMEM_FIXED, bytes);
    if (block != NULL && !cmsSaveProfileToMem(profile, block, &bytes)) {
        GlobalFree(block);
        return NULL;
    }
    *size = bytes;
    return block;
}

// A copy of the source's own profile.
void *copy_source_profile(const tavlin_colour_source *source, uint32_t *size)
{
    void *block = GlobalAlloc(GMEM_FIXED, source->profile_size);
    if (block != NULL) {
        std::memcpy(block, source->profile, source->profile_size);
        *size = source->profile_size;
    }
    return block;
}

// The source's profile as bytes: its own, or the one built from its values.
void *saved_profile_bytes(const tavlin_colour_source *source, cmsHPROFILE profile, uint32_t *size)
{
    if (source->kind != TAVLIN_COLOUR_ICC)
        return save_built_profile(profile, source->intent, size);
    return copy_source_profile(source, size);
}

// An embedded profile is checked as the readers check one before Little
// CMS reads it for anything else.
bool source_profile_usable(const tavlin_colour_source *source)
{
    return source->kind != TAVLIN_COLOUR_ICC ||
           (source->profile != NULL &&
            tavlin_profile_is_usable(source->profile, source->profile_size, cmsSigRgbData));
}

bool request_accepted(const DecodeRequest *request)
{
    return request != NULL &&
           (request->struct_size == DECODE_SHORT_SIZE || request->struct_size == DECODE_FULL_SIZE);
}

// ---- libpng's own checks ----

// Whether libpng takes the profile for an RGB or palette PNG: it refuses
// some that Little CMS opens, and on writing a refusal is an error.
bool libpng_takes_profile(const tavlin_saved_profile *profile)
{
    jmp_buf jump_target;
    char text[ERROR_TEXT_SIZE] = "";
    ErrorContext context = {&jump_target, text};
    png_structp volatile png = NULL;
    png_infop volatile info = NULL;
    volatile bool taken = false;
    if (setjmp(jump_target) == 0) {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, libpng_error_hook, libpng_warning_hook);
        if (png != NULL)
            info = png_create_info_struct(png);
        if (info != NULL) {
            png_set_IHDR(png, info, 1, 1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                         PNG_FILTER_TYPE_BASE);
            png_set_iCCP(png, info, profile->name, PNG_COMPRESSION_TYPE_BASE,
                         static_cast<png_const_bytep>(profile->bytes), profile->size);
            taken = png_get_valid(png, info, PNG_INFO_iCCP) != 0;
        }
    }
    png_structp held = png;
    png_infop held_info = info;
    if (held != NULL)
        png_destroy_write_struct(&held, held_info != NULL ? &held_info : NULL);
    return taken;
}

// ---- The version-5 header ----

void put_le32(BYTE *at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (BYTE)(value >> (8 * i));
}

// The header's first 40 bytes as they are, the masks in its own fields,
// the colour fields naming the profile that follows the pixels.
void write_v5_header(BYTE *out, const BYTE *dib, const tavlin_dib_layout *layout, uint32_t table_bytes,
                     uint64_t bits_bytes, const tavlin_saved_profile *profile)
{
    std::memcpy(out, dib, TAVLIN_INFO_HEADER_SIZE);
    put_le32(out, TAVLIN_V5_HEADER_SIZE);
    if (layout->colors_used != 0)
        put_le32(out + 32, layout->table_entries);
    for (uint32_t i = 0; i < layout->mask_count; ++i)
        put_le32(out + TAVLIN_INFO_HEADER_SIZE + 4 * i, layout->masks[i]);
    /* A header of version 3 or later holds an alpha mask beside its three
       bit fields (a bitmap decoded with its alpha kept has one): kept. */
    if (layout->mask_count == 3 && layout->header_size >= TAVLIN_V3_HEADER_SIZE)
        std::memcpy(out + layout->alpha_offset, dib + layout->alpha_offset, 4);
    put_le32(out + TAVLIN_DIB_CS_TYPE_OFFSET, TAVLIN_PROFILE_EMBEDDED);
    put_le32(out + TAVLIN_DIB_INTENT_OFFSET, tavlin_bitmap_intent(profile->intent));
    put_le32(out + TAVLIN_DIB_PROFILE_DATA_OFFSET, (uint32_t)(TAVLIN_V5_HEADER_SIZE + table_bytes + bits_bytes));
    put_le32(out + TAVLIN_DIB_PROFILE_SIZE_OFFSET, profile->size);
}

// ---- Decoding in the source's space ----

// The custom colour, an sRGB colour, in the source's own encoding, as
// tavlin_decode_for_display composites over it.
void custom_background_into(cmsHPROFILE profile, int32_t intent, DecodeRequest *request)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        srgb == NULL ? NULL
                     : cmsCreateTransform(srgb, TYPE_RGB_8, profile, TYPE_RGB_8,
                                          (cmsUInt32Number)(intent_given(intent) ? intent : TAVLIN_INTENT_PERCEPTUAL),
                                          cmsFLAGS_NOOPTIMIZE);
    if (transform != NULL) {
        BYTE rgb[3] = {request->bg_red, request->bg_green, request->bg_blue};
        BYTE out[3];
        cmsDoTransform(transform, rgb, out, 1);
        request->bg_red = out[0];
        request->bg_green = out[1];
        request->bg_blue = out[2];
        cmsDeleteTransform(transform);
    }
    if (srgb != NULL)
        cmsCloseProfile(srgb);
}

} // namespace

extern "C" int tavlin_colour_is_srgb(const tavlin_colour_source *source)
{
    if (source == NULL || source->kind == TAVLIN_COLOUR_SRGB || source->kind == TAVLIN_COLOUR_ASSUMED_SRGB)
        return 1;
    return source->kind == TAVLIN_COLOUR_CICP && source->cicp[0] == TAVLIN_CICP_PRIMARIES_BT709 &&
           source->cicp[1] == TAVLIN_CICP_TRANSFER_SRGB;
}

extern "C" int tavlin_make_saved_profile(const tavlin_colour_source *source, tavlin_saved_profile *saved)
{
    clear_saved_profile(saved);
    if (tavlin_colour_is_srgb(source) || !source_profile_usable(source))
        return 0;
    cmsHPROFILE profile = tavlin_build_source_profile(source);
    if (profile == NULL)
        return 0;
    if (cmsGetColorSpace(profile) == cmsSigRgbData)
        saved->bytes = saved_profile_bytes(source, profile, &saved->size);
    if (saved->bytes != NULL) {
        cmsUInt32Number own = cmsGetHeaderRenderingIntent(profile);
        saved->intent = intent_given(source->intent) ? source->intent
                        : own <= TAVLIN_INTENT_ABSOLUTE ? (int32_t)own
                                                        : TAVLIN_INTENT_PERCEPTUAL;
        name_from_description(profile, saved->name);
    }
    cmsCloseProfile(profile);
    return saved->bytes != NULL;
}

extern "C" void tavlin_release_saved_profile(tavlin_saved_profile *saved)
{
    if (saved->bytes != NULL)
        GlobalFree(saved->bytes);
    clear_saved_profile(saved);
}

extern "C" uint32_t tavlin_bitmap_intent(int32_t intent)
{
    switch (intent) {
    case TAVLIN_INTENT_SATURATION: return TAVLIN_LCS_GM_BUSINESS;
    case TAVLIN_INTENT_RELATIVE: return TAVLIN_LCS_GM_GRAPHICS;
    case TAVLIN_INTENT_ABSOLUTE: return TAVLIN_LCS_GM_ABS_COLORIMETRIC;
    default: return TAVLIN_LCS_GM_IMAGES;
    }
}

extern "C" int tavlin_encode_png_for_source(const EncodeRequest *request, const tavlin_colour_source *source)
{
    tavlin_saved_profile saved = {};
    bool with_profile = tavlin_make_saved_profile(source, &saved) && libpng_takes_profile(&saved);
    int result = encode_png_with_profile(request, with_profile ? &saved : NULL);
    tavlin_release_saved_profile(&saved);
    return result;
}

extern "C" void *tavlin_dib_with_profile(const void *dib, uint32_t dib_size, uint32_t bits_offset,
                                         const tavlin_saved_profile *profile, uint32_t *size,
                                         uint32_t *new_bits_offset)
{
    tavlin_dib_layout layout;
    if (dib == NULL || profile->bytes == NULL || bits_offset > dib_size ||
        tavlin_read_dib_layout(dib, dib_size, &layout) != TAVLIN_LAYOUT_OK || layout.core ||
        layout.table_offset + (uint64_t)layout.table_entries * layout.entry_size > bits_offset)
        return NULL;
    uint32_t table_bytes = layout.table_entries * layout.entry_size;
    uint64_t bits_bytes = dib_size - bits_offset;
    uint64_t total = TAVLIN_V5_HEADER_SIZE + (uint64_t)table_bytes + bits_bytes + profile->size;
    if (total > UINT32_MAX)
        return NULL;
    BYTE *block = static_cast<BYTE *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, (SIZE_T)total));
    if (block == NULL)
        return NULL;
    const BYTE *source = static_cast<const BYTE *>(dib);
    write_v5_header(block, source, &layout, table_bytes, bits_bytes, profile);
    BYTE *at = block + TAVLIN_V5_HEADER_SIZE;
    std::memcpy(at, source + layout.table_offset, table_bytes);
    std::memcpy(at + table_bytes, source + bits_offset, (size_t)bits_bytes);
    std::memcpy(at + table_bytes + bits_bytes, profile->bytes, profile->size);
    *size = (uint32_t)total;
    *new_bits_offset = TAVLIN_V5_HEADER_SIZE + table_bytes;
    return block;
}

extern "C" int32_t tavlin_decode_in_source_space(DecodeRequest *request, tavlin_read_fn read, void *user,
                                                 const tavlin_colour_source *source)
{
    tavlin_saved_profile saved = {};
    bool kept = request_accepted(request) && tavlin_make_saved_profile(source, &saved);
    tavlin_release_saved_profile(&saved);
    if (!kept)
        return tavlin_decode_source(request, read, user);
    cmsHPROFILE profile = tavlin_build_source_profile(source);
    uint32_t asked = request->flags;
    BYTE custom[3] = {request->bg_red, request->bg_green, request->bg_blue};
    if (profile != NULL && (asked & DECODE_USE_CUSTOM_BG) != 0)
        custom_background_into(profile, source->intent, request);
    if (profile != NULL)
        cmsCloseProfile(profile);
    DecodeTuning tuning = {};
    tuning.linear_blend = true;
    request->flags &= ~(uint32_t)DECODE_GAMMA_CORRECT;
    int32_t code = decode_source_tuned(request, read, user, &tuning);
    request->flags |= asked & DECODE_GAMMA_CORRECT;
    if ((request->flags & DECODE_GOT_BG) == 0) { /* the caller's colour back as it was */
        request->bg_red = custom[0];
        request->bg_green = custom[1];
        request->bg_blue = custom[2];
    }
    return code;
}

extern "C" int32_t tavlin_decode_file_in_source_space(DecodeRequest *request, const tavlin_colour_source *source)
{
    FILE *file = request_accepted(request) && request->file_name != NULL ? std::fopen(request->file_name, "rb") : NULL;
    CancellableFile input = {file, NULL};
    int32_t code = tavlin_decode_in_source_space(request, file != NULL ? read_cancellable_file : NULL, &input, source);
    if (file != NULL)
        std::fclose(file);
    return code;
}
