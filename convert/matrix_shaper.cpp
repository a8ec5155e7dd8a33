// The quick road between two matrix-shaper profiles (matrix_shaper.h).
#include "matrix_shaper.h"

#include <lcms2_plugin.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

/* The output tables: linear values from 2^-LOW_OCTAVES to 1, indexed by
   their float bits' exponent and top STEP_BITS mantissa bits. */
const int LOW_OCTAVES = 24;
const int STEP_BITS = 10;
const int MANTISSA_BITS = 23;
const uint32_t OUT_ENTRIES = ((uint32_t)LOW_OCTAVES << STEP_BITS) + 1;
const float LOWEST = 1.0f / (float)(1u << LOW_OCTAVES);
const int SIXTEEN_LEVELS = 65536;

/* Little CMS's own tolerance of a level, and the check grid's step. */
const int CHECK_TOLERANCE = 1;
const int GRID_STEP = 15;

uint32_t float_bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bits_float(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

const uint32_t LOWEST_BITS = 0x33800000u; /* 2^-24 */

} // namespace

struct MatrixShaper {
    float matrix[3][3];         /* display linear [channel] from source linear R, G, B */
    float in8[3][256];          /* source R, G, B: sample to linear */
    float *in16;                /* [3][65536], or null */
    uint8_t out[3][OUT_ENTRIES]; /* display R, G, B: linear to sample */
};

namespace {

inline uint32_t out_index(float linear)
{
    float clamped = std::fmin(std::fmax(linear, LOWEST), 1.0f); /* a NaN becomes LOWEST */
    return (float_bits(clamped) - LOWEST_BITS) >> (MANTISSA_BITS - STEP_BITS);
}

/* The middle (by float bits) of the values that share an index. */
float entry_value(uint32_t index)
{
    if (index + 1 >= OUT_ENTRIES)
        return 1.0f;
    return bits_float(LOWEST_BITS + (index << (MANTISSA_BITS - STEP_BITS)) + (1u << (MANTISSA_BITS - STEP_BITS - 1)));
}

uint8_t to_level(float value)
{
    float scaled = std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f + 0.5f;
    return (uint8_t)scaled;
}

const cmsTagSignature TRC_TAGS[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
const cmsTagSignature COLORANT_TAGS[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};

/* Whether Little CMS would join the two through their matrices and curves. */
bool both_matrix_shapers(cmsHPROFILE source, cmsHPROFILE display, int intent)
{
    if (intent == INTENT_ABSOLUTE_COLORIMETRIC)
        return false;
    if (cmsGetColorSpace(source) != cmsSigRgbData || cmsGetColorSpace(display) != cmsSigRgbData)
        return false;
    if (cmsGetPCS(source) != cmsSigXYZData || cmsGetPCS(display) != cmsSigXYZData)
        return false;
    if (!cmsIsMatrixShaper(source) || !cmsIsMatrixShaper(display))
        return false;
    return !cmsIsCLUT(source, (cmsUInt32Number)intent, LCMS_USED_AS_INPUT) &&
           !cmsIsCLUT(display, (cmsUInt32Number)intent, LCMS_USED_AS_OUTPUT);
}

/* Colorant columns: X, Y, Z of red, green and blue. */
bool read_colorants(cmsHPROFILE profile, cmsMAT3 *matrix)
{
    for (int c = 0; c < 3; ++c) {
        const cmsCIEXYZ *xyz = static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, COLORANT_TAGS[c]));
        if (xyz == NULL)
            return false;
        matrix->v[0].n[c] = xyz->X;
        matrix->v[1].n[c] = xyz->Y;
        matrix->v[2].n[c] = xyz->Z;
    }
    return true;
}

bool make_matrix(cmsHPROFILE source, cmsHPROFILE display, MatrixShaper *shaper)
{
    cmsMAT3 from, to, to_inverse, joined;
    if (!read_colorants(source, &from) || !read_colorants(display, &to) || !_cmsMAT3inverse(&to, &to_inverse))
        return false;
    _cmsMAT3per(&joined, &to_inverse, &from);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            shaper->matrix[r][c] = (float)joined.v[r].n[c];
    return true;
}

bool make_input_tables(cmsHPROFILE source, MatrixShaper *shaper, bool sixteen)
{
    for (int c = 0; c < 3; ++c) {
        const cmsToneCurve *curve = static_cast<const cmsToneCurve *>(cmsReadTag(source, TRC_TAGS[c]));
        if (curve == NULL)
            return false;
        for (int v = 0; v < 256; ++v)
            shaper->in8[c][v] = cmsEvalToneCurveFloat(curve, (float)v / 255.0f);
        if (!sixteen)
            continue;
        float *table = shaper->in16 + (size_t)c * SIXTEEN_LEVELS;
        for (int v = 0; v < SIXTEEN_LEVELS; ++v)
            table[v] = cmsEvalToneCurveFloat(curve, (float)v / 65535.0f);
    }
    return true;
}

/* Two curves that Little CMS samples alike are taken for one. */
bool same_curve(const cmsToneCurve *a, const cmsToneCurve *b)
{
    if (a == b)
        return true;
    cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(a);
    if (entries != cmsGetToneCurveEstimatedTableEntries(b) ||
        cmsGetToneCurveParametricType(a) != cmsGetToneCurveParametricType(b))
        return false;
    return std::memcmp(cmsGetToneCurveEstimatedTable(a), cmsGetToneCurveEstimatedTable(b),
                       entries * sizeof(cmsUInt16Number)) == 0;
}

