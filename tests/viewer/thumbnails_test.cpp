// The thumbnails (thumbnails.h): the reduced decodes of PNG files of every
// kind and of BMP files against the full picture box-filtered here; the
// cache's names against the thumbnail standard's own example; entries
// that another program wrote, stale entries, the record of a file that
// can't be read; cancellation; calls on several threads at once.
#include <gtest/gtest.h>

#include <windows.h>

#include "dib_builder.h"
#include "md5.h"
#include "png_fixtures.h"
#include "tavlin.h"
#include "temp_dir.h"
#include "thumbnail_parts.h"
#include "thumbnails.h"
#include "viewer_core.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A picture as 8-bit B G R A, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

Picture picture_of(const ThumbnailTile &tile)
{
    Picture p;
    p.width = tile.width;
    p.height = tile.height;
    p.bgra.assign(tile.pixels, tile.pixels + (size_t)tile.width * tile.height * 4);
    return p;
}

// The box filter written plainly: each tile pixel the alpha-weighted mean
// of the pixels whose x * tile_width / width (and so for y) fall on it.
Picture box_filtered(const Picture &in, int tile_width, int tile_height)
{
    Picture out;
    out.width = tile_width;
    out.height = tile_height;
    std::vector<double> sums((size_t)tile_width * tile_height * 5, 0.0);
    for (int y = 0; y < in.height; y++)
        for (int x = 0; x < in.width; x++) {
            const uint8_t *p = &in.bgra[((size_t)y * in.width + x) * 4];
            double *s = &sums[((size_t)(y * (int64_t)tile_height / in.height) * tile_width +
                               (size_t)(x * (int64_t)tile_width / in.width)) * 5];
            for (int c = 0; c < 3; c++)
                s[c] += p[c] * (double)p[3];
            s[3] += p[3];
            s[4] += 1;
        }
    for (size_t i = 0; i < (size_t)tile_width * tile_height; i++) {
        const double *s = &sums[i * 5];
        for (int c = 0; c < 3; c++)
            out.bgra.push_back(s[3] > 0 ? (uint8_t)(s[c] / s[3] + 0.5) : 0);
        out.bgra.push_back((uint8_t)(s[3] / s[4] + 0.5));
    }
    return out;
}

// Every sample within `tolerance`, the size exactly.
void expect_near(const Picture &got, const Picture &want, int tolerance, const std::string &name)
{
    ASSERT_EQ(got.width, want.width) << name;
    ASSERT_EQ(got.height, want.height) << name;
    int worst = 0;
    for (size_t i = 0; i < got.bgra.size(); i++) {
        // A transparent pixel's colour doesn't matter.
        if (want.bgra[i | 3] == 0 && got.bgra[i | 3] == 0)
            continue;
        worst = std::max(worst, abs((int)got.bgra[i] - (int)want.bgra[i]));
    }
    EXPECT_LE(worst, tolerance) << name;
}

// The fixture's samples as the picture: 16 bits cut to their high byte,
// gray spread to three channels, a palette looked up with its tRNS.
Picture fixture_picture(const PngFixture &f)
{
    Picture p;
    p.width = f.width;
    p.height = f.height;
    int channels = fixture_channels(f.color_type);
    unsigned top = (1u << f.bit_depth) - 1;
    for (int i = 0; i < f.width * f.height; i++) {
        const unsigned *s = &f.samples[(size_t)i * channels];
        auto to8 = [&](unsigned v) { return (uint8_t)(f.bit_depth == 16 ? v >> 8 : v * 255 / top); };
        uint8_t r, g, b, a = 255;
        if (f.color_type == PNG_COLOR_TYPE_PALETTE) {
            r = f.palette[s[0]].red;
            g = f.palette[s[0]].green;
            b = f.palette[s[0]].blue;
            if (s[0] < f.palette_alpha.size())
                a = f.palette_alpha[s[0]];
        } else if ((f.color_type & PNG_COLOR_MASK_COLOR) == 0) {
            r = g = b = to8(s[0]);
            if (f.color_type & PNG_COLOR_MASK_ALPHA)
                a = to8(s[1]);
        } else {
            r = to8(s[0]);
            g = to8(s[1]);
            b = to8(s[2]);
            if (f.color_type & PNG_COLOR_MASK_ALPHA)
                a = to8(s[3]);
        }
        p.bgra.insert(p.bgra.end(), {b, g, r, a});
    }
    return p;
}

