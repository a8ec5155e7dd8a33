// The command line's file read and decoded on a worker while the window
// starts: the same image, title and messages as opening it in the window,
// each message once with the window as owner; a setting changed before the
// result is taken decodes again; a result never taken is waited for and
// freed when the window goes, and so is the image decoded ahead of the one
// on display. These tests also run under ThreadSanitizer.
#include "viewer_fixture.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

class PreopenTest : public ViewerTest {
protected:
    // The message boxes shown from the given count on.
    std::vector<TestMessageBoxRecord> boxes_since(int count)
    {
        std::vector<TestMessageBoxRecord> all = boxes();
        return std::vector<TestMessageBoxRecord>(all.begin() + count, all.end());
    }

    // A PNG big enough that decoding it takes a while: rows of the BMP
    // builder's pattern, encoded by the library.
    std::string write_big_png(const std::string &name)
    {
        std::vector<uint8_t> bmp = sample_bmp_file(sample_spec(INFO_HEADER, 3000, 2000));
        std::string path = dir.file(name);
        char error_text[ERROR_TEXT_SIZE] = "";
        EncodeRequest request = {};
        request.struct_size = ENCODE_REQUEST_SIZE;
        request.file_name = path.c_str();
        request.dib = bmp.data() + 14;
        request.dib_size = (uint32_t)(bmp.size() - 14);
        request.bits = bmp.data() + 14 + 40;
        request.bits_size = (uint32_t)(bmp.size() - 14 - 40);
        request.error_text = error_text;
        EXPECT_EQ(encode_png_file(&request), CONV_OK) << error_text;
        return path;
    }
};

// What the window shows after opening a file: kept to compare the two roads.
struct Shown {
    std::string title, file_path;
    int file_format, width, height, has_image_bg;
    std::vector<uint8_t> dib;
    std::vector<std::string> messages;
};

Shown shown(HWND window, const std::vector<TestMessageBoxRecord> &boxes)
{
    Shown s;
    char text[TITLE_SIZE] = "";
    GetWindowTextA(window, text, sizeof text);
    s.title = text;
    s.file_path = viewer.file_path;
    s.file_format = viewer.properties.file_format;
    s.width = image_width();
    s.height = image_height();
    s.has_image_bg = viewer.properties.has_image_bg;
    if (viewer.dib != NULL)
        s.dib.assign(viewer.dib, viewer.dib + viewer.dib_size);
    for (const TestMessageBoxRecord &box : boxes) {
        s.messages.push_back(box.text);
        EXPECT_EQ(box.owner, window) << box.text;
        EXPECT_STREQ(box.caption, "Error - Glimmerbox");
    }
    return s;
}

struct CommandLineFileCase {
    const char *name;
    std::vector<uint8_t> content;
    bool is_folder;
    const char *message; // the start of the one message expected, or null for none
};

TEST_F(PreopenTest, TheCommandLineFileShowsAsOpeningItInTheWindowDoes)
{
    std::vector<uint8_t> png = read_file(pngsuite("bgwn6a08.png"));
    std::vector<uint8_t> cut_png(png.begin(), png.begin() + (long)png.size() / 2);
    std::vector<uint8_t> fake_png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
    std::vector<uint8_t> bm13 = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const CommandLineFileCase cases[] = {
        {"a PNG with a background", png, false, nullptr},
        {"a BMP", sample_bmp_file(sample_spec()), false, nullptr},
        {"no such file", {}, false, "Can't open "},
        {"a folder", {}, true, "Can't open "},
        {"empty file", {}, false, "File type not supported"},
        {"PNG cut in half", cut_png, false, "Can't load PNG image: "},
        {"PNG signature, no PNG", fake_png, false, "Can't load PNG image: "},
        {"13-byte BM file", bm13, false, "Invalid BMP file"},
    };
    int serial = 0;
    for (const CommandLineFileCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("file " + std::to_string(serial++));
        if (c.is_folder)
            mkdir(path.c_str(), 0700);
        else if (!c.content.empty() || strcmp(c.name, "empty file") == 0)
            write_file(path, c.content);

        int before = test_message_box_count();
        restart("\"" + path + "\"");
        Shown started = shown(window, boxes_since(before));

        // The same file opened in a fresh window, without a worker.
        restart("");
        before = test_message_box_count();
        open(path);
        Shown opened = shown(window, boxes_since(before));

        EXPECT_EQ(started.title, opened.title);
        EXPECT_EQ(started.file_format, opened.file_format);
        EXPECT_EQ(started.width, opened.width);
        EXPECT_EQ(started.height, opened.height);
        EXPECT_EQ(started.has_image_bg, opened.has_image_bg);
        EXPECT_TRUE(started.dib == opened.dib);
        EXPECT_EQ(started.messages, opened.messages);
        if (c.message == nullptr) {
            EXPECT_TRUE(started.messages.empty());
            EXPECT_FALSE(started.dib.empty());
            EXPECT_EQ(started.file_path, path);
        } else {
            ASSERT_EQ(started.messages.size(), 1u);
            EXPECT_EQ(started.messages[0].rfind(c.message, 0), 0u) << started.messages[0];
            EXPECT_TRUE(started.dib.empty());
            EXPECT_EQ(started.title, "Glimmerbox");
        }
    }
}

