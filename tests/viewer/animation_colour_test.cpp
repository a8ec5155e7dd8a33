// Animated PNGs under colour management: a file whose colours the display
// converts plays, each frame shown as the decoder shows a still PNG of the
// same canvas for that display, and Save and Copy take the frame in the
// file's own colours.
#include "viewer_fixture.h"

#include "apng_writer.h"
#include "colour_fixtures.h"
#include "tavlin_display.h"
#include "tavlin_save_colour.h"

#include <zlib.h>

namespace {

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

// The spec's chunks with an iCCP of `profile` after IHDR.
Bytes with_profile(const ApngSpec &spec, const Bytes &profile)
{
    std::vector<ApngChunk> chunks = apng_chunks(spec);
    uLongf packed = compressBound((uLong)profile.size());
    Bytes data = {'P', '3', 0, 0};
    data.resize(4 + packed);
    compress(data.data() + 4, &packed, profile.data(), (uLong)profile.size());
    data.resize(4 + packed);
    chunks.insert(chunks.begin() + 1, ApngChunk{"iCCP", data});
    return join_apng_chunks(chunks);
}

ApngSpec frames_spec(bool animated)
{
    ApngSpec spec;
    spec.width = W;
    spec.height = H;
    spec.actl = animated;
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

class AnimationColourTest : public ViewerTest {
protected:
    void TearDown() override
    {
        test_publish_display_profile(NULL, 0);
        ViewerTest::TearDown();
    }

    void settle()
    {
        pump();
        for (int i = 0; i < 5000 && animation_waiting(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pump();
        }
        ASSERT_FALSE(animation_waiting());
    }

    // The still PNG of frame f's canvas, decoded as the window decodes it:
    // for the display published, or in the file's own colour space.
    Bytes still_decoded(int f, const Bytes &profile, const Bytes &display_profile, bool for_display)
    {
        ApngSpec still = frames_spec(false);
        still.frames[0].rgba = frame_pixels(f);
        std::string path = dir.file("still" + std::to_string(f) + ".png");
        write_file(path, with_profile(still, profile));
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
    const Bytes p3 = display_p3_bytes();
    const Bytes wide = rgb_profile_bytes({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                                         cmsBuildGamma(NULL, 2.2)); // a wide-gamut monitor's
    const struct {
        const char *name;
        Bytes display;
    } displays[] = {{"sRGB display", Bytes()}, {"wide display", wide}};
    std::string path = dir.file("p3.png");
    write_file(path, with_profile(frames_spec(true), p3));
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
            expect_near(pixel_rows(viewer.dib, viewer.dib_size), still_decoded((int)frame, p3, d.display, true));
        }
        // Copy and Save As BMP: the frame in the file's colours.
        Bytes file_colours = still_decoded(0, p3, d.display, false);
        ASSERT_NE(file_colours, still_decoded(0, p3, d.display, true));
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
