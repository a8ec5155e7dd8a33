/* Draws Glimmerbox's icon, a four-pointed sparkle with a small twin in a
   rounded indigo box, and writes it as an .ico file holding two 32x32
   images: one of 16 colours and one of 256 colours, each with its
   transparency mask. Run by the build: icongen OUTPUT.ico

   The artwork is drawn in unit coordinates, so any size can be sampled:
   icongen --png SIZE OUTPUT.png writes it as a SIZE x SIZE RGBA PNG whose
   alpha is each pixel's coverage, for the desktop's icon theme. */
#include <png.h>

#include <math.h>
#include <stdlib.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

struct Color {
    double r, g, b;
};

/* One sample of the artwork at (u, v) in [0, 1]^2, v growing downwards. */
struct Sample {
    Color color;
    bool opaque;
};

const int ICON_SIZE = 32;

Color mix(Color a, Color b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

const Color INDIGO_TOP = {0.22, 0.18, 0.55};
const Color INDIGO_BOTTOM = {0.06, 0.04, 0.25};
const Color RIM = {0.45, 0.40, 0.98};
const Color GOLD = {1.0, 0.78, 0.15};
const Color WHITE = {1.0, 1.0, 0.92};

/* Distance-like measure of a rounded square of half side `half` and corner
   radius `radius`, centred at 0.5: <= 0 inside. */
double rounded_box(double u, double v, double half, double radius)
{
    double dx = fabs(u - 0.5) - (half - radius);
    double dy = fabs(v - 0.5) - (half - radius);
    double ox = dx > 0 ? dx : 0;
    double oy = dy > 0 ? dy : 0;
    double outside = sqrt(ox * ox + oy * oy);
    double inside = dx > dy ? dx : dy;
    return (inside < 0 ? inside : 0) + outside - radius;
}

/* A four-pointed star (an astroid) of radius r centred at (cu, cv): gives
   how far inside it is, 0 at its rim and 1 at its centre, or < 0 outside. */
double sparkle(double u, double v, double cu, double cv, double r)
{
    double x = fabs(u - cu) / r;
    double y = fabs(v - cv) / r;
    return 1.0 - (sqrt(x) + sqrt(y));
}

Sample sample_artwork(double u, double v)
{
    double box = rounded_box(u, v, 0.44, 0.12);
    if (box > 0)
        return {{0, 0, 0}, false};
    Color color = mix(INDIGO_TOP, INDIGO_BOTTOM, v);
    if (box > -0.035)
        color = RIM;
    double big = sparkle(u, v, 0.47, 0.53, 0.34);
    double small = sparkle(u, v, 0.74, 0.26, 0.13);
    double star = big > small ? big : small;
    if (star > 0)
        color = mix(GOLD, WHITE, star > 0.45 ? 1.0 : star / 0.45);
    return {color, true};
}

/* The artwork over pixel (x, y) of a size x size image, at supersample^2
   points: the mean colour of the points inside it and how many they are. */
struct Coverage {
    Color color;
    int covered;
};

Coverage cover_pixel(int x, int y, int size, int supersample)
{
    Color sum = {0, 0, 0};
    int covered = 0;
    for (int j = 0; j < supersample; j++) {
        for (int i = 0; i < supersample; i++) {
            double u = (x + (i + 0.5) / supersample) / size;
            double v = (y + (j + 0.5) / supersample) / size;
            Sample s = sample_artwork(u, v);
            if (!s.opaque)
                continue;
            sum.r += s.color.r;
            sum.g += s.color.g;
            sum.b += s.color.b;
            covered++;
        }
    }
    if (covered == 0)
        return {{0, 0, 0}, 0};
    return {{sum.r / covered, sum.g / covered, sum.b / covered}, covered};
}

/* The artwork at pixel (x, y) of a size x size image, averaged over
   supersample^2 points; opaque when at least half the points are. */
Sample sample_pixel(int x, int y, int size, int supersample)
{
    Coverage coverage = cover_pixel(x, y, size, supersample);
    if (coverage.covered * 2 < supersample * supersample)
        return {{0, 0, 0}, false};
    return {coverage.color, true};
}

struct Palette {
    uint8_t rgb[256][3];
    int count;
};

/* The sixteen colours every display has. */
Palette standard_16(void)
{
    static const uint8_t colors[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                          {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                          {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                          {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    Palette palette;
    memset(&palette, 0, sizeof palette);
    memcpy(palette.rgb, colors, sizeof colors);
    palette.count = 16;
    return palette;
}

void put_ramp(Palette *palette, int *n, Color from, Color to, int steps)
{
    for (int i = 0; i < steps; i++, (*n)++) {
        Color c = mix(from, to, (double)i / (steps - 1));
        palette->rgb[*n][0] = (uint8_t)lround(c.r * 255);
        palette->rgb[*n][1] = (uint8_t)lround(c.g * 255);
        palette->rgb[*n][2] = (uint8_t)lround(c.b * 255);
    }
}

/* A 6x6x6 colour cube, then ramps of the artwork's own colours. */
Palette cube_256(void)
{
    Palette palette;
    int n = 0;
    for (int r = 0; r < 6; r++)
        for (int g = 0; g < 6; g++)
            for (int b = 0; b < 6; b++, n++) {
                palette.rgb[n][0] = (uint8_t)(r * 51);
                palette.rgb[n][1] = (uint8_t)(g * 51);
                palette.rgb[n][2] = (uint8_t)(b * 51);
            }
    put_ramp(&palette, &n, INDIGO_TOP, INDIGO_BOTTOM, 16);
    put_ramp(&palette, &n, GOLD, WHITE, 12);
    put_ramp(&palette, &n, INDIGO_TOP, GOLD, 6);
    put_ramp(&palette, &n, INDIGO_BOTTOM, GOLD, 6);
    palette.count = n;
    return palette;
}

int nearest(const Palette *palette, Color color)
{
    int best = 0;
    double best_distance = 1e9;
    for (int i = 0; i < palette->count; i++) {
        double dr = palette->rgb[i][0] - color.r * 255;
        double dg = palette->rgb[i][1] - color.g * 255;
        double db = palette->rgb[i][2] - color.b * 255;
        double distance = dr * dr * 0.3 + dg * dg * 0.59 + db * db * 0.11;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

void put_u16(uint8_t *p, unsigned value)
{
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
}

void put_u32(uint8_t *p, uint32_t value)
{
    put_u16(p, value & 0xFFFF);
    put_u16(p + 2, value >> 16);
}

const int MAX_IMAGE_BYTES = 40 + 256 * 4 + ICON_SIZE * ICON_SIZE + ICON_SIZE * 4;

/* One icon image: a BITMAPINFOHEADER of double height, the colour table,
   the colour bits and the AND mask (1 = transparent), rows bottom-up. */
int build_icon_image(const Palette *palette, int bit_count, uint8_t *out)
{
    int color_row = (ICON_SIZE * bit_count + 31) / 32 * 4;
    int mask_row = (ICON_SIZE + 31) / 32 * 4;
    int table = palette->count * 4;
    int size = 40 + table + color_row * ICON_SIZE + mask_row * ICON_SIZE;
    memset(out, 0, (size_t)size);
    put_u32(out, 40);
    put_u32(out + 4, ICON_SIZE);
    put_u32(out + 8, ICON_SIZE * 2);
    put_u16(out + 12, 1);
    put_u16(out + 14, (unsigned)bit_count);
    put_u32(out + 20, (uint32_t)(color_row * ICON_SIZE + mask_row * ICON_SIZE));
    for (int i = 0; i < palette->count; i++) {
        out[40 + i * 4] = palette->rgb[i][2];
        out[40 + i * 4 + 1] = palette->rgb[i][1];
        out[40 + i * 4 + 2] = palette->rgb[i][0];
    }
    uint8_t *colors = out + 40 + table;
    uint8_t *mask = colors + color_row * ICON_SIZE;
    for (int y = 0; y < ICON_SIZE; y++) {
        int row = ICON_SIZE - 1 - y;
        for (int x = 0; x < ICON_SIZE; x++) {
            /* Sixteen colours can't shade an edge: those pixels are sampled once. */
            Sample s = sample_pixel(x, y, ICON_SIZE, palette->count > 16 ? 4 : 1);
            if (!s.opaque) {
                mask[row * mask_row + x / 8] |= (uint8_t)(0x80 >> (x % 8));
                continue;
            }
            int index = nearest(palette, s.color);
            if (bit_count == 8)
                colors[row * color_row + x] = (uint8_t)index;
            else
                colors[row * color_row + x / 2] |= (uint8_t)(x % 2 ? index : index << 4);
        }
    }
    return size;
}

int write_icon(const char *path)
{
    static uint8_t images[2][MAX_IMAGE_BYTES];
    Palette palettes[2] = {standard_16(), cube_256()};
    int bit_counts[2] = {4, 8};
    int sizes[2];
    for (int i = 0; i < 2; i++)
        sizes[i] = build_icon_image(&palettes[i], bit_counts[i], images[i]);

    uint8_t directory[6 + 2 * 16];
    memset(directory, 0, sizeof directory);
    put_u16(directory + 2, 1); /* an icon */
    put_u16(directory + 4, 2);
    uint32_t offset = sizeof directory;
    for (int i = 0; i < 2; i++) {
        uint8_t *entry = directory + 6 + i * 16;
        entry[0] = ICON_SIZE;
        entry[1] = ICON_SIZE;
        entry[2] = (uint8_t)(palettes[i].count == 256 ? 0 : palettes[i].count);
        put_u16(entry + 4, 1);
        put_u16(entry + 6, (unsigned)bit_counts[i]);
        put_u32(entry + 8, (uint32_t)sizes[i]);
        put_u32(entry + 12, offset);
        offset += (uint32_t)sizes[i];
    }

    FILE *file = fopen(path, "wb");
    if (!file)
        return 0;
    bool written = fwrite(directory, 1, sizeof directory, file) == sizeof directory;
    for (int i = 0; i < 2; i++)
        written = written && fwrite(images[i], 1, (size_t)sizes[i], file) == (size_t)sizes[i];
    bool closed = fclose(file) == 0;
    return written && closed;
}

/* ---- The artwork as a PNG of any size ---------------------------------- */

const int MAX_PNG_SIZE = 1024;
const int PNG_SUPERSAMPLE = 4;

uint8_t channel(double value)
{
    return (uint8_t)lround(value * 255);
}

/* One row of RGBA pixels, the alpha the share of the pixel's points that
   the artwork covers. */
void render_png_row(int y, int size, uint8_t *row)
{
    for (int x = 0; x < size; x++) {
        Coverage coverage = cover_pixel(x, y, size, PNG_SUPERSAMPLE);
        uint8_t *pixel = row + 4 * x;
        pixel[0] = channel(coverage.color.r);
        pixel[1] = channel(coverage.color.g);
        pixel[2] = channel(coverage.color.b);
        pixel[3] = channel((double)coverage.covered / (PNG_SUPERSAMPLE * PNG_SUPERSAMPLE));
    }
}

/* libpng's default error handling jumps back here; png and info are set
   before the jump target and never changed after it. */
int write_png_stream(FILE *file, int size)
{
    static uint8_t row[MAX_PNG_SIZE * 4];
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    if (!info) {
        png_destroy_write_struct(&png, NULL);
        return 0;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)size, (png_uint_32)size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (int y = 0; y < size; y++) {
        render_png_row(y, size, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

int write_png_icon(const char *path, int size)
{
    FILE *file = fopen(path, "wb");
    if (!file)
        return 0;
    int written = write_png_stream(file, size);
    int closed = fclose(file) == 0;
    return written && closed;
}

/* icongen --png SIZE OUTPUT.png */
int run_png_mode(const char *size_text, const char *path)
{
    char *end = NULL;
    long size = strtol(size_text, &end, 10);
    if (end == size_text || *end != '\0' || size < 1 || size > MAX_PNG_SIZE) {
        fprintf(stderr, "icongen: size must be 1 to %d pixels\n", MAX_PNG_SIZE);
        return 2;
    }
    if (!write_png_icon(path, (int)size)) {
        fprintf(stderr, "icongen: can't write %s\n", path);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "--png") == 0)
        return run_png_mode(argv[2], argv[3]);
    if (argc != 2) {
        fprintf(stderr, "usage: icongen OUTPUT.ico\n       icongen --png SIZE OUTPUT.png\n");
        return 2;
    }
    if (!write_icon(argv[1])) {
        fprintf(stderr, "icongen: can't write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
