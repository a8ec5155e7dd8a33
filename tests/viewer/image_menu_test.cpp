// The Image menu on the image on display: each turn by its key against a
// reference of the test's own, the display of the turned image with the
// resolutions exchanged, Save As and Copy of what is shown, Image
// Information still describing the file, a new image starting unturned;
// and moving the file to the trash.
#include "viewer_fixture.h"

#include "tavlin.h"
#include "turn.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

// Unequal sides make a quarter turn visible in the dimensions. They also bring in row padding: 4
// pixels fill 12 bytes exactly, while the 2 pixels of a turned row take 6 bytes padded to 8.
const int WIDTH = 4;
const int HEIGHT = 2;

// Gives each of the eight pixels a different colour with no carry between channels: (0, 0) is
// 0x102030 and (3, 1) is 0x4080C0 + 0x0B0000 + 0x15 = 0x4B80D5.
uint32_t colour_at(int x, int y)
{
    return 0x102030u * (uint32_t)(x + 1) + 0x0B0000u * (uint32_t)y + 0x000007u * (uint32_t)(x * y);
}

// A 24-bit bottom-up bitmap whose every pixel has a colour of its own, its
// pixels three times as wide as tall (1000 per metre across, 3000 down).
DibSpec coloured_spec(void)
{
    DibSpec spec;
    spec.width = WIDTH;
    spec.height = HEIGHT;
    spec.bit_count = 24;
    spec.x_pels_per_meter = 1000;
    spec.y_pels_per_meter = 3000;
    uint32_t stride = dib_stride(WIDTH, 24);
    spec.bits.assign((size_t)stride * HEIGHT, 0);
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++) {
            uint32_t c = colour_at(x, y);
            // Rows are stored bottom first: picture row 0 goes to stored row 1, at byte 12. Within
            // a pixel the order is blue, green, red.
            uint8_t *p = &spec.bits[(size_t)(HEIGHT - 1 - y) * stride + (size_t)x * 3];
            p[0] = (uint8_t)c;
            p[1] = (uint8_t)(c >> 8);
            p[2] = (uint8_t)(c >> 16);
        }
    return spec;
}

