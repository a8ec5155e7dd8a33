// Save As PNG, Save As BMP and Copy: the files written, their atomic
// replacement of the target, every failure path, and the clipboard.
#include "viewer_fixture.h"

#include "bmp_file.h"
#include "paint_check.h"
#include "tavlin.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

// The pixels of two 24-bit bitmaps, row padding left out.
bool same_pixels(const BYTE *a, const BYTE *b, int width, int height)
{
    uint32_t stride = dib_stride(width, 24);
    for (int j = 0; j < height; j++)
        if (memcmp(a + j * stride, b + j * stride, (size_t)width * 3) != 0)
            return false;
    return true;
}

void put_le_u32(BYTE *p, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        p[i] = (BYTE)(value >> (8 * i));
}

class SaveTest : public ViewerTest {
protected:
    TestingFileDialog save_via(WORD id, const char *answer)
    {
        test_answer_file_dialog(answer, 0);
        command(id);
        TestingFileDialog asked;
        memset(&asked, 0, sizeof asked);
        EXPECT_TRUE(test_last_file_dialog(&asked));
        return asked;
    }

    // Decodes a PNG file with no options; gives its block (caller frees).
    DecodeRequest decode(const std::string &path)
    {
        char error_text[ERROR_TEXT_SIZE] = "";
        DecodeRequest request;
        memset(&request, 0, sizeof request);
        request.struct_size = DECODE_FULL_SIZE;
        request.file_name = path.c_str();
        request.error_text = error_text;
        EXPECT_EQ(decode_png_file(&request), CONV_OK) << error_text;
        return request;
    }
};

TEST_F(SaveTest, BmpSavedByteForByte)
{
    DibSpec info = sample_spec();
    info.width = 5;
    info.height = 3;
    info.bit_count = 8;
    info.colors_used = 3;
    DibSpec core = sample_spec();
    core.header_size = 12;
    core.width = 5;
    core.height = 3;
    core.bit_count = 24;
    for (const DibSpec &spec : {info, core}) {
        std::vector<uint8_t> file = sample_bmp_file(spec);
        file.resize(file.size() + 5, 0xEE); // data after the rows belongs to the block too
        put_le(file, 2, 12345, 4);          // a wrong bfSize
        put_le(file, 6, 0xBEEF, 2);         // reserved fields in use
        put_le(file, 8, 0xCAFE, 2);
        put_le(file, 10, get_le32(file, 10) + 2, 4); // the bits two bytes further on
        file.insert(file.begin() + get_le32(file, 10) - 2, {0x11, 0x22});
        file.resize(file.size() - 2);
        write_file(dir.file("source.bmp"), file);
        open(dir.file("source.bmp"));
        ASSERT_NE(viewer.dib, nullptr);

        std::string target = dir.file("copy.bmp");
        TestingFileDialog asked = save_via(CMD_SAVE_BMP, target.c_str());
        EXPECT_STREQ(asked.initial_folder, dir.path.c_str());
        EXPECT_STREQ(asked.initial_name, "source.bmp");
        std::vector<uint8_t> saved = read_file(target);
        std::vector<uint8_t> expected = file;
        put_le(expected, 2, expected.size(), 4);
        put_le(expected, 6, 0, 4);
        EXPECT_EQ(saved, expected) << spec.header_size;
        std::filesystem::remove(target);
    }
    EXPECT_EQ(boxes().size(), 0u);
    EXPECT_EQ(folder_names(dir.path).size(), 1u); // no temporary file left
}

