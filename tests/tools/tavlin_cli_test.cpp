// The `tavlin` program from outside: its command line, what it writes for
// each command and option, its messages and exit statuses for bad input,
// batch conversion with -o, and outputs that replace their targets only
// once complete.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "bmp_kinds.h"
#include "encode_check.h"
#include "pngsuite.h"
#include "tavlin.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace {

// Runs the program as a separate process through run_tavlin and judges it by the RunResult and by
// what is left in temporary folders. The usual path is to write input files, build an argument
// list, run, then read the outputs back with the PNG and BMP readers. Expected results come from
// tables of cases or, for decoding, from a direct library call with the same settings. Several
// tests build on their own earlier steps, such as encoding files just decoded or counting names
// after a folder was added, so the order inside a test matters.
std::vector<uint8_t> text_bytes(const char *text)
{
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

// The library's own decode of the file with these flags, as a block.
std::vector<uint8_t> library_decode(const std::string &path, uint32_t flags, uint8_t r, uint8_t g, uint8_t b)
{
    // The buffer is there only so that the request can carry an error text. A failure is reported
    // to the caller as an empty block, and the text is dropped.
    char text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request = {};
    request.struct_size = DECODE_FULL_SIZE;
    request.flags = flags;
    request.file_name = path.c_str();
    // The colour is filled in whatever the flags are; cases without a custom background pass
    // zeros.
    request.bg_red = r;
    request.bg_green = g;
    request.bg_blue = b;
    request.error_text = text;
    if (decode_png_file(&request) != CONV_OK)
        return {};
    const uint8_t *dib = static_cast<const uint8_t *>(request.dib);
    // The block is copied out before GlobalFree, because the memory belongs to this caller once
    // the decode has succeeded and the pointer is dead after the release.
    std::vector<uint8_t> block(dib, dib + request.dib_size);
    GlobalFree(request.dib);
    return block;
}

TEST(TavlinCommandLine, HelpAndVersionGoToStandardOutput)
{
    // Help must win over an incomplete command: "encode a.bmp --help" has no output name and no
    // such file is created here, yet it exits with 0.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--help"}, {"-h"}, {"decode", "--help"},
                                                 {"encode", "a.bmp", "--help"}}) {
        RunResult run = run_tavlin(args);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_NE(run.out.find("Usage: tavlin decode IN.png OUT.bmp"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("--custom-bg RRGGBB"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
    RunResult run = run_tavlin({"--version"});
    EXPECT_EQ(run.status, 0);
    // The version functions report the libraries this test itself runs with, so the program has to
    // run with the same libpng and zlib for the texts to match.
    EXPECT_EQ(run.out, std::string("tavlin " TAVLIN_VERSION "\nlibpng ") + png_get_libpng_ver(NULL) + "\nzlib " + zlibVersion() + "\n");
    EXPECT_EQ(run.err, "");
}

TEST(TavlinCommandLine, AnythingElseMisunderstoodGivesUsageAndStatus2)
{
    TempDir folder;
    write_file(folder.file("a.png"), read_file(pngsuite("basn2c08.png")));
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"frob", "a.png"},
        {"decode"},
        {"decode", "a.png"},
        {"decode", "a.png", "b.bmp", "c.bmp"},
        {"decode", "a.png", "b.bmp", "--bogus"},
        {"decode", "a.png", "b.bmp", "-x"},
        {"decode", "a.png", "b.bmp", "--interlace"},
        {"encode", "a.png", "b.png", "--gamma"},
        {"decode", "a.png", "b.bmp", "--custom-bg"},
        {"decode", "a.png", "b.bmp", "--custom-bg", "12345"},
        {"decode", "a.png", "b.bmp", "--custom-bg", "12345G"},
        {"decode", "a.png", "b.bmp", "--custom-bg", "0x1234"},
        {"decode", "a.png", "b.bmp", "--custom-bg", "+12345"},
        {"decode", "a.png", "b.bmp", "--custom-bg", " 12345"},
        {"decode", "a.png", "b.bmp", "--custom-bg", "#-12345"},
        {"decode", "a.png", "b.bmp", "--gamma=1"},
        {"decode", "a.png", "-o"},
        {"decode", "a.png", "-o", "x", "-o", "y"},
        {"info", "a.png", "-o", "."},
        {"info", "a.png", "--gamma"},
        {"info"},
    };
    for (const std::vector<std::string> &line : lines) {
        std::string shown = line.empty() ? "(nothing)" : line[0] + " ... " + line.back();
        RunResult run = run_tavlin(line, {folder.path, {}});
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.err.rfind("tavlin: ", 0), 0u) << shown << ": " << run.err;
        EXPECT_NE(run.err.find("Usage: tavlin"), std::string::npos) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{"a.png"}) << shown;
    }
}