// The pixel (x, y), top row 0, of a 24-bit packed bitmap with an info
// header, as 0xRRGGBB.
uint32_t pixel_of(const BYTE *dib, DWORD bits_offset, int x, int y)
{
    // Width and height are read from the block itself, so the same function serves the original
    // and the turned image.
    int32_t width = (int32_t)read_le32(dib + 4);
    int32_t stored = (int32_t)read_le32(dib + 8);
    int height = abs(stored);
    // A negative stored height means top-down rows. With two rows, y = 0 is stored row 1 for
    // height 2 and stored row 0 for height -2.
    int row = stored < 0 ? y : height - 1 - y;
    const BYTE *p = dib + bits_offset + (size_t)row * dib_stride(width, 24) + (size_t)x * 3;
    return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

// Where each pixel of a turned image comes from in the original.
struct TurnCase {
    const char *name;
    // Zero where the table gives no key; turn() then sends the command instead.
    UINT key;
    UINT modifiers;
    WORD command; // the same turn from the menu
    // A quarter turn exchanges width with height and the two resolutions; a flip leaves all four
    // alone.
    bool quarter;
    // Takes a position in the turned image and returns the colour the original has at the place it
    // came from.
    std::function<uint32_t(int x, int y)> expected;
};

// Turning right, the new top left (0, 0) comes from the original's bottom left (0, 1); turning
// left, from its top right (3, 0). Other tests use entry 0 as the reference for Ctrl+R, so rotate
// right has to stay first.
const TurnCase turn_cases[] = {
    {"rotate right", 'R', TEST_KEY_CONTROL, CMD_ROTATE_RIGHT, true,
     [](int x, int y) { return colour_at(y, HEIGHT - 1 - x); }},
    {"rotate left", 'R', TEST_KEY_CONTROL | TEST_KEY_SHIFT, CMD_ROTATE_LEFT, true,
     [](int x, int y) { return colour_at(WIDTH - 1 - y, x); }},
    {"flip horizontally", 0, 0, CMD_FLIP_HORIZONTAL, false,
     [](int x, int y) { return colour_at(WIDTH - 1 - x, y); }},
    {"flip vertically", 0, 0, CMD_FLIP_VERTICAL, false,
     [](int x, int y) { return colour_at(x, HEIGHT - 1 - y); }},
};

class ImageMenuTest : public ViewerTest {
protected:
    // Builds the text directly, with no dialog opened, so that it can be compared before and after
    // a turn.
    std::string info_text(void)
    {
        char text[DIALOG_TEXT_SIZE];
        build_info_text(text, sizeof text);
        return text;
    }

    void turn(const TurnCase &c)
    {
        if (c.key != 0)
            key(c.key, c.modifiers);
        else
            command(c.command);
    }

    // The image on display against the case's reference.
    void expect_turned(const TurnCase &c, const BYTE *dib, DWORD bits_offset)
    {
        int width = c.quarter ? HEIGHT : WIDTH, height = c.quarter ? WIDTH : HEIGHT;
        // The sizes are asserted before any pixel is read, since a wrong size would send pixel_of
        // outside the block. A failed assertion leaves only this helper; the calling test carries
        // on.
        ASSERT_EQ((int32_t)read_le32(dib + 4), width);
        // Either row order is accepted, as pixel_of reads both.
        ASSERT_EQ(abs((int32_t)read_le32(dib + 8)), height);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                EXPECT_EQ(pixel_of(dib, bits_offset, x, y), c.expected(x, y)) << x << "," << y;
        EXPECT_EQ((int32_t)read_le32(dib + 24), c.quarter ? 3000 : 1000); // resolutions
        EXPECT_EQ((int32_t)read_le32(dib + 28), c.quarter ? 1000 : 3000);
    }
};

TEST_F(ImageMenuTest, EachTurnByKeyOrMenuTurnsTheImageOnDisplayAndKeepsTheFilesInformation)
{
    std::string path = write_bmp("a.bmp", coloured_spec());
    for (const TurnCase &c : turn_cases) {
        SCOPED_TRACE(c.name);
        // Opening the file again undoes the previous case's turn, so every case starts from the
        // original.
        open(path);
        std::string info = info_text();
        // Zoomed first, so that the return to the fitted display has something to undo.
        command(CMD_ZOOM_IN);
        ASSERT_TRUE(view_is_zoomed());
        turn(c);
        expect_turned(c, viewer.dib, viewer.bits_offset);
        // The pixel pointer has to move along with the block: one left pointing into the block
        // before the turn would be stale.
        EXPECT_EQ(viewer.bits, viewer.dib + viewer.bits_offset);
        EXPECT_FALSE(view_is_zoomed()); // back to the fitted display
        EXPECT_EQ(info_text(), info);   // 4 x 2 pixels, 1000 x 3000 pixels/meter
        EXPECT_EQ(title(), "a.bmp - Glimmerbox");
        EXPECT_EQ(boxes().size(), 0u);
    }
}

TEST_F(ImageMenuTest, FourQuarterTurnsOrTwoFlipsGiveBackTheOriginal)
{
    open(write_bmp("a.bmp", coloured_spec()));
    std::string info = info_text();
    // Only a reference for expect_turned, never passed to turn(), so its key and command stay
    // zero.
    const TurnCase unturned = {"unturned", 0, 0, 0, false, colour_at};
    const struct {
        UINT key, modifiers;
        WORD command;
        int times;
    } rounds[] = {{'R', TEST_KEY_CONTROL, 0, 4},
                  {'R', TEST_KEY_CONTROL | TEST_KEY_SHIFT, 0, 4},
                  {0, 0, CMD_FLIP_HORIZONTAL, 2},
                  {0, 0, CMD_FLIP_VERTICAL, 2}};
    // The rounds share one opened image, each starting from what the last one left; a round that
    // fails to come back to the original spoils those after it too.
    for (const auto &r : rounds) {
        for (int i = 0; i < r.times; i++) {
            if (r.key) {
                key(r.key, r.modifiers);
            } else {
                command(r.command);
            }
            // Checked after each single step, so also while the image on display is 2 x 4 and the
            // file is still 4 x 2.
            EXPECT_EQ(info_text(), info);
        }
        expect_turned(unturned, viewer.dib, viewer.bits_offset);
        EXPECT_EQ(viewer.quarter_turned, 0);
    }
}

TEST_F(ImageMenuTest, TheTurnedImageIsLaidOutWithItsResolutionsExchanged)
{
    open(write_bmp("a.bmp", coloured_spec()));
    viewer.stretchmode = 1;
    key('R', TEST_KEY_CONTROL);
    // 2 x 4 pixels, now three times as tall as wide: 2 x 12 at their
    // shape, stretched to 20 x 120 in a 120 x 120 window.
    end_note(window); // the turn's note of where the user is
    ClientPixels p = render(window, 120, 120);
    const int cell_width = 10, cell_height = 30, left = 50;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 2; x++) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            uint32_t expected = turn_cases[0].expected(x, y);
            EXPECT_EQ(p.at(left + x * cell_width + cell_width / 2, y * cell_height + cell_height / 2), expected);
        }
    EXPECT_EQ(count_other(p, 0, 0, left, 120, rgb_of_colorref(DEFAULT_BACKGROUND)), 0);
    EXPECT_EQ(count_other(p, 120 - left, 0, 120, 120, rgb_of_colorref(DEFAULT_BACKGROUND)), 0);
}