bool make_output_tables(cmsHPROFILE display, MatrixShaper *shaper)
{
    const cmsToneCurve *curves[3];
    for (int c = 0; c < 3; ++c) {
        curves[c] = static_cast<const cmsToneCurve *>(cmsReadTag(display, TRC_TAGS[c]));
        if (curves[c] == NULL)
            return false;
    }
    for (int c = 0; c < 3; ++c) {
        int earlier = c > 0 && same_curve(curves[c], curves[0]) ? 0 : -1;
        if (earlier >= 0) {
            std::memcpy(shaper->out[c], shaper->out[earlier], OUT_ENTRIES);
            continue;
        }
        cmsToneCurve *reversed = cmsReverseToneCurve(curves[c]);
        if (reversed == NULL)
            return false;
        for (uint32_t i = 0; i < OUT_ENTRIES; ++i)
            shaper->out[c][i] = to_level(cmsEvalToneCurveFloat(reversed, entry_value(i)));
        cmsFreeToneCurve(reversed);
    }
    return true;
}

/* The check grid: every level of each channel alone and of gray, and a
   grid of every GRID_STEP-th level. */
int check_colours(unsigned char *bgr, int most)
{
    int n = 0;
    for (int level = 0; level < 256; ++level)
        for (int kind = 0; kind < 4 && n < most; ++kind, ++n)
            for (int c = 0; c < 3; ++c)
                bgr[n * 3 + c] = (unsigned char)(kind == 3 || kind == c ? level : 0);
    for (int b = 0; b < 256; b += GRID_STEP)
        for (int g = 0; g < 256; g += GRID_STEP)
            for (int r = 0; r < 256 && n < most; r += GRID_STEP, ++n) {
                bgr[n * 3] = (unsigned char)b;
                bgr[n * 3 + 1] = (unsigned char)g;
                bgr[n * 3 + 2] = (unsigned char)r;
            }
    return n;
}

const int CHECK_MOST = 256 * 4 + 18 * 18 * 18;

bool agrees_with_float(cmsHPROFILE source, cmsHPROFILE display, int intent, const MatrixShaper *shaper)
{
    cmsHTRANSFORM exact = cmsCreateTransform(source, TYPE_BGR_DBL, display, TYPE_BGR_DBL, (cmsUInt32Number)intent, 0);
    if (exact == NULL)
        return false;
    unsigned char *colours = static_cast<unsigned char *>(std::malloc(CHECK_MOST * 3 * 2));
    if (colours == NULL) {
        cmsDeleteTransform(exact);
        return false;
    }
    unsigned char *shaped = colours + CHECK_MOST * 3;
    int n = check_colours(colours, CHECK_MOST);
    shape_bgr8(shaper, colours, shaped, (size_t)n);
    bool agree = true;
    for (int i = 0; i < n && agree; ++i) {
        double in[3] = {colours[i * 3] / 255.0, colours[i * 3 + 1] / 255.0, colours[i * 3 + 2] / 255.0}, out[3];
        cmsDoTransform(exact, in, out, 1);
        for (int c = 0; c < 3; ++c) {
            int want = (int)std::lround(std::fmin(std::fmax(out[c], 0.0), 1.0) * 255.0);
            if (std::abs(want - shaped[i * 3 + c]) > CHECK_TOLERANCE)
                agree = false;
        }
    }
    std::free(colours);
    cmsDeleteTransform(exact);
    return agree;
}

} // namespace

MatrixShaper *make_matrix_shaper(cmsHPROFILE source, cmsHPROFILE display, int intent, bool sixteen)
{
    if (!both_matrix_shapers(source, display, intent))
        return NULL;
    MatrixShaper *shaper = static_cast<MatrixShaper *>(std::calloc(1, sizeof(MatrixShaper)));
    if (shaper == NULL)
        return NULL;
    if (sixteen)
        shaper->in16 = static_cast<float *>(std::malloc(sizeof(float) * 3 * SIXTEEN_LEVELS));
    bool made = (!sixteen || shaper->in16 != NULL) && make_matrix(source, display, shaper) &&
                make_input_tables(source, shaper, sixteen) && make_output_tables(display, shaper) &&
                agrees_with_float(source, display, intent, shaper);
    if (!made) {
        free_matrix_shaper(shaper);
        return NULL;
    }
    return shaper;
}

void free_matrix_shaper(MatrixShaper *shaper)
{
    if (shaper == NULL)
        return;
    std::free(shaper->in16);
    std::free(shaper);
}

namespace {

inline void shape_linear(const MatrixShaper *s, float red, float green, float blue, unsigned char *bgr)
{
    const float(*m)[3] = s->matrix;
    float r = m[0][0] * red + m[0][1] * green + m[0][2] * blue;
    float g = m[1][0] * red + m[1][1] * green + m[1][2] * blue;
    float b = m[2][0] * red + m[2][1] * green + m[2][2] * blue;
    bgr[0] = s->out[2][out_index(b)];
    bgr[1] = s->out[1][out_index(g)];
    bgr[2] = s->out[0][out_index(r)];
}

} // namespace

void shape_bgr8(const MatrixShaper *shaper, const unsigned char *in, unsigned char *out, size_t count)
{
    for (size_t i = 0; i < count; ++i, in += 3, out += 3)
        shape_linear(shaper, shaper->in8[0][in[2]], shaper->in8[1][in[1]], shaper->in8[2][in[0]], out);
}

void shape_bgr16(const MatrixShaper *shaper, const unsigned char *in, unsigned char *out, size_t count)
{
    const float *red = shaper->in16, *green = red + SIXTEEN_LEVELS, *blue = green + SIXTEEN_LEVELS;
    for (size_t i = 0; i < count; ++i, in += 6, out += 3) {
        uint16_t v[3];
        std::memcpy(v, in, sizeof v);
        shape_linear(shaper, red[v[2]], green[v[1]], blue[v[0]], out);
    }
}
