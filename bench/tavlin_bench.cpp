// tavlin's decoder and encoder next to plain libpng on the same large images.
//
// The set-up makes two 4000 x 3000 bitmaps with photo-like content (smooth
// gradients with noise on top, so that zlib has real work to do): one 24-bit
// and one 8-bit with a 256-colour table. Each is written once as a PNG file
// into a temporary folder, by the same plain libpng writer that the encoder
// is compared with. Then, in one run:
//   decode/<kind>/tavlin_flags0   decode_png_file, no request flags
//   decode/<kind>/tavlin_viewer   decode_png_file with the viewer's default
//                                 flags (image background, custom background,
//                                 gamma correction)
//   decode/<kind>/libpng          plain libpng into a bottom-up buffer
//                                 (png_set_bgr, one png_read_image) from
//                                 calloc
//   decode/<kind>/libpng_global   the same into a zero-filled global block,
//                                 the allocation tavlin makes
//   encode/<kind>/tavlin          encode_png_file of the bitmap
//   encode/<kind>/libpng          plain libpng writing the same rows with the
//                                 same chunks and default settings
// and the ratios tavlin / plain are printed at the end.
//
// Two more images are only decoded: a photo-like RGBA with partial alpha
// (clear areas, opaque areas, soft edges; sRGB) and the 24-bit picture
// again with gAMA 1.0, so that gamma correction changes every sample. For
// those, and for the 24-bit one:
//   decode/<kind>/tavlin_libpng_road  the viewer's flags on libpng's own row
//                                     loop, the decoder's road for images it
//                                     doesn't map in bands
//   decode/<kind>/tavlin_one_thread   the viewer's flags, bands mapped on
//                                     the calling thread
// and decode/<kind>/tavlin_viewer against decode/<kind>/libpng, goal 1.
// For the 24-bit picture and the RGBA one also
//   decode/<kind>/tavlin_viewer_memory  the viewer's flags on the file's
//                                       bytes in memory (read once, before
//                                       the timing), tavlin_decode_source
//                                       with the memory source
// against decode/<kind>/tavlin_viewer, the same decode from the file.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench_report.h"
#include "plain_png.h"
#include "tavlin.h"
#include "tavlin_internal.h"
#include "tavlin_source.h"