TEST_F(ImageMenuTest, SaveAsAndCopyWriteTheImageAsShownAndTheFileStaysAsItWas)
{
    std::string path = write_bmp("a.bmp", coloured_spec());
    std::vector<uint8_t> file_bytes = read_file(path);
    open(path);
    const TurnCase &right = turn_cases[0];
    key('R', TEST_KEY_CONTROL);

    test_answer_file_dialog(dir.file("turned.bmp").c_str(), 0);
    command(CMD_SAVE_BMP);
    std::vector<uint8_t> bmp = read_file(dir.file("turned.bmp"));
    ASSERT_GT(bmp.size(), 54u);
    {
        SCOPED_TRACE("Save As BMP");
        expect_turned(right, bmp.data() + 14, get_le32(bmp, 10) - 14);
    }

    test_answer_file_dialog(dir.file("turned.png").c_str(), 0);
    command(CMD_SAVE_PNG);
    char error_text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request;
    memset(&request, 0, sizeof request);
    request.struct_size = DECODE_FULL_SIZE;
    std::string png = dir.file("turned.png");
    request.file_name = png.c_str();
    request.error_text = error_text;
    ASSERT_EQ(decode_png_file(&request), CONV_OK) << error_text;
    {
        SCOPED_TRACE("Save As PNG");
        expect_turned(right, (const BYTE *)request.dib, request.bits_offset);
        EXPECT_EQ(request.phys_x, 3000u);
        EXPECT_EQ(request.phys_y, 1000u);
    }
    GlobalFree(request.dib);

    key('C', TEST_KEY_CONTROL);
    ASSERT_TRUE(OpenClipboard(NULL));
    HANDLE block = GetClipboardData(CF_DIB);
    const BYTE *copied = block ? (const BYTE *)GlobalLock(block) : NULL;
    ASSERT_NE(copied, nullptr);
    {
        SCOPED_TRACE("Copy");
        expect_turned(right, copied, 40);
    }
    GlobalUnlock(block);
    CloseClipboard();

    EXPECT_EQ(read_file(path), file_bytes);
    EXPECT_EQ(boxes().size(), 0u);
}

TEST_F(ImageMenuTest, AnotherImageOrTheSameOpenedAgainStartsUnturned)
{
    std::string a = write_bmp("a.bmp", coloured_spec());
    write_bmp("b.bmp", coloured_spec());
    open(a);
    // A copy, because the viewer replaces its block as images change. Both files are made from the
    // same spec, so one reference serves for a.bmp and b.bmp.
    std::vector<BYTE> original(viewer.dib, viewer.dib + viewer.dib_size);
    auto expect_unturned = [&](const char *name) {
        SCOPED_TRACE(name);
        EXPECT_EQ(viewer.quarter_turned, 0);
        // The sizes must agree before memcmp, which would otherwise read past the shorter block.
        ASSERT_EQ(viewer.dib_size, original.size()); // the file's own block again
        EXPECT_EQ(memcmp(viewer.dib, original.data(), original.size()), 0);
    };
    key('R', TEST_KEY_CONTROL);
    command(CMD_NEXT_IMAGE);
    EXPECT_EQ(title(), "b.bmp - Glimmerbox");
    expect_unturned("the next image");
    key('R', TEST_KEY_CONTROL);
    open(dir.file("b.bmp"));
    expect_unturned("opened again");
    key('R', TEST_KEY_CONTROL);
    // The file rewritten on disk: the follower shows the new one unturned.
    DibSpec changed = coloured_spec();
    // Changes the blue of the bottom left pixel from 0x30 to 0xCF: new content in a file of the
    // same size.
    changed.bits[0] ^= 0xFF;
    write_bmp("b.bmp", changed);
    test_fire_timers(window);
    pump();
    EXPECT_EQ(viewer.quarter_turned, 0);
    // A width of 4 rather than 2 shows that the turn was not carried over to the new image.
    EXPECT_EQ((int32_t)read_le32(viewer.dib + 4), WIDTH);
}