TEST_F(SaveTest, SaveDialogsAsked)
{
    open(pngsuite("basn3p08.png"));
    TestingFileDialog png = save_via(CMD_SAVE_PNG, NULL);
    EXPECT_TRUE(png.save);
    EXPECT_EQ(png.owner, window);
    EXPECT_STREQ(png.title, "Save As PNG");
    EXPECT_STREQ(png.initial_name, "basn3p08.png");
    EXPECT_STREQ(png.initial_folder, std::filesystem::path(pngsuite("basn3p08.png")).parent_path().c_str());
    EXPECT_STREQ(png.def_ext, "png");
    EXPECT_EQ(png.flags, (DWORD)0x806);
    EXPECT_EQ(png.filter_index, 1u);
    TestingFileDialog bmp = save_via(CMD_SAVE_BMP, NULL);
    EXPECT_STREQ(bmp.title, "Save As BMP");
    EXPECT_STREQ(bmp.initial_name, ""); // the image came from a PNG file
    EXPECT_STREQ(bmp.def_ext, "bmp");
    EXPECT_EQ(bmp.flags, (DWORD)0x806);

    open(write_bmp("b.bmp", sample_spec()));
    EXPECT_STREQ(save_via(CMD_SAVE_PNG, NULL).initial_name, "");
    EXPECT_EQ(folder_names(dir.path).size(), 1u); // cancelled: nothing written
    EXPECT_EQ(boxes().size(), 0u);
}

TEST_F(SaveTest, PngDecodedImageSavedAsBmp)
{
    open(pngsuite("basn3p08.png"));
    ASSERT_EQ(viewer.properties.palette_size, 256);
    std::string target = dir.file("from-png"); // the dialog adds ".bmp"
    save_via(CMD_SAVE_BMP, target.c_str());
    std::vector<uint8_t> saved = read_file(target + ".bmp");
    ASSERT_EQ(saved.size(), viewer.dib_size + 14u);
    EXPECT_EQ(get_le32(saved, 14), 40u);
    EXPECT_EQ(get_le32(saved, 10), 14u + 40u + 4u * 256u);
    EXPECT_EQ(memcmp(saved.data() + 14, viewer.dib, viewer.dib_size), 0);
}

TEST_F(SaveTest, PngSaveIsValidAndMayReplaceItsSource)
{
    // A 24-bit BMP saved as PNG decodes to the same pixels.
    DibSpec spec = sample_spec();
    spec.width = 13;
    spec.height = 7;
    open(write_bmp("photo.bmp", spec));
    std::string target = dir.file("photo");
    save_via(CMD_SAVE_PNG, target.c_str());
    DecodeRequest png = decode(target + ".png");
    ASSERT_NE(png.dib, nullptr);
    EXPECT_EQ(png.bits_per_pixel, 24);
    EXPECT_EQ(png.dib_size, viewer.dib_size);
    EXPECT_TRUE(same_pixels(png.bits, viewer.bits, 13, 7));
    GlobalFree(png.dib);

    // The dialog offers the PNG on display; confirming replaces it whole.
    open(target + ".png");
    std::vector<uint8_t> before = read_file(target + ".png");
    TestingFileDialog asked = save_via(CMD_SAVE_PNG, (target + ".png").c_str());
    EXPECT_STREQ(asked.initial_name, "photo.png");
    EXPECT_STREQ(asked.initial_folder, dir.path.c_str());
    png = decode(target + ".png");
    ASSERT_NE(png.dib, nullptr);
    EXPECT_EQ(memcmp(png.bits, viewer.bits, viewer.dib_size - viewer.bits_offset), 0);
    GlobalFree(png.dib);
    EXPECT_EQ(title(), "photo.png - Glimmerbox");
    EXPECT_EQ(viewer.file_path, target + ".png");
    EXPECT_EQ(boxes().size(), 0u);
    EXPECT_EQ(folder_names(dir.path).size(), 2u);
}