// Samples that vary in every channel, alpha included, some pixels clear.
PngFixture fixture(int width, int height, int color_type, int bit_depth, bool interlace)
{
    PngFixture f;
    f.width = width;
    f.height = height;
    f.color_type = color_type;
    f.bit_depth = bit_depth;
    f.interlace = interlace;
    unsigned top = color_type == PNG_COLOR_TYPE_PALETTE ? 15 : (1u << bit_depth) - 1;
    int channels = fixture_channels(color_type);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < channels; c++) {
                unsigned v = (unsigned)(x * 7 + y * 13 + c * 101 + x * y) % (top + 1);
                if (c == 3 || (c == 1 && color_type == PNG_COLOR_TYPE_GRAY_ALPHA))
                    v = (x + y) % 5 == 0 ? 0 : v;
                f.samples.push_back(v);
            }
    if (color_type == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 16; i++)
            f.palette.push_back(png_color{(png_byte)(i * 16), (png_byte)(255 - i * 9), (png_byte)(i * 40 % 256)});
        f.palette_alpha = {0, 40, 255, 128, 200};
    }
    return f;
}

// The process's own cache for a test: XDG_CACHE_HOME in a fresh folder.
struct TempCache {
    TempDir dir;
    TempCache() { setenv("XDG_CACHE_HOME", dir.path.c_str(), 1); }
    ~TempCache() { unsetenv("XDG_CACHE_HOME"); }
    std::string folder(const char *kind) const { return dir.path + "/thumbnails/" + kind; }
};

std::string entry_of(const char *folder_kind, const std::string &file)
{
    char uri[THUMBNAIL_URI_SIZE], folder[THUMBNAIL_PATH_SIZE], entry[THUMBNAIL_PATH_SIZE];
    EXPECT_TRUE(thumbnail_uri(file.c_str(), uri, sizeof uri));
    EXPECT_TRUE(thumbnail_folder(folder_kind, folder, sizeof folder));
    EXPECT_TRUE(thumbnail_entry_path(folder, uri, entry, sizeof entry));
    return entry;
}

std::string uri_of(const std::string &file)
{
    char uri[THUMBNAIL_URI_SIZE];
    EXPECT_TRUE(thumbnail_uri(file.c_str(), uri, sizeof uri));
    return uri;
}

long long mtime_of(const std::string &file)
{
    struct stat info;
    EXPECT_EQ(stat(file.c_str(), &info), 0);
    return (long long)info.st_mtime;
}

// An entry as another program writes one: a solid colour, the keys given.
void write_foreign_entry(const std::string &path, int side, png_byte red, const std::string &uri,
                         const std::string &mtime, const std::string &size = "")
{
    PngFixture f;
    f.width = f.height = side;
    f.color_type = PNG_COLOR_TYPE_RGB;
    for (int i = 0; i < side * side; i++)
        f.samples.insert(f.samples.end(), {red, 0u, 0u});
    ASSERT_TRUE(write_png_fixture(path + ".plain", f));
    // The keys as tEXt chunks, before IEND.
    std::vector<unsigned char> bytes = read_file_bytes(path + ".plain");
    unlink((path + ".plain").c_str());
    std::vector<unsigned char> tail(bytes.end() - 12, bytes.end());
    bytes.resize(bytes.size() - 12);
    auto text = [&](const std::string &key, const std::string &value) {
        std::vector<unsigned char> data(key.begin(), key.end());
        data.push_back(0);
        data.insert(data.end(), value.begin(), value.end());
        append_png_chunk(&bytes, "tEXt", data);
    };
    text("Thumb::URI", uri);
    text("Thumb::MTime", mtime);
    if (!size.empty())
        text("Thumb::Size", size);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    ASSERT_TRUE(write_file_bytes(path, bytes));
}

