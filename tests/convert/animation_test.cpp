// Animated PNGs: the chunk walker, the canvas against a reference
// compositor written here from the format's rules, the canvas shown as the
// decoder shows a still PNG of the same pixels (and, for a display, as the
// decoder converts such a still for it; with the alpha kept, as the decoder
// keeps a still's), and broken files, which are no
// animation (their default image is shown as a still).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "apng_writer.h"
#include "colour_fixtures.h"
#include "tavlin.h"
#include "tavlin_alpha.h"
#include "tavlin_animation.h"
#include "tavlin_display.h"
#include "tavlin_source.h"

namespace {

using Pixels = std::vector<uint8_t>;

// ---- Frames and the reference compositor --------------------------------

Pixels solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    Pixels p;
    for (uint32_t i = 0; i < w * h; i++)
        p.insert(p.end(), {r, g, b, a});
    return p;
}

// A frame whose pixels differ from place to place, so that a frame drawn
// one pixel off shows.
Pixels pattern(uint32_t w, uint32_t h, uint8_t seed, uint8_t alpha)
{
    Pixels p;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            p.insert(p.end(), {(uint8_t)(seed + 17 * x), (uint8_t)(seed * 3 + 29 * y), (uint8_t)(x * y + seed), alpha});
    return p;
}

ApngFrameSpec frame(uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint8_t dispose, uint8_t blend, Pixels rgba)
{
    ApngFrameSpec f{w, h, x, y, 1, 10, dispose, blend, std::move(rgba)};
    return f;
}

ApngSpec canvas_of(uint32_t width, uint32_t height)
{
    ApngSpec spec;
    spec.width = width;
    spec.height = height;
    return spec;
}

struct Canvas {
    uint32_t w, h;
    Pixels p;
    uint8_t *at(uint32_t x, uint32_t y) { return &p[((size_t)y * w + x) * 4]; }
};

// Straight alpha OVER in real numbers, rounded at the end.
void over(uint8_t *d, const uint8_t *s)
{
    double as = s[3] / 255.0, ad = d[3] / 255.0;
    double ao = as + ad * (1 - as);
    if (ao == 0)
        return;
    for (int c = 0; c < 3; c++)
        d[c] = (uint8_t)std::lround((s[c] * as + d[c] * ad * (1 - as)) / ao);
    d[3] = (uint8_t)std::lround(ao * 255);
}

// The canvas after each frame, by the format's rules.
std::vector<Pixels> reference_canvases(const ApngSpec &spec)
{
    std::vector<Pixels> out;
    Canvas canvas{spec.width, spec.height, Pixels(spec.width * spec.height * 4, 0)};
    Pixels saved;
    for (size_t i = 0; i < spec.frames.size(); i++) {
        const ApngFrameSpec &f = spec.frames[i];
        if (f.dispose_op == 2 && i > 0) {
            saved.clear();
            for (uint32_t y = 0; y < f.height; y++)
                saved.insert(saved.end(), canvas.at(f.x_offset, f.y_offset + y),
                             canvas.at(f.x_offset, f.y_offset + y) + f.width * 4);
        }
        for (uint32_t y = 0; y < f.height; y++)
            for (uint32_t x = 0; x < f.width; x++) {
                uint8_t *d = canvas.at(f.x_offset + x, f.y_offset + y);
                const uint8_t *s = &f.rgba[((size_t)y * f.width + x) * 4];
                if (f.blend_op == 0)
                    std::memcpy(d, s, 4);
                else
                    over(d, s);
            }
        out.push_back(canvas.p);
        bool background = f.dispose_op == 1 || (f.dispose_op == 2 && i == 0);
        for (uint32_t y = 0; y < f.height; y++) {
            uint8_t *row = canvas.at(f.x_offset, f.y_offset + y);
            if (background)
                std::memset(row, 0, f.width * 4);
            else if (f.dispose_op == 2)
                std::memcpy(row, &saved[(size_t)y * f.width * 4], f.width * 4);
        }
    }
    return out;
}