namespace {

constexpr int IMAGE_WIDTH = 4000;
constexpr int IMAGE_HEIGHT = 3000;
constexpr uint32_t VIEWER_FLAGS = DECODE_USE_IMAGE_BG | DECODE_USE_CUSTOM_BG | DECODE_GAMMA_CORRECT;
constexpr double RATIO_GOAL = 1.05;
/* decode_png_file with compositing and gamma: at most the plain decode. */
constexpr double BANDED_GOAL = 1.0;
#define BENCH_PATH_SIZE 512
#define BENCH_FOLDER_SIZE 256

// A bitmap made by the set-up: one global block, header, table, rows.
struct BenchDib {
    BITMAPINFOHEADER *header;
    RGBQUAD *table;
    int entries;
    BYTE *bits;
    uint32_t size;
};

struct BenchImage {
    const char *kind;
    BenchDib dib;
    char png_path[BENCH_PATH_SIZE];
};

// A PNG file that is only decoded.
struct DecodedImage {
    const char *kind;
    char png_path[BENCH_PATH_SIZE];
};

struct BenchSetup {
    char folder[BENCH_FOLDER_SIZE];
    char output_path[BENCH_PATH_SIZE];
    BenchImage rgb;
    BenchImage palette;
    DecodedImage rgba;
    DecodedImage rgb_gamma;
};

uint32_t row_stride(int width, int bit_count)
{
    return (uint32_t)(((uint64_t)width * bit_count + 31) / 32 * 4);
}

// xorshift32: cheap, repeatable noise.
uint32_t next_noise(uint32_t *state)
{
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

int clamp_byte(double v)
{
    return v < 0 ? 0 : v > 255 ? 255 : (int)v;
}

// Smooth light over the picture: a few broad waves in different directions.
double smooth_light(int x, int y, double phase)
{
    return 128 + 70 * std::sin(x / 530.0 + y / 910.0 + phase) + 35 * std::sin(x / 170.0 - y / 260.0 + 2 * phase) +
           12 * std::cos((x + y) / 45.0 + phase);
}

BenchDib allocate_dib(int width, int height, int bit_count, int entries)
{
    BenchDib dib = {};
    uint32_t stride = row_stride(width, bit_count);
    dib.size = 40 + 4 * entries + stride * (uint32_t)height;
    BYTE *block = (BYTE *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, dib.size);
    if (block == nullptr)
        return dib;
    dib.header = (BITMAPINFOHEADER *)block;
    dib.table = (RGBQUAD *)(block + 40);
    dib.entries = entries;
    dib.bits = block + 40 + 4 * entries;
    BITMAPINFOHEADER *h = dib.header;
    h->biSize = 40;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = (WORD)bit_count;
    h->biCompression = BI_RGB;
    h->biSizeImage = stride * (uint32_t)height;
    h->biClrUsed = (DWORD)entries;
    return dib;
}

// 24 bits: blue, green, red, each channel its own light plus noise of +-6.
BenchDib make_rgb_dib(int width, int height)
{
    BenchDib dib = allocate_dib(width, height, 24, 0);
    if (dib.header == nullptr)
        return dib;
    uint32_t stride = row_stride(width, 24);
    uint32_t noise = 0x2545F491u;
    for (int y = 0; y < height; y++) {
        BYTE *row = dib.bits + (size_t)(height - 1 - y) * stride;
        for (int x = 0; x < width; x++)
            for (int c = 0; c < 3; c++)
                row[3 * x + c] = (BYTE)clamp_byte(smooth_light(x, y, c * 1.3) + (int)(next_noise(&noise) % 13) - 6);
    }
    return dib;
}

// 8 bits: a 256-colour ramp indexed by the light plus noise of +-3.
BenchDib make_palette_dib(int width, int height)
{
    BenchDib dib = allocate_dib(width, height, 8, 256);
    if (dib.header == nullptr)
        return dib;
    for (int i = 0; i < 256; i++)
        dib.table[i] = RGBQUAD{(BYTE)(255 - i), (BYTE)((i * 3) & 255), (BYTE)i, 0};
    uint32_t stride = row_stride(width, 8);
    uint32_t noise = 0x9E3779B9u;
    for (int y = 0; y < height; y++) {
        BYTE *row = dib.bits + (size_t)(height - 1 - y) * stride;
        for (int x = 0; x < width; x++)
            row[x] = (BYTE)clamp_byte(smooth_light(x, y, 0.4) + (int)(next_noise(&noise) % 7) - 3);
    }
    return dib;
}

// ---------------------------------------------------------------------------
// Plain libpng, the reference.

void set_plain_palette(png_structp png, png_infop info, const BenchDib *dib)
{
    png_color palette[256];
    for (int i = 0; i < dib->entries; i++)
        palette[i] = png_color{dib->table[i].rgbRed, dib->table[i].rgbGreen, dib->table[i].rgbBlue};
    png_set_PLTE(png, info, palette, dib->entries);
}

// The chunks encode_png_file writes for such a bitmap with flags 0.
void write_plain_header(png_structp png, png_infop info, const BenchDib *dib)
{
    int width = dib->header->biWidth;
    int height = dib->header->biHeight;
    bool indexed = dib->header->biBitCount <= 8;
    png_set_IHDR(png, info, width, height, indexed ? dib->header->biBitCount : 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_RELATIVE);
    png_set_gAMA(png, info, 0.45455);
    if (indexed)
        set_plain_palette(png, info, dib);
    else
        png_set_bgr(png);
}

void write_plain_text(png_structp png, png_infop info)
{
    png_text text = {};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = (png_charp) "Software";
    text.text = (png_charp) "Glimmerbox";
    png_set_text(png, info, &text, 1);
}

// Writes the bitmap's rows (bottom-up in memory) as a PNG file.
bool plain_encode(const char *path, const BenchDib *dib)
{
    FILE *volatile file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    int height = dib->header->biHeight;
    uint32_t stride = row_stride(dib->header->biWidth, dib->header->biBitCount);
    png_bytep *volatile rows = (png_bytep *)std::malloc(height * sizeof(png_bytep));
    volatile bool ok = false;
    if (rows != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        write_plain_header(png, info, dib);
        png_write_info(png, info);
        for (int r = 0; r < height; r++)
            rows[r] = dib->bits + (size_t)(height - 1 - r) * stride;
        png_write_image(png, rows);
        write_plain_text(png, info);
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    std::free(rows);
    return ok;
}

// Alpha of a cut-out photo: broad clear and opaque areas with soft edges.
int cut_out_alpha(int x, int y)
{
    return clamp_byte(128 + 400 * std::sin(x / 310.0) * std::cos(y / 230.0 + 0.7));
}

void make_rgba_row(png_bytep row, int y, int width, uint32_t *noise)
{
    for (int x = 0; x < width; x++) {
        for (int c = 0; c < 3; c++)
            row[4 * x + c] = (png_byte)clamp_byte(smooth_light(x, y, c * 1.3) + (int)(next_noise(noise) % 13) - 6);
        row[4 * x + 3] = (png_byte)cut_out_alpha(x, y);
    }
}

// The 24-bit bitmap's rows, top first, in red-green-blue order.
void copy_rgb_row(png_bytep row, const BenchDib *dib, int y)
{
    int height = dib->header->biHeight;
    const BYTE *source = dib->bits + (size_t)(height - 1 - y) * row_stride(dib->header->biWidth, 24);
    for (int x = 0; x < dib->header->biWidth; x++) {
        row[3 * x] = source[3 * x + 2];
        row[3 * x + 1] = source[3 * x + 1];
        row[3 * x + 2] = source[3 * x];
    }
}

// Writes a decode-only image: photo-like RGBA with sRGB when `rgb` is null,
// else the 24-bit bitmap with gAMA 1.0 and no sRGB.
bool write_decoded_image(const char *path, const BenchDib *rgb)
{
    FILE *volatile file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_bytep volatile row = (png_bytep)std::malloc((size_t)IMAGE_WIDTH * 4);
    volatile bool ok = false;
    if (row != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, IMAGE_WIDTH, IMAGE_HEIGHT, 8, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (rgb == nullptr)
            png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        else
            png_set_gAMA(png, info, 1.0);
        png_write_info(png, info);
        uint32_t noise = 0x1B873593u;
        for (int y = 0; y < IMAGE_HEIGHT; y++) {
            if (rgb != nullptr)
                copy_rgb_row(row, rgb, y);
            else
                make_rgba_row(row, y, IMAGE_WIDTH, &noise);
            png_write_row(png, row);
        }
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    std::free(row);
    return ok;
}

// ---------------------------------------------------------------------------
// tavlin

void fill_request(DecodeRequest *request, const char *path, uint32_t flags, char *error_text)
{
    *request = DecodeRequest{};
    request->struct_size = DECODE_FULL_SIZE;
    request->flags = flags;
    request->file_name = path;
    request->bg_red = 0xF0; // the viewer's default custom background, 0xF0E6F0
    request->bg_green = 0xE6;
    request->bg_blue = 0xF0;
    request->error_text = error_text;
}

int32_t tavlin_decode(const char *path, uint32_t flags, char *error_text, const DecodeTuning *tuning = nullptr)
{
    DecodeRequest request;
    fill_request(&request, path, flags, error_text);
    int32_t result = tuning != nullptr ? decode_png_file_tuned(&request, tuning) : decode_png_file(&request);
    if (result == CONV_OK)
        GlobalFree(request.dib);
    return result;
}

int32_t tavlin_decode_memory(const unsigned char *bytes, size_t size, uint32_t flags, char *error_text)
{
    DecodeRequest request;
    fill_request(&request, nullptr, flags, error_text);
    TavlinMemorySource source = {bytes, size, 0};
    int32_t result = tavlin_decode_source(&request, tavlin_read_memory, &source);
    if (result == CONV_OK)
        GlobalFree(request.dib);
    return result;
}

// The whole file in a block from malloc; null when it can't be read.
unsigned char *read_whole_file(const char *path, size_t *size)
{
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    struct stat info;
    unsigned char *bytes = nullptr;
    if (fstat(fileno(file), &info) == 0 && info.st_size > 0)
        bytes = static_cast<unsigned char *>(std::malloc((size_t)info.st_size));
    *size = bytes != nullptr ? std::fread(bytes, 1, (size_t)info.st_size, file) : 0;
    std::fclose(file);
    if (bytes != nullptr && *size != (size_t)info.st_size) {
        std::free(bytes);
        bytes = nullptr;
    }
    return bytes;
}

int tavlin_encode(const char *path, const BenchDib *dib, char *error_text)
{
    EncodeRequest request = {};
    request.struct_size = ENCODE_REQUEST_SIZE;
    request.file_name = path;
    request.dib = dib->header;
    request.dib_size = dib->size;
    request.software = "Glimmerbox";
    request.error_text = error_text;
    return encode_png_file(&request);
}

void bench_tavlin_decode(benchmark::State &state, const BenchImage *image, uint32_t flags)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    for (auto _ : state)
        if (tavlin_decode(image->png_path, flags, error_text) != CONV_OK) {
            state.SkipWithError(error_text);
            break;
        }
}

// The viewer's flags on one of the decoder's roads.
void bench_tavlin_road(benchmark::State &state, const char *path, DecodeTuning tuning)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    for (auto _ : state)
        if (tavlin_decode(path, VIEWER_FLAGS, error_text, &tuning) != CONV_OK) {
            state.SkipWithError(error_text);
            break;
        }
}

// The viewer's flags on the file's bytes, read into memory before the timing.
void bench_tavlin_memory(benchmark::State &state, const char *path)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    size_t size = 0;
    unsigned char *bytes = read_whole_file(path, &size);
    if (bytes == nullptr)
        state.SkipWithError("could not read the file into memory");
    for (auto _ : state)
        if (bytes == nullptr || tavlin_decode_memory(bytes, size, VIEWER_FLAGS, error_text) != CONV_OK) {
            state.SkipWithError(error_text);
            break;
        }
    std::free(bytes);
}

void bench_plain_decode(benchmark::State &state, const char *path, PlainBuffer kind)
{
    for (auto _ : state)
        if (!plain_decode(path, kind)) {
            state.SkipWithError("libpng could not read the file");
            break;
        }
}

void bench_tavlin_encode(benchmark::State &state, const BenchImage *image, const char *output)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    for (auto _ : state)
        if (tavlin_encode(output, &image->dib, error_text) != CONV_OK) {
            state.SkipWithError(error_text);
            break;
        }
}