TEST_F(PreopenTest, TheWorkersResultIsTakenAsItIs)
{
    // Decoding writes results into the request (what the file held, its
    // background): no reason to decode again.
    const char *files[] = {"bgwn6a08.png", "cdun2c08.png", "basn0g01.png"};
    for (const char *name : files) {
        std::string path = pngsuite(name);
        begin_preopen(path.c_str());
        OpenedFile taken;
        ASSERT_TRUE(take_preopened_file(path.c_str(), &taken)) << name;
        EXPECT_EQ(taken.outcome, OPENED_PNG);
        EXPECT_EQ(taken.decode_result, CONV_OK);
        free_opened_file(&taken);
    }
}

TEST_F(PreopenTest, ASettingChangedBeforeTheResultIsTakenDecodesAgain)
{
    std::string path = pngsuite("bgwn6a08.png"); // white bKGD
    viewer.decode.use_image_bg = 1;
    begin_preopen(path.c_str());
    viewer.decode.use_image_bg = 0;
    viewer.decode.use_custom_bg = 0;
    open(path);
    EXPECT_EQ(viewer.properties.has_image_bg, 0);
    EXPECT_EQ(viewer.properties.file_format, FORMAT_PNG);
    OpenedFile left;
    EXPECT_FALSE(take_preopened_file(path.c_str(), &left)); // nothing left behind
}

TEST_F(PreopenTest, OnlyTheFileItWasStartedForTakesTheResult)
{
    std::string started_for = pngsuite("basn2c08.png");
    std::string other = write_bmp("other.bmp", sample_spec());
    begin_preopen(started_for.c_str());
    open(other);
    EXPECT_EQ(viewer.properties.file_format, FORMAT_BMP);
    open(started_for);
    EXPECT_EQ(viewer.properties.file_format, FORMAT_PNG);
    EXPECT_EQ(title(), "basn2c08.png - Glimmerbox");
}

// Whether the worker started for path finishes within ten seconds, as a
// slow start of the window would find it.
bool becomes_ready(const std::string &path)
{
    for (int i = 0; i < 10000 && !preopened_file_ready(path.c_str()); i++)
        usleep(1000);
    return preopened_file_ready(path.c_str()) != 0;
}

TEST_F(PreopenTest, TheBusyCursorShowsOnlyForAnOpenThatWaits)
{
    // Decoded by the time the window opens it: straight on display.
    std::string path = pngsuite("bgwn6a08.png");
    begin_preopen(path.c_str());
    ASSERT_TRUE(becomes_ready(path));
    int before = test_busy_cursor_count();
    open(path);
    EXPECT_EQ(test_busy_cursor_count(), before);
    EXPECT_EQ(title(), "bgwn6a08.png - Glimmerbox");

    // A setting changed since, or another file: decoded now, under the
    // busy cursor.
    begin_preopen(path.c_str());
    ASSERT_TRUE(becomes_ready(path));
    viewer.decode.use_image_bg = !viewer.decode.use_image_bg;
    EXPECT_FALSE(preopened_file_ready(path.c_str()));
    open(path);
    EXPECT_EQ(test_busy_cursor_count(), before + 1);

    std::string other = write_bmp("other.bmp", sample_spec());
    begin_preopen(path.c_str());
    EXPECT_FALSE(preopened_file_ready(other.c_str()));
    open(other);
    EXPECT_EQ(test_busy_cursor_count(), before + 2);
    EXPECT_FALSE(test_busy_cursor_shown());
}

long resident_kib(void)
{
    long pages = 0, resident = 0;
    FILE *statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0;
    if (fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    fclose(statm);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST_F(PreopenTest, AResultNeverTakenIsDroppedWhenTheWindowCloses)
{
    std::string big = write_big_png("big.png"); // 18 MB decoded
    long before = resident_kib();
    for (int round = 0; round < 12; round++) {
        begin_preopen(big.c_str());
        PostMessageA(window, WM_CLOSE, 0, 0); // most likely while the worker decodes
        pump();
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(viewer.dib, nullptr);
        OpenedFile left;
        EXPECT_FALSE(take_preopened_file(big.c_str(), &left));
        restart("");
    }
    EXPECT_EQ(boxes().size(), 0u);
    // Twelve results left behind would hold over 200 MB.
    EXPECT_LT(resident_kib() - before, 100 * 1024);
}

TEST_F(PreopenTest, ClosingWhileTheImageAheadDecodesFreesIt)
{
    std::string shown = write_bmp("a.bmp", sample_spec());
    std::string big = write_big_png("b.png"); // 18 MB decoded, the next image
    long before = resident_kib();
    for (int round = 0; round < 12; round++) {
        open(shown); // the worker for b.png starts once this is on display
        PostMessageA(window, WM_CLOSE, 0, 0); // most likely while it decodes
        pump();
        EXPECT_FALSE(IsWindow(window));
        EXPECT_FALSE(preload_busy());
        restart("");
    }
    EXPECT_EQ(boxes().size(), 0u);
    // Twelve images decoded ahead and left behind would hold over 200 MB.
    EXPECT_LT(resident_kib() - before, 100 * 1024);
}

} // namespace
