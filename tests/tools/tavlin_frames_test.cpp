// `tavlin frames`: every canvas of an animated PNG written as NAME-0001.bmp
// onwards, each the library's own display of that canvas under the options
// given; a still PNG, or a broken animation, as its one default image.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "apng_writer.h"
#include "tavlin.h"
#include "tavlin_animation.h"
#include "tavlin_source.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace {

std::vector<uint8_t> rgba_pattern(uint32_t w, uint32_t h, uint8_t seed, uint8_t alpha)
{
    std::vector<uint8_t> p;
    for (uint32_t i = 0; i < w * h; i++)
        p.insert(p.end(), {(uint8_t)(seed + 11 * i), (uint8_t)(seed * 5 + i), (uint8_t)(i * 7), alpha});
    return p;
}

ApngSpec two_frames()
{
    ApngSpec spec;
    spec.width = 6;
    spec.height = 4;
    spec.bkgd = {0, 200, 0, 30, 0, 90};
    spec.gama = 100000;
    spec.frames.push_back({6, 4, 0, 0, 1, 10, 0, 0, rgba_pattern(6, 4, 3, 255)});
    spec.frames.push_back({2, 3, 4, 1, 1, 10, 1, 1, rgba_pattern(2, 3, 80, 100)});
    return spec;
}

// A BMP file as decode writes it: "BM", sizes, then the block.
std::vector<uint8_t> bmp_of(const DecodeRequest &shown)
{
    std::vector<uint8_t> file = {'B', 'M'};
    uint32_t size = shown.dib_size + 14, offset = shown.bits_offset + 14;
    for (uint32_t v : {size, 0u, offset}) // bfSize, the two reserved words, bfOffBits
        for (int i = 0; i < 4; i++)
            file.push_back((uint8_t)(v >> (8 * i)));
    const uint8_t *dib = static_cast<const uint8_t *>(shown.dib);
    file.insert(file.end(), dib, dib + shown.dib_size);
    return file;
}

// What the library shows of each canvas with these flags.
std::vector<std::vector<uint8_t>> library_frames(const std::vector<uint8_t> &png, uint32_t flags)
{
    std::vector<std::vector<uint8_t>> out;
    TavlinAnimation *animation = tavlin_animation_parse(png.data(), png.size());
    TavlinCanvas *canvas = tavlin_canvas_create(animation);
    DecodeRequest request = {};
    request.struct_size = DECODE_FULL_SIZE;
    request.flags = flags;
    TavlinCanvasView *view = NULL;
    EXPECT_EQ(tavlin_canvas_view_create(animation, &request, &view), CONV_OK);
    for (uint32_t i = 0; i < tavlin_animation_frame_count(animation); i++) {
        EXPECT_EQ(tavlin_canvas_compose(canvas, i, NULL), CONV_OK);
        EXPECT_EQ(tavlin_canvas_show(view, canvas, &request), CONV_OK);
        out.push_back(bmp_of(request));
        GlobalFree(request.dib);
    }
    tavlin_canvas_view_free(view);
    tavlin_canvas_free(canvas);
    tavlin_animation_free(animation);
    return out;
}

std::vector<uint8_t> library_still(const std::vector<uint8_t> &png)
{
    DecodeRequest request = {};
    request.struct_size = DECODE_FULL_SIZE;
    TavlinMemorySource source = {png.data(), png.size(), 0};
    EXPECT_EQ(tavlin_decode_source(&request, tavlin_read_memory, &source), CONV_OK);
    std::vector<uint8_t> file = bmp_of(request);
    GlobalFree(request.dib);
    return file;
}

std::vector<std::string> listing(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TavlinFrames, WritesEveryCanvasAsTheLibraryShowsIt)
{
    TempDir dir;
    std::vector<uint8_t> png = write_apng(two_frames());
    ASSERT_TRUE(write_file(dir.file("anim.png"), png));
    std::filesystem::create_directory(dir.file("out"));
    RunResult run = run_tavlin({"frames", dir.file("anim.png"), "-o", dir.file("out"), "--image-bg", "--gamma"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(listing(dir.file("out")), (std::vector<std::string>{"anim-0001.bmp", "anim-0002.bmp"}));
    std::vector<std::vector<uint8_t>> expected = library_frames(png, DECODE_USE_IMAGE_BG | DECODE_GAMMA_CORRECT);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(read_file(dir.file("out/anim-0001.bmp")), expected[0]);
    EXPECT_EQ(read_file(dir.file("out/anim-0002.bmp")), expected[1]);
    // Other options, other pixels: the options reach the frames.
    EXPECT_NE(library_frames(png, 0)[1], expected[1]);
}

TEST(TavlinFrames, StillAndBrokenAnimationsGiveTheirDefaultImage)
{
    ApngSpec still = two_frames();
    still.actl = false;
    std::vector<ApngChunk> broken = apng_chunks(two_frames());
    for (ApngChunk &chunk : broken)
        if (chunk.type == "fdAT")
            chunk.bad_crc = true;
    for (const std::vector<uint8_t> &png : {write_apng(still), join_apng_chunks(broken)}) {
        TempDir dir;
        ASSERT_TRUE(write_file(dir.file("one.png"), png));
        RunResult run = run_tavlin({"frames", dir.file("one.png"), "-o", dir.path});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(dir.file("one-0001.bmp")), library_still(png));
        EXPECT_FALSE(std::filesystem::exists(dir.file("one-0002.bmp")));
    }
}

TEST(TavlinFrames, RefusesWhatItCantDo)
{
    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("bad.png"), {0x89, 'P', 'X', 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    RunResult run = run_tavlin({"frames", dir.file("bad.png"), "-o", dir.path});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavlin: " + dir.file("bad.png") + ": Can't load PNG image: [libpng] Not a PNG file\n");
    EXPECT_EQ(listing(dir.path), std::vector<std::string>{"bad.png"});
    const std::vector<std::vector<std::string>> usage = {
        {"frames", dir.file("bad.png")},
        {"frames", dir.file("bad.png"), dir.file("b.png"), "-o", dir.path},
        {"frames", dir.file("bad.png"), "-o", dir.path, "--interlace"},
        {"frames", dir.file("bad.png"), "-o", dir.path, "-j", "2"},
    };
    for (const std::vector<std::string> &args : usage)
        EXPECT_EQ(run_tavlin(args).status, 2) << args.back();
}

} // namespace