// The workers that read ahead or glance at a folder's files hold them open
// for a moment; a save onto such a file, as PNG or BMP, still replaces it.
TEST_F(SaveTest, ASaveOntoAFileAWorkerHoldsOpenReplacesIt)
{
    open(write_bmp("a.bmp", sample_spec()));
    for (int (*write)(HWND, const char *) : {write_png_file, write_bmp_file}) {
        std::string target = dir.file("next.png");
        write_file(target, {'o', 'l', 'd'});
        HANDLE held = open_file_for_reading(target.c_str());
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_EQ(write(window, target.c_str()), 1) << last_message();
        CloseHandle(held);
        EXPECT_GT(read_file(target).size(), 3u);
    }
    EXPECT_EQ(folder_names(dir.path).size(), 2u); // no temporary file left
}

TEST_F(SaveTest, EncoderRefusalLeavesTargetAlone)
{
    // 16-bit bit fields with blue in the high bits: shown, but not encoded.
    DibSpec spec = sample_spec();
    spec.width = 4;
    spec.height = 2;
    spec.bit_count = 16;
    spec.compression = 3;
    std::vector<uint8_t> file = sample_bmp_file(spec);
    put_le(file, 54, 0x001F, 4);
    put_le(file, 62, 0xF800, 4);
    write_file(dir.file("odd.bmp"), file);
    open(dir.file("odd.bmp"));
    ASSERT_NE(viewer.dib, nullptr);
    write_file(dir.file("keep.png"), {'o', 'l', 'd'});
    save_via(CMD_SAVE_PNG, dir.file("keep.png").c_str());
    EXPECT_EQ(last_message(), "Can't save file: Invalid or unsupported image\r\n(4)");
    EXPECT_EQ(read_file(dir.file("keep.png")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(folder_names(dir.path).size(), 2u);
}

TEST_F(SaveTest, EncoderGetsTheBlocksTrueSize)
{
    // Blocks the BMP reader never lets in, made by hand: the library's own
    // text and the code on a second line.
    open(write_bmp("a.bmp", sample_spec()));
    viewer.dib_size -= 1; // the last row no longer fits in the block
    EXPECT_EQ(write_png_file(window, dir.file("short.png").c_str()), 0);
    EXPECT_EQ(last_message(), "Can't save file: Invalid BMP image\r\n(6)");
    viewer.dib_size += 1;
    put_le_u32(viewer.dib, 16);
    EXPECT_EQ(write_png_file(window, dir.file("odd.png").c_str()), 0);
    EXPECT_EQ(last_message(), "Can't save file: Unexpected BMP header size (16)\r\n(6)");
    EXPECT_EQ(folder_names(dir.path).size(), 1u);
}

TEST_F(SaveTest, FolderProblemsAreTold)
{
    open(write_bmp("a.bmp", sample_spec()));
    struct {
        int (*write)(HWND, const char *);
        const char *name;
        const char *message; // a PNG save names its cause and code
    } savers[] = {{write_png_file, "png", "Can't save file: Unable to write file\r\n(9)"},
                  {write_bmp_file, "bmp", "Can't save file"}};
    std::filesystem::create_directory(dir.file("taken"));
    for (const auto &s : savers) {
        SCOPED_TRACE(s.name);
        // No such folder: no temporary file can be made.
        EXPECT_EQ(s.write(window, dir.file("none/x").c_str()), 0);
        EXPECT_EQ(last_message(), s.message);
        // The target is a folder: the rename fails, the temporary file goes.
        EXPECT_EQ(s.write(window, dir.file("taken").c_str()), 0);
        EXPECT_EQ(last_message(), s.message);
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken")));
        EXPECT_EQ(folder_names(dir.path).size(), 2u);
    }
}

TEST_F(SaveTest, FailedBmpWriteIsToldAndLeavesTargetAlone)
{
    DibSpec spec = sample_spec();
    spec.width = 64;
    spec.height = 64;
    open(write_bmp("big.bmp", spec));
    write_file(dir.file("target.bmp"), {'o', 'l', 'd'});
    // Files may grow to 1000 bytes only: the writes or the close fail.
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit limit = old_limit;
    limit.rlim_cur = 1000;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    int saved = write_bmp_file(window, dir.file("target.bmp").c_str());
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(last_message(), "Can't save file");
    EXPECT_EQ(read_file(dir.file("target.bmp")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(folder_names(dir.path).size(), 2u);
    EXPECT_FALSE(test_busy_cursor_shown());
}

TEST_F(SaveTest, CopyPutsTheWholeBlockOnTheClipboard)
{
    DibSpec core = sample_spec();
    core.header_size = 12;
    core.width = 3;
    core.height = 2;
    core.bit_count = 8;
    open(write_bmp("old.bmp", core));
    key('C', TEST_KEY_CONTROL);
    std::vector<uint8_t> copied = clipboard_dib();
    ASSERT_EQ(copied.size(), viewer.dib_size);
    EXPECT_EQ(memcmp(copied.data(), viewer.dib, viewer.dib_size), 0);
    EXPECT_EQ(get_le32(copied, 0), 12u);

    open(pngsuite("basn3p08.png"));
    key(VK_INSERT, TEST_KEY_CONTROL);
    copied = clipboard_dib();
    ASSERT_EQ(copied.size(), viewer.dib_size);
    EXPECT_EQ(memcmp(copied.data(), viewer.dib, viewer.dib_size), 0); // colour table included
    // Other programs are offered it too.
    EXPECT_GT(test_clipboard_format_count(), 0);
    EXPECT_GT(test_clipboard_data("image/bmp", NULL, 0), (SIZE_T)viewer.dib_size);
    EXPECT_EQ(boxes().size(), 0u);
}

TEST_F(SaveTest, CopyWhileTheClipboardIsHeld)
{
    open(write_bmp("a.bmp", sample_spec()));
    copy_to_clipboard(window, viewer.dib, viewer.dib_size, CF_DIB);
    ASSERT_TRUE(OpenClipboard(NULL));
    copy_to_clipboard(window, viewer.dib, viewer.dib_size, CF_DIB);
    CloseClipboard();
    EXPECT_EQ(last_message(), "Can't open the clipboard");
    EXPECT_EQ(clipboard_dib().size(), viewer.dib_size); // the earlier copy is still there

    // Data the clipboard won't take: told, clipboard left empty.
    copy_to_clipboard(window, viewer.dib, viewer.dib_size, CF_BITMAP);
    EXPECT_EQ(last_message(), "Can't set clipboard data");
    EXPECT_TRUE(clipboard_dib().empty());
    // No data: nothing at all.
    int before = test_message_box_count();
    copy_to_clipboard(window, NULL, 0, CF_DIB);
    EXPECT_EQ(test_message_box_count(), before);
}

} // namespace

TEST_F(SaveTest, PngSaveTakesThePixelsWhereTheFilePutThem)
{
    // A BMP file with a gap between its colour table and its pixels.
    DibSpec spec = sample_spec(INFO_HEADER, 5, 3, 8);
    spec.gap = 20;
    spec.gap_filler = 0xAB;
    std::string source = dir.file("gap.bmp");
    write_file(source, sample_bmp_file(spec));
    open(source);
    ASSERT_NE(viewer.dib, nullptr);

    std::string target = dir.file("gap.png");
    ASSERT_EQ(write_png_file(window, target.c_str()), 1);
    DecodeRequest png = decode(target);
    ASSERT_NE(png.dib, nullptr);
    EXPECT_EQ(png.dib_size, 40 + 4 * 256 + 8 * 3u);
    for (int row = 0; row < 3; row++)
        EXPECT_EQ(memcmp(png.bits + 8 * row, viewer.bits + 8 * row, 5), 0) << "row " << row;
    GlobalFree(png.dib);
}

namespace {

// A clipboard offer as another program pastes it.
std::vector<uint8_t> clipboard_offer(const char *mime_type)
{
    std::vector<uint8_t> bytes(test_clipboard_data(mime_type, NULL, 0));
    if (!bytes.empty())
        test_clipboard_data(mime_type, bytes.data(), bytes.size());
    return bytes;
}

// The colour of a pixel of a decoded bitmap of 8 (palette) or 24 bits.
uint32_t colour_at(const DecodeRequest &image, int x, int y)
{
    const BYTE *dib = (const BYTE *)image.dib;
    int width = (int)get_le32(std::vector<uint8_t>(dib, dib + 8), 4);
    int bit_count = dib[14];
    const BYTE *row = image.bits + (size_t)y * dib_stride(width, bit_count);
    const BYTE *bgr = bit_count == 8 ? (const BYTE *)&image.palette[row[x]] : row + 3 * x;
    return (uint32_t)bgr[2] << 16 | (uint32_t)bgr[1] << 8 | bgr[0];
}

TEST_F(SaveTest, CopyOfABmpWithAGapBeforeItsPixelsIsPacked)
{
    DibSpec rgb = sample_spec(INFO_HEADER, 5, 3, 24);
    DibSpec palette = rgb; // 256 colours: every index of the pattern in the table
    palette.bit_count = 8;
    for (const DibSpec &spec : {rgb, palette}) {
        SCOPED_TRACE(spec.bit_count);
        // The file as written, and the same with 20 bytes before its pixels.
        std::vector<uint8_t> packed_file = sample_bmp_file(spec);
        size_t off_bits = get_le32(packed_file, 10);
        DibSpec with_gap = spec;
        with_gap.gap = 20;
        with_gap.gap_filler = 0xAB;
        std::vector<uint8_t> file = sample_bmp_file(with_gap);
        write_file(dir.file("gap.bmp"), file);
        open(dir.file("gap.bmp"));
        ASSERT_NE(viewer.dib, nullptr);
        key('C', TEST_KEY_CONTROL);
        EXPECT_EQ(boxes().size(), 0u);

        // CF_DIB and image/bmp: the bitmap packed, the gap left out.
        std::vector<uint8_t> expected(packed_file.begin() + 14, packed_file.end());
        EXPECT_EQ(clipboard_dib(), expected);
        std::vector<uint8_t> bmp = clipboard_offer("image/bmp");
        ASSERT_EQ(bmp.size(), packed_file.size());
        EXPECT_EQ(get_le32(bmp, 10), off_bits);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bmp.begin() + 14));
        // image/png: the very pixels, as the image's own PNG export gives them.
        write_file(dir.file("pasted.png"), clipboard_offer("image/png"));
        ASSERT_EQ(write_png_file(window, dir.file("saved.png").c_str()), 1) << last_message();
        DecodeRequest pasted = decode(dir.file("pasted.png"));
        DecodeRequest saved = decode(dir.file("saved.png"));
        ASSERT_NE(pasted.dib, nullptr);
        ASSERT_NE(saved.dib, nullptr);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++)
                EXPECT_EQ(colour_at(pasted, x, y), colour_at(saved, x, y)) << x << "," << y;
        if (spec.bit_count == 24) {
            EXPECT_TRUE(same_pixels(pasted.bits, packed_file.data() + off_bits, 5, 3));
        }
        GlobalFree(pasted.dib);
        GlobalFree(saved.dib);
        // The block on display keeps its gap.
        EXPECT_EQ(viewer.dib_size, file.size() - 14);
        EXPECT_EQ(viewer.bits_offset, off_bits + with_gap.gap - 14);
    }
}

TEST_F(SaveTest, CopyOfA24BitBmpWithAColourCountKeepsItsPixels)
{
    // A 24-bit bitmap has no colour table, but its header may still count
    // colours, with or without entries written before the pixels. Readers
    // of the clipboard take that many entries before the pixels: the copy
    // says 0 colours, and its pixels follow the header.
    DibSpec plain = sample_spec(INFO_HEADER, 5, 3, 24);
    std::vector<uint8_t> plain_file = sample_bmp_file(plain);
    std::vector<uint8_t> pixels(plain_file.begin() + 54, plain_file.end());
    DibSpec counted = plain;
    counted.colors_used = 2;
    DibSpec with_entries = counted;
    with_entries.gap = 8;
    for (const DibSpec &spec : {counted, with_entries}) {
        SCOPED_TRACE(spec.gap);
        write_file(dir.file("counted.bmp"), sample_bmp_file(spec));
        open(dir.file("counted.bmp"));
        ASSERT_NE(viewer.dib, nullptr);
        key('C', TEST_KEY_CONTROL);
        EXPECT_EQ(boxes().size(), 0u);

        std::vector<uint8_t> dib = clipboard_dib();
        ASSERT_EQ(dib.size(), 40 + pixels.size());
        EXPECT_EQ(get_le32(dib, 32), 0u);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), dib.begin() + 40));
        std::vector<uint8_t> bmp = clipboard_offer("image/bmp");
        ASSERT_EQ(bmp.size(), 54 + pixels.size());
        EXPECT_EQ(get_le32(bmp, 10), 54u);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), bmp.begin() + 54));
        write_file(dir.file("pasted.png"), clipboard_offer("image/png"));
        DecodeRequest pasted = decode(dir.file("pasted.png"));
        ASSERT_NE(pasted.dib, nullptr);
        EXPECT_TRUE(same_pixels(pasted.bits, pixels.data(), 5, 3));
        GlobalFree(pasted.dib);
        // The block on display is as the file holds it.
        EXPECT_EQ(get_le32(std::vector<uint8_t>(viewer.dib, viewer.dib + 40), 32), 2u);
    }
}