// OVER of two partial alphas may round one level apart between real and
// integer arithmetic; every other sample is exact.
void expect_canvas(const Pixels &expected, const uint8_t *got, const std::string &where)
{
    int worst = 0;
    size_t worst_at = 0;
    for (size_t i = 0; i < expected.size(); i++) {
        int diff = std::abs((int)expected[i] - (int)got[i]);
        if (diff > worst) {
            worst = diff;
            worst_at = i;
        }
    }
    EXPECT_LE(worst, 1) << where << ": byte " << worst_at << " is " << (int)got[worst_at] << ", expected "
                        << (int)expected[worst_at];
}

TavlinAnimation *parse(const std::vector<uint8_t> &file)
{
    return tavlin_animation_parse(file.data(), file.size());
}

void expect_plays_as_reference(const ApngSpec &spec, const std::string &name)
{
    std::vector<uint8_t> file = write_apng(spec);
    TavlinAnimation *animation = parse(file);
    ASSERT_NE(animation, nullptr) << name;
    ASSERT_EQ(tavlin_animation_frame_count(animation), spec.frames.size()) << name;
    EXPECT_EQ(tavlin_animation_default_is_frame(animation), spec.default_is_frame ? 1 : 0) << name;
    TavlinCanvas *canvas = tavlin_canvas_create(animation);
    ASSERT_NE(canvas, nullptr);
    std::vector<Pixels> expected = reference_canvases(spec);
    for (int play = 0; play < 2; play++)
        for (uint32_t i = 0; i < spec.frames.size(); i++) {
            char text[ERROR_TEXT_SIZE] = "x";
            ASSERT_EQ(tavlin_canvas_compose(canvas, i, text), CONV_OK) << name << " frame " << i << ": " << text;
            EXPECT_STREQ(text, "");
            expect_canvas(expected[i], tavlin_canvas_pixels(canvas), name + " play " + std::to_string(play) +
                                                                         " frame " + std::to_string(i));
        }
    // Any frame reached out of order is the same canvas.
    for (uint32_t i = (uint32_t)spec.frames.size(); i-- > 0;) {
        ASSERT_EQ(tavlin_canvas_compose(canvas, i, NULL), CONV_OK);
        expect_canvas(expected[i], tavlin_canvas_pixels(canvas), name + " backwards frame " + std::to_string(i));
    }
    tavlin_canvas_free(canvas);
    tavlin_animation_free(animation);
}

// Three frames on an 8x6 canvas: a full first frame, then two rectangles
// that overlap, the first with the operations given.
ApngSpec three_frames(uint8_t dispose, uint8_t blend)
{
    ApngSpec spec = canvas_of(8, 6);
    spec.frames.push_back(frame(8, 6, 0, 0, 0, 0, pattern(8, 6, 10, 255)));
    spec.frames.push_back(frame(4, 3, 2, 1, dispose, blend, pattern(4, 3, 90, 128)));
    spec.frames.push_back(frame(3, 3, 4, 2, 0, 1, pattern(3, 3, 200, 200)));
    return spec;
}

// Five frames on a 7x5 canvas (rows padded in a 24-bit bitmap), their
// rectangles at its edges and corners.
ApngSpec edge_frames()
{
    ApngSpec s = canvas_of(7, 5);
    s.frames.push_back(frame(7, 5, 0, 0, 1, 0, pattern(7, 5, 5, 255)));
    s.frames.push_back(frame(1, 5, 6, 0, 2, 0, pattern(1, 5, 60, 255)));
    s.frames.push_back(frame(7, 1, 0, 4, 1, 1, pattern(7, 1, 120, 140)));
    s.frames.push_back(frame(1, 1, 0, 0, 0, 0, solid(1, 1, 1, 2, 3, 4)));
    s.frames.push_back(frame(7, 5, 0, 0, 0, 1, pattern(7, 5, 77, 60)));
    return s;
}

struct PlayCase {
    const char *name;
    std::function<ApngSpec()> make;
};