void bench_plain_encode(benchmark::State &state, const BenchImage *image, const char *output)
{
    for (auto _ : state)
        if (!plain_encode(output, &image->dib)) {
            state.SkipWithError("libpng could not write the file");
            break;
        }
}

// ---------------------------------------------------------------------------
// Set-up, registration and the summary.

bool make_decoded_image(DecodedImage *image, const char *folder, const char *kind, const BenchDib *rgb)
{
    image->kind = kind;
    std::snprintf(image->png_path, sizeof image->png_path, "%s/%s.png", folder, kind);
    return write_decoded_image(image->png_path, rgb);
}

bool make_image(BenchImage *image, const char *folder, const char *kind, BenchDib dib)
{
    image->kind = kind;
    image->dib = dib;
    std::snprintf(image->png_path, sizeof image->png_path, "%s/%s.png", folder, kind);
    return dib.header != nullptr && plain_encode(image->png_path, &dib);
}

bool set_up(BenchSetup *setup)
{
    const char *tmp = std::getenv("TMPDIR");
    std::snprintf(setup->folder, sizeof setup->folder, "%s/tavlin_bench.XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (mkdtemp(setup->folder) == nullptr)
        return false;
    std::snprintf(setup->output_path, sizeof setup->output_path, "%s/written.png", setup->folder);
    return make_image(&setup->rgb, setup->folder, "rgb", make_rgb_dib(IMAGE_WIDTH, IMAGE_HEIGHT)) &&
           make_image(&setup->palette, setup->folder, "palette", make_palette_dib(IMAGE_WIDTH, IMAGE_HEIGHT)) &&
           make_decoded_image(&setup->rgba, setup->folder, "rgba", nullptr) &&
           make_decoded_image(&setup->rgb_gamma, setup->folder, "rgb_gamma", &setup->rgb.dib);
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return std::remove(path);
}

void tear_down(BenchSetup *setup)
{
    GlobalFree(setup->rgb.dib.header);
    GlobalFree(setup->palette.dib.header);
    if (setup->folder[0] != '\0')
        nftw(setup->folder, remove_entry, 8, FTW_DEPTH | FTW_PHYS);
}

void register_image(BenchImage *image, const char *output)
{
    char name[BENCH_NAME_SIZE];
    auto ms = [](benchmark::internal::Benchmark *b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
    std::snprintf(name, sizeof name, "decode/%s/tavlin_flags0", image->kind);
    ms(benchmark::RegisterBenchmark(name, bench_tavlin_decode, image, 0u));
    std::snprintf(name, sizeof name, "decode/%s/tavlin_viewer", image->kind);
    ms(benchmark::RegisterBenchmark(name, bench_tavlin_decode, image, VIEWER_FLAGS));
    std::snprintf(name, sizeof name, "decode/%s/libpng", image->kind);
    ms(benchmark::RegisterBenchmark(name, bench_plain_decode, image->png_path, PLAIN_CALLOC));
    std::snprintf(name, sizeof name, "decode/%s/libpng_global", image->kind);
    ms(benchmark::RegisterBenchmark(name, bench_plain_decode, image->png_path, PLAIN_GLOBAL));
    std::snprintf(name, sizeof name, "encode/%s/tavlin", image->kind);
    ms(benchmark::RegisterBenchmark(name, bench_tavlin_encode, image, output));
    std::snprintf(name, sizeof name, "encode/%s/libpng", image->kind);
    ms(benchmark::RegisterBenchmark(name, bench_plain_encode, image, output));
}

void ms_benchmark(const char *name, const char *path, void (*function)(benchmark::State &, const char *, DecodeTuning),
                  DecodeTuning tuning)
{
    benchmark::RegisterBenchmark(name, function, path, tuning)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The roads of the viewer's flags through the decoder; for a decode-only
// image also its own tavlin_viewer and plain libpng; and when asked, the
// viewer's flags on the bytes in memory.
void register_roads(const char *kind, const char *path, bool decode_only, bool from_memory)
{
    char name[BENCH_NAME_SIZE];
    std::snprintf(name, sizeof name, "decode/%s/tavlin_libpng_road", kind);
    ms_benchmark(name, path, bench_tavlin_road, DecodeTuning{1, 0, 0, true, nullptr});
    std::snprintf(name, sizeof name, "decode/%s/tavlin_one_thread", kind);
    ms_benchmark(name, path, bench_tavlin_road, DecodeTuning{1, 0, 0, false, nullptr});
    if (from_memory) {
        std::snprintf(name, sizeof name, "decode/%s/tavlin_viewer_memory", kind);
        benchmark::RegisterBenchmark(name, bench_tavlin_memory, path)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    if (!decode_only)
        return;
    std::snprintf(name, sizeof name, "decode/%s/tavlin_viewer", kind);
    ms_benchmark(name, path, bench_tavlin_road, DecodeTuning{0, 0, 0, false, nullptr});
    std::snprintf(name, sizeof name, "decode/%s/libpng", kind);
    benchmark::RegisterBenchmark(name, bench_plain_decode, path, PLAIN_CALLOC)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

void print_road_ratios(const BenchTimes *times, const char *kind)
{
    char label[64], measured[BENCH_NAME_SIZE], reference[BENCH_NAME_SIZE];
    std::snprintf(reference, sizeof reference, "decode/%s/libpng", kind);
    std::snprintf(label, sizeof label, "decode %s, viewer flags, banded:", kind);
    std::snprintf(measured, sizeof measured, "decode/%s/tavlin_viewer", kind);
    print_ratio(times, label, measured, reference, BANDED_GOAL);
    std::snprintf(label, sizeof label, "decode %s, viewer flags, one thread:", kind);
    std::snprintf(measured, sizeof measured, "decode/%s/tavlin_one_thread", kind);
    print_ratio(times, label, measured, reference, BANDED_GOAL);
    std::snprintf(label, sizeof label, "decode %s, viewer flags, libpng's loop:", kind);
    std::snprintf(measured, sizeof measured, "decode/%s/tavlin_libpng_road", kind);
    print_ratio(times, label, measured, reference, BANDED_GOAL);
}

void print_memory_ratio(const BenchTimes *times, const char *kind)
{
    char label[64], measured[BENCH_NAME_SIZE], reference[BENCH_NAME_SIZE];
    std::snprintf(label, sizeof label, "decode %s, viewer flags, memory / file:", kind);
    std::snprintf(measured, sizeof measured, "decode/%s/tavlin_viewer_memory", kind);
    std::snprintf(reference, sizeof reference, "decode/%s/tavlin_viewer", kind);
    print_ratio(times, label, measured, reference, RATIO_GOAL);
}

void print_file_size(const BenchImage *image)
{
    struct stat info;
    if (stat(image->png_path, &info) == 0)
        std::printf("%s.png: %.1f MB for %.1f MB of rows\n", image->kind, info.st_size / 1e6,
                    image->dib.header->biSizeImage / 1e6);
}

void print_decode_ratios(const BenchTimes *times, const char *kind, const char *reference_kind,
                         const char *reference_label)
{
    char label[64], measured[BENCH_NAME_SIZE], reference[BENCH_NAME_SIZE];
    std::snprintf(reference, sizeof reference, "decode/%s/%s", kind, reference_kind);
    std::snprintf(label, sizeof label, "decode %s, flags 0%s:", kind, reference_label);
    std::snprintf(measured, sizeof measured, "decode/%s/tavlin_flags0", kind);
    print_ratio(times, label, measured, reference, RATIO_GOAL);
    std::snprintf(label, sizeof label, "decode %s, viewer flags%s:", kind, reference_label);
    std::snprintf(measured, sizeof measured, "decode/%s/tavlin_viewer", kind);
    print_ratio(times, label, measured, reference, RATIO_GOAL);
}

void print_image_ratios(const BenchTimes *times, const char *kind)
{
    print_decode_ratios(times, kind, "libpng", "");
    print_decode_ratios(times, kind, "libpng_global", " (vs global block)");
    char label[64], measured[BENCH_NAME_SIZE], reference[BENCH_NAME_SIZE];
    std::snprintf(label, sizeof label, "encode %s:", kind);
    std::snprintf(measured, sizeof measured, "encode/%s/tavlin", kind);
    std::snprintf(reference, sizeof reference, "encode/%s/libpng", kind);
    print_ratio(times, label, measured, reference, RATIO_GOAL);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    static BenchSetup setup = {};
    if (!set_up(&setup)) {
        std::fprintf(stderr, "tavlin_bench: could not make the test images in %s\n", setup.folder);
        tear_down(&setup);
        return 1;
    }
    register_image(&setup.rgb, setup.output_path);
    register_image(&setup.palette, setup.output_path);
    register_roads("rgb", setup.rgb.png_path, false, true);
    register_roads(setup.rgba.kind, setup.rgba.png_path, true, true);
    register_roads(setup.rgb_gamma.kind, setup.rgb_gamma.png_path, true, false);
    static BenchTimes times;
    run_benchmarks(&times);
    std::printf("\ntavlin / plain libpng (%dx%d, %s)\n", IMAGE_WIDTH, IMAGE_HEIGHT,
                times.count > 0 && times.entries[0].from_median ? "medians" : "single runs");
    print_file_size(&setup.rgb);
    print_file_size(&setup.palette);
    print_image_ratios(&times, "rgb");
    print_image_ratios(&times, "palette");
    print_road_ratios(&times, "rgb");
    print_road_ratios(&times, setup.rgba.kind);
    print_road_ratios(&times, setup.rgb_gamma.kind);
    print_memory_ratio(&times, "rgb");
    print_memory_ratio(&times, setup.rgba.kind);
    tear_down(&setup);
    benchmark::Shutdown();
    return 0;
}