// The pixels of a decoded (bottom-up) image against the client area
// painted at one to one from its top-left corner.
int pixels_unlike(const DecodeRequest &image, const ClientPixels &painted, int width, int height)
{
    int unlike = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            unlike += colour_at(image, x, height - 1 - y) != painted.at(x, y);
    return unlike;
}

// An 8-bit bitmap whose header counts 300 colours, all 300 stored: no more
// than 256 exist, and its pixels are where the file puts them. It is shown,
// copied and saved with the same pixels; the copy holds 256 entries and
// says so, as every reader of the clipboard takes at most 256.
TEST_F(SaveTest, ABmpCounting300ColoursIsShownCopiedAndSavedAlike)
{
    DibSpec spec = sample_spec(INFO_HEADER, 5, 3, 8);
    spec.colors_used = 300;
    std::vector<uint8_t> file = sample_bmp_file(spec);
    ASSERT_EQ(get_le32(file, 10), 14 + 40 + 300 * 4u);
    write_file(dir.file("many.bmp"), file);
    open(dir.file("many.bmp"));
    ASSERT_NE(viewer.dib, nullptr);
    ClientPixels painted = render(window, 5, 3);
    expect_painted(painted, spec, DisplayLayout{5, 3, 0, 0}, 1, 0);

    key('C', TEST_KEY_CONTROL);
    std::vector<uint8_t> dib = clipboard_dib();
    std::vector<uint8_t> pixels(file.begin() + get_le32(file, 10), file.end());
    ASSERT_EQ(dib.size(), 40 + 256 * 4 + pixels.size());
    EXPECT_EQ(get_le32(dib, 32), 256u);
    EXPECT_TRUE(std::equal(file.begin() + 14 + 40, file.begin() + 14 + 40 + 1024, dib.begin() + 40));
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), dib.begin() + 40 + 1024));
    write_file(dir.file("pasted.png"), clipboard_offer("image/png"));
    DecodeRequest pasted = decode(dir.file("pasted.png"));
    ASSERT_NE(pasted.dib, nullptr);
    EXPECT_EQ(pixels_unlike(pasted, painted, 5, 3), 0);
    GlobalFree(pasted.dib);

    ASSERT_EQ(write_png_file(window, dir.file("saved.png").c_str()), 1) << last_message();
    DecodeRequest saved = decode(dir.file("saved.png"));
    ASSERT_NE(saved.dib, nullptr);
    EXPECT_EQ(saved.palette_entries, 256);
    EXPECT_EQ(pixels_unlike(saved, painted, 5, 3), 0);
    GlobalFree(saved.dib);
    EXPECT_EQ(boxes().size(), 0u);
}