ApngSpec with(ApngSpec spec, const std::function<void(ApngSpec &)> &change)
{
    change(spec);
    return spec;
}

const PlayCase PLAY_CASES[] = {
    {"default image outside the animation",
     [] {
         return with(three_frames(0, 0), [](ApngSpec &s) {
             s.default_is_frame = false;
             s.still = solid(8, 6, 1, 2, 3, 255);
         });
     }},
    {"PREVIOUS on the first frame counts as BACKGROUND",
     [] {
         return with(three_frames(0, 1), [](ApngSpec &s) {
             s.frames[0].dispose_op = 2;
             s.frames[0].rgba = pattern(8, 6, 40, 90);
         });
     }},
    {"partial alpha OVER partial alpha",
     [] {
         return with(three_frames(0, 1), [](ApngSpec &s) { s.frames[0].rgba = pattern(8, 6, 33, 77); });
     }},
    {"palette with tRNS",
     [] {
         ApngSpec s = canvas_of(6, 4);
         s.color_type = 3;
         s.palette = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 255};
         Pixels all = solid(6, 4, 255, 0, 0, 255);
         for (int i = 0; i < 6; i++)
             std::memcpy(&all[i * 4], &s.palette[(i % 4) * 4], 4);
         s.frames.push_back(frame(6, 4, 0, 0, 1, 0, all));
         s.frames.push_back(frame(2, 2, 4, 2, 0, 1, solid(2, 2, 0, 255, 0, 128)));
         s.frames.push_back(frame(3, 1, 0, 3, 0, 1, solid(3, 1, 0, 0, 255, 0)));
         return s;
     }},
    {"gray with alpha",
     [] {
         ApngSpec s = canvas_of(5, 5);
         s.color_type = 4;
         s.frames.push_back(frame(5, 5, 0, 0, 0, 0, solid(5, 5, 70, 70, 70, 255)));
         s.frames.push_back(frame(3, 3, 1, 1, 2, 1, solid(3, 3, 200, 200, 200, 100)));
         s.frames.push_back(frame(5, 1, 0, 4, 0, 1, solid(5, 1, 10, 10, 10, 30)));
         return s;
     }},
    {"16-bit RGBA", [] { return with(three_frames(1, 1), [](ApngSpec &s) { s.bit_depth = 16; }); }},
    {"16-bit RGB",
     [] {
         return with(three_frames(2, 0), [](ApngSpec &s) {
             s.color_type = 2;
             s.bit_depth = 16;
             for (ApngFrameSpec &f : s.frames)
                 f.rgba = pattern(f.width, f.height, (uint8_t)f.width, 255);
         });
     }},
    {"interlaced frames", [] { return with(three_frames(2, 1), [](ApngSpec &s) { s.interlace = 1; }); }},
    {"data split over several chunks",
     [] {
         return with(three_frames(1, 0), [](ApngSpec &s) {
             for (ApngFrameSpec &f : s.frames)
                 f.pieces = 3;
         });
     }},
    {"rectangles at the canvas's edges", edge_frames},
};

TEST(AnimationCanvas, PlaysAsTheReferenceCompositor)
{
    for (const PlayCase &c : PLAY_CASES)
        expect_plays_as_reference(c.make(), c.name);
}

TEST(AnimationCanvas, EveryDisposeWithEveryBlend)
{
    for (uint8_t dispose = 0; dispose <= 2; dispose++)
        for (uint8_t blend = 0; blend <= 1; blend++)
            expect_plays_as_reference(three_frames(dispose, blend),
                                      "dispose " + std::to_string(dispose) + " blend " + std::to_string(blend));
}

