/* The Pixel Inspector's and the Image Details dialog's goals, measured
   (never as tests), offscreen through the testing seam:

     inspector_bench FOLDER [RUNS]
       - move: a 3000 x 2000 16-bit RGBA PNG at actual size in a 1920 x 1080
         client area, the inspector open with its samples read; each run
         posts a WM_MOUSEMOVE to another pixel and pumps until the
         inspector's text has changed (goal: under 5 ms);
       - details: a PNG of 10,000 tEXt chunks; each run opens the Image
         Details dialog (the text built, the dialog up with it, closed by
         the seam's answer) (goal: under 100 ms); and the text alone.

   The images are written into FOLDER. Each result is a "name value" line,
   times in milliseconds; the exit status is 0 when everything ran. */
#include "viewer.h"

#include "bench_timing.h"
#include "chunks.h"

#include <png.h>
#include <win32_testing.h>
#include <zlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

constexpr int MAX_RUNS = 1000;
constexpr int IMAGE_WIDTH = 3000;
constexpr int IMAGE_HEIGHT = 2000;
constexpr int TEXT_CHUNKS = 10000;

bool write_deep_png(const std::string &path)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, IMAGE_WIDTH, IMAGE_HEIGHT, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row((size_t)IMAGE_WIDTH * 8);
    for (int y = 0; y < IMAGE_HEIGHT; y++) {
        for (size_t i = 0; i < row.size(); i++)
            row[i] = (png_byte)(i * 7 + y * 13);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0;
}

void put32(std::vector<unsigned char> &b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back((unsigned char)(v >> shift));
}

void chunk(std::vector<unsigned char> &file, const char *type, const std::vector<unsigned char> &data)
{
    put32(file, (uint32_t)data.size());
    size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    put32(file, (uint32_t)crc32(0, file.data() + start, (uInt)(file.size() - start)));
}

/* A 1 x 1 gray PNG with TEXT_CHUNKS tEXt chunks before its image data. */
bool write_text_png(const std::string &path)
{
    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> ihdr;
    put32(ihdr, 1), put32(ihdr, 1);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    chunk(file, "IHDR", ihdr);
    for (int i = 0; i < TEXT_CHUNKS; i++) {
        char text[96];
        int n = snprintf(text, sizeof text, "Comment%c%d: a line of text in a chunk of its own", 0, i);
        chunk(file, "tEXt", std::vector<unsigned char>(text, text + n));
    }
    unsigned char raw[2] = {0, 128};
    std::vector<unsigned char> idat(64);
    uLongf size = (uLongf)idat.size();
    compress(idat.data(), &size, raw, sizeof raw);
    idat.resize(size);
    chunk(file, "IDAT", idat);
    chunk(file, "IEND", {});
    FILE *out = fopen(path.c_str(), "wb");
    return out && fwrite(file.data(), 1, file.size(), out) == file.size() && fclose(out) == 0;
}

HWND open_viewer(const char *path, HACCEL *accelerators)
{
    test_user_reset();
    HWND window = start_viewer(GetModuleHandleA(NULL), path, accelerators);
    if (window && !viewer.dib) {
        DestroyWindow(window);
        return NULL;
    }
    return window;
}

int run_move(const std::string &path, int runs)
{
    HACCEL accelerators = NULL;
    HWND window = open_viewer(path.c_str(), &accelerators);
    if (!window)
        return 1;
    test_set_client_size(window, 1920, 1080);
    zoom_to(window, 1.0);
    SendMessageA(window, WM_COMMAND, CMD_PIXEL_INSPECTOR, 0);
    test_pump_messages(window, accelerators);
    double waited = now_ms();
    while (strstr(inspector_text(), "Reading") != NULL || strcmp(inspector_text(), "Outside the image") == 0) {
        test_post_mouse(window, WM_MOUSEMOVE, 960, 540, 0, 0);
        test_pump_messages(window, accelerators);
        if (now_ms() - waited > 60000)
            return 1;
    }
    printf("samples_read_ms %.3f\n", now_ms() - waited);
    static double times[MAX_RUNS];
    for (int i = 0; i < runs; i++) {
        std::string before = inspector_text();
        double start = now_ms();
        test_post_mouse(window, WM_MOUSEMOVE, 100 + (i * 37) % 1700, 100 + (i * 53) % 900, 0, 0);
        while (before == inspector_text())
            test_pump_messages(window, accelerators);
        times[i] = now_ms() - start;
    }
    report_times("inspector_move", times, runs);
    DestroyWindow(window);
    test_pump_messages(NULL, NULL);
    return 0;
}

int run_details(const std::string &path, int runs)
{
    static double times[MAX_RUNS];
    for (int i = 0; i < runs; i++) {
        double start = now_ms();
        DetailsText details = {};
        if (!build_file_details(path.c_str(), &details))
            return 1;
        free_details_text(&details);
        times[i] = now_ms() - start;
    }
    report_times("details_text", times, runs);

    HACCEL accelerators = NULL;
    HWND window = open_viewer(path.c_str(), &accelerators);
    if (!window)
        return 1;
    for (int i = 0; i < runs; i++) {
        int before = test_dialog_count();
        test_answer_dialog(TEST_ANSWER_COMMAND, IDOK);
        double start = now_ms();
        SendMessageA(window, WM_COMMAND, CMD_IMAGE_DETAILS, 0);
        times[i] = now_ms() - start;
        if (test_dialog_count() != before + 1)
            return 1;
    }
    report_times("details_dialog", times, runs);
    DestroyWindow(window);
    test_pump_messages(NULL, NULL);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: inspector_bench FOLDER [RUNS]\n");
        return 2;
    }
    int runs = argc > 2 ? atoi(argv[2]) : 50;
    if (runs < 1 || runs > MAX_RUNS)
        runs = 50;
    std::string deep = std::string(argv[1]) + "/deep.png", texts = std::string(argv[1]) + "/texts.png";
    if (!write_deep_png(deep) || !write_text_png(texts)) {
        fprintf(stderr, "inspector_bench: can't write the images into %s\n", argv[1]);
        return 1;
    }
    int status = run_move(deep, runs) | run_details(texts, runs < 20 ? runs : 20);
    return status;
}
