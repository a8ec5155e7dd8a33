// The program behind the real-X clipboard test (clipboard_x11.sh).
//
//   clipboard_x11_helper serve
//     Copies a small bitmap to the clipboard as the viewer does, prints
//     "ready" and serves the clipboard from its message loop until ended.
//   clipboard_x11_helper check PNG BMP
//     Compares files pasted by another program with that bitmap: the PNG's
//     pixels, decoded by libpng, and the BMP's bytes.
#include <windows.h>

#include "temp_dir.h"

#include <png.h>
#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

const int WIDTH = 3;
const int HEIGHT = 2;
// The picture, top row first, as red, green, blue.
const BYTE PICTURE[HEIGHT][WIDTH][3] = {
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
    {{240, 230, 240}, {0, 0, 0}, {10, 20, 30}},
};

// A 24-bit bottom-up DIB of the picture, rows padded to 4 bytes.
std::vector<BYTE> picture_dib(void)
{
    const int stride = (WIDTH * 3 + 3) / 4 * 4;
    BITMAPINFOHEADER header;
    memset(&header, 0, sizeof header);
    header.biSize = sizeof header;
    header.biWidth = WIDTH;
    header.biHeight = HEIGHT;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    std::vector<BYTE> dib((const BYTE *)&header, (const BYTE *)&header + sizeof header);
    for (int row = HEIGHT - 1; row >= 0; row--) {
        for (int x = 0; x < WIDTH; x++) {
            dib.push_back(PICTURE[row][x][2]);
            dib.push_back(PICTURE[row][x][1]);
            dib.push_back(PICTURE[row][x][0]);
        }
        dib.resize(dib.size() + (stride - WIDTH * 3));
    }
    return dib;
}

int serve(void)
{
    std::vector<BYTE> dib = picture_dib();
    // The clipboard takes data only from an opener with a window.
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "clipboard_owner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "clipboard_owner", "clipboard owner", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 100, 100, NULL, NULL, NULL, NULL);
    if (!OpenClipboard(owner)) {
        fprintf(stderr, "can't open the clipboard\n");
        return 1;
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, dib.size());
    void *at = block != NULL ? GlobalLock(block) : NULL;
    bool set = false;
    if (at != NULL && EmptyClipboard()) {
        memcpy(at, dib.data(), dib.size());
        GlobalUnlock(block);
        set = SetClipboardData(CF_DIB, block) != NULL;
    }
    CloseClipboard();
    if (!set) {
        fprintf(stderr, "can't set the clipboard data\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}

bool png_matches(const char *path)
{
    std::vector<BYTE> png = read_file(path);
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png.empty() || !png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        fprintf(stderr, "%s: not a PNG (%zu bytes)\n", path, png.size());
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<BYTE> pixels(PNG_IMAGE_SIZE(image));
    bool read = png_image_finish_read(&image, NULL, pixels.data(), 0, NULL) != 0;
    bool same = read && image.width == WIDTH && image.height == HEIGHT &&
                memcmp(pixels.data(), PICTURE, sizeof PICTURE) == 0;
    png_image_free(&image);
    if (!same)
        fprintf(stderr, "%s: the PNG's pixels are not the bitmap's\n", path);
    return same;
}

bool bmp_matches(const char *path)
{
    std::vector<BYTE> dib = picture_dib();
    BITMAPFILEHEADER header = {0x4D42, (DWORD)(14 + dib.size()), 0, 0, 14 + 40};
    std::vector<BYTE> expected((const BYTE *)&header, (const BYTE *)&header + 14);
    expected.insert(expected.end(), dib.begin(), dib.end());
    bool same = read_file(path) == expected;
    if (!same)
        fprintf(stderr, "%s: the BMP is not the file header and the DIB\n", path);
    return same;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "serve") == 0)
        return serve();
    if (argc == 4 && strcmp(argv[1], "check") == 0) {
        bool png = png_matches(argv[2]);
        bool bmp = bmp_matches(argv[3]);
        return png && bmp ? 0 : 1;
    }
    fprintf(stderr, "usage: %s serve | check PNG BMP\n", argv[0]);
    return 2;
}