// What an entry holds: its keys and its first pixel's red.
struct EntryFacts {
    bool read = false;
    ThumbnailKeys keys = {};
    int width = 0;
    int red = -1;
};

EntryFacts read_entry(const std::string &path)
{
    EntryFacts facts;
    ThumbnailTile tile = {};
    facts.read = reduce_png_file(path.c_str(), 1000, 0, NULL, &tile, &facts.keys) == THUMBNAIL_MADE;
    if (facts.read) {
        facts.width = tile.width;
        facts.red = tile.pixels[2];
        release_thumbnail(&tile);
    }
    return facts;
}

// A PNG of one colour, red given.
std::string solid_png(const TempDir &dir, const std::string &name, int width, int height, unsigned red)
{
    PngFixture f;
    f.width = width;
    f.height = height;
    f.color_type = PNG_COLOR_TYPE_RGB;
    for (int i = 0; i < width * height; i++)
        f.samples.insert(f.samples.end(), {red, 10u, 20u});
    std::string path = dir.file(name);
    EXPECT_TRUE(write_png_fixture(path, f));
    return path;
}

ThumbnailOutcome thumbnail(const std::string &path, int side, Picture *picture = nullptr,
                           const volatile LONG *cancel = NULL)
{
    ThumbnailTile tile = {};
    ThumbnailOutcome outcome = thumbnail_for_file(path.c_str(), side, cancel, &tile);
    if (outcome == THUMBNAIL_MADE && picture)
        *picture = picture_of(tile);
    if (outcome != THUMBNAIL_MADE) {
        EXPECT_EQ(tile.pixels, nullptr);
    }
    release_thumbnail(&tile);
    return outcome;
}

TEST(Md5, GivesTheDigestsOfRfc1321)
{
    const struct {
        const char *message;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &c : cases) {
        char hex[MD5_HEX_SIZE];
        md5_hex(c.message, strlen(c.message), hex);
        EXPECT_STREQ(hex, c.digest) << '"' << c.message << '"';
    }
}

TEST(ThumbnailNames, FollowTheStandardsExample)
{
    // ~/photos/me.png of the user jens, stored in the normal folder.
    TempCache cache;
    EXPECT_EQ(uri_of("/home/jens/photos/me.png"), "file:///home/jens/photos/me.png");
    EXPECT_EQ(entry_of(THUMBNAIL_KIND_NORMAL, "/home/jens/photos/me.png"),
              cache.dir.path + "/thumbnails/normal/c6ee772d9e49320e97ec29a7eb5b1697.png");
}

TEST(ThumbnailNames, EscapeWhatAUriPathCannotHold)
{
    EXPECT_EQ(uri_of("/tmp/a b%c#d?e.png"), "file:///tmp/a%20b%25c%23d%3Fe.png");
    EXPECT_EQ(uri_of("/tmp/\xC3\xBC-_.~!$&'()*+,;=:@x"), "file:///tmp/%C3%BC-_.~!$&'()*+,;=:@x");
    // A relative path is taken from the working folder.
    char folder[THUMBNAIL_PATH_SIZE];
    ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
    EXPECT_EQ(uri_of("pics/a.png"), "file://" + std::string(folder) + "/pics/a.png");
}

TEST(ThumbnailNames, TheCacheIsUnderHomeWithoutXdgCacheHome)
{
    char folder[THUMBNAIL_PATH_SIZE];
    unsetenv("XDG_CACHE_HOME");
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    ASSERT_FALSE(home.empty());
    ASSERT_TRUE(thumbnail_folder(THUMBNAIL_KIND_LARGE, folder, sizeof folder));
    EXPECT_EQ(std::string(folder), home + "/.cache/thumbnails/large");
    // A relative XDG_CACHE_HOME is to be ignored.
    setenv("XDG_CACHE_HOME", "relative", 1);
    ASSERT_TRUE(thumbnail_folder(THUMBNAIL_KIND_FAIL, folder, sizeof folder));
    EXPECT_EQ(std::string(folder), home + "/.cache/thumbnails/fail/glimmerbox-1.0");
    unsetenv("XDG_CACHE_HOME");
}

