// `tavlin` over many files and under signals: an interrupt removes every
// temporary file and leaves the targets as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "bmp_kinds.h"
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

// Waits until folder holds at least count temporary files.
bool wait_for_temps(const std::string &folder, size_t count)
{
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (temp_names(folder).size() < count) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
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

} // namespace