TEST(AnimationWalk, DelaysAndPlays)
{
    ApngSpec spec = three_frames(0, 0);
    spec.plays = 3;
    spec.frames[0].delay_num = 7;
    spec.frames[0].delay_den = 0; // hundredths
    spec.frames[1].delay_num = 0;
    spec.frames[2].delay_num = 1;
    spec.frames[2].delay_den = 3;
    std::vector<uint8_t> file = write_apng(spec);
    TavlinAnimation *animation = parse(file);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(tavlin_animation_plays(animation), 3u);
    EXPECT_EQ(tavlin_animation_width(animation), 8u);
    EXPECT_EQ(tavlin_animation_height(animation), 6u);
    EXPECT_EQ(tavlin_frame_delay_ms(tavlin_animation_frame(animation, 0)), 70u);
    EXPECT_EQ(tavlin_frame_delay_ms(tavlin_animation_frame(animation, 1)), 0u);
    EXPECT_EQ(tavlin_frame_delay_ms(tavlin_animation_frame(animation, 2)), 333u);
    EXPECT_EQ(tavlin_animation_frame(animation, 3), nullptr);
    tavlin_animation_free(animation);
}

// ---- Broken files --------------------------------------------------------

using Chunks = std::vector<ApngChunk>;

size_t find_chunk(const Chunks &chunks, const char *type, int nth = 0)
{
    for (size_t i = 0; i < chunks.size(); i++)
        if (chunks[i].type == type && nth-- == 0)
            return i;
    return chunks.size();
}

struct BrokenCase {
    const char *name;
    std::function<void(Chunks &)> change;
};

const BrokenCase BROKEN_CASES[] = {
    {"a still PNG", [](Chunks &c) { c.erase(c.begin() + find_chunk(c, "acTL")); }},
    {"acTL after IDAT",
     [](Chunks &c) {
         ApngChunk actl = c[find_chunk(c, "acTL")];
         c.erase(c.begin() + find_chunk(c, "acTL"));
         c.insert(c.begin() + find_chunk(c, "IDAT") + 1, actl);
     }},
    {"bad CRC on an fdAT", [](Chunks &c) { c[find_chunk(c, "fdAT", 1)].bad_crc = true; }},
    {"bad CRC on acTL", [](Chunks &c) { c[find_chunk(c, "acTL")].bad_crc = true; }},
    {"sequence number skipped", [](Chunks &c) { put_be32(c[find_chunk(c, "fdAT", 1)].data, 0, 9); }},
    {"sequence numbers swapped",
     [](Chunks &c) {
         std::swap(c[find_chunk(c, "fcTL", 1)], c[find_chunk(c, "fcTL", 2)]);
     }},
    {"first sequence number not 0", [](Chunks &c) { put_be32(c[find_chunk(c, "fcTL")].data, 0, 1); }},
    {"frame beyond the canvas's right edge", [](Chunks &c) { put_be32(c[find_chunk(c, "fcTL", 1)].data, 12, 5); }},
    {"frame beyond the canvas's bottom", [](Chunks &c) { put_be32(c[find_chunk(c, "fcTL", 2)].data, 16, 4); }},
    {"offset that wraps around", [](Chunks &c) { put_be32(c[find_chunk(c, "fcTL", 1)].data, 12, 0xFFFFFFFEu); }},
    {"frame of zero width", [](Chunks &c) { put_be32(c[find_chunk(c, "fcTL", 1)].data, 4, 0); }},
    {"frame of zero height", [](Chunks &c) { put_be32(c[find_chunk(c, "fcTL", 1)].data, 8, 0); }},
    {"more frames than acTL says", [](Chunks &c) { put_be32(c[find_chunk(c, "acTL")].data, 0, 2); }},
    {"fewer frames than acTL says", [](Chunks &c) { put_be32(c[find_chunk(c, "acTL")].data, 0, 4); }},
    {"no frames", [](Chunks &c) { put_be32(c[find_chunk(c, "acTL")].data, 0, 0); }},
    {"fdAT before its fcTL",
     [](Chunks &c) { std::swap(c[find_chunk(c, "fcTL", 1)], c[find_chunk(c, "fcTL", 1) + 1]); }},
    {"first frame smaller than the canvas", [](Chunks &c) { put_be32(c[find_chunk(c, "fcTL")].data, 4, 7); }},
    {"first frame off (0, 0)",
     [](Chunks &c) {
         put_be32(c[find_chunk(c, "fcTL")].data, 4, 7);
         put_be32(c[find_chunk(c, "fcTL")].data, 12, 1);
     }},
    {"frame without data",
     [](Chunks &c) {
         size_t at = find_chunk(c, "fdAT");
         c.erase(c.begin() + at);
         for (size_t i = at; i < c.size(); i++)
             if (c[i].type == "fcTL" || c[i].type == "fdAT")
                 put_be32(c[i].data, 0, get_be32(c[i].data, 0) - 1);
     }},
    {"unknown dispose operation", [](Chunks &c) { c[find_chunk(c, "fcTL", 1)].data[24] = 3; }},
    {"unknown blend operation", [](Chunks &c) { c[find_chunk(c, "fcTL", 1)].data[25] = 2; }},
    {"fcTL cut short", [](Chunks &c) { c[find_chunk(c, "fcTL", 1)].data.pop_back(); }},
    {"no IEND", [](Chunks &c) { c.pop_back(); }},
};