TEST(ThumbnailSize, KeepsTheAspectAndNeverEnlarges)
{
    const struct {
        uint32_t width, height;
        int side, tile_width, tile_height;
    } cases[] = {
        {4000, 3000, 128, 128, 96}, {3000, 4000, 256, 192, 256}, {100, 50, 128, 100, 50},
        {10000, 1, 128, 128, 1},    {1, 1, 128, 1, 1},           {37, 23, 10, 10, 6},
    };
    for (const auto &c : cases) {
        int w, h;
        thumbnail_size(c.width, c.height, c.side, &w, &h);
        EXPECT_EQ(w, c.tile_width) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.tile_height) << c.width << "x" << c.height;
    }
}

TEST(ReducedDecode, EveryKindOfPngMatchesItsPictureBoxFiltered)
{
    const struct {
        const char *name;
        int width, height, color_type, bit_depth;
        bool interlace;
        int side;
    } kinds[] = {
        {"rgb8", 37, 23, PNG_COLOR_TYPE_RGB, 8, false, 10},
        {"rgb8 interlaced", 37, 23, PNG_COLOR_TYPE_RGB, 8, true, 10},
        {"rgba16", 29, 41, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 9},
        {"rgba16 interlaced", 29, 41, PNG_COLOR_TYPE_RGB_ALPHA, 16, true, 9},
        {"palette+tRNS", 40, 30, PNG_COLOR_TYPE_PALETTE, 4, false, 7},
        {"palette+tRNS interlaced", 40, 30, PNG_COLOR_TYPE_PALETTE, 4, true, 7},
        {"gray1", 33, 17, PNG_COLOR_TYPE_GRAY, 1, false, 8},
        {"gray+alpha8", 20, 20, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 6},
        {"gray16", 13, 9, PNG_COLOR_TYPE_GRAY, 16, true, 128}, // smaller than the tile: as it is
        {"tiny interlaced", 3, 2, PNG_COLOR_TYPE_RGB, 8, true, 2}, // passes without pixels
    };
    TempDir dir;
    for (const auto &k : kinds) {
        PngFixture f = fixture(k.width, k.height, k.color_type, k.bit_depth, k.interlace);
        std::string path = dir.file(std::string(k.name) + ".png");
        ASSERT_TRUE(write_png_fixture(path, f)) << k.name;
        ThumbnailTile tile = {};
        ASSERT_EQ(reduce_png_file(path.c_str(), k.side, 1, NULL, &tile, NULL), THUMBNAIL_MADE) << k.name;
        int w, h;
        thumbnail_size((uint32_t)k.width, (uint32_t)k.height, k.side, &w, &h);
        expect_near(picture_of(tile), box_filtered(fixture_picture(f), w, h), 1, k.name);
        release_thumbnail(&tile);
    }
}

// The viewer's own decode, with its default settings, of an opaque picture.
Picture viewer_decode(const std::string &path)
{
    char error_text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request = {};
    request.struct_size = DECODE_FULL_SIZE;
    request.flags = DECODE_USE_IMAGE_BG | DECODE_USE_CUSTOM_BG | DECODE_GAMMA_CORRECT;
    request.file_name = path.c_str();
    request.error_text = error_text;
    Picture p;
    EXPECT_EQ(decode_png_file(&request), CONV_OK) << error_text;
    const BITMAPINFOHEADER *header = (const BITMAPINFOHEADER *)request.dib;
    EXPECT_EQ(header->biBitCount, 24);
    p.width = header->biWidth;
    p.height = header->biHeight;
    uint32_t stride = dib_stride(p.width, 24);
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            const BYTE *px = request.bits + (size_t)(p.height - 1 - y) * stride + 3 * x;
            p.bgra.insert(p.bgra.end(), {px[0], px[1], px[2], 255});
        }
    GlobalFree(request.dib);
    return p;
}

