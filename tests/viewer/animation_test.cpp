// Animated PNGs in the window: the frames follow each other on the
// animation's timer (fired through the seam), the plays are counted, P
// pauses and "." and "," step, the menu item is grayed for a still, a
// broken animation stays its default image, and Save, Copy and the turns
// work on the frame on display; with Show Transparency on the frames keep
// their alpha and play over the checkerboard; under colour management a profiled file
// plays, each frame shown as the decoder shows a still of its canvas for
// the display, and Save and Copy take the frame in the file's colours.
#include "viewer_fixture.h"

#include "apng_writer.h"
#include "colour_fixtures.h"
#include "encode_check.h"
#include "tavlin_display.h"
#include "tavlin_save_colour.h"

#include <png.h>

namespace {

const uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF;

std::vector<uint8_t> solid(uint32_t w, uint32_t h, uint32_t rgb)
{
    std::vector<uint8_t> p;
    for (uint32_t i = 0; i < w * h; i++)
        p.insert(p.end(), {(uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb, 255});
    return p;
}

// Three full frames, red, green and blue, on a 4x2 canvas.
ApngSpec three_colours(uint32_t plays = 0, bool default_is_frame = true)
{
    ApngSpec spec;
    spec.width = 4;
    spec.height = 2;
    spec.plays = plays;
    spec.default_is_frame = default_is_frame;
    spec.still = solid(4, 2, WHITE);
    for (uint32_t rgb : {RED, GREEN, BLUE})
        spec.frames.push_back({4, 2, 0, 0, 1, 10, 0, 0, solid(4, 2, rgb)});
    return spec;
}

class AnimationTest : public ViewerTest {
protected:
    std::string write_apng_file(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        std::string path = dir.file(name);
        write_file(path, bytes);
        return path;
    }

    // Until the worker has answered what the window asked.
    void settle()
    {
        pump();
        for (int i = 0; i < 5000 && animation_waiting(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pump();
        }
        ASSERT_FALSE(animation_waiting());
    }

    void tick()
    {
        test_fire_timers(window);
        pump();
        settle();
    }

    // The top left pixel of the image on display, 0xRRGGBB.
    uint32_t shown()
    {
        if (!viewer.bits)
            return 0xFFFFFFFFu;
        const BYTE *row = viewer.bits; // a 24-bit block of two rows: either row will do
        return (uint32_t)row[2] << 16 | (uint32_t)row[1] << 8 | row[0];
    }

    TestMenuItem pause_item()
    {
        test_open_menu(window, 0); // the states are set as the menu opens
        pump();
        TestMenuItem items[80];
        int count = std::min(test_menu_items(window, items, 80), 80);
        for (int i = 0; i < count; i++)
            if (items[i].id == CMD_PAUSE_ANIMATION && !items[i].popup)
                return items[i];
        ADD_FAILURE() << "no Pause Animation item";
        return TestMenuItem();
    }
};

TEST_F(AnimationTest, FramesFollowOnTheTimerAndLoopForEver)
{
    open(write_apng_file("anim.png", write_apng(three_colours())));
    settle();
    EXPECT_TRUE(animation_playing());
    EXPECT_EQ(title(), "anim.png - Glimmerbox");
    EXPECT_EQ(shown(), RED); // the default image is frame 0
    EXPECT_EQ(animation_frame_shown(), 0u);
    const uint32_t expected[] = {GREEN, BLUE, RED, GREEN, BLUE, RED};
    for (uint32_t colour : expected) {
        tick();
        EXPECT_EQ(shown(), colour);
    }
    EXPECT_EQ(title(), "anim.png - Glimmerbox");
}

TEST_F(AnimationTest, ADefaultImageOutsideTheAnimationGivesWayToFrameZero)
{
    open(write_apng_file("anim.png", write_apng(three_colours(0, false))));
    settle();
    EXPECT_EQ(shown(), RED);
    tick();
    EXPECT_EQ(shown(), GREEN);
}

TEST_F(AnimationTest, AfterItsPlaysTheLastFrameStays)
{
    open(write_apng_file("anim.png", write_apng(three_colours(2))));
    settle();
    for (int i = 0; i < 5; i++)
        tick();
    EXPECT_EQ(shown(), BLUE); // red green blue red green blue
    EXPECT_EQ(animation_frame_shown(), 2u);
    for (int i = 0; i < 3; i++)
        tick();
    EXPECT_EQ(shown(), BLUE);
    EXPECT_FALSE(animation_holds_slideshow());
}

TEST_F(AnimationTest, PStopsTheFramesAndPeriodAndCommaStepWhilePaused)
{
    open(write_apng_file("anim.png", write_apng(three_colours())));
    settle();
    tick();
    ASSERT_EQ(shown(), GREEN);
    key('P');
    EXPECT_TRUE(animation_paused());
    EXPECT_TRUE(pause_item().checked);
    for (int i = 0; i < 3; i++)
        tick();
    EXPECT_EQ(shown(), GREEN);
    const struct {
        UINT key;
        uint32_t colour;
    } steps[] = {{VK_OEM_PERIOD, BLUE}, {VK_OEM_PERIOD, RED}, {VK_OEM_COMMA, BLUE},
                 {VK_OEM_COMMA, GREEN}, {VK_OEM_COMMA, RED}, {VK_OEM_COMMA, BLUE}};
    for (const auto &step : steps) {
        key(step.key);
        settle();
        EXPECT_EQ(shown(), step.colour) << step.key;
    }
    key('P');
    EXPECT_FALSE(animation_paused());
    settle();
    EXPECT_EQ(shown(), RED); // the frame after the one on display comes at once
    tick();
    EXPECT_EQ(shown(), GREEN);
}

TEST_F(AnimationTest, TheMenuItemIsGrayedForAStillAndABrokenAnimation)
{
    open(write_png("still.png"));
    settle();
    EXPECT_FALSE(pause_item().enabled);
    EXPECT_EQ(std::string(pause_item().text), "Pause Ani&mation");
    EXPECT_EQ(std::string(pause_item().shortcut_text), "P");
    key('P'); // nothing to pause
    EXPECT_FALSE(animation_paused());

    std::vector<ApngChunk> chunks = apng_chunks(three_colours());
    for (ApngChunk &chunk : chunks)
        if (chunk.type == "fdAT")
            chunk.bad_crc = true;
    open(write_apng_file("broken.png", join_apng_chunks(chunks)));
    settle();
    EXPECT_FALSE(animation_playing());
    EXPECT_FALSE(pause_item().enabled);
    tick();
    EXPECT_EQ(shown(), RED); // the default image, as a still

    open(write_apng_file("anim.png", write_apng(three_colours())));
    settle();
    EXPECT_TRUE(pause_item().enabled);
}

TEST_F(AnimationTest, SaveAndCopyWriteTheFrameOnDisplay)
{
    open(write_apng_file("anim.png", write_apng(three_colours())));
    settle();
    tick();
    ASSERT_EQ(shown(), GREEN);
    std::string saved = dir.file("saved.bmp");
    ASSERT_TRUE(write_bmp_file(window, saved.c_str()));
    std::vector<uint8_t> file = read_file(saved);
    ASSERT_EQ(file.size(), 14u + viewer.dib_size);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 14, file.end()),
              std::vector<uint8_t>(viewer.dib, viewer.dib + viewer.dib_size));
    command(CMD_COPY);
    EXPECT_EQ(clipboard_dib(), std::vector<uint8_t>(viewer.dib, viewer.dib + viewer.dib_size));
}

TEST_F(AnimationTest, ATurnPausesAndTheFramesAfterItAreTurnedToo)
{
    open(write_apng_file("anim.png", write_apng(three_colours())));
    settle();
    tick();
    ASSERT_EQ(shown(), GREEN);
    key('R', TEST_KEY_CONTROL);
    settle();
    EXPECT_TRUE(animation_paused());
    EXPECT_EQ(image_width(), 2);
    EXPECT_EQ(image_height(), 4);
    EXPECT_EQ(shown(), GREEN);
    key(VK_OEM_PERIOD);
    settle();
    EXPECT_EQ(shown(), BLUE);
    EXPECT_EQ(image_width(), 2);
    EXPECT_EQ(image_height(), 4);
}

TEST_F(AnimationTest, TheSlideshowWaitsForOnePlay)
{
    open(write_apng_file("anim.png", write_apng(three_colours())));
    settle();
    EXPECT_TRUE(animation_holds_slideshow());
    for (int i = 0; i < 3; i++)
        tick();
    EXPECT_EQ(shown(), RED); // round again
    EXPECT_FALSE(animation_holds_slideshow());
}

// ---- With Show Transparency -----------------------------------------------

// A 32 x 16 frame of `rgb`: opaque on the left quarter, half clear on the
// next, clear (and white beneath) on the right half.
std::vector<uint8_t> see_through(uint32_t rgb)
{
    std::vector<uint8_t> p;
    for (uint32_t y = 0; y < 16; y++)
        for (uint32_t x = 0; x < 32; x++) {
            uint8_t alpha = x < 8 ? 255 : x < 16 ? 128 : 0;
            uint32_t colour = alpha ? rgb : WHITE;
            p.insert(p.end(), {(uint8_t)(colour >> 16), (uint8_t)(colour >> 8), (uint8_t)colour, alpha});
        }
    return p;
}

ApngSpec see_through_colours()
{
    ApngSpec spec;
    spec.width = 32;
    spec.height = 16;
    spec.still = see_through(WHITE);
    for (uint32_t rgb : {RED, GREEN, BLUE})
        spec.frames.push_back({32, 16, 0, 0, 1, 10, 0, 0, see_through(rgb)});
    return spec;
}

class AnimationTransparencyTest : public AnimationTest {
protected:
    // Every client pixel inside the image: the frame's pixel blended over
    // the squares fixed on the screen, as a still's is.
    void expect_over_squares(const std::vector<uint8_t> &rgba, int width, int height)
    {
        end_note(window); // the zoom's note over the corner
        ClientPixels p = render(window, 100, 70);
        DisplayLayout place = view_layout(window);
        ASSERT_GT(place.width, 0);
        int wrong = 0, clear_seen = 0;
        for (int y = std::max(place.y, 0); y < std::min(place.y + place.height, 70); y++)
            for (int x = std::max(place.x, 0); x < std::min(place.x + place.width, 100); x++) {
                int sx = (x - place.x) * width / place.width, sy = (y - place.y) * height / place.height;
                const uint8_t *s = &rgba[((size_t)sy * width + sx) * 4];
                int level = ((x / CHECKER_SQUARE + y / CHECKER_SQUARE) & 1) ? CHECKER_MID : CHECKER_LIGHT;
                auto mix = [&](int v) { return (uint32_t)((v * s[3] + level * (255 - s[3]) + 127) / 255); };
                wrong += p.at(x, y) != (mix(s[0]) << 16 | mix(s[1]) << 8 | mix(s[2]));
                clear_seen += s[3] == 0;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(clear_seen, 2 * CHECKER_SQUARE * CHECKER_SQUARE); // both kinds of square
    }
};

// The frames play as 32-bit blocks with their alpha, painted over the
// squares; Save As PNG writes the frame on display with its alpha; turning
// the option off and on again while it plays shows the file anew each way.
TEST_F(AnimationTransparencyTest, FramesPlayOverTheSquaresAndSaveWithTheirAlpha)
{
    viewer.decode.show_transparency = 1;
    ApngSpec spec = see_through_colours();
    open(write_apng_file("anim.png", write_apng(spec)));
    settle();
    key('1', TEST_KEY_CONTROL);
    ASSERT_TRUE(animation_playing());
    EXPECT_TRUE(shows_checkerboard());
    expect_over_squares(spec.frames[0].rgba, 32, 16);
    tick();
    ASSERT_EQ(animation_frame_shown(), 1u);
    EXPECT_TRUE(shows_checkerboard());
    expect_over_squares(spec.frames[1].rgba, 32, 16);

    std::string saved = dir.file("saved.png");
    ASSERT_TRUE(write_png_file(window, saved.c_str()));
    PngImage png = read_png(saved);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_RGB_ALPHA);
    std::vector<uint8_t> clear_as_black = spec.frames[1].rgba;
    for (size_t i = 0; i < clear_as_black.size(); i += 4)
        if (clear_as_black[i + 3] == 0)
            clear_as_black[i] = clear_as_black[i + 1] = clear_as_black[i + 2] = 0;
    std::vector<uint8_t> got = png.pixels;
    for (size_t i = 0; i + 3 < got.size(); i += 4)
        if (got[i + 3] == 0)
            got[i] = got[i + 1] = got[i + 2] = 0; // the colour of a pixel no one sees is free
    EXPECT_EQ(got, clear_as_black);