// The file the broken cases start from: a well-formed animation of three
// frames, the last data split in two.
Chunks good_chunks()
{
    ApngSpec spec = three_frames(0, 0);
    spec.frames[2].pieces = 2;
    return apng_chunks(spec);
}

TEST(AnimationWalk, BrokenFilesAreNoAnimationAndShowTheirDefaultImage)
{
    std::vector<uint8_t> good = join_apng_chunks(good_chunks());
    TavlinAnimation *animation = parse(good);
    ASSERT_NE(animation, nullptr) << "the unbroken file";
    tavlin_animation_free(animation);
    for (const BrokenCase &c : BROKEN_CASES) {
        Chunks chunks = good_chunks();
        c.change(chunks);
        std::vector<uint8_t> file = join_apng_chunks(chunks);
        EXPECT_EQ(parse(file), nullptr) << c.name;
        if (std::string(c.name) == "no IEND")
            continue; // not a PNG the decoder takes either
        DecodeRequest request = {};
        request.struct_size = DECODE_FULL_SIZE;
        char text[ERROR_TEXT_SIZE];
        request.error_text = text;
        TavlinMemorySource source = {file.data(), file.size(), 0};
        ASSERT_EQ(tavlin_decode_source(&request, tavlin_read_memory, &source), CONV_OK) << c.name << ": " << text;
        EXPECT_EQ(request.dib_size, 40u + 24u * 6u) << c.name;
        GlobalFree(request.dib);
    }
}

TEST(AnimationWalk, CutAnywhereIsNoAnimation)
{
    std::vector<uint8_t> good = join_apng_chunks(good_chunks());
    for (size_t size = 0; size < good.size(); size++)
        EXPECT_EQ(tavlin_animation_parse(good.data(), size), nullptr) << size;
}

TEST(AnimationCanvas, DamagedFrameDataFailsWithLibpngsMessage)
{
    Chunks chunks = good_chunks();
    std::vector<uint8_t> &data = chunks[find_chunk(chunks, "fdAT")].data;
    for (size_t i = 4; i < data.size(); i++)
        data[i] = 0x55;
    std::vector<uint8_t> file = join_apng_chunks(chunks);
    TavlinAnimation *animation = parse(file);
    ASSERT_NE(animation, nullptr); // zlib data is past what the walk reads
    TavlinCanvas *canvas = tavlin_canvas_create(animation);
    char text[ERROR_TEXT_SIZE];
    EXPECT_EQ(tavlin_canvas_compose(canvas, 0, text), CONV_OK);
    EXPECT_EQ(tavlin_canvas_compose(canvas, 1, text), CONV_ERR_LIBPNG);
    EXPECT_EQ(std::string(text).rfind("[libpng] ", 0), 0u) << text;
    // The canvas starts afresh: the frame before is still there to show.
    EXPECT_EQ(tavlin_canvas_compose(canvas, 0, text), CONV_OK);
    tavlin_canvas_free(canvas);
    tavlin_animation_free(animation);
}