TEST(ReducedDecode, GammaIsCorrectedAsTheViewerShowsTheFile)
{
    TempDir dir;
    PngFixture f = fixture(31, 19, PNG_COLOR_TYPE_RGB, 16, false);
    f.gama = 1.0;
    std::string path = dir.file("linear.png");
    ASSERT_TRUE(write_png_fixture(path, f));
    ThumbnailTile tile = {};
    ASSERT_EQ(reduce_png_file(path.c_str(), 8, 1, NULL, &tile, NULL), THUMBNAIL_MADE);
    int w, h;
    thumbnail_size(31, 19, 8, &w, &h);
    expect_near(picture_of(tile), box_filtered(viewer_decode(path), w, h), 1, "gAMA 1.0");
    release_thumbnail(&tile);
}

// A BMP's pixels as GDI draws them, top row first.
Picture gdi_picture(const std::vector<uint8_t> &file)
{
    const BYTE *dib = file.data() + 14;
    DWORD size = (DWORD)file.size() - 14;
    DibDimensions d = dib_dimensions(dib, size);
    BITMAPINFO info = {};
    info.bmiHeader = BITMAPINFOHEADER{40, d.width, -d.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *pixels = nullptr;
    HBITMAP section = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &pixels, NULL, 0);
    HDC dc = CreateCompatibleDC(NULL);
    HGDIOBJ old = SelectObject(dc, section);
    StretchDIBits(dc, 0, 0, d.width, d.height, 0, 0, d.width, d.height, file.data() + get_le32(file, 10),
                  (const BITMAPINFO *)dib, DIB_RGB_COLORS, SRCCOPY);
    Picture p;
    p.width = d.width;
    p.height = d.height;
    for (size_t i = 0; i < (size_t)d.width * d.height; i++) {
        DWORD v = ((const DWORD *)pixels)[i];
        p.bgra.insert(p.bgra.end(), {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), 255});
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
    return p;
}

// RLE8 runs of index (x + 2y) mod 16: an absolute stretch of three, then
// runs of one, an end of line each; a delta skips the last rows.
std::vector<uint8_t> rle8_stream(int width, int height)
{
    std::vector<uint8_t> s;
    for (int y = 0; y < height - 2; y++) {
        s.insert(s.end(), {0, 3, (uint8_t)((0 + 2 * y) % 16), (uint8_t)((1 + 2 * y) % 16),
                           (uint8_t)((2 + 2 * y) % 16), 0});
        for (int x = 3; x < width; x++)
            s.insert(s.end(), {1, (uint8_t)((x + 2 * y) % 16)});
        s.insert(s.end(), {0, 0});
    }
    s.insert(s.end(), {0, 2, 1, 1, 0, 1});
    return s;
}

TEST(ReducedDecode, BmpFilesMatchWhatGdiDrawsBoxFiltered)
{
    const struct {
        const char *name;
        uint32_t header_size;
        int width, height, bit_count;
        uint32_t compression;
    } kinds[] = {
        {"24 bits", INFO_HEADER, 45, 31, 24, BI_RGB},
        {"24 bits top-down", INFO_HEADER, 45, -31, 24, BI_RGB},
        {"8 bits", INFO_HEADER, 30, 20, 8, BI_RGB},
        {"4 bits", INFO_HEADER, 31, 21, 4, BI_RGB},
        {"1 bit", INFO_HEADER, 35, 12, 1, BI_RGB},
        {"16 bits 5-5-5", INFO_HEADER, 26, 18, 16, BI_RGB},
        {"16 bits 5-6-5", INFO_HEADER, 26, 18, 16, BI_BITFIELDS},
        {"32 bits", INFO_HEADER, 22, 22, 32, BI_RGB},
        {"32 bits fields, V5", V5_HEADER, 22, 22, 32, BI_BITFIELDS},
        {"core 8 bits", CORE_HEADER, 19, 23, 8, BI_RGB},
        {"RLE8", INFO_HEADER, 24, 14, 8, BI_RLE8},
    };
    TempDir dir;
    for (const auto &k : kinds) {
        DibSpec spec = sample_spec(k.header_size, k.width, k.height, (uint16_t)k.bit_count, k.compression);
        if (k.compression == BI_RLE8) {
            spec.palette.clear();
            for (int i = 0; i < 16; i++)
                spec.palette.push_back((uint32_t)(i * 0x0F0A05));
            spec.bits = rle8_stream(k.width, k.height);
            spec.size_image = (uint32_t)spec.bits.size(); /* GDI draws runs only of a known length */
        }
        std::vector<uint8_t> file = k.compression == BI_RLE8 ? build_bmp_file(spec) : sample_bmp_file(spec);
        std::string path = dir.file(std::string(k.name) + ".bmp");
        ASSERT_TRUE(write_file(path, file));
        for (int side : {7, 128}) {
            ThumbnailTile tile = {};
            ASSERT_EQ(reduce_bmp_file(path.c_str(), side, NULL, &tile), THUMBNAIL_MADE) << k.name;
            int w, h;
            thumbnail_size((uint32_t)k.width, (uint32_t)abs(k.height), side, &w, &h);
            expect_near(picture_of(tile), box_filtered(gdi_picture(file), w, h), 1, k.name);
            release_thumbnail(&tile);
        }
    }
}

