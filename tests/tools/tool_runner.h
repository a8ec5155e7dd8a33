// Runs a built program as a user would, in a folder of the test's
// choosing, and gives its exit status and what it printed; and reads the
// BMP files that `tavlin decode` writes back into plain pixels.
#ifndef GLIMMERBOX_TESTS_TOOL_RUNNER_H
#define GLIMMERBOX_TESTS_TOOL_RUNNER_H

#include <stdint.h>

#include <string>
#include <vector>

#include <sys/types.h>

struct RunResult {
    int status = -1; // exit status, or -1 when the program didn't exit normally
    int signal = 0;  // the signal that ended it, or 0
    long peak_kib = 0; // its largest resident set
    std::string out;
    std::string err;
};

// Where the program's standard output goes.
enum StdoutTarget {
    STDOUT_CAPTURED, // into RunResult::out
    STDOUT_FILE,     // into RunOptions::stdout_file (/dev/full, say)
    STDOUT_CLOSED,   // nowhere: the descriptor is closed
};

struct RunOptions {
    std::string folder;              // working folder; empty: the test's own
    std::vector<std::string> unset;  // environment variables the program must not see
    StdoutTarget stdout_target = STDOUT_CAPTURED;
    std::string stdout_file = {};   // for STDOUT_FILE
    std::vector<std::string> set = {}; // NAME=VALUE: environment variables it sees so
};

RunResult run_program(const std::string &program, const std::vector<std::string> &args,
                      const RunOptions &options = RunOptions());

// A program started and not yet waited for, to be signalled meanwhile.
struct RunningProgram {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    std::string out_name;
    std::string err_name;
};

RunningProgram start_program(const std::string &program, const std::vector<std::string> &args,
                             const RunOptions &options = RunOptions());
RunResult wait_program(RunningProgram *running);
RunningProgram start_tavlin(const std::vector<std::string> &args, const RunOptions &options = RunOptions());

// The converter under test (its path comes from the build).
RunResult run_tavlin(const std::vector<std::string> &args, const RunOptions &options = RunOptions());

// A BMP file as Save As BMP writes it, checked and read back.
struct BmpPixels {
    bool ok = false;
    std::string why;           // what was wrong with the file, when not ok
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb; // 0xRRGGBB, top row first
};

// Reads a BMP with a 40-byte header at 1, 4, 8 or 24 bits per pixel, and
// checks its file header against the file: bfSize its length, the reserved
// fields 0, bfOffBits right after the colour table.
BmpPixels read_decoded_bmp(const std::string &path);

// The names in a folder, sorted.
std::vector<std::string> folder_names(const std::string &folder);

// PngSuite's files whose names start (or don't start) with 'x', the broken ones.
std::vector<std::string> pngsuite_files(bool broken);

#endif