// ---- The canvas shown ----------------------------------------------------

struct ViewCase {
    const char *name;
    uint32_t flags;
    std::vector<uint8_t> bkgd;
    uint32_t gama;
};

// A still RGBA PNG of the canvas's pixels with the animation's own bKGD and gAMA.
ApngSpec still_of_canvas(const ApngSpec &spec, const TavlinCanvas *canvas)
{
    const uint8_t *pixels = tavlin_canvas_pixels(canvas);
    ApngSpec still = canvas_of(spec.width, spec.height);
    still.actl = false;
    still.bkgd = spec.bkgd;
    still.gama = spec.gama;
    still.frames.push_back(
        frame(spec.width, spec.height, 0, 0, 0, 0, Pixels(pixels, pixels + spec.width * spec.height * 4)));
    return still;
}

// The canvas shown against decode_png_file's display of a still RGBA PNG
// of the canvas's pixels with the same chunks: the same block, byte for
// byte.
TEST(AnimationView, ShowsTheCanvasAsTheDecoderShowsAStill)
{
    const ViewCase cases[] = {
        {"no options", 0, {}, 0},
        {"gamma, no background", DECODE_GAMMA_CORRECT, {}, 100000},
        {"image background", DECODE_USE_IMAGE_BG, {0, 10, 0, 200, 0, 30}, 0},
        {"image background and gamma", DECODE_USE_IMAGE_BG | DECODE_GAMMA_CORRECT, {0, 10, 0, 200, 0, 30}, 45455},
        {"image background, gamma 1.0", DECODE_USE_IMAGE_BG | DECODE_GAMMA_CORRECT, {0, 90, 0, 20, 0, 130}, 100000},
        {"custom background and gamma", DECODE_USE_CUSTOM_BG | DECODE_GAMMA_CORRECT, {}, 100000},
    };
    for (const ViewCase &c : cases)
        for (const ApngSpec &made : {three_frames(1, 1), edge_frames()}) {
            ApngSpec spec = made;
            spec.bkgd = c.bkgd;
            spec.gama = c.gama;
            std::vector<uint8_t> file = write_apng(spec);
            TavlinAnimation *animation = parse(file);
            ASSERT_NE(animation, nullptr) << c.name;
            TavlinCanvas *canvas = tavlin_canvas_create(animation);
            DecodeRequest view_request = {};
            view_request.struct_size = DECODE_FULL_SIZE;
            view_request.flags = c.flags;
            view_request.bg_red = 250, view_request.bg_green = 5, view_request.bg_blue = 99;
            char text[ERROR_TEXT_SIZE];
            view_request.error_text = text;
            TavlinCanvasView *view = NULL;
            ASSERT_EQ(tavlin_canvas_view_create(animation, &view_request, &view), CONV_OK) << c.name << text;
            EXPECT_EQ(view_request.color_type, 6);
            for (uint32_t i = 0; i < spec.frames.size(); i++) {
                ASSERT_EQ(tavlin_canvas_compose(canvas, i, NULL), CONV_OK);
                std::vector<uint8_t> still_file = write_apng(still_of_canvas(spec, canvas));
                DecodeRequest expected = view_request;
                expected.flags = c.flags;
                TavlinMemorySource source = {still_file.data(), still_file.size(), 0};
                ASSERT_EQ(tavlin_decode_source(&expected, tavlin_read_memory, &source), CONV_OK);
                DecodeRequest shown = view_request;
                ASSERT_EQ(tavlin_canvas_show(view, canvas, &shown), CONV_OK);
                ASSERT_EQ(shown.dib_size, expected.dib_size) << c.name;
                EXPECT_EQ(std::memcmp(shown.dib, expected.dib, expected.dib_size), 0) << c.name << " frame " << i;
                EXPECT_EQ(view_request.flags, expected.flags) << c.name;
                EXPECT_EQ(view_request.bg_red, expected.bg_red) << c.name;
                GlobalFree(shown.dib);
                GlobalFree(expected.dib);
            }
            tavlin_canvas_view_free(view);
            tavlin_canvas_free(canvas);
            tavlin_animation_free(animation);
        }
}