TEST(ReducedDecode, BrokenFilesFailWithNothingHeld)
{
    TempDir dir;
    PngFixture f = fixture(20, 20, PNG_COLOR_TYPE_RGB, 8, false);
    std::string good = dir.file("good.png");
    ASSERT_TRUE(write_png_fixture(good, f));
    std::vector<unsigned char> bytes = read_file_bytes(good);
    std::vector<uint8_t> bmp = sample_bmp_file(sample_spec(INFO_HEADER, 40, 40, 24));
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"png cut in its pixels", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)},
        {"png signature only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8)},
        {"bmp cut in its rows", std::vector<uint8_t>(bmp.begin(), bmp.begin() + bmp.size() - 100)},
        {"bmp header only", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 30)},
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const auto &c : cases) {
        std::string path = dir.file(c.name);
        ASSERT_TRUE(write_file(path, c.bytes));
        ThumbnailTile tile = {};
        EXPECT_EQ(reduce_png_file(path.c_str(), 16, 1, NULL, &tile, NULL), THUMBNAIL_FAILED) << c.name;
        EXPECT_EQ(reduce_bmp_file(path.c_str(), 16, NULL, &tile), THUMBNAIL_FAILED) << c.name;
        EXPECT_EQ(tile.pixels, nullptr) << c.name;
    }
    ThumbnailTile tile = {};
    EXPECT_EQ(reduce_png_file(dir.file("missing.png").c_str(), 16, 1, NULL, &tile, NULL), THUMBNAIL_FAILED);
}