// A header of 41 to 51 bytes is of no version: its bit-field masks follow
// it, as after 40 bytes, and the viewer draws it. The copy is a 40-byte
// header, the masks and the pixels, which any reader takes alike.
TEST_F(SaveTest, CopyOfAnOddSizedHeaderWithMasksIsA40ByteOne)
{
    for (uint32_t header_size : {41u, 44u, 51u}) {
        SCOPED_TRACE(header_size);
        DibSpec spec = sample_spec(header_size, 5, 3, 16, BI_BITFIELDS);
        spec.masks = {0xF800, 0x07E0, 0x001F};
        spec.header_filler = 0xEE;
        std::vector<uint8_t> file = sample_bmp_file(spec);
        write_file(dir.file("odd.bmp"), file);
        open(dir.file("odd.bmp"));
        ASSERT_NE(viewer.dib, nullptr);
        ClientPixels painted = render(window, 5, 3);
        EXPECT_GT(count_other(painted, 0, 0, 5, 3, painted.at(0, 0)), 0); // drawn: not one colour

        key('C', TEST_KEY_CONTROL);
        EXPECT_EQ(boxes().size(), 0u);
        std::vector<uint8_t> dib = clipboard_dib();
        std::vector<uint8_t> pixels(file.begin() + get_le32(file, 10), file.end());
        ASSERT_EQ(dib.size(), 40 + 12 + pixels.size());
        EXPECT_EQ(get_le32(dib, 0), 40u);
        EXPECT_EQ(get_le32(dib, 40), 0xF800u);
        EXPECT_EQ(get_le32(dib, 48), 0x001Fu);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), dib.begin() + 52));
        write_file(dir.file("pasted.png"), clipboard_offer("image/png"));
        DecodeRequest pasted = decode(dir.file("pasted.png"));
        ASSERT_NE(pasted.dib, nullptr);
        EXPECT_EQ(pixels_unlike(pasted, painted, 5, 3), 0);
        GlobalFree(pasted.dib);
    }
}