// ---- The canvas shown for a display --------------------------------------

// A file's colours: an ICC profile, or cHRM's data (gAMA beside it).
struct FileColours {
    const char *name;
    std::vector<uint8_t> iccp;
    std::vector<uint8_t> chrm;
    uint32_t gama;
};

std::vector<uint8_t> chrm_of(const cmsCIExyYTRIPLE &p)
{
    std::vector<uint8_t> data(32);
    const double values[8] = {D65_WHITE.x, D65_WHITE.y, p.Red.x, p.Red.y, p.Green.x, p.Green.y, p.Blue.x, p.Blue.y};
    for (int i = 0; i < 8; i++)
        put_be32(data, (size_t)i * 4, (uint32_t)std::lround(values[i] * 100000));
    return data;
}

// The animation's file with its colours (cHRM after IHDR).
std::vector<uint8_t> write_coloured(ApngSpec spec, const FileColours &colours)
{
    spec.iccp = colours.iccp;
    spec.gama = colours.gama;
    std::vector<ApngChunk> chunks = apng_chunks(spec);
    if (!colours.chrm.empty())
        chunks.insert(chunks.begin() + 1, ApngChunk{"cHRM", colours.chrm});
    return join_apng_chunks(chunks);
}

// A display the canvases are shown for: its profile, or none for sRGB.
struct ViewDisplay {
    const char *name;
    std::vector<uint8_t> profile;
};

// Each canvas of the animation's file (with `colours`) shown through a view for
// the display under the case's flags and `extra_flags`, against
// tavlin_decode_for_display's block of a still RGBA PNG of the canvas's
// pixels with the same chunks under the same flags: the same block, byte
// for byte, the same background reported; a view that converts where that
// decode does.
void expect_shown_as_converted_stills(const ApngSpec &made, const FileColours &colours, const ViewDisplay &d,
                                      const ViewCase &c, uint32_t extra_flags)
{
    std::string name = std::string(colours.name) + ", " + d.name + ", " + c.name;
    ApngSpec spec = made;
    spec.bkgd = c.bkgd;
    std::vector<uint8_t> file = write_coloured(spec, colours);
    TavlinMemorySource read = {file.data(), file.size(), 0};
    tavlin_colour_source source;
    tavlin_read_png_colour_source(tavlin_read_memory, &read, &source);
    tavlin_display display = {d.profile.empty() ? NULL : d.profile.data(), (uint32_t)d.profile.size()};
    TavlinAnimation *animation = parse(file);
    ASSERT_NE(animation, nullptr) << name;
    TavlinCanvas *canvas = tavlin_canvas_create(animation);
    DecodeRequest view_request = {};
    view_request.struct_size = DECODE_FULL_SIZE;
    view_request.flags = c.flags | extra_flags;
    view_request.bg_red = 250, view_request.bg_green = 5, view_request.bg_blue = 99;
    TavlinCanvasView *view = NULL;
    ASSERT_EQ(tavlin_canvas_view_create_for_display(animation, &view_request, &source, &display, &view), CONV_OK)
        << name;
    EXPECT_EQ(tavlin_canvas_view_converts(view), tavlin_display_converts(&source, &display)) << name;
    for (uint32_t i = 0; i < spec.frames.size(); i++) {
        ASSERT_EQ(tavlin_canvas_compose(canvas, i, NULL), CONV_OK);
        std::vector<uint8_t> still_file = write_coloured(still_of_canvas(spec, canvas), colours);
        DecodeRequest expected = {};
        expected.struct_size = DECODE_FULL_SIZE;
        expected.flags = c.flags | extra_flags;
        expected.bg_red = 250, expected.bg_green = 5, expected.bg_blue = 99;
        TavlinMemorySource still_read = {still_file.data(), still_file.size(), 0};
        ASSERT_EQ(tavlin_decode_for_display(&expected, tavlin_read_memory, &still_read, &source, &display), CONV_OK);
        DecodeRequest shown = view_request;
        ASSERT_EQ(tavlin_canvas_show(view, canvas, &shown), CONV_OK);
        ASSERT_EQ(shown.dib_size, expected.dib_size) << name;
        EXPECT_EQ(shown.header_size, expected.header_size) << name;
        EXPECT_EQ(shown.bits_offset, expected.bits_offset) << name;
        EXPECT_EQ(std::memcmp(shown.dib, expected.dib, expected.dib_size), 0) << name << ", frame " << i;
        EXPECT_EQ(view_request.flags & DECODE_GOT_BG, expected.flags & DECODE_GOT_BG) << name;
        EXPECT_EQ(Pixels({view_request.bg_red, view_request.bg_green, view_request.bg_blue}),
                  Pixels({expected.bg_red, expected.bg_green, expected.bg_blue}))
            << name;
        GlobalFree(shown.dib);
        GlobalFree(expected.dib);
    }
    tavlin_canvas_view_free(view);
    tavlin_canvas_free(canvas);
    tavlin_animation_free(animation);
    tavlin_release_colour_source(&source);
}

