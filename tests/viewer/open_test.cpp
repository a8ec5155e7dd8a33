// Opening: type by content, the BMP and PNG loaders' properties, every
// failure message with the previous image and title intact, the three
// roads in (command line, Open dialog, drop) and reload_image.
#include "viewer_fixture.h"

#include <unistd.h>

#include <filesystem>

namespace {

class OpenTest : public ViewerTest {
protected:
    // Opens a first image whose state must survive a failed open.
    void open_previous(void)
    {
        open(write_bmp("previous.bmp", sample_spec()));
        ASSERT_NE(viewer.dib, nullptr);
    }

    void expect_previous_intact(const BYTE *dib)
    {
        EXPECT_EQ(viewer.dib, dib);
        EXPECT_EQ(viewer.file_path, dir.file("previous.bmp"));
        EXPECT_EQ(title(), "previous.bmp - Glimmerbox");
        EXPECT_EQ(viewer.properties.file_format, FORMAT_BMP);
        EXPECT_EQ(viewer.properties.bits_per_pixel, 24);
        EXPECT_EQ(image_width(), 4);
        EXPECT_EQ(image_height(), 2);
    }
};

TEST_F(OpenTest, TypeIsToldByContentNotName)
{
    std::string png_named_bmp = dir.file("picture.bmp");
    std::filesystem::copy_file(pngsuite("basn2c08.png"), png_named_bmp);
    open(png_named_bmp);
    EXPECT_EQ(viewer.properties.file_format, FORMAT_PNG);
    EXPECT_EQ(title(), "picture.bmp - Glimmerbox");

    std::string bmp_named_png = write_bmp("picture.png", sample_spec());
    open(bmp_named_png);
    EXPECT_EQ(viewer.properties.file_format, FORMAT_BMP);
    EXPECT_EQ(viewer.file_path, bmp_named_png);
    EXPECT_EQ(title(), "picture.png - Glimmerbox");
    EXPECT_EQ(boxes().size(), 0u);
}

// The expected values follow the spec in the order of the fields below. The rows expect
// file_format 2 for headers of 40 and 124 bytes and 3 for the 12-byte core header; color_type is 3
// for 4 and 8 bits and 2 for 16 bits and more.
struct BmpPropertiesCase {
    const char *name;
    DibSpec spec = sample_spec();
    int file_format, color_type, bits_per_pixel, palette_size, compression;
    int resolution_unit, width, height;
};

// Builds the spec of one table row. The optional arguments end with the two resolutions, so a row
// that sets one must also spell out compression and colour count.
DibSpec spec_of(uint32_t header_size, int32_t width, int32_t height, uint16_t bit_count, uint32_t compression = 0,
                uint32_t colors = 0, int32_t x_ppm = 0, int32_t y_ppm = 0)
{
    DibSpec spec = sample_spec(header_size, width, height, bit_count, compression);
    spec.colors_used = colors;
    spec.x_pels_per_meter = x_ppm;
    spec.y_pels_per_meter = y_ppm;
    // Run-length data cannot be the builder's plain rows, so it is given by hand: a run of 2
    // pixels of index 7, then the end-of-bitmap mark. It fills just one row of 2 pixels, which is
    // why the RLE rows of the table are 2 x 1.
    if (compression == 1)
        spec.bits = {2, 7, 0, 1};
    // The same for 4 bits: the run's 2 pixels take the two halves of 0x57, indexes 5 and 7.
    if (compression == 2)
        spec.bits = {2, 0x57, 0, 1};
    return spec;
}

TEST_F(OpenTest, BmpPropertiesFromTheHeader)
{
    const BmpPropertiesCase cases[] = {
        {"8-bit, no colour count", spec_of(40, 5, 3, 8), 2, 3, 8, 256, 0, 0, 5, 3},
        {"4-bit, 5 colours", spec_of(40, 5, 3, 4, 0, 5), 2, 3, 4, 5, 0, 0, 5, 3},
        {"24-bit with a colour count", spec_of(40, 5, 3, 24, 0, 7), 2, 2, 24, 0, 0, 0, 5, 3},
        {"bit fields count as None", spec_of(40, 5, 3, 16, 3), 2, 2, 16, 0, 0, 0, 5, 3},
        {"RLE8", spec_of(40, 2, 1, 8, 1), 2, 3, 8, 256, 1, 0, 2, 1},
        {"RLE4", spec_of(40, 2, 1, 4, 2), 2, 3, 4, 16, 2, 0, 2, 1},
        {"resolution in both directions", spec_of(40, 5, 3, 24, 0, 0, 2835, 2835), 2, 2, 24, 0, 0, 1, 5, 3},
        {"resolution in one direction only", spec_of(40, 5, 3, 24, 0, 0, 2835, 0), 2, 2, 24, 0, 0, 0, 5, 3},
        {"top-down", spec_of(40, 5, -3, 24), 2, 2, 24, 0, 0, 0, 5, 3},
        {"124-byte header", spec_of(124, 5, 3, 32), 2, 2, 32, 0, 0, 0, 5, 3},
        {"core header, 4-bit", spec_of(12, 5, 3, 4), 3, 3, 4, 16, 0, 0, 5, 3},
        {"core header, 24-bit", spec_of(12, 5, 3, 24), 3, 2, 24, 0, 0, 0, 5, 3},
    };
    for (const BmpPropertiesCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = sample_bmp_file(c.spec);
        write_file(dir.file("p.bmp"), file);
        open(dir.file("p.bmp"));
        ASSERT_NE(viewer.dib, nullptr);
        EXPECT_EQ(viewer.properties.file_format, c.file_format);
        EXPECT_EQ(viewer.properties.color_type, c.color_type);
        EXPECT_EQ(viewer.properties.bits_per_pixel, c.bits_per_pixel);
        EXPECT_EQ(viewer.properties.palette_size, c.palette_size);
        EXPECT_EQ(viewer.properties.compression, c.compression);
        EXPECT_EQ(viewer.properties.resolution_unit, c.resolution_unit);
        if (c.resolution_unit) {
            EXPECT_EQ(viewer.properties.resolution_x, c.spec.x_pels_per_meter);
            EXPECT_EQ(viewer.properties.resolution_y, c.spec.y_pels_per_meter);
        }
        EXPECT_EQ(viewer.properties.interlaced, 0);
        EXPECT_EQ(viewer.properties.has_image_bg, 0);
        EXPECT_EQ(image_width(), c.width);
        EXPECT_EQ(image_height(), c.height);
        EXPECT_EQ(viewer.dib_size, file.size() - 14);
        EXPECT_EQ(viewer.bits_offset, get_le32(file, 10) - 14);
        EXPECT_EQ(viewer.bits, viewer.dib + viewer.bits_offset);
        EXPECT_EQ(memcmp(viewer.dib, file.data() + 14, file.size() - 14), 0);
    }
}

TEST_F(OpenTest, PngPropertiesFromTheDecoder)
{
    open(pngsuite("basi3p08.png"));
    EXPECT_EQ(viewer.properties.file_format, FORMAT_PNG);
    EXPECT_EQ(viewer.properties.color_type, 3);
    EXPECT_EQ(viewer.properties.bits_per_pixel, 8);
    EXPECT_EQ(viewer.properties.palette_size, 256);
    EXPECT_EQ(viewer.properties.interlaced, 1);
    EXPECT_EQ(viewer.properties.compression, COMPRESSION_DEFLATE);
    EXPECT_EQ(viewer.properties.resolution_unit, RESOLUTION_NONE);
    EXPECT_EQ(image_width(), 32);
    EXPECT_EQ(image_height(), 32);

    open(pngsuite("cdfn2c08.png")); // pHYs 1 x 4 per unknown unit
    EXPECT_EQ(viewer.properties.resolution_unit, RESOLUTION_OTHER);
    EXPECT_EQ(viewer.properties.resolution_x, 1);
    EXPECT_EQ(viewer.properties.resolution_y, 4);
    open(pngsuite("cdun2c08.png")); // pHYs 1000 x 1000 per metre
    EXPECT_EQ(viewer.properties.resolution_unit, RESOLUTION_METER);
    EXPECT_EQ(viewer.properties.resolution_x, 1000);

    open(pngsuite("bgwn6a08.png")); // white bKGD
    EXPECT_EQ(viewer.properties.has_image_bg, 1);
    EXPECT_EQ(viewer.properties.image_bg, RGB(255, 255, 255));
    viewer.decode.use_image_bg = 0;
    viewer.decode.use_custom_bg = 0;
    open(pngsuite("bgwn6a08.png"));
    EXPECT_EQ(viewer.properties.has_image_bg, 0);
    EXPECT_EQ(viewer.properties.image_bg, RGB(255, 255, 255)); // kept from before
    EXPECT_EQ(boxes().size(), 0u);
}

struct FailureCase {
    const char *name;
    std::vector<uint8_t> content; // empty name: no file at all
    // This flag, not the content, decides whether a file is written: empty content with true is a
    // file of 0 bytes, with false a missing file.
    bool exists;
    std::string message; // "*" at the end: a prefix
};

TEST_F(OpenTest, EveryFailureIsToldAndChangesNothing)
{
    open_previous();
    const BYTE *previous = viewer.dib;
    std::vector<uint8_t> short_rows = sample_bmp_file(sample_spec());
    // One byte less than the header calls for is enough to refuse the file.
    short_rows.pop_back();
    // These two sit on either side of the 14-byte file header: one is too short to hold it, the
    // other holds it with no bitmap header after it.
    std::vector<uint8_t> bm13 = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> bm14 = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // A full 8-byte PNG signature followed by junk: the type check accepts it and the failure
    // comes from the decoder, hence the different message.
    std::vector<uint8_t> fake_png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
    const FailureCase cases[] = {
        {"no such file", {}, false, "Can't open " + dir.file("missing.png")},
        {"empty file", {}, true, "File type not supported"},
        {"one byte", {0x89}, true, "File type not supported"},
        {"unknown signature", {'G', 'I', 'F', '8'}, true, "File type not supported"},
        {"13-byte BM file", bm13, true, "Invalid BMP file"},
        {"14-byte BM file", bm14, true, "Invalid BMP file"},
        {"BMP rows cut short", short_rows, true, "Invalid BMP file"},
        {"PNG signature, no PNG", fake_png, true, "Can't load PNG image: *"},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing in this test creates missing.png, while bad.img is written anew for each case
        // that needs a file.
        std::string path = dir.file("missing.png");
        if (c.exists) {
            path = dir.file("bad.img");
            write_file(path, c.content);
        }
        int before = test_message_box_count();
        open(path);
        // The count before the open is also the index of the box it should show. Exactly one more
        // is required before that record is read.
        ASSERT_EQ(test_message_box_count(), before + 1);
        TestMessageBoxRecord box;
        ASSERT_TRUE(test_message_box_record(before, &box));
        // An expected message must not be empty, since back() needs a last character.
        if (c.message.back() == '*') {
            std::string prefix = c.message.substr(0, c.message.size() - 1);
            EXPECT_EQ(std::string(box.text).substr(0, prefix.size()), prefix);
            EXPECT_GT(strlen(box.text), prefix.size()); // the library's own text follows
        } else {
            EXPECT_STREQ(box.text, c.message.c_str());
        }
        EXPECT_STREQ(box.caption, "Error - Glimmerbox");
        EXPECT_EQ(box.type, (UINT)(MB_OK | MB_ICONWARNING));
        EXPECT_EQ(box.owner, window);
        // The first image is opened once and has to survive all the failures in turn, not just
        // one.
        expect_previous_intact(previous);
    }
}

TEST_F(OpenTest, PathThatDoesNotFitIsRefused)
{
    open_previous();
    // The name alone has MAX_PATH characters, so the path is too long wherever the test folder
    // lies.
    std::string long_path = dir.path + "/" + std::string(MAX_PATH, 'x') + ".bmp";
    open(long_path);
    // The message shows the whole path even though it is too long to be opened.
    EXPECT_EQ(last_message(), "Can't open " + long_path);
    expect_previous_intact(viewer.dib);
}

TEST_F(OpenTest, DisplayNameIsAfterTheLastSlash)
{
    // Backslash and colon are ordinary characters in a Linux file name, so neither may cut the
    // display name. The doubled backslash in the literal is a single one in the name.
    std::string odd = write_bmp("back\\slash:name.bmp", sample_spec());
    open(odd);
    EXPECT_EQ(title(), "back\\slash:name.bmp - Glimmerbox");

    // A relative path without any slash is its own display name.
    char here[MAX_PATH];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The working directory belongs to the whole process, so it is put back at the end. The checks
    // in between are non-fatal, so a failing one does not skip that step.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    open("back\\slash:name.bmp");
    EXPECT_EQ(title(), "back\\slash:name.bmp - Glimmerbox");
    EXPECT_STREQ(viewer.file_path, "back\\slash:name.bmp");
    ASSERT_EQ(chdir(here), 0);
}

TEST_F(OpenTest, CommandLineRoadOpensFilePathInPlace)
{
    std::string path = write_bmp("my picture.bmp", sample_spec());
    // The quotes keep the space in the name from splitting the path. On success the path is
    // already in viewer.file_path.
    ASSERT_EQ(take_command_line_file(("\"" + path + "\"").c_str()), 1);
    // Source and destination are the same buffer here: an open that cleared or overwrote file_path
    // before reading its argument would lose the name.
    open_image_file(window, viewer.file_path); // the path is file_path itself
    EXPECT_EQ(viewer.file_path, path);
    EXPECT_EQ(title(), "my picture.bmp - Glimmerbox");
}

TEST_F(OpenTest, OpenDialogRoad)
{
    std::string path = write_bmp("chosen.bmp", sample_spec());
    test_answer_file_dialog(NULL, 0);
    command(CMD_OPEN);
    EXPECT_EQ(viewer.dib, nullptr);
    TestingFileDialog asked;
    ASSERT_TRUE(test_last_file_dialog(&asked));
    EXPECT_FALSE(asked.save);
    EXPECT_EQ(asked.owner, window);
    EXPECT_STREQ(asked.title, "Open PNG file");
    EXPECT_EQ(asked.filter_index, 1u);
    EXPECT_EQ(asked.flags, (DWORD)(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY));
    EXPECT_STREQ(asked.initial_name, "");
    EXPECT_STREQ(asked.initial_folder, "");
    EXPECT_NE(strstr(asked.filters, "PNG and BMP images (*.png *.bmp)"), nullptr) << asked.filters;

    test_answer_file_dialog(path.c_str(), 0);
    key('O', TEST_KEY_CONTROL);
    EXPECT_EQ(viewer.file_path, path);
    EXPECT_EQ(title(), "chosen.bmp - Glimmerbox");
}

std::string uri_of(const std::string &path)
{
    return "file://" + path; // our test paths need no escaping
}

TEST_F(OpenTest, DropRoadOpensOnlyASingleFile)
{
    std::string one = write_bmp("one.bmp", sample_spec());
    std::string two = write_bmp("two.bmp", sample_spec());
    ASSERT_TRUE(test_drop_uri_list(window, (uri_of(one) + "\r\n" + uri_of(two) + "\r\n").c_str()));
    pump();
    EXPECT_EQ(viewer.dib, nullptr);
    EXPECT_EQ(title(), "Glimmerbox");

    ASSERT_TRUE(test_drop_uri_list(window, (uri_of(two) + "\r\n").c_str()));
    pump();
    EXPECT_EQ(viewer.file_path, two);
    EXPECT_EQ(title(), "two.bmp - Glimmerbox");
    EXPECT_EQ(boxes().size(), 0u);
}

TEST_F(OpenTest, ADroppedNameTooLongToOpenIsRefused)
{
    // A name of 300 characters whose first 259 name another file, which a
    // name cut to fit would open.
    std::string folder = dir.path + "/";
    std::string name = folder + std::string(300 - folder.size(), 'n');
    write_file(name.substr(0, MAX_PATH - 1), sample_bmp_file(sample_spec()));
    ASSERT_TRUE(test_drop_uri_list(window, (uri_of(name) + "\r\n").c_str()));
    pump();
    EXPECT_EQ(viewer.dib, nullptr);
    EXPECT_EQ(last_message(), "Can't open " + name);
}

TEST_F(OpenTest, AFailedOpenDialogIsTold)
{
    std::string long_name = dir.file(std::string(300, 'n') + ".png");
    test_answer_file_dialog(long_name.c_str(), 0);
    command(CMD_OPEN);
    EXPECT_EQ(viewer.dib, nullptr);
    EXPECT_EQ(last_message(), "The file name is too long (at most 259 characters)");
    // A cancel says nothing.
    int before = test_message_box_count();
    test_answer_file_dialog(NULL, 0);
    command(CMD_OPEN);
    EXPECT_EQ(test_message_box_count(), before);
}

TEST_F(OpenTest, ReloadDecodesAPngAgainAndKeepsItOnFailure)
{
    std::string path = dir.file("changing.png");
    std::filesystem::copy_file(pngsuite("basn2c08.png"), path);
    open(path);
    // Kept for comparing addresses only; once the reload succeeds the block must not be read
    // through it.
    const BYTE *first = viewer.dib;

    // Each decode option decodes the file again: a changed file shows.
    std::filesystem::copy_file(pngsuite("cdfn2c08.png"), path, std::filesystem::copy_options::overwrite_existing);
    command(CMD_GAMMA_CORRECT);
    EXPECT_EQ(image_width(), 8);
    // A new address is certain only if the new block is allocated while the old one is still held,
    // which is also what lets a failed reload keep the picture.
    EXPECT_NE(viewer.dib, first);
    EXPECT_EQ(title(), "changing.png - Glimmerbox");

    // The file gone: the library's text for an unreadable file; the
    // picture stays.
    std::filesystem::remove(path);
    // Taken again because the successful reload above has replaced the block.
    const BYTE *shown = viewer.dib;
    // A different decode option, so this also shows that changing the background setting reads the
    // file again.
    command(CMD_USE_IMAGE_BG);
    EXPECT_EQ(last_message(), "Can't load PNG image: Unable to read file");
    EXPECT_EQ(viewer.dib, shown);
    EXPECT_EQ(viewer.file_path, path);
    EXPECT_EQ(title(), "changing.png - Glimmerbox");
    EXPECT_EQ(image_width(), 8);
}

TEST_F(OpenTest, BusyCursorIsGoneAfterAnOpen)
{
    open(write_bmp("a.bmp", sample_spec()));
    EXPECT_FALSE(test_busy_cursor_shown());
    // The failing open leaves by another path than the successful one and has to restore the
    // cursor too.
    open(dir.file("missing.bmp"));
    EXPECT_FALSE(test_busy_cursor_shown());
}

} // namespace