// Operands and options mix in any order; "--" lets a name start with '-'.
TEST(TavlinCommandLine, OptionsAnywhereAndDashDashEndsThem)
{
    TempDir folder;
    write_file(folder.file("-in.png"), read_file(pngsuite("basn2c08.png")));
    // --gamma stands before the "--" and still counts as an option, while -in.png and --out.bmp
    // after it are taken as names.
    RunResult run = run_tavlin({"decode", "--gamma", "--", "-in.png", "--out.bmp"}, {folder.path, {}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(read_decoded_bmp(folder.file("--out.bmp")).ok);
    // --software= is a valid option of encode, so the name that starts with two dashes is what
    // makes this line fail.
    run = run_tavlin({"encode", "--out.bmp", "--software=", "x.png"}, {folder.path, {}});
    EXPECT_EQ(run.status, 2) << "without --, --out.bmp is an option";
}

// The file is the library's block behind a 14-byte header, whatever the
// options, and each option reaches the library as its flag.
TEST(TavlinDecode, WritesTheLibrarysBlockForEachOption)
{
    struct Case {
        const char *file;
        std::vector<std::string> options;
        uint32_t flags;
        uint8_t red, green, blue;
    };
    // The colours check the order and the accepted spellings: 102030 gives red 0x10, green 0x20
    // and blue 0x30, and #a0B0c0 adds the equals sign, the leading # and letters of mixed case.
    // The last case sets all three flags at once, so no option may cancel another.
    const Case cases[] = {
        {"basn3p04.png", {}, 0, 0, 0, 0},
        {"bgbn4a08.png", {}, 0, 0, 0, 0},
        {"bgbn4a08.png", {"--image-bg"}, DECODE_USE_IMAGE_BG, 0, 0, 0},
        {"bgai4a08.png", {"--custom-bg", "102030"}, DECODE_USE_CUSTOM_BG, 0x10, 0x20, 0x30},
        {"tbrn2c08.png", {"--custom-bg=#a0B0c0"}, DECODE_USE_CUSTOM_BG, 0xA0, 0xB0, 0xC0},
        {"g04n2c08.png", {"--gamma"}, DECODE_GAMMA_CORRECT, 0, 0, 0},
        {"tbbn3p08.png", {"--gamma", "--image-bg", "--custom-bg", "FF0000"},
         DECODE_GAMMA_CORRECT | DECODE_USE_IMAGE_BG | DECODE_USE_CUSTOM_BG, 0xFF, 0, 0},
    };
    // One folder serves every case, so from the second case on out.bmp already exists and has to
    // be replaced.
    TempDir folder;
    for (const Case &c : cases) {
        std::vector<std::string> args = {"decode", pngsuite(c.file), folder.file("out.bmp")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult run = run_tavlin(args);
        ASSERT_EQ(run.status, 0) << c.file << ": " << run.err;
        EXPECT_EQ(run.err, "");
        std::vector<uint8_t> file = read_file(folder.file("out.bmp"));
        std::vector<uint8_t> block = library_decode(pngsuite(c.file), c.flags, c.red, c.green, c.blue);
        // An empty block means the library call itself failed. Without this stop, a file of 14
        // bytes would pass the two comparisons below.
        ASSERT_FALSE(block.empty());
        // This has to stop the test on a mismatch, because std::equal below takes its length from
        // the block alone and would read past the end of a shorter file.
        ASSERT_EQ(file.size(), block.size() + 14) << c.file;
        EXPECT_TRUE(std::equal(block.begin(), block.end(), file.begin() + 14)) << c.file << " with options";
        // The comparison above skips the first 14 bytes, so the file is also read back as a whole.
        BmpPixels pixels = read_decoded_bmp(folder.file("out.bmp"));
        EXPECT_TRUE(pixels.ok) << c.file << ": " << pixels.why;
    }
}

TEST(TavlinEncode, OptionsReachTheFile)
{
    struct Case {
        std::vector<std::string> options;
        int interlace;
        bool srgb;
        const char *software; // null: no tEXt chunk
    };
    // Leaving --software out and giving it an empty value are different: the first writes the
    // default "tavlin", the second writes no tEXt chunk at all.
    const Case cases[] = {
        {{}, 0, true, "tavlin"},
        {{"--interlace"}, 1, true, "tavlin"},
        {{"--no-srgb"}, 0, false, "tavlin"},
        {{"--software", "Glimmerbox 1.0"}, 0, true, "Glimmerbox 1.0"},
        {{"--software="}, 0, true, nullptr},
        {{"--interlace", "--no-srgb", "--software=x"}, 1, false, "x"},
    };
    TempDir folder;
    write_bmp(folder.file("in.bmp"), patterned_spec(40, 7, 5, 24, 3));
    for (const Case &c : cases) {
        std::vector<std::string> args = {"encode", folder.file("in.bmp"), folder.file("out.png")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult run = run_tavlin(args);
        ASSERT_EQ(run.status, 0) << run.err;
        PngImage image = read_png(folder.file("out.png"));
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.interlace, c.interlace);
        EXPECT_EQ(find_chunk(image, "sRGB") != nullptr, c.srgb);
        // gAMA is tied to the same switch as sRGB: both chunks are there, or neither is.
        EXPECT_EQ(find_chunk(image, "gAMA") != nullptr, c.srgb);
        const std::vector<uint8_t> *text = find_chunk(image, "tEXt");
        // Stops the test when the chunk's presence is wrong, since text is dereferenced below
        // whenever a software name is expected.
        ASSERT_EQ(text != nullptr, c.software != nullptr);
        if (c.software) {
            // The zero byte between keyword and text is added as a single char, because a string
            // literal would be cut off at it. For "x" the chunk is 8 + 1 + 1 = 10 bytes long.
            std::string want = std::string("Software") + '\0' + c.software;
            EXPECT_EQ(std::string(text->begin(), text->end()), want);
        }
    }
}

// Each failure: status 1, one line naming the file and the reason, and
// nothing left in the output folder.
TEST(TavlinErrors, BadInputNamesTheFileAndTheReason)
{
    // Inputs and outputs live in separate folders, so that an empty output folder proves nothing
    // was written.
    TempDir in;
    write_file(in.file("text.png"), text_bytes("hello, not an image\n"));
    // 13 bytes, one short of the 14-byte file header. The BM signature is enough to have it taken
    // for a BMP, so the reason is "Invalid BMP file" and not the "File type not supported" of the
    // empty file.
    write_file(in.file("short.bmp"), text_bytes("BM12345678901"));
    write_file(in.file("empty.bmp"), {});
    DibSpec tall = patterned_spec(40, 8, 8, 24, 1);
    // Changed only after the pattern was made for 8 rows. At 8 pixels of 3 bytes, a row takes 24
    // bytes, so the header now claims 2,400,000 bytes of pixels.
    tall.height = 100000; // rows far past the end of the file
    write_bmp(in.file("tall.bmp"), tall);
    DibSpec jpeg = patterned_spec(40, 8, 8, 24, 1);
    jpeg.compression = 4; // BI_JPEG: whole, but nothing the library converts
    write_bmp(in.file("jpeg.bmp"), jpeg);
    struct Case {
        std::vector<std::string> args;
        std::string file;
        std::string reason;
    };
    // The reason is searched for as a part of the message. Where it ends in "[libpng] " the rest
    // is the wording of libpng, which is left open.
    const std::vector<Case> cases = {
        {{"decode", "missing.png"}, "missing.png", "Can't load PNG image: Unable to read file"},
        {{"decode", "text.png"}, "text.png", "Can't load PNG image: [libpng] "},
        {{"decode", pngsuite("xs1n0g01.png")}, "xs1n0g01.png", "Can't load PNG image: [libpng] Not a PNG file"},
        {{"decode", pngsuite("xcrn0g04.png")}, "xcrn0g04.png", "Can't load PNG image: [libpng] "},
        {{"encode", "missing.bmp"}, "missing.bmp", "Can't open file (No such file or directory)"},
        {{"encode", pngsuite("basn2c08.png")}, "basn2c08.png", "File type not supported"},
        {{"encode", "empty.bmp"}, "empty.bmp", "File type not supported"},
        {{"encode", "short.bmp"}, "short.bmp", "Invalid BMP file"},
        {{"encode", "tall.bmp"}, "tall.bmp", "Invalid BMP file"},
        {{"encode", "jpeg.bmp"}, "jpeg.bmp", "Unsupported compression scheme (4)"},
        {{"info", "text.png"}, "text.png", "File type not supported"},
        {{"info", "tall.bmp"}, "tall.bmp", "Invalid BMP file"},
        {{"info", "missing.png"}, "missing.png", "Can't open file"},
    };
    for (const Case &c : cases) {
        // A new folder for each case, so a file left by one failure can't be blamed on the next.
        TempDir out;
        std::vector<std::string> args = c.args;
        // info takes no output name; the other two commands get one with the extension of what
        // they write.
        if (args[0] != "info")
            args.push_back(out.file(args[0] == "decode" ? "out.bmp" : "out.png"));
        RunResult run = run_tavlin(args, {in.path, {}});
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_EQ(run.out, "") << c.file;
        EXPECT_EQ(run.err.rfind("tavlin: ", 0), 0u) << run.err;
        // The colon directly after the name lets the check work for a bare name and for a full
        // PngSuite path alike, since both end in the file name.
        EXPECT_NE(run.err.find(c.file + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        // Exactly one line feed means that neither the usage text nor a progress report is mixed
        // into the message.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(folder_names(out.path).empty()) << c.file;
    }
}

// An output name longer than any path is the output's failure, told by
// its name.
TEST(TavlinErrors, AnOutputNameTooLongIsTold)
{
    TempDir folder;
    write_file(folder.file("a.png"), read_file(pngsuite("basn2c08.png")));
    write_bmp(folder.file("a.bmp"), patterned_spec(40, 5, 3, 24, 4));
    for (const char *command : {"decode", "encode"}) {
        std::string input = std::string("a.") + (command[0] == 'd' ? "png" : "bmp");
        std::string output = std::string(5000, 'x') + ".out";
        RunResult run = run_tavlin({command, input, output}, {folder.path, {}});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.err.rfind("tavlin: " + output.substr(0, 100), 0), 0u) << command << ": " << run.err;
        EXPECT_NE(run.err.find(": Can't save file (File name too long)\n"), std::string::npos) << command;
        EXPECT_EQ(folder_names(folder.path), (std::vector<std::string>{"a.bmp", "a.png"})) << command;
    }
}

// What standard output can't take (a full disk, a closed stream) fails the
// command with a message instead of vanishing.
TEST(TavlinErrors, LostStandardOutputFailsTheCommand)
{
    TempDir folder;
    write_file(folder.file("a.png"), read_file(pngsuite("basn2c08.png")));
    struct Target {
        StdoutTarget target;
        const char *file;
        const char *reason;
    };
    // /dev/full is a Linux device that opens normally and refuses each write for lack of space.
    // The closed stream needs no file name, so its entry is empty.
    const Target targets[] = {
        {STDOUT_FILE, "/dev/full", "No space left on device"},
        {STDOUT_CLOSED, "", "Bad file descriptor"},
    };
    // Help and version are included because they need no input file, yet their text can be lost
    // just as well.
    const std::vector<std::vector<std::string>> commands = {{"info", "a.png"}, {"--help"}, {"--version"}};
    for (const Target &t : targets) {
        for (const std::vector<std::string> &args : commands) {
            RunOptions options{folder.path, {}, t.target, t.file};
            RunResult run = run_tavlin(args, options);
            EXPECT_EQ(run.status, 1) << args[0] << " " << t.reason;
            EXPECT_EQ(run.err, std::string("tavlin: Can't write to standard output (") + t.reason + ")\n");
        }
    }
}

// A bitmap the library refuses is the input's fault, told in the library's
// words with the code after them, as the viewer tells it; the output is
// not named and not written.
TEST(TavlinErrors, ARefusedBitmapBlamesTheInput)
{
    struct Case {
        const char *name;
        int bit_count;
        uint32_t red, green, blue;
    };
    // Both layouts have red in the lowest bits and blue in the highest, the reverse of the usual
    // order. The 16-bit masks still split into 5, 6 and 5 bits, so only the order is out of the
    // ordinary.
    const Case cases[] = {
        {"swapped32.bmp", 32, 0x0000FF, 0x00FF00, 0xFF0000},
        {"bluehigh16.bmp", 16, 0x001F, 0x07E0, 0xF800},
    };
    TempDir folder;
    for (const Case &c : cases) {
        DibSpec spec = patterned_spec(40, 6, 4, c.bit_count, 3);
        // With BI_BITFIELDS the three masks stand where a colour table would, which is why they go
        // into the table.
        spec.compression = BI_BITFIELDS;
        spec.table = make_masks(c.red, c.green, c.blue);
        write_bmp(folder.file(c.name), spec);
        RunResult run = run_tavlin({"encode", c.name, "out.png"}, {folder.path, {}});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, std::string("tavlin: ") + c.name + ": Can't convert BMP image: Invalid or unsupported image (4)\n");
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.png"))) << c.name;
    }
}

TEST(TavlinBatch, ConvertsEachInputIntoTheFolderAndReportsProgress)
{
    TempDir in, out;
    write_file(in.file("one.png"), read_file(pngsuite("basn0g08.png")));
    // Only the last extension is replaced, giving two.image.bmp. The input named "three" has none,
    // so it is recognised by its contents and .bmp is added.
    write_file(in.file("two.image.png"), read_file(pngsuite("basn3p02.png")));
    write_file(in.file("three"), read_file(pngsuite("basi6a08.png")));
    RunResult run = run_tavlin({"decode", "one.png", "two.image.png", "three", "-o", out.path}, {in.path, {}});
    EXPECT_EQ(run.status, 0) << run.err;
    // The names are expected in alphabetical order, not in the order of the inputs. The extra
    // parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(folder_names(out.path), (std::vector<std::string>{"one.bmp", "three.bmp", "two.image.bmp"}));
    EXPECT_NE(run.err.find("[1/3] one.png -> " + out.path + "/one.bmp"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("[3/3] three -> " + out.path + "/three.bmp"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("3 of 3 files converted"), std::string::npos) << run.err;

    // And back, into a folder named with a trailing slash.
    TempDir back;
    // The inputs are files the first run wrote, so this half depends on that one. Here -o comes
    // before the operands.
    run = run_tavlin({"encode", "-o", back.path + "/", out.file("one.bmp"), out.file("three.bmp")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(folder_names(back.path), (std::vector<std::string>{"one.png", "three.png"}));
}

TEST(TavlinBatch, StatusIsZeroOnlyWhenEveryFileConverted)
{
    TempDir in, out;
    write_file(in.file("good.png"), read_file(pngsuite("basn2c08.png")));
    write_file(in.file("bad.png"), text_bytes("no"));
    write_file(in.file("also.png"), read_file(pngsuite("basn0g01.png")));
    RunResult run = run_tavlin({"decode", "good.png", "bad.png", "also.png", "-o", out.path}, {in.path, {}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(folder_names(out.path), (std::vector<std::string>{"also.bmp", "good.bmp"}));
    EXPECT_NE(run.err.find("tavlin: bad.png: Can't load PNG image: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("2 of 3 files converted"), std::string::npos) << run.err;

    // One input with -o converts quietly.
    TempDir single;
    run = run_tavlin({"decode", "good.png", "-o", single.path}, {in.path, {}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folder_names(single.path), std::vector<std::string>{"good.bmp"});

    // Two inputs of one base name: the second may not replace the first's
    // output, and the command converts neither.
    TempDir other, same;
    write_file(other.file("good.png"), read_file(pngsuite("basn0g01.png")));
    run = run_tavlin({"decode", in.file("good.png"), other.file("good.png"), "-o", same.path});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(other.file("good.png") + ": Not written: "), std::string::npos) << run.err;
    EXPECT_TRUE(folder_names(same.path).empty());

    // An -o folder that isn't there: every file fails, by name.
    run = run_tavlin({"decode", "good.png", "also.png", "-o", in.file("nowhere")}, {in.path, {}});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(in.file("nowhere") + "/good.bmp: Can't save file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("0 of 2 files converted"), std::string::npos);
}

// A failure at any step leaves the target byte for byte and no temporary
// file; a success replaces it whole and keeps its permissions.
TEST(TavlinAtomic, TargetIsReplacedWholeOrNotAtAll)
{
    TempDir folder;
    // The first four bytes match the PNG signature and the fifth doesn't. The hex escape ends
    // after 89 because P is not a hex digit.
    write_file(folder.file("bad.png"), text_bytes("\x89PNG but no more"));
    DibSpec jpeg = patterned_spec(40, 8, 8, 24, 1);
    jpeg.compression = 4;
    write_bmp(folder.file("jpeg.bmp"), jpeg);
    write_bmp(folder.file("good.bmp"), patterned_spec(40, 9, 4, 8, 2));
    std::vector<uint8_t> old = text_bytes("the old contents");
    write_file(folder.file("target.bmp"), old);
    write_file(folder.file("target.png"), old);
    // Taken once every input and target is in place, so any further name that shows up later is a
    // leftover.
    std::vector<std::string> before = folder_names(folder.path);
    // The failures are a damaged PNG, a whole BMP with a compression that can't be converted, and
    // an input that doesn't exist. In each line the third word is the target that must survive.
    const std::vector<std::vector<std::string>> failing = {
        {"decode", "bad.png", "target.bmp"},
        {"encode", "jpeg.bmp", "target.png"},
        {"encode", "missing.bmp", "target.png"},
    };
    for (const std::vector<std::string> &args : failing) {
        RunResult run = run_tavlin(args, {folder.path, {}});
        EXPECT_EQ(run.status, 1) << args[1];
        EXPECT_EQ(read_file(folder.file(args[2])), old) << args[1];
        EXPECT_EQ(folder_names(folder.path), before) << "a temporary file is left after " << args[1];
    }
    // A target that is a folder can't be replaced: the temporary file goes.
    std::filesystem::create_directory(folder.file("dir.png"));
    // The input is good, so the conversion can get as far as putting the result in place, and only
    // that step fails.
    RunResult run = run_tavlin({"encode", "good.bmp", "dir.png"}, {folder.path, {}});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("dir.png: Can't save file"), std::string::npos) << run.err;
    // The one extra name is dir.png itself: five names before, six now. A forgotten temporary file
    // would make seven.
    EXPECT_EQ(folder_names(folder.path).size(), before.size() + 1);

    // 0640 is neither 0600 nor 0644, the modes a new file commonly gets, so finding it afterwards
    // means it was carried over from the old target.
    chmod(folder.file("target.png").c_str(), 0640);
    run = run_tavlin({"encode", "good.bmp", "target.png"}, {folder.path, {}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(read_png(folder.file("target.png")).ok);
    struct stat status;
    // Stops here on failure, because status would otherwise be read without having been filled in.
    ASSERT_EQ(stat(folder.file("target.png").c_str(), &status), 0);
    // The mask drops the file type bits that st_mode holds beside the permissions.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(folder_names(folder.path).size(), before.size() + 1);
}

// A file's size and a hash of its bytes (FNV-1a), short enough to show.
std::string file_digest(const std::string &path)
{
    std::vector<uint8_t> bytes = read_file(path);
    uint64_t hash = 14695981039346656037u;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 1099511628211u;
    return std::to_string(bytes.size()) + " bytes, " + std::to_string(hash);
}

// Every entry below root: its name, and a file's digest or a link's target.
std::map<std::string, std::string> tree_contents(const std::string &root)
{
    std::map<std::string, std::string> contents;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::filesystem::path &path = entry.path();
        std::string name = path.lexically_relative(root).string();
        if (std::filesystem::is_symlink(path)) {
            contents[name] = "link to " + std::filesystem::read_symlink(path).string();
        } else if (std::filesystem::is_regular_file(path)) {
            contents[name] = file_digest(path.string());
        } else {
            contents[name] = "folder";
        }
    }
    return contents;
}

// A folder of inputs reached by several names: a.png and a.bmp, a hard
// link and a symbolic link to each, and a link to the folder itself.
void make_linked_inputs(const TempDir &folder)
{
    write_file(folder.file("a.png"), read_file(pngsuite("basn2c08.png")));
    write_bmp(folder.file("a.bmp"), patterned_spec(40, 5, 3, 24, 4));
    for (const char *extension : {".png", ".bmp"}) {
        std::string target = std::string("a") + extension;
        std::filesystem::create_hard_link(folder.file(target), folder.file(std::string("hard") + extension));
        std::filesystem::create_symlink(target, folder.file(std::string("soft") + extension));
    }
    std::filesystem::create_directory_symlink(".", folder.file("here"));
}

// An output that is the input under any of its names is refused before
// anything is written: status 1, one line naming both, and every file (the
// links too) as it was, no temporary file beside them.
TEST(TavlinSameFile, AnOutputThatIsTheInputIsRefused)
{
    TempDir folder;
    make_linked_inputs(folder);
    struct Case {
        const char *command, *input, *output;
    };
    const Case cases[] = {
        {"decode", "a.png", "a.png"},
        {"decode", "a.png", "./a.png"},
        {"decode", "a.png", "here/a.png"},
        {"decode", "a.png", "hard.png"},
        {"decode", "a.png", "soft.png"}, // the output a link to the input
        {"decode", "soft.png", "a.png"}, // the input a link to the output
        {"decode", "soft.png", "hard.png"},
        {"encode", "a.bmp", "a.bmp"},
        {"encode", "./a.bmp", "a.bmp"},
        {"encode", "hard.bmp", "soft.bmp"},
    };
    std::map<std::string, std::string> before = tree_contents(folder.path);
    for (const Case &c : cases) {
        std::string shown = std::string(c.command) + " " + c.input + " " + c.output;
        RunResult run = run_tavlin({c.command, c.input, c.output}, {folder.path, {}});
        EXPECT_EQ(run.status, 1) << shown;
        EXPECT_EQ(run.err, std::string("tavlin: ") + c.input + ": Not written: " + c.output +
                               " is the same file as the input\n")
            << shown;
        EXPECT_EQ(tree_contents(folder.path), before) << shown;
    }
    // By its absolute name too, and as the one input of -o.
    RunResult run = run_tavlin({"encode", "a.bmp", folder.file("soft.bmp")}, {folder.path, {}});
    EXPECT_EQ(run.status, 1) << run.err;
    run = run_tavlin({"decode", "a.bmp", "-o", "."}, {folder.path, {}});
    EXPECT_EQ(run.err, "tavlin: a.bmp: Not written: ./a.bmp is the same file as the input\n");
    EXPECT_EQ(tree_contents(folder.path), before);
    // Another name that is no input converts.
    run = run_tavlin({"decode", "soft.png", "b.bmp"}, {folder.path, {}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(read_decoded_bmp(folder.file("b.bmp")).ok);
}

// A batch in which an output is one of the inputs, or two outputs are one
// file (by name, or an existing output linked to another), is refused as a
// whole: each clash on a line of its own, the summary, and nothing written.
TEST(TavlinSameFile, ABatchWhoseFilesMeetIsRefusedWhole)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines; // on standard error, the summary last
    };
    const std::vector<Case> cases = {
        {{"decode", "a.png", "sub/a.png", "b.png", "-o", "out"},
         {"sub/a.png: Not written: out/a.bmp is the output of a.png", "0 of 3 files converted"}},
        {{"decode", "b.png", "a.png", "a.bmp", "-o", "."},
         {"a.png: Not written: ./a.bmp is the same file as the input a.bmp",
          "a.bmp: Not written: ./a.bmp is the same file as the input", "0 of 3 files converted"}},
        {{"encode", "a.bmp", "a.png", "-o", "here"},
         {"a.bmp: Not written: here/a.png is the same file as the input a.png",
          "a.png: Not written: here/a.png is the same file as the input", "0 of 2 files converted"}},
        {{"decode", "a.png", "b.png", "-o", "hard"},
         {"b.png: Not written: hard/b.bmp is the same file as hard/a.bmp, the output of a.png",
          "0 of 2 files converted"}},
        {{"decode", "b.png", "a.png", "-o", "soft"},
         {"a.png: Not written: soft/a.bmp is the same file as soft/b.bmp, the output of b.png",
          "0 of 2 files converted"}},
    };
    for (const Case &c : cases) {
        TempDir folder;
        for (const char *name : {"a.png", "b.png", "sub/a.png"}) {
            std::filesystem::create_directories(std::filesystem::path(folder.file(name)).parent_path());
            write_file(folder.file(name), read_file(pngsuite("basn2c08.png")));
        }
        write_bmp(folder.file("a.bmp"), patterned_spec(40, 5, 3, 24, 4));
        write_bmp(folder.file("b.bmp"), patterned_spec(40, 3, 5, 24, 5));
        std::filesystem::create_directory(folder.file("out"));
        std::filesystem::create_directory_symlink(".", folder.file("here"));
        // Existing outputs that are one file: a hard link, a symbolic link.
        std::filesystem::create_directory(folder.file("hard"));
        write_file(folder.file("hard/a.bmp"), text_bytes("old"));
        std::filesystem::create_hard_link(folder.file("hard/a.bmp"), folder.file("hard/b.bmp"));
        std::filesystem::create_directory(folder.file("soft"));
        write_file(folder.file("soft/b.bmp"), text_bytes("old"));
        std::filesystem::create_symlink("b.bmp", folder.file("soft/a.bmp"));
        std::map<std::string, std::string> before = tree_contents(folder.path);

        RunResult run = run_tavlin(c.args, {folder.path, {}});
        std::string want;
        for (const std::string &line : c.lines)
            want += "tavlin: " + line + "\n";
        EXPECT_EQ(run.status, 1) << c.lines[0];
        EXPECT_EQ(run.err, want);
        EXPECT_EQ(tree_contents(folder.path), before) << c.lines[0];
    }
}

// The cases whose lines come and go: palette count, resolution in both
// units, a top-down height, the old-style header.
TEST(TavlinInfo, LinesComeAndGoAsTheImageHasThem)
{
    TempDir folder;
    std::vector<BmpKind> kinds = bmp_kinds();
    // Writes the bitmap of the named kind and returns what info prints for it. The name has to be
    // one of the kinds, because no file is written for any other.
    auto info_of = [&](const std::string &name) {
        for (const BmpKind &kind : kinds)
            if (kind.name == name)
                write_bmp(folder.file(name + ".bmp"), kind.spec);
        return run_tavlin({"info", folder.file(name + ".bmp")}).out;
    };
    // The File line repeats the path as it was given. This kind is compared as a whole text, which
    // fixes the order of all lines; the later checks look only at the lines that differ.
    std::string prefix_meter = "File: " + folder.file("meter.bmp") + "\n";
    EXPECT_EQ(info_of("meter"), prefix_meter +
                                    "File format: BMP\nColor type: RGB\nBits/pixel: 24\nInterlaced: No\n"
                                    "Compression: None\nDimensions: 6 x 6 pixels\n"
                                    "Resolution: 2835 x 2835 pixels/meter\n");
    EXPECT_EQ(info_of("halfres").find("Resolution"), std::string::npos);
    // Searching for neighbouring lines as one string also checks their order. The count is that of
    // the colours present, 5, and not the 16 that 4 bits could address.
    EXPECT_NE(info_of("short4").find("Color type: Palette\nColors in palette: 5\nBits/pixel: 4\n"), std::string::npos);
    // A top-down bitmap stores its height as a negative number, and info has to show it without
    // the sign.
    EXPECT_NE(info_of("topdown24").find("Dimensions: 10 x 4 pixels\n"), std::string::npos);
    // The old-style header has no field for the number of colours, so the count follows from the
    // depth: 8 bits give 256.
    EXPECT_NE(info_of("core8").find("File format: BMP (old-style)\nColor type: Palette\nColors in palette: 256\n"),
              std::string::npos);
    EXPECT_NE(info_of("rle4").find("Compression: RLE4\n"), std::string::npos);
    // This PNG gives its pixel density without a real unit, so the two numbers are only an aspect
    // ratio and the line says "pixels/unit" instead of "pixels/meter".
    std::string png = run_tavlin({"info", std::string(PNGSUITE_DIR) + "/cdfn2c08.png"}).out;
    EXPECT_NE(png.find("Compression: Deflate\nDimensions: 8 x 32 pixels\nResolution: 1 x 4 pixels/unit\n"),
              std::string::npos)
        << png;
    // Bits per pixel count all channels: four channels of 16 bits make 64.
    std::string interlaced = run_tavlin({"info", std::string(PNGSUITE_DIR) + "/basi6a16.png"}).out;
    EXPECT_NE(interlaced.find("Color type: RGBA\nBits/pixel: 64\nInterlaced: Yes\n"), std::string::npos) << interlaced;
}

} // namespace