std::vector<uint8_t> wide_display_profile()
{
    return rgb_profile_bytes({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, cmsBuildGamma(NULL, 2.2));
}

// Where that decode converts nothing, the view is the plain one.
TEST(AnimationView, ShowsTheCanvasForADisplayAsTheDecoderConvertsAStill)
{
    const FileColours files[] = {
        {"Display P3 profile", display_p3_bytes(), {}, 0},
        {"P3 cHRM, gAMA 1/1.8", {}, chrm_of(DISPLAY_P3_PRIMARIES), 55556},
        {"untagged", {}, {}, 0},
    };
    const ViewDisplay displays[] = {{"sRGB display", {}}, {"wide display", wide_display_profile()}};
    const ViewCase cases[] = {
        {"no options", 0, {}, 0},
        {"image background and gamma", DECODE_USE_IMAGE_BG | DECODE_GAMMA_CORRECT, {0, 10, 0, 200, 0, 30}, 0},
        {"custom background and gamma", DECODE_USE_CUSTOM_BG | DECODE_GAMMA_CORRECT, {}, 0},
    };
    for (const FileColours &colours : files)
        for (const ViewDisplay &d : displays)
            for (const ViewCase &c : cases)
                expect_shown_as_converted_stills(three_frames(1, 1), colours, d, c, 0);
}

// With the alpha kept: a 32-bit block with a version-5 header, the canvas's
// alpha and colours as the still's keep-alpha decode gives them, gamma as
// the flags say, converted or not as that decode converts.
TEST(AnimationView, KeepsTheCanvasAlphaAsTheDecoderKeepsAStills)
{
    const FileColours files[] = {
        {"Display P3 profile", display_p3_bytes(), {}, 0},
        {"gAMA 1/1.8", {}, {}, 55556},
        {"untagged", {}, {}, 0},
    };
    const ViewDisplay displays[] = {{"sRGB display", {}}, {"wide display", wide_display_profile()}};
    const ViewCase cases[] = {
        {"no options", 0, {}, 0},
        {"gamma", DECODE_GAMMA_CORRECT, {}, 0},
        {"image background and gamma", DECODE_USE_IMAGE_BG | DECODE_GAMMA_CORRECT, {0, 10, 0, 200, 0, 30}, 0},
    };
    for (const FileColours &colours : files)
        for (const ViewDisplay &d : displays)
            for (const ViewCase &c : cases)
                for (const ApngSpec &spec : {three_frames(1, 1), edge_frames()})
                    expect_shown_as_converted_stills(spec, colours, d, c, TAVLIN_DECODE_KEEP_ALPHA);
}

} // namespace