TEST(ThumbnailCache, AFileIsDecodedOnceThenServedFromItsEntry)
{
    TempCache cache;
    TempDir dir;
    std::string path = solid_png(dir, "photo.png", 400, 300, 200);
    Picture first;
    ASSERT_EQ(thumbnail(path, 128, &first), THUMBNAIL_MADE);
    EXPECT_EQ(first.width, 128);
    EXPECT_EQ(first.height, 96);
    std::string entry = entry_of(THUMBNAIL_KIND_NORMAL, path);
    EntryFacts facts = read_entry(entry);
    ASSERT_TRUE(facts.read);
    EXPECT_STREQ(facts.keys.uri, uri_of(path).c_str());
    EXPECT_EQ(atoll(facts.keys.mtime), mtime_of(path));
    EXPECT_STREQ(facts.keys.size, std::to_string(read_file_bytes(path).size()).c_str());
    struct stat info;
    ASSERT_EQ(stat(entry.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const char *folder : {"/thumbnails", "/thumbnails/normal"}) {
        ASSERT_EQ(stat((cache.dir.path + folder).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    // Only the entry and no temporary file is left in the folder.
    EXPECT_EQ(folder_names(cache.folder("normal")).size(), 1u);
    // The large folder for a large tile; a smaller tile from the normal entry.
    Picture large, small;
    ASSERT_EQ(thumbnail(path, 256, &large), THUMBNAIL_MADE);
    EXPECT_EQ(large.width, 256);
    EXPECT_TRUE(read_entry(entry_of(THUMBNAIL_KIND_LARGE, path)).read);
    ASSERT_EQ(thumbnail(path, 64, &small), THUMBNAIL_MADE);
    EXPECT_EQ(small.width, 64);
    EXPECT_EQ(small.height, 48);
}

TEST(ThumbnailCache, AnotherProgramsFreshEntryIsUsedAndAStaleOneMadeAgain)
{
    TempCache cache;
    TempDir dir;
    std::string path = solid_png(dir, "photo.png", 300, 300, 200);
    std::string size = std::to_string(read_file_bytes(path).size());
    std::string mtime = std::to_string(mtime_of(path));
    std::string entry = entry_of(THUMBNAIL_KIND_NORMAL, path);
    ASSERT_EQ(mkdir((cache.dir.path + "/thumbnails").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(cache.folder("normal").c_str(), 0700), 0);
    const struct {
        const char *name;
        std::string uri, mtime, size;
        bool fresh;
    } cases[] = {
        {"fresh", uri_of(path), mtime, "", true},
        {"fresh with its size", uri_of(path), mtime, size, true},
        {"another time", uri_of(path), std::to_string(mtime_of(path) - 60), "", false},
        {"another size", uri_of(path), mtime, "1", false},
        {"another URI", "file:///elsewhere/photo.png", mtime, "", false},
        {"a time that is no number", uri_of(path), mtime + "x", "", false},
    };
    for (const auto &c : cases) {
        write_foreign_entry(entry, 128, 7, c.uri, c.mtime, c.size);
        Picture p;
        ASSERT_EQ(thumbnail(path, 128, &p), THUMBNAIL_MADE) << c.name;
        EXPECT_EQ(p.bgra[2], c.fresh ? 7 : 200) << c.name;
        EntryFacts facts = read_entry(entry);
        EXPECT_EQ(facts.red, c.fresh ? 7 : 200) << c.name;
        if (!c.fresh) {
            EXPECT_EQ(facts.keys.mtime, mtime) << c.name;
        }
    }
    // The picture written again: its entry is stale by its time.
    write_foreign_entry(entry, 128, 7, uri_of(path), mtime);
    solid_png(dir, "photo.png", 300, 300, 90);
    struct utimbuf times = {0, (time_t)(mtime_of(path) + 5)};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    Picture p;
    ASSERT_EQ(thumbnail(path, 128, &p), THUMBNAIL_MADE);
    EXPECT_EQ(p.bgra[2], 90);
}

TEST(ThumbnailCache, AnEntryThatIsALinkIsReplacedNotFollowed)
{
    TempCache cache;
    TempDir dir;
    std::string path = solid_png(dir, "photo.png", 300, 300, 200);
    std::string entry = entry_of(THUMBNAIL_KIND_NORMAL, path);
    ASSERT_EQ(mkdir((cache.dir.path + "/thumbnails").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(cache.folder("normal").c_str(), 0700), 0);
    std::string elsewhere = dir.file("elsewhere.png");
    write_foreign_entry(elsewhere, 16, 7, uri_of(path), "1"); // stale
    std::vector<unsigned char> before = read_file_bytes(elsewhere);
    ASSERT_EQ(symlink(elsewhere.c_str(), entry.c_str()), 0);
    ASSERT_EQ(thumbnail(path, 128), THUMBNAIL_MADE);
    struct stat info;
    ASSERT_EQ(lstat(entry.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(read_file_bytes(elsewhere), before);
    EXPECT_EQ(read_entry(entry).red, 200);
}

TEST(ThumbnailCache, AFileThatCantBeReadGetsAFailEntry)
{
    TempCache cache;
    TempDir dir;
    std::string path = dir.file("broken.png");
    std::vector<unsigned char> bytes = read_file_bytes(solid_png(dir, "broken.png", 50, 50, 1));
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(write_file(path, bytes));
    EXPECT_EQ(thumbnail(path, 128), THUMBNAIL_FAILED);
    std::string fail = entry_of(THUMBNAIL_KIND_FAIL, path);
    EntryFacts facts = read_entry(fail);
    ASSERT_TRUE(facts.read);
    EXPECT_STREQ(facts.keys.uri, uri_of(path).c_str());
    EXPECT_EQ(atoll(facts.keys.mtime), mtime_of(path));
    struct stat info;
    ASSERT_EQ(stat((cache.dir.path + "/thumbnails/fail").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(read_entry(entry_of(THUMBNAIL_KIND_NORMAL, path)).read);

    // A fresh fail entry stands for the file without a decode: here for a
    // good picture that has one.
    std::string good = solid_png(dir, "good.png", 50, 50, 1);
    write_foreign_entry(entry_of(THUMBNAIL_KIND_FAIL, good), 1, 0, uri_of(good), std::to_string(mtime_of(good)));
    EXPECT_EQ(thumbnail(good, 128), THUMBNAIL_FAILED);
    // Once the file is written again, it is decoded again.
    struct utimbuf times = {0, (time_t)(mtime_of(good) + 5)};
    ASSERT_EQ(utime(good.c_str(), &times), 0);
    EXPECT_EQ(thumbnail(good, 128), THUMBNAIL_MADE);

    // A missing file leaves no trace in the cache.
    EXPECT_EQ(thumbnail(dir.file("missing.png"), 128), THUMBNAIL_FAILED);
    EXPECT_FALSE(read_entry(entry_of(THUMBNAIL_KIND_FAIL, dir.file("missing.png"))).read);
}

TEST(ThumbnailCache, PicturesInTheCacheItselfGetNoEntries)
{
    TempCache cache;
    TempDir dir;
    // An entry made for a picture; then the grid looks at the cache's folder.
    ASSERT_EQ(thumbnail(solid_png(dir, "photo.png", 300, 200, 5), 128), THUMBNAIL_MADE);
    std::vector<std::string> before = folder_names(cache.folder("normal"));
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(thumbnail(cache.folder("normal") + "/" + before[0], 128), THUMBNAIL_MADE);
    EXPECT_EQ(folder_names(cache.folder("normal")), before);
}

TEST(ThumbnailCache, CancelledWorkGivesNothingAndStoresNothing)
{
    TempCache cache;
    TempDir dir;
    std::vector<std::string> files = {solid_png(dir, "photo.png", 300, 200, 5)};
    std::vector<uint8_t> bmp = sample_bmp_file(sample_spec(INFO_HEADER, 300, 200, 24));
    files.push_back(dir.file("photo.bmp"));
    ASSERT_TRUE(write_file(files.back(), bmp));
    volatile LONG cancel = 1;
    for (const std::string &path : files) {
        EXPECT_EQ(thumbnail(path, 128, nullptr, &cancel), THUMBNAIL_CANCELLED) << path;
        EXPECT_FALSE(read_entry(entry_of(THUMBNAIL_KIND_NORMAL, path)).read) << path;
        EXPECT_FALSE(read_entry(entry_of(THUMBNAIL_KIND_FAIL, path)).read) << path;
    }
}

TEST(ThumbnailCache, WorkersAtOnceGetTheSameTiles)
{
    TempCache cache;
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 4; i++)
        files.push_back(solid_png(dir, "p" + std::to_string(i) + ".png", 200 + i, 150, 40u * i));
    std::vector<std::thread> workers;
    std::vector<Picture> tiles(16);
    std::vector<ThumbnailOutcome> outcomes(16, THUMBNAIL_FAILED);
    for (int w = 0; w < 16; w++)
        workers.emplace_back([&, w] {
            ThumbnailTile tile = {};
            outcomes[w] = thumbnail_for_file(files[w % 4].c_str(), 128, NULL, &tile);
            if (outcomes[w] == THUMBNAIL_MADE)
                tiles[w] = picture_of(tile);
            release_thumbnail(&tile);
        });
    for (std::thread &t : workers)
        t.join();
    for (int w = 0; w < 16; w++) {
        ASSERT_EQ(outcomes[w], THUMBNAIL_MADE) << w;
        EXPECT_EQ(tiles[w].bgra, tiles[w % 4].bgra) << w;
    }
    std::vector<std::string> names = folder_names(cache.folder("normal"));
    EXPECT_EQ(names.size(), 4u) << ::testing::PrintToString(names);
}

} // namespace