TEST_F(SaveTest, AFailedSaveDialogIsTold)
{
    open(write_bmp("a.bmp", sample_spec()));
    // A name longer than the dialog's buffer of MAX_PATH characters.
    std::string long_name = dir.file(std::string(300, 'n') + ".bmp");
    for (WORD id : {CMD_SAVE_PNG, CMD_SAVE_BMP}) {
        save_via(id, long_name.c_str());
        EXPECT_EQ(last_message(), "The file name is too long (at most 259 characters)");
    }
    EXPECT_EQ(folder_names(dir.path).size(), 1u);
    // A cancel says nothing.
    int before = test_message_box_count();
    save_via(CMD_SAVE_BMP, NULL);
    EXPECT_EQ(test_message_box_count(), before);
}

TEST_F(SaveTest, SavingOntoASymbolicLinkReplacesTheFileItLeadsTo)
{
    open(write_bmp("a.bmp", sample_spec()));
    std::filesystem::create_directory(dir.file("real"));
    struct {
        int (*write)(HWND, const char *);
        const char *name;
    } savers[] = {{write_png_file, "png"}, {write_bmp_file, "bmp"}};
    size_t saved_targets = 0;
    for (const auto &s : savers) {
        SCOPED_TRACE(s.name);
        std::string target = dir.file(std::string("real/target.") + s.name);
        std::string link = dir.file(std::string("link.") + s.name);
        write_file(target, {'o', 'l', 'd'});
        std::filesystem::create_symlink(std::string("real/target.") + s.name, link);
        ASSERT_EQ(s.write(window, link.c_str()), 1) << last_message();
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), std::string("real/target.") + s.name);
        EXPECT_GT(read_file(target).size(), 3u);
        saved_targets++;
        EXPECT_EQ(folder_names(dir.file("real")).size(), saved_targets); // no temporary file left beside the target
    }
    EXPECT_EQ(read_file(dir.file("real/target.bmp")), read_file(dir.file("a.bmp")));
}