    command(CMD_SHOW_TRANSPARENCY);
    settle();
    EXPECT_TRUE(animation_playing());
    EXPECT_FALSE(shows_checkerboard());
    tick();
    EXPECT_EQ(animation_frame_shown(), 1u);
    tavlin_dib_layout h;
    ASSERT_EQ(tavlin_read_dib_layout(viewer.dib, viewer.dib_size, &h), TAVLIN_LAYOUT_OK);
    EXPECT_EQ(h.bit_count, 24u); // composited, as before
    command(CMD_SHOW_TRANSPARENCY);
    settle();
    EXPECT_TRUE(animation_playing());
    tick();
    EXPECT_TRUE(shows_checkerboard());
    expect_over_squares(spec.frames[animation_frame_shown()].rgba, 32, 16);
    EXPECT_TRUE(boxes().empty());
}

// ---- Under colour management ---------------------------------------------

using Bytes = std::vector<uint8_t>;

const uint32_t W = 8, H = 4;

// Colours across, alphas from opaque to clear down; each frame its own.
Bytes frame_pixels(int frame)
{
    Bytes p;
    for (uint32_t y = 0; y < H; y++)
        for (uint32_t x = 0; x < W; x++)
            p.insert(p.end(), {(uint8_t)(x * 31 + frame * 90), (uint8_t)(200 - x * 20 - frame * 60),
                               (uint8_t)(y * 70 + frame * 40), (uint8_t)(255 - y * 80)});
    return p;
}

// Three full frames of a Display P3 file, or the still of the first.
ApngSpec p3_frames(bool animated)
{
    ApngSpec spec;
    spec.width = W;
    spec.height = H;
    spec.actl = animated;
    spec.iccp = display_p3_bytes();
    for (int f = 0; f < (animated ? 3 : 1); f++)
        spec.frames.push_back({W, H, 0, 0, 1, 10, 0, 0, frame_pixels(f)});
    return spec;
}

// The pixel bytes of a 24-bit block (its rows after its header).
Bytes pixel_rows(const uint8_t *dib, size_t size)
{
    uint32_t offset = get_le32(Bytes(dib, dib + 4), 0);
    return Bytes(dib + offset, dib + size);
}

void expect_near(const Bytes &got, const Bytes &want)
{
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); i++)
        worst = std::max(worst, std::abs((int)got[i] - (int)want[i]));
    EXPECT_LE(worst, 1);
}

