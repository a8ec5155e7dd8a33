// Animated PNGs in the window: the frames follow each other on the
// animation's timer (fired through the seam), the plays are counted, P
// pauses and "." and "," step, the menu item is grayed for a still, a
// broken animation stays its default image, and Save, Copy and the turns
// work on the frame on display.
#include "viewer_fixture.h"

#include "apng_writer.h"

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

} // namespace