TEST_F(ImageMenuTest, ATurnThatFailsSaysWhyAndKeepsTheImage)
{
    open(write_bmp("a.bmp", coloured_spec()));
    // A block whose rows would run past its end, as no loader installs.
    viewer.dib_size -= 3;
    // Kept to show that the failed turn left the very same block in place, not an equal copy.
    BYTE *dib = viewer.dib;
    key('R', TEST_KEY_CONTROL);
    EXPECT_EQ(last_message(), std::string("Can't turn the image: ") + turn_message(TURN_ERR_INCOMPLETE));
    EXPECT_EQ(viewer.dib, dib);
    EXPECT_EQ(viewer.quarter_turned, 0);
    // The true size is put back before the image is used again.
    viewer.dib_size += 3;
    const TurnCase unturned = {"unturned", 0, 0, 0, false, colour_at};
    expect_turned(unturned, viewer.dib, viewer.bits_offset);
}

TEST_F(ImageMenuTest, WithoutAnImageTheImageMenuIsGrayedAndItsKeysDoNothing)
{
    TestMenuItem items[64];
    test_open_menu(window, 4); // the Image menu
    pump();
    // Capped at the array's size, so the loop stays inside it whatever total comes back.
    int count = std::min(test_menu_items(window, items, 64), 64);
    int seen = 0;
    for (int i = 0; i < count; i++)
        if (!items[i].popup && items[i].id >= CMD_ROTATE_RIGHT && items[i].id <= CMD_MOVE_TO_TRASH) {
            EXPECT_FALSE(items[i].enabled) << items[i].text;
            seen++;
        }
    // The four turns and the move to the trash. Without this count the loop would also pass if it
    // had met none of them.
    EXPECT_EQ(seen, 5);
    key('R', TEST_KEY_CONTROL);
    key(VK_DELETE);
    command(CMD_FLIP_VERTICAL);
    EXPECT_EQ(viewer.dib, nullptr);
    // Delete must not even ask its question when there is no file to move.
    EXPECT_EQ(test_message_box_count(), 0);
}

// Moving to the trash, with the desktop's data folder in the test's own
// folder.
class TrashTest : public ViewerTest {
protected:
    std::string data;
    // The space in the folder's name is there to test the escaping of the path in the trash's info
    // file.
    std::string pictures;
    // Kept apart from the old value, because a variable set to nothing and one not set at all have
    // to be restored differently.
    bool had_data_home = false;
    std::string old_data_home;

    void SetUp() override
    {
        ViewerTest::SetUp();
        char resolved[PATH_MAX];
        // Symbolic links are resolved because the Path= line expected later is built from this
        // folder's name.
        ASSERT_NE(realpath(dir.path.c_str(), resolved), nullptr);
        const char *old = getenv("XDG_DATA_HOME");
        had_data_home = old != nullptr;
        // Copied before setenv below, which may invalidate the pointer getenv returned.
        old_data_home = old ? old : "";
        // Only named here, not created, so a test can tell whether a Trash folder was made.
        data = std::string(resolved) + "/data";
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        pictures = std::string(resolved) + "/my pictures";
        std::filesystem::create_directory(pictures);
    }

