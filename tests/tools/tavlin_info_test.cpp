// `tavlin info` against the viewer itself: for every PngSuite image and a
// BMP file of every kind, the lines the converter prints are the text that
// the viewer's Image Information dialog builds after opening the same file
// with its first-start settings, each tab a space and each CR LF a line feed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "viewer.h"

#include "bmp_kinds.h"
#include "temp_dir.h"
#include "pngsuite.h"
#include "tool_runner.h"

namespace {

// The dialog text in the converter's form.
std::string as_lines(const char *text)
{
    std::string lines;
    for (const char *p = text; *p; p++) {
        if (p[0] == '\r' && p[1] == '\n')
            continue;
        lines += *p == '\t' ? ' ' : *p;
    }
    return lines;
}

// What the viewer's dialog shows for the file, or "" when the viewer
// couldn't open it. The loaders are called as open_image_file calls them,
// by the file's first two bytes.
std::string viewer_info_text(const std::string &path)
{
    std::vector<uint8_t> bytes = read_file(path);
    if (bytes.size() < 2)
        return "";
    int opened = bytes[0] == 0x89 && bytes[1] == 0x50 ? open_png_file(NULL, path.c_str())
                 : bytes[0] == 'B' && bytes[1] == 'M' ? open_bmp_file(NULL, path.c_str())
                                                      : 0;
    if (!opened)
        return "";
    copy_text(viewer.file_path, sizeof viewer.file_path, path.c_str());
    char text[DIALOG_TEXT_SIZE];
    build_info_text(text, sizeof text);
    return as_lines(text);
}

// The blocks of one `tavlin info` run over many files, split at the empty
// lines between them.
std::vector<std::string> info_blocks(const std::string &out)
{
    std::vector<std::string> blocks;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find("\n\n", start);
        size_t stop = end == std::string::npos ? out.size() : end + 1;
        blocks.push_back(out.substr(start, stop - start));
        start = stop + (end == std::string::npos ? 0 : 1);
    }
    return blocks;
}

TEST(TavlinInfo, AgreesWithTheViewersImageInformationText)
{
    TempRegistry registry; // no stored settings: the viewer's defaults
    load_settings();
    TempDir folder;
    std::vector<std::string> files = pngsuite_files(false);
    for (const BmpKind &kind : bmp_kinds()) {
        write_bmp(folder.file(kind.name + ".bmp"), kind.spec);
        write_bmp(folder.file(kind.name + "-gap.bmp"), kind.spec, 10);
        files.push_back(folder.file(kind.name + ".bmp"));
        files.push_back(folder.file(kind.name + "-gap.bmp"));
    }
    std::vector<std::string> args = {"info"};
    args.insert(args.end(), files.begin(), files.end());
    RunResult run = run_tavlin(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> blocks = info_blocks(run.out);
    ASSERT_EQ(blocks.size(), files.size());
    for (size_t i = 0; i < files.size(); i++)
        EXPECT_EQ(blocks[i], viewer_info_text(files[i])) << files[i];
    free_image();
}

// A named pipe that no one writes to: every command refuses it at once
// (`timeout` ends a run that waits for a writer) and says why.
TEST(TavlinInputs, APipeIsRefusedAtOnce)
{
    TempDir folder;
    std::string fifo = folder.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::vector<std::string>> commands = {
        {"info", fifo}, {"decode", fifo, folder.file("out.bmp")}, {"encode", fifo, folder.file("out.png")}};
    for (const std::vector<std::string> &command : commands) {
        std::vector<std::string> args = {"10", TAVLIN_PATH};
        args.insert(args.end(), command.begin(), command.end());
        RunResult run = run_program("/usr/bin/timeout", args);
        EXPECT_EQ(run.status, 1) << command[0] << ": " << run.err;
        EXPECT_EQ(run.err, "tavlin: " + fifo + ": Can't read file (a pipe that no one writes to)\n") << command[0];
    }
    EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{"pipe"});
    // Nor any other file that isn't a regular one.
    RunResult run = run_tavlin({"info", "/dev/null", folder.path});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavlin: /dev/null: Can't open file (Not a regular file, or permission denied)\n"
                       "tavlin: " + folder.path + ": Can't open file (Not a regular file, or permission denied)\n");
}

// A pipe that is written to, such as the shell's <(command), is read once,
// to its end: the same lines as for the file itself, and the same
// conversions.
TEST(TavlinInputs, APipeWithAWriterIsRead)
{
    TempDir folder;
    std::string png = PNGSUITE_DIR "/basn3p08.png";
    write_bmp(folder.file("a.bmp"), bmp_kinds()[0].spec, 10);
    std::string tavlin = TAVLIN_PATH;
    for (const std::string &file : {png, folder.file("a.bmp")}) {
        RunResult direct = run_tavlin({"info", file});
        ASSERT_EQ(direct.status, 0) << direct.err;
        RunResult piped = run_program("/bin/bash", {"-c", tavlin + " info <(cat '" + file + "')"});
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.err, "");
        std::string lines = direct.out.substr(direct.out.find('\n'));
        EXPECT_EQ(piped.out.substr(piped.out.find('\n')), lines) << file; // all but the File line
    }
    std::string script = tavlin + " decode <(cat '" + png + "') '" + folder.file("p.bmp") + "' && " + tavlin +
                         " encode <(cat '" + folder.file("a.bmp") + "') '" + folder.file("b.png") + "'";
    RunResult converted = run_program("/bin/bash", {"-c", script});
    EXPECT_EQ(converted.status, 0) << converted.err;
    RunResult direct = run_tavlin({"decode", png, folder.file("d.bmp")});
    ASSERT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(read_file(folder.file("p.bmp")), read_file(folder.file("d.bmp")));
    EXPECT_GT(read_file(folder.file("b.png")).size(), 8u);
}

// A PNG file down a pipe is decoded from memory: with TMPDIR a folder that
// isn't there, where no temporary file could be made, info and decode still
// give what they give for the file itself, and TMPDIR's parent stays empty.
TEST(TavlinInputs, APngDownAPipeNeedsNoTemporaryFile)
{
    TempDir folder, temp;
    std::string png = PNGSUITE_DIR "/basn6a08.png";
    std::string tavlin = TAVLIN_PATH;
    RunOptions options;
    options.set = {"TMPDIR=" + temp.file("missing")};
    RunResult direct_info = run_tavlin({"info", png});
    ASSERT_EQ(direct_info.status, 0) << direct_info.err;
    RunResult piped_info = run_program("/bin/bash", {"-c", tavlin + " info <(cat '" + png + "')"}, options);
    ASSERT_EQ(piped_info.status, 0) << piped_info.err;
    EXPECT_EQ(piped_info.out.substr(piped_info.out.find('\n')), direct_info.out.substr(direct_info.out.find('\n')));
    RunResult direct = run_tavlin({"decode", "--image-bg", "--gamma", png, folder.file("d.bmp")});
    ASSERT_EQ(direct.status, 0) << direct.err;
    RunResult piped = run_program(
        "/bin/bash", {"-c", tavlin + " decode --image-bg --gamma <(cat '" + png + "') '" + folder.file("p.bmp") + "'"},
        options);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(read_file(folder.file("p.bmp")), read_file(folder.file("d.bmp")));
    EXPECT_TRUE(folder_names(temp.path).empty());
}

} // namespace