// With colour management on, as it is at first, and a display profile
// published.
class AnimationColourTest : public AnimationTest {
protected:
    void TearDown() override
    {
        test_publish_display_profile(NULL, 0);
        AnimationTest::TearDown();
    }

    // The still PNG of frame f's canvas, decoded as the window decodes it:
    // for the display published, or in the file's own colour space.
    Bytes still_decoded(int f, const Bytes &display_profile, bool for_display)
    {
        ApngSpec still = p3_frames(false);
        still.frames[0].rgba = frame_pixels(f);
        std::string path = dir.file("still" + std::to_string(f) + ".png");
        write_file(path, write_apng(still));
        DecodeRequest request;
        char error_text[ERROR_TEXT_SIZE];
        fill_png_request(&request, path.c_str(), error_text, &viewer.decode);
        tavlin_colour_source source;
        tavlin_read_png_colour_file(path.c_str(), &source);
        Bytes bytes = read_file(path);
        TavlinMemorySource memory = {bytes.data(), bytes.size(), 0};
        tavlin_display display = {display_profile.empty() ? NULL : display_profile.data(),
                                  (uint32_t)display_profile.size()};
        int32_t code = for_display
                           ? tavlin_decode_for_display(&request, tavlin_read_memory, &memory, &source, &display)
                           : tavlin_decode_in_source_space(&request, tavlin_read_memory, &memory, &source);
        tavlin_release_colour_source(&source);
        EXPECT_EQ(code, CONV_OK);
        if (code != CONV_OK)
            return Bytes();
        Bytes rows = pixel_rows((const uint8_t *)request.dib, request.dib_size);
        GlobalFree(request.dib);
        return rows;
    }
};