    void TearDown() override
    {
        if (had_data_home)
            setenv("XDG_DATA_HOME", old_data_home.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        ViewerTest::TearDown();
    }

    // Every picture has the same content, so the tests tell them apart by the window title.
    std::string picture(const std::string &name)
    {
        std::string path = pictures + "/" + name;
        write_file(path, sample_bmp_file(sample_spec()));
        return path;
    }

    void trash_answering(int answer)
    {
        // Set before the key, as the question comes up while the key is being handled.
        test_answer_message_box(answer);
        key(VK_DELETE);
    }
};

TEST_F(TrashTest, YesMovesTheFileToTheTrashAndShowsTheNextImageThenThePreviousThenNone)
{
    std::string a = picture("a.bmp");
    std::string b = picture("b 2.bmp");
    std::string c = picture("c.bmp");
    write_file(pictures + "/notes.txt", {'n'});
    // Opened in the middle of three, so the first move has a next image to go to, the second only
    // a previous one, and the third none.
    open(b);
    trash_answering(IDYES);

    std::vector<TestMessageBoxRecord> asked = boxes();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_STREQ(asked[0].text, "Move b 2.bmp to the trash?");
    EXPECT_STREQ(asked[0].caption, "Question - Glimmerbox");
    // MB_DEFBUTTON2 makes No the default, so a hasty Enter does not move the file.
    EXPECT_EQ(asked[0].type, (UINT)(MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION));
    EXPECT_FALSE(std::filesystem::exists(b));
    EXPECT_EQ(read_file(data + "/Trash/files/b 2.bmp"), sample_bmp_file(sample_spec()));
    std::string info = read_text_file(data + "/Trash/info/b 2.bmp.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    // Spaces are expected as %20. The part before the last folder is taken as it is, which relies
    // on the temporary folder's path needing no escaping.
    EXPECT_NE(info.find("\nPath=" + pictures.substr(0, pictures.rfind('/')) + "/my%20pictures/b%202.bmp\n"),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos);
    EXPECT_EQ(title(), "c.bmp - Glimmerbox");

    trash_answering(IDYES); // the last one: the previous comes
    EXPECT_EQ(title(), "a.bmp - Glimmerbox");
    trash_answering(IDYES); // none left
    EXPECT_EQ(title(), "Glimmerbox");
    EXPECT_EQ(viewer.dib, nullptr);
    EXPECT_EQ(viewer.file_path[0], '\0');
    // The text file in the same folder is neither shown as an image nor moved.
    EXPECT_TRUE(std::filesystem::exists(pictures + "/notes.txt"));
    EXPECT_EQ(boxes().size(), 3u); // the three questions, nothing else
    for (const std::string &name : {a, c})
        EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_F(TrashTest, NoOrARefusalKeepsTheFileAndTheImage)
{
    std::string a = picture("a.bmp");
    picture("b.bmp");
    open(a);
    trash_answering(IDNO);
    EXPECT_TRUE(std::filesystem::exists(a));
    EXPECT_FALSE(std::filesystem::exists(data + "/Trash"));
    EXPECT_EQ(title(), "a.bmp - Glimmerbox");

    // The trash's own folders at fault, not the file nor its folder: the
    // data folder's place taken by a file, or the trash a link.
    write_file(dir.path + "/not a folder", {'x'});
    std::filesystem::create_directories(dir.path + "/linked/data");
    std::filesystem::create_directory_symlink(dir.path, dir.path + "/linked/data/Trash");
    struct Case {
        const char *data_home;
        const char *message;
    };
    const Case cases[] = {
        {"/not a folder/data", "Can't move a.bmp to the trash: the trash folder can't be made"},
        {"/linked/data", "Can't move a.bmp to the trash: the trash folder is a link, a file or another user's"},
    };
    for (const Case &c : cases) {
        setenv("XDG_DATA_HOME", (dir.path + c.data_home).c_str(), 1);
        trash_answering(IDYES);
        EXPECT_TRUE(std::filesystem::exists(a));
        EXPECT_EQ(title(), "a.bmp - Glimmerbox");
        EXPECT_EQ(last_message(), c.message);
        EXPECT_NE(viewer.dib, nullptr);
    }

    // Gone already.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    std::filesystem::remove(a);
    trash_answering(IDYES);
    EXPECT_EQ(last_message(), "Can't move a.bmp to the trash: the file is no longer there");
    EXPECT_EQ(title(), "a.bmp - Glimmerbox");
    EXPECT_NE(viewer.dib, nullptr);
    EXPECT_TRUE(std::filesystem::exists(pictures + "/b.bmp"));
}

// The shell's errors in words, from the Win32 codes that Windows' own
// shell gives as well as ours: what happened, and whether the file, its
// folder or the trash is at fault; an error without words of its own is
// told by its number.
TEST(TrashFailureReason, NamesWhatHappened)
{
    struct Case {
        int error;
        const char *reason;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, "the file is no longer there"},
        {ERROR_PATH_NOT_FOUND, "the file is no longer there"},
        {ERROR_ACCESS_DENIED, "access is denied (is its folder read-only?)"},
        {ERROR_DISK_FULL, "the disk is full"},
        {ERROR_FILENAME_EXCED_RANGE, "its name is too long"},
        {ERROR_CANNOT_MAKE, "the trash folder can't be made"},
        {ERROR_INVALID_OWNER, "the trash folder is a link, a file or another user's"},
        {ERROR_NOT_SAME_DEVICE, "its file system has no trash this user may use"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(trash_failure_reason(c.error), c.reason) << c.error;
    EXPECT_EQ(trash_failure_reason(ERROR_GEN_FAILURE), nullptr);
}

} // namespace
