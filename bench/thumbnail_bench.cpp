// The grid's thumbnails: the reduced decode of a 4000 x 3000 photograph (its
// rows streamed through the box filter into a 128-pixel tile) next to the
// full decode of the same file, and a tile taken from the cache's entry.
//
// The set-up writes, into a temporary folder, a photo-like 4000 x 3000 RGB
// PNG, the same picture interlaced, a photo-like RGBA with partial alpha,
// and the RGB picture as a 24-bit BMP. Then, in one run:
//   thumbnail/<kind>/reduced       reduce_png_file (reduce_bmp_file) at 128
//   thumbnail/<kind>/full_tavlin   decode_png_file with the viewer's flags
//                                  (its bands on up to four threads)
//   thumbnail/<kind>/full_libpng   plain libpng, one png_read_image
//   thumbnail/bmp/full_read        read_bmp_file_data, the viewer's read
//   thumbnail/rgb/cached           thumbnail_for_file from a fresh entry
// The ratios reduced / full are printed at the end, with each decode's peak
// memory, measured alone in a child process (its maximum resident set
// beyond the child's own before the call).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_report.h"
#include "bmp_file.h"
#include "plain_png.h"
#include "tavlin.h"
#include "thumbnail_parts.h"

namespace {

constexpr int WIDTH = 4000;
constexpr int HEIGHT = 3000;
constexpr int TILE = 128;
constexpr uint32_t VIEWER_FLAGS = DECODE_USE_IMAGE_BG | DECODE_USE_CUSTOM_BG | DECODE_GAMMA_CORRECT;
/* The reduced decode inflates every row as a full decode does: at most
   that time and a little for the box filter, in a fraction of the memory. */
constexpr double REDUCED_GOAL = 1.05;
#define BENCH_PATH_SIZE 512

struct Setup {
    char folder[BENCH_PATH_SIZE - 32]; /* room for the files' names */
    char rgb[BENCH_PATH_SIZE];
    char interlaced[BENCH_PATH_SIZE];
    char rgba[BENCH_PATH_SIZE];
    char bmp[BENCH_PATH_SIZE];
};

Setup setup;

uint32_t next_noise(uint32_t *state)
{
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

// Smooth waves with noise on top, so that zlib has real work to do; alpha
// clear, opaque and soft in between.
void photo_row(int y, int channels, uint32_t *noise, png_bytep row)
{
    for (int x = 0; x < WIDTH; x++) {
        for (int c = 0; c < 3; c++) {
            double wave = 128 + 90 * __builtin_sin((x * (c + 1) + y * (3 - c)) / 700.0);
            int v = (int)wave + (int)(next_noise(noise) % 17) - 8;
            row[x * channels + c] = (png_byte)(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        if (channels == 4) {
            double d = __builtin_sin(x / 400.0) * __builtin_cos(y / 300.0);
            row[x * 4 + 3] = (png_byte)(d < -0.3 ? 0 : d > 0.3 ? 255 : (d + 0.3) / 0.6 * 255);
        }
    }
}

bool write_png(const char *path, int channels, bool interlace)
{
    FILE *file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_bytep image = (png_bytep)std::malloc((size_t)WIDTH * HEIGHT * channels);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::free(image);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, WIDTH, HEIGHT, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    uint32_t noise = 2463534242u;
    std::vector<png_bytep> rows(HEIGHT);
    for (int y = 0; y < HEIGHT; y++) {
        rows[y] = image + (size_t)y * WIDTH * channels;
        photo_row(y, channels, &noise, rows[y]);
    }
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::free(image);
    return std::fclose(file) == 0;
}

bool write_bmp(const char *path)
{
    uint32_t stride = (uint32_t)(WIDTH * 3 + 3) / 4 * 4;
    std::vector<BYTE> file(54 + (size_t)stride * HEIGHT);
    BYTE *h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(h + at, &v, 4); };
    put32(2, (uint32_t)file.size());
    put32(10, 54);
    put32(14, 40);
    put32(18, WIDTH);
    put32(22, HEIGHT);
    h[26] = 1;
    h[28] = 24;
    uint32_t noise = 2463534242u;
    std::vector<png_byte> row(WIDTH * 3);
    for (int y = 0; y < HEIGHT; y++) {
        photo_row(y, 3, &noise, row.data());
        BYTE *out = h + 54 + (size_t)(HEIGHT - 1 - y) * stride;
        for (int x = 0; x < WIDTH; x++) {
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
    }
    FILE *f = std::fopen(path, "wb");
    bool written = f != nullptr && std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return f != nullptr && std::fclose(f) == 0 && written;
}

bool set_up()
{
    const char *tmp = std::getenv("TMPDIR");
    std::snprintf(setup.folder, sizeof setup.folder, "%s/thumbnail_bench.XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (mkdtemp(setup.folder) == nullptr)
        return false;
    std::snprintf(setup.rgb, sizeof setup.rgb, "%s/rgb.png", setup.folder);
    std::snprintf(setup.interlaced, sizeof setup.interlaced, "%s/interlaced.png", setup.folder);
    std::snprintf(setup.rgba, sizeof setup.rgba, "%s/rgba.png", setup.folder);
    std::snprintf(setup.bmp, sizeof setup.bmp, "%s/rgb.bmp", setup.folder);
    // The cache of this run only, in the same folder.
    setenv("XDG_CACHE_HOME", setup.folder, 1);
    return write_png(setup.rgb, 3, false) && write_png(setup.interlaced, 3, true) && write_png(setup.rgba, 4, false) &&
           write_bmp(setup.bmp);
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return std::remove(path);
}

bool reduced(const char *path)
{
    ThumbnailTile tile = {};
    size_t length = std::strlen(path);
    bool bmp = length > 4 && std::strcmp(path + length - 4, ".bmp") == 0;
    ThumbnailOutcome outcome =
        bmp ? reduce_bmp_file(path, TILE, NULL, &tile) : reduce_png_file(path, TILE, 1, NULL, &tile, NULL);
    release_thumbnail(&tile);
    return outcome == THUMBNAIL_MADE;
}

bool full_tavlin(const char *path)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request = {};
    request.struct_size = DECODE_FULL_SIZE;
    request.flags = VIEWER_FLAGS;
    request.file_name = path;
    request.error_text = error_text;
    request.bg_red = 240;
    request.bg_green = 230;
    request.bg_blue = 240;
    if (decode_png_file(&request) != CONV_OK)
        return false;
    GlobalFree(request.dib);
    return true;
}

bool full_bmp_read(const char *path)
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BmpBlock bmp = {};
    int result = read_bmp_file_data(file, &bmp);
    CloseHandle(file);
    if (result != BMP_READ_OK)
        return false;
    GlobalFree(bmp.block);
    return true;
}

bool full_libpng(const char *path)
{
    return plain_decode(path, PLAIN_GLOBAL);
}

bool cached(const char *path)
{
    ThumbnailTile tile = {};
    ThumbnailOutcome outcome = thumbnail_for_file(path, TILE, NULL, &tile);
    release_thumbnail(&tile);
    return outcome == THUMBNAIL_MADE;
}

void bench_call(benchmark::State &state, bool (*call)(const char *), const char *path)
{
    for (auto _ : state)
        if (!call(path)) {
            state.SkipWithError("the decode failed");
            break;
        }
}

void register_all()
{
    auto ms = [](benchmark::internal::Benchmark *b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
    const struct {
        const char *kind;
        const char *path;
    } pngs[] = {{"rgb", setup.rgb}, {"interlaced", setup.interlaced}, {"rgba", setup.rgba}};
    for (const auto &p : pngs) {
        std::string name = std::string("thumbnail/") + p.kind;
        ms(benchmark::RegisterBenchmark((name + "/reduced").c_str(), bench_call, reduced, p.path));
        ms(benchmark::RegisterBenchmark((name + "/full_tavlin").c_str(), bench_call, full_tavlin, p.path));
        ms(benchmark::RegisterBenchmark((name + "/full_libpng").c_str(), bench_call, full_libpng, p.path));
    }
    ms(benchmark::RegisterBenchmark("thumbnail/bmp/reduced", bench_call, reduced, setup.bmp));
    ms(benchmark::RegisterBenchmark("thumbnail/bmp/full_read", bench_call, full_bmp_read, setup.bmp));
    ms(benchmark::RegisterBenchmark("thumbnail/rgb/cached", bench_call, cached, setup.rgb));
}

// The call alone in a child: its peak resident set beyond the child's own.
long peak_kib(bool (*call)(const char *), const char *path)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        struct rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        bool done = call(path);
        getrusage(RUSAGE_SELF, &after);
        long grown = done ? after.ru_maxrss - before.ru_maxrss : -1;
        ssize_t written = write(pipe_ends[1], &grown, sizeof grown);
        _exit(written == sizeof grown ? 0 : 1);
    }
    long grown = -1;
    close(pipe_ends[1]);
    if (child < 0 || read(pipe_ends[0], &grown, sizeof grown) != sizeof grown)
        grown = -1;
    close(pipe_ends[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return grown;
}

void print_summary(const BenchTimes *times)
{
    std::printf("\nA 128-pixel thumbnail of a 4000x3000 picture, against decoding it whole\n");
    const char *kinds[] = {"rgb", "interlaced", "rgba"};
    for (const char *kind : kinds) {
        std::string name = std::string("thumbnail/") + kind;
        print_ratio(times, (std::string(kind) + " reduced / tavlin:").c_str(), (name + "/reduced").c_str(),
                    (name + "/full_tavlin").c_str(), REDUCED_GOAL);
        print_ratio(times, (std::string(kind) + " reduced / plain libpng:").c_str(), (name + "/reduced").c_str(),
                    (name + "/full_libpng").c_str(), REDUCED_GOAL);
    }
    print_time_goal(times, "bmp reduced:", "thumbnail/bmp/reduced", 0);
    print_time_goal(times, "bmp read whole, as the viewer reads it:", "thumbnail/bmp/full_read", 0);
    print_time_goal(times, "rgb from its cache entry:", "thumbnail/rgb/cached", 0);
    std::printf("\nPeak memory of one call, measured alone (KiB)\n");
    std::printf("rgb reduced: %ld, tavlin: %ld, plain libpng: %ld\n", peak_kib(reduced, setup.rgb),
                peak_kib(full_tavlin, setup.rgb), peak_kib(full_libpng, setup.rgb));
    std::printf("interlaced reduced: %ld, tavlin: %ld\n", peak_kib(reduced, setup.interlaced),
                peak_kib(full_tavlin, setup.interlaced));
    std::printf("bmp reduced: %ld, the viewer's read: %ld\n", peak_kib(reduced, setup.bmp),
                peak_kib(full_bmp_read, setup.bmp));
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!set_up()) {
        std::fprintf(stderr, "thumbnail_bench: the set-up failed\n");
        return 1;
    }
    register_all();
    static BenchTimes times;
    run_benchmarks(&times);
    print_summary(&times);
    nftw(setup.folder, remove_entry, 8, FTW_DEPTH | FTW_PHYS);
    benchmark::Shutdown();
    return 0;
}
