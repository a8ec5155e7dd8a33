// Conversions that must come back to what they started from: PngSuite
// decoded, encoded and decoded again keeps its pixels; BMP files of every
// kind, with their bits right after the colour table or further on, encode
// to exactly the PNG the library writes for the bitmap, and round-trip too.
// Each step is one batch run of the converter over every file.
#include <gtest/gtest.h>

#include <filesystem>

#include "bmp_kinds.h"
#include "encode_check.h"
#include "temp_dir.h"
#include "pngsuite.h"
#include "tool_runner.h"

namespace {

std::string stem(const std::string &path)
{
    return std::filesystem::path(path).stem().string();
}

std::vector<std::string> in_folder(const std::string &folder)
{
    std::vector<std::string> paths;
    for (const std::string &name : folder_names(folder))
        paths.push_back(folder + "/" + name);
    return paths;
}

// One batch run; its status must be 0.
void convert_all(const char *command, const std::vector<std::string> &inputs, const std::string &folder)
{
    std::vector<std::string> args = {command, "-o", folder, "--"};
    if (std::string(command) == "encode")
        args.insert(args.begin() + 1, {"--software", "Glimmerbox"});
    args.insert(args.end(), inputs.begin(), inputs.end());
    RunResult run = run_tavlin(args);
    ASSERT_EQ(run.status, 0) << command << ": " << run.err;
}

// decode, encode, decode: the two decodes give the same pixels.
void expect_round_trip(const std::vector<std::string> &pngs)
{
    TempDir first, second, third;
    ASSERT_NO_FATAL_FAILURE(convert_all("decode", pngs, first.path));
    ASSERT_NO_FATAL_FAILURE(convert_all("encode", in_folder(first.path), second.path));
    ASSERT_NO_FATAL_FAILURE(convert_all("decode", in_folder(second.path), third.path));
    for (const std::string &png : pngs) {
        BmpPixels before = read_decoded_bmp(first.file(stem(png) + ".bmp"));
        BmpPixels after = read_decoded_bmp(third.file(stem(png) + ".bmp"));
        ASSERT_TRUE(before.ok) << png << ": " << before.why;
        ASSERT_TRUE(after.ok) << png << ": " << after.why;
        EXPECT_EQ(after.width, before.width) << png;
        EXPECT_EQ(after.height, before.height) << png;
        EXPECT_TRUE(after.rgb == before.rgb) << png << ": pixels differ after the round trip";
    }
}

TEST(TavlinRoundTrip, PngSuiteKeepsItsPixels)
{
    expect_round_trip(pngsuite_files(false));
}

TEST(TavlinRoundTrip, BrokenPngSuiteFilesEachFailByName)
{
    TempDir out;
    std::vector<std::string> broken = pngsuite_files(true);
    std::vector<std::string> args = {"decode", "-o", out.path};
    args.insert(args.end(), broken.begin(), broken.end());
    RunResult run = run_tavlin(args);
    EXPECT_EQ(run.status, 1);
    for (const std::string &png : broken)
        EXPECT_NE(run.err.find(png + ": Can't load PNG image: "), std::string::npos) << png;
    EXPECT_NE(run.err.find("0 of " + std::to_string(broken.size()) + " files converted"), std::string::npos);
    EXPECT_TRUE(folder_names(out.path).empty());
}

TEST(TavlinRoundTrip, BmpsOfEveryKindEncodeAsTheLibraryDoesAndComeBack)
{
    TempDir bmps, pngs;
    std::vector<BmpKind> kinds = bmp_kinds();
    for (const BmpKind &kind : kinds) {
        write_bmp(bmps.file(kind.name + ".bmp"), kind.spec);
        write_bmp(bmps.file(kind.name + "-gap.bmp"), kind.spec, 22);
    }
    ASSERT_NO_FATAL_FAILURE(convert_all("encode", in_folder(bmps.path), pngs.path));
    for (const BmpKind &kind : kinds) {
        EncodeOutcome library = encode_dib(build_dib(kind.spec));
        ASSERT_EQ(library.result, CONV_OK) << kind.name << ": " << library.text;
        EXPECT_TRUE(read_file(pngs.file(kind.name + ".png")) == library.file) << kind.name;
        EXPECT_TRUE(read_file(pngs.file(kind.name + "-gap.png")) == library.file)
            << kind.name << " with its bits further on";
    }
    expect_round_trip(in_folder(pngs.path));
}

} // namespace