// Saves of the image on display onto the path, run as a user who may not
// write a read-only file: root may write anything, so as root the saves
// run in a child process that has become "nobody". Gives what each save
// gave, PNG first.
std::pair<int, int> save_as_a_plain_user(HWND window, const std::string &path)
{
    if (geteuid() != 0)
        return {write_png_file(window, path.c_str()), write_bmp_file(window, path.c_str())};
    pid_t child = fork();
    if (child == 0) {
        // Plain file calls only: no window, no message box in the child.
        char text[ERROR_TEXT_SIZE];
        char temp[REPLACE_PATH_SIZE];
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        int png = begin_file_replacement(path.c_str(), temp, sizeof temp) &&
                  encode_current_image(temp, text) == CONV_OK && finish_file_replacement(temp, path.c_str());
        int bmp = save_bmp_file(path.c_str(), viewer.dib, viewer.dib_size, viewer.bits_offset);
        _exit(png * 2 + bmp);
    }
    int status = 0;
    waitpid(child, &status, 0);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    EXPECT_NE(code, 100) << "could not become nobody";
    return {code >> 1 & 1, code & 1};
}

TEST_F(SaveTest, AReadOnlyTargetIsRefusedNotReplaced)
{
    open(write_bmp("a.bmp", sample_spec()));
    // The folder is anyone's, so that only the file's own mode stands in
    // the way.
    std::filesystem::create_directory(dir.file("open"));
    std::filesystem::permissions(dir.file("open"), std::filesystem::perms::all);
    std::filesystem::permissions(dir.path, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    std::string target = dir.file("open/read-only.img");
    write_file(target, {'o', 'l', 'd'});
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
    // The child is forked with no worker of the window's left unjoined (a
    // thread sanitizer would report one as leaked in the child).
    wait_for_preload();
    std::pair<int, int> saved = save_as_a_plain_user(window, target);
    EXPECT_EQ(saved.first, 0);
    EXPECT_EQ(saved.second, 0);
    EXPECT_EQ(read_file(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(folder_names(dir.file("open")).size(), 1u);
    if (geteuid() != 0) { // the messages, when the viewer itself was refused
        EXPECT_EQ(boxes().size(), 2u);
        EXPECT_EQ(last_message(), "Can't save file");
    }
}

TEST_F(SaveTest, ATargetInALongFolderIsSavable)
{
    open(write_bmp("a.bmp", sample_spec()));
    // A folder whose path leaves room for a short name only.
    std::string folder = dir.path;
    while (folder.size() + 1 < MAX_PATH - 8) {
        folder += "/" + std::string(std::min<size_t>(MAX_PATH - 8 - folder.size() - 1, 200), 'f');
        std::filesystem::create_directory(folder);
    }
    ASSERT_LT(folder.size() + 6, (size_t)MAX_PATH);
    for (const char *name : {"/a.png", "/b.bmp", "/c"}) {
        std::string target = folder + name;
        write_file(target, {'o', 'l', 'd'});
        int saved = target.back() == 'g' ? write_png_file(window, target.c_str())
                                         : write_bmp_file(window, target.c_str());
        EXPECT_EQ(saved, 1) << target.size() << " " << last_message();
        EXPECT_GT(read_file(target).size(), 3u);
    }
    EXPECT_EQ(folder_names(folder).size(), 3u);
}

} // namespace
