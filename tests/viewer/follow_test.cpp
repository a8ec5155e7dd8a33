// Following the file on display (its timer fired through the seam): a file
// rewritten in place shown anew, also when that happened while it was
// being opened, a half-written (PNG or RLE bitmap) or vanished file
// staying silent; and decoding ahead: a step takes the image the worker decoded,
// unless the file or a decoding setting changed since.
#include "viewer_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

class FollowTest : public ViewerTest {
protected:
    std::string copy_png(const char *suite_file, const std::string &name)
    {
        std::string path = dir.file(name);
        std::filesystem::copy_file(pngsuite(suite_file), path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    // One look at the file, as the timer gives it.
    void tick()
    {
        test_fire_timers(window);
        pump();
    }

};

TEST_F(FollowTest, RewrittenFileIsShownAnewWithTheZoomKept)
{
    std::string path = copy_png("basn2c08.png", "live.png");
    open(path);
    ASSERT_EQ(image_width(), 32);
    command(CMD_ZOOM_IN);
    tick(); // unchanged: nothing read
    EXPECT_EQ(image_width(), 32);

    copy_png("cdfn2c08.png", "live.png"); // 8 x 32
    tick();
    EXPECT_EQ(image_width(), 8);
    EXPECT_EQ(title(), "live.png - Glimmerbox");
    EXPECT_TRUE(view_is_zoomed());

    // A BMP is read again as well.
    std::string bmp = write_bmp("live.bmp", sample_spec());
    open(bmp);
    write_bmp("live.bmp", sample_spec(INFO_HEADER, 9, 2));
    tick();
    EXPECT_EQ(image_width(), 9);
    EXPECT_EQ(boxes().size(), 0u);
}

TEST_F(FollowTest, HalfWrittenOrVanishedFileStaysSilent)
{
    std::string path = copy_png("basn2c08.png", "live.png");
    open(path);
    const BYTE *shown = viewer.dib;
    std::vector<uint8_t> whole = read_file(pngsuite("basn6a08.png"));
    write_file(path, std::vector<uint8_t>(whole.begin(), whole.begin() + (long)whole.size() / 2));
    tick();
    EXPECT_EQ(viewer.dib, shown);
    EXPECT_EQ(boxes().size(), 0u);
    tick(); // the same half: not tried again
    EXPECT_EQ(viewer.dib, shown);

    write_file(path, whole); // finished: the next look takes it
    tick();
    EXPECT_NE(viewer.dib, shown);
    EXPECT_EQ(viewer.properties.color_type, 6);

    shown = viewer.dib;
    std::filesystem::remove(path);
    tick();
    EXPECT_EQ(viewer.dib, shown);
    EXPECT_EQ(viewer.file_path, path);
    copy_png("basn2c08.png", "live.png"); // back again, changed
    tick();
    EXPECT_EQ(viewer.properties.color_type, 2);
    EXPECT_EQ(boxes().size(), 0u);
}

// A file replaced after it was read and before it is shown (as the command
// line's file is read while the window is made) is read again at the next
// look.
TEST_F(FollowTest, FileReplacedWhileItIsOpenedIsReadAgain)
{
    for (const char *kind : {"png", "bmp"}) {
        SCOPED_TRACE(kind);
        std::string path = std::string(kind) == "png" ? copy_png("basn2c08.png", "live.png")
                                                      : write_bmp("live.bmp", sample_spec(INFO_HEADER, 4, 2));
        OpenedFile *opened = (OpenedFile *)GlobalAlloc(GMEM_FIXED, sizeof *opened);
        ASSERT_NE(opened, nullptr);
        prepare_opened_file(opened, path.c_str());
        read_opened_file(opened, NULL);
        if (std::string(kind) == "png")
            copy_png("cdfn2c08.png", "live.png"); // 8 x 32
        else
            write_bmp("live.bmp", sample_spec(INFO_HEADER, 8, 2));
        install_opened_file(window, opened);
        GlobalFree(opened);
        pump();
        EXPECT_NE(image_width(), 8);
        tick();
        EXPECT_EQ(image_width(), 8);
    }
    EXPECT_EQ(boxes().size(), 0u);
}

// An RLE8 bitmap of 64 rows being written: the viewer follows it, and a
// file shorter than its bfSize, or whose runs lack their end code, is not
// shown until it is finished. Opened by the user, it shows what is there.
TEST_F(FollowTest, HalfWrittenRleBitmapIsNotShown)
{
    DibSpec whole = sample_spec(INFO_HEADER, 8, 64, 8, 1);
    for (int row = 0; row < 64; row++)
        whole.bits.insert(whole.bits.end(), {8, (uint8_t)(row % 2), 0, 0});
    whole.bits.insert(whole.bits.end(), {0, 1});
    std::vector<uint8_t> finished = sample_bmp_file(whole);
    size_t cut = finished.size() - 2 - 48 * 4; // 16 rows, no end code
    std::vector<uint8_t> short_of_size(finished.begin(), finished.begin() + (long)cut);
    std::vector<uint8_t> without_end = short_of_size;
    put_le(without_end, 2, without_end.size(), 4); // bfSize of what is there

    std::string path = write_bmp("live.bmp", sample_spec());
    for (const auto &partial : {short_of_size, without_end}) {
        open(path);
        const BYTE *shown = viewer.dib;
        write_file(path, partial);
        tick();
        EXPECT_EQ(viewer.dib, shown);
        write_file(path, finished);
        tick();
        EXPECT_NE(viewer.dib, shown);
        EXPECT_EQ(image_height(), 64);
        write_bmp("live.bmp", sample_spec());
    }
    write_file(path, short_of_size);
    open(path);
    EXPECT_EQ(image_height(), 64);
    EXPECT_EQ(boxes().size(), 0u);
}

// A PNG decoded ahead, and a BMP read ahead, show at once: spoiled on disk
// with its stamp kept, the file would fail if it were read again.
TEST_F(FollowTest, StepTakesTheImageDecodedAhead)
{
    for (const char *next : {"b.png", "b.bmp"}) {
        SCOPED_TRACE(next);
        std::string a = copy_png("basn2c08.png", "a.png");
        std::string b = std::string(next) == "b.png" ? copy_png("basn2c08.png", next)
                                                     : write_bmp(next, sample_spec(INFO_HEADER, 32, 4));
        open(a);
        wait_for_preload();
        spoil(b, true); // the image read ahead still stands for the file
        command(CMD_NEXT_IMAGE);
        EXPECT_EQ(viewer.file_path, b);
        EXPECT_EQ(image_width(), 32);
        EXPECT_EQ(std::string(note_text()).find("Can't"), std::string::npos) << note_text(); // no failure
        EXPECT_EQ(boxes().size(), 0u);
        std::filesystem::remove(b);
    }
}

TEST_F(FollowTest, ChangedFileOrSettingDropsTheImageDecodedAhead)
{
    struct Case {
        const char *name;
        bool keep_time;
        bool toggle_gamma;
    } cases[] = {{"file rewritten", false, false}, {"gamma correction toggled", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string a = copy_png("basn2c08.png", "a.png"), b = copy_png("basn2c08.png", "b.png");
        open(a);
        wait_for_preload();
        spoil(b, c.keep_time);
        if (c.toggle_gamma)
            key('G'); // a PNG decoded again: what was decoded ahead goes
        command(CMD_NEXT_IMAGE);
        // Decoded afresh, the spoiled file fails with its note.
        EXPECT_EQ(std::string(note_text()).rfind("b.png: Can't load PNG image: ", 0), 0u) << note_text();
        EXPECT_EQ(viewer.file_path, a);
        EXPECT_EQ(boxes().size(), 0u);
    }
}

TEST_F(FollowTest, QuickStepsBothWaysWhileTheWorkerRuns)
{
    const char *files[] = {"basn2c08.png", "basn6a08.png", "basn0g08.png", "basn3p08.png", "basi2c08.png"};
    std::vector<std::string> paths;
    for (int i = 0; i < 5; i++)
        paths.push_back(copy_png(files[i], "p" + std::to_string(i) + ".png"));
    open(paths[0]);
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < 4; i++)
            test_post_key(window, VK_NEXT, 0); // taken one after another, no wait between
        pump();
        EXPECT_EQ(viewer.file_path, paths[4]);
        for (int i = 0; i < 4; i++)
            test_post_key(window, VK_PRIOR, 0);
        pump();
        EXPECT_EQ(viewer.file_path, paths[0]);
    }
    EXPECT_EQ(viewer.properties.color_type, 2);
    EXPECT_EQ(boxes().size(), 0u);
}

} // namespace
