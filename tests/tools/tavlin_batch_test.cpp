// `tavlin` over many files at once and under signals: the same outputs for
// any number of workers, whole lines on standard error, a bounded memory,
// and an interrupt that removes every temporary file and leaves the
// targets as they were.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "bmp_kinds.h"
#include "encode_check.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace {

// Photo-sized noise: its conversion to PNG takes a good second, long after
// its temporary file has appeared.
void write_slow_bmp(const std::string &path, uint32_t seed)
{
    write_bmp(path, patterned_spec(40, 2000, 1500, 24, seed));
}

// The temporary files in folder: the names that start with a dot.
std::vector<std::string> temp_names(const std::string &folder)
{
    std::vector<std::string> temps;
    for (const std::string &name : folder_names(folder))
        if (name[0] == '.')
            temps.push_back(name);
    return temps;
}

// Waits until folder holds at least count temporary files (or names
// starting with prefix).
bool wait_for_temps(const std::string &folder, size_t count, const std::string &prefix = ".")
{
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto found = [&]() {
        size_t seen = 0;
        for (const std::string &name : folder_names(folder))
            seen += name.rfind(prefix, 0) == 0;
        return seen;
    };
    while (found() < count) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<std::string> with_args(std::vector<std::string> args, const std::vector<std::string> &more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Every file of two folders, byte for byte the same.
void expect_same_files(const std::string &one, const std::string &other, const std::string &what)
{
    std::vector<std::string> names = folder_names(one);
    ASSERT_EQ(folder_names(other), names) << what;
    for (const std::string &name : names)
        EXPECT_EQ(read_file(one + "/" + name), read_file(other + "/" + name)) << name << ", " << what;
}

// Every line on standard error is whole: a progress line for each input,
// the failure of a failed one right after its own, then the summary.
void expect_whole_lines(const std::string &err, const std::vector<std::string> &inputs,
                        const std::set<std::string> &failing, const std::string &what)
{
    const std::regex progress(R"(tavlin: \[(\d+)/(\d+)\] (\S+) -> \S+)");
    std::set<std::string> seen;
    std::string failed_input;
    size_t start = 0, end;
    int lines = 0;
    while ((end = err.find('\n', start)) != std::string::npos) {
        std::string text = err.substr(start, end - start);
        start = end + 1;
        lines++;
        std::smatch match;
        if (!failed_input.empty()) {
            EXPECT_EQ(text.rfind("tavlin: " + failed_input + ": ", 0), 0u) << text << ", " << what;
            failed_input.clear();
        } else if (std::regex_match(text, match, progress)) {
            std::string input = match[3];
            EXPECT_EQ(inputs.at(std::stoul(match[1]) - 1), input) << what;
            EXPECT_EQ(std::stoul(match[2]), inputs.size()) << what;
            EXPECT_TRUE(seen.insert(input).second) << input << " twice, " << what;
            if (failing.count(input))
                failed_input = input;
        } else {
            std::string summary = "tavlin: " + std::to_string(inputs.size() - failing.size()) + " of " +
                                  std::to_string(inputs.size()) + " files converted";
            EXPECT_EQ(text, summary) << what;
            EXPECT_EQ(start, err.size()) << "the summary comes last, " << what;
        }
    }
    EXPECT_EQ(start, err.size()) << "a line without its end, " << what;
    EXPECT_EQ(seen.size(), inputs.size()) << what;
    EXPECT_EQ(lines, (int)(inputs.size() + failing.size() + 1)) << what;
}

// A batch that mixes every kind of BMP file (RLE among them), several of
// each with and without a gap before the bits, and some broken ones: the
// outputs, and the PNGs decoded back, are the same bytes whatever -j says,
// and each failure is told in whole lines. Threads share the library and
// the platform's memory, files and GDI here (the ThreadSanitizer build
// runs this test).
TEST(TavlinBatch, EveryKindGivesTheSameBytesForAnyJobs)
{
    TempDir in;
    std::vector<std::string> inputs;
    std::set<std::string> failing;
    int copy = 0;
    for (int round = 0; round < 4; round++) {
        for (const BmpKind &kind : bmp_kinds()) {
            std::string name = kind.name + "-" + std::to_string(copy++) + ".bmp";
            write_bmp(in.file(name), kind.spec, round % 2 ? 20 : 0);
            inputs.push_back(name);
        }
        std::string broken = "broken-" + std::to_string(round) + ".bmp";
        write_file(in.file(broken), {'B', 'M', 1, 2, 3});
        inputs.push_back(broken);
        failing.insert(broken);
    }
    write_bmp(in.file("photo.bmp"), patterned_spec(40, 300, 200, 24, 5));
    inputs.push_back("photo.bmp");

    TempDir one, back_one;
    RunResult run = run_tavlin(with_args({"encode", "-j", "1", "-o", one.path}, inputs), {in.path, {}});
    ASSERT_EQ(run.status, 1) << run.err;
    expect_whole_lines(run.err, inputs, failing, "-j 1");
    std::vector<std::string> pngs;
    for (const std::string &name : folder_names(one.path))
        pngs.push_back(one.file(name));
    ASSERT_EQ(pngs.size(), inputs.size() - failing.size());
    run = run_tavlin(with_args({"decode", "-j", "1", "-o", back_one.path}, pngs));
    ASSERT_EQ(run.status, 0) << run.err;

    for (const std::vector<std::string> &jobs : {std::vector<std::string>{"-j", "3"}, {"-j", "16"}, {}}) {
        std::string what = jobs.empty() ? "default -j" : "-j " + jobs[1];
        TempDir many, back_many;
        run = run_tavlin(with_args(with_args({"encode", "-o", many.path}, jobs), inputs), {in.path, {}});
        EXPECT_EQ(run.status, 1) << what;
        EXPECT_EQ(run.err.find("ThreadSanitizer"), std::string::npos) << run.err;
        expect_whole_lines(run.err, inputs, failing, what);
        expect_same_files(one.path, many.path, what);
        run = run_tavlin(with_args(with_args({"decode", "-o", back_many.path}, jobs), pngs));
        EXPECT_EQ(run.status, 0) << run.err;
        expect_same_files(back_one.path, back_many.path, what + ", decoded");
    }
}

TEST(TavlinBatch, JobsMustBeAWholeNumberFrom1To256)
{
    TempDir folder;
    write_bmp(folder.file("a.bmp"), patterned_spec(40, 4, 4, 24, 1));
    for (const char *jobs : {"0", "257", "1000", "-1", "x", "2x", ""}) {
        RunResult run = run_tavlin({"encode", "a.bmp", "-o", ".", "-j", jobs}, {folder.path, {}});
        EXPECT_EQ(run.status, 2) << jobs;
        EXPECT_NE(run.err.find("bad value '" + std::string(jobs) + "' for option '-j'"), std::string::npos)
            << run.err;
    }
    EXPECT_EQ(run_tavlin({"encode", "a.bmp", "-o", ".", "-j"}, {folder.path, {}}).status, 2);
    EXPECT_EQ(run_tavlin({"info", "a.bmp", "-j", "2"}, {folder.path, {}}).status, 2);
    RunResult run = run_tavlin({"encode", "a.bmp", "-o", ".", "-j", "256"}, {folder.path, {}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(folder_names(folder.path), (std::vector<std::string>{"a.bmp", "a.png"}));
}

// Each worker holds one image at a time: a batch of six under -j 2 needs
// about one image more than a single conversion, never all six.
TEST(TavlinBatch, AtMostJobsImagesInMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory hides the images'";
#endif
    TempDir in, out;
    const long image_kib = 1500 * 1000 * 3 / 1024;
    std::vector<std::string> inputs;
    for (int i = 0; i < 6; i++) {
        inputs.push_back("big" + std::to_string(i) + ".bmp");
        write_bmp(in.file(inputs.back()), patterned_spec(40, 1500, 1000, 24, 60 + i));
    }
    RunResult single = run_tavlin({"encode", "-o", out.path, inputs[0]}, {in.path, {}});
    ASSERT_EQ(single.status, 0) << single.err;
    RunResult batch = run_tavlin(with_args({"encode", "-j", "2", "-o", out.path}, inputs), {in.path, {}});
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_LT(batch.peak_kib, single.peak_kib + 3 * image_kib) << "single " << single.peak_kib;
}

TEST(TavlinInterrupt, ASignalRemovesTheTemporaryFileAndLeavesTheTarget)
{
    for (int sig : {SIGINT, SIGTERM}) {
        TempDir folder;
        write_slow_bmp(folder.file("slow.bmp"), 7);
        std::vector<uint8_t> old = {'o', 'l', 'd'};
        write_file(folder.file("target.png"), old);
        RunningProgram running = start_tavlin({"encode", "slow.bmp", "target.png"}, {folder.path, {}});
        ASSERT_TRUE(wait_for_temps(folder.path, 1)) << strsignal(sig);
        kill(running.pid, sig);
        RunResult run = wait_program(&running);
        EXPECT_EQ(run.signal, sig) << run.err;
        EXPECT_EQ(folder_names(folder.path), (std::vector<std::string>{"slow.bmp", "target.png"})) << strsignal(sig);
        EXPECT_EQ(read_file(folder.file("target.png")), old) << strsignal(sig);
    }
}

// A PNG file that comes down a pipe is read into memory, where it is
// decoded: an interrupt while the pipe is still open (its writer is the test,
// which closes it only afterwards) leaves no file behind, in TMPDIR or
// beside the output.
TEST(TavlinInterrupt, AnInterruptWhileAPipeIsReadLeavesNothing)
{
    TempDir folder, temp;
    write_slow_bmp(folder.file("slow.bmp"), 9);
    ASSERT_EQ(run_tavlin({"encode", "--interlace", "slow.bmp", "slow.png"}, {folder.path, {}}).status, 0);
    std::vector<uint8_t> png = read_file(folder.file("slow.png"));
    ASSERT_EQ(mkfifo(folder.file("pipe").c_str(), 0600), 0);
    // Open for reading and writing, so that tavlin finds a writer there.
    int pipe = open(folder.file("pipe").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(pipe, 0);
    RunOptions options{folder.path, {}};
    options.set = {"TMPDIR=" + temp.path};
    RunningProgram running = start_tavlin({"decode", "pipe", "out.bmp"}, options);
    std::thread writer([&]() {
        for (size_t put = 0; put < png.size();) {
            ssize_t n = write(pipe, png.data() + put, png.size() - put);
            if (n <= 0)
                break;
            put += (size_t)n;
        }
    });
    writer.join(); // all of it in the pipe or taken: tavlin waits for the pipe's end
    kill(running.pid, SIGTERM);
    RunResult run = wait_program(&running);
    close(pipe);
    EXPECT_EQ(run.signal, SIGTERM) << run.err;
    EXPECT_TRUE(folder_names(temp.path).empty());
    EXPECT_EQ(folder_names(folder.path), (std::vector<std::string>{"pipe", "slow.bmp", "slow.png"}));
}

// Ctrl+C in a batch: no temporary file stays, every output there is whole,
// the inputs stay, and the status is the interrupt's.
TEST(TavlinInterrupt, AnInterruptedBatchLeavesOnlyWholeOutputs)
{
    TempDir in, out;
    std::vector<std::string> inputs;
    for (int i = 0; i < 8; i++) {
        inputs.push_back("slow" + std::to_string(i) + ".bmp");
        write_slow_bmp(in.file(inputs.back()), 20 + i);
    }
    RunningProgram running = start_tavlin(with_args({"encode", "-j", "3", "-o", out.path}, inputs), {in.path, {}});
    ASSERT_TRUE(wait_for_temps(out.path, 3));
    kill(running.pid, SIGINT);
    RunResult run = wait_program(&running);
    EXPECT_EQ(run.signal, SIGINT) << run.err;
    EXPECT_TRUE(temp_names(out.path).empty());
    EXPECT_LT(folder_names(out.path).size(), inputs.size()) << "the batch went on after the interrupt";
    for (const std::string &name : folder_names(out.path))
        EXPECT_TRUE(read_png(out.file(name)).ok) << name;
    EXPECT_EQ(folder_names(in.path).size(), inputs.size());
}

} // namespace