TEST_F(AnimationColourTest, AProfiledAnimationPlaysConvertedAsItsStillsAre)
{
    const Bytes wide = rgb_profile_bytes({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                                         cmsBuildGamma(NULL, 2.2)); // a wide-gamut monitor's
    const struct {
        const char *name;
        Bytes display;
    } displays[] = {{"sRGB display", Bytes()}, {"wide display", wide}};
    std::string path = dir.file("p3.png");
    write_file(path, write_apng(p3_frames(true)));
    for (const auto &d : displays) {
        SCOPED_TRACE(d.name);
        test_publish_display_profile(d.display.empty() ? NULL : d.display.data(), (DWORD)d.display.size());
        if (&d == &displays[0])
            open(path);
        else // the display's change alone makes the frames anew
            SendMessageA(window, WM_DISPLAYCHANGE, 24, 0);
        pump();
        settle();
        ASSERT_TRUE(animation_playing());
        for (uint32_t f = 1; f <= 3; f++) {
            test_fire_timers(window);
            settle();
            uint32_t frame = f % 3;
            ASSERT_EQ(animation_frame_shown(), frame);
            SCOPED_TRACE(frame);
            expect_near(pixel_rows(viewer.dib, viewer.dib_size), still_decoded((int)frame, d.display, true));
        }
        // Copy and Save As BMP: the frame in the file's colours.
        Bytes file_colours = still_decoded(0, d.display, false);
        ASSERT_NE(file_colours, still_decoded(0, d.display, true));
        key('C', TEST_KEY_CONTROL);
        Bytes copied = clipboard_dib();
        ASSERT_FALSE(copied.empty());
        expect_near(pixel_rows(copied.data(), copied.size()), file_colours);
        std::string target = dir.file(std::string("saved ") + d.name);
        test_answer_file_dialog(target.c_str(), 0);
        command(CMD_SAVE_BMP);
        Bytes saved = read_file(target + ".bmp");
        ASSERT_GT(saved.size(), 14u + 124u);
        Bytes dib(saved.begin() + 14, saved.end());
        EXPECT_EQ(get_le32(dib, 0), 124u); // the file's profile embedded
        ASSERT_LE(get_le32(dib, 112), dib.size());
        expect_near(Bytes(dib.begin() + 124, dib.begin() + get_le32(dib, 112)), file_colours);
    }
    EXPECT_TRUE(boxes().empty());
}

} // namespace
