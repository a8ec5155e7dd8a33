// Runs a built program as a user would, in a folder of the test's choosing,
// and gives its exit status and what it printed; or starts it, to be
// signalled meanwhile, and waits for it afterwards.
#ifndef GLIMMERBOX_TESTS_RUN_PROGRAM_H
#define GLIMMERBOX_TESTS_RUN_PROGRAM_H

#include <sys/types.h>

#include <string>
#include <vector>

struct RunResult {
    int status = -1;   // exit status, or -1 when the program didn't exit normally
    int signal = 0;    // the signal that ended it, or 0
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
    std::string stdout_file = {};      // for STDOUT_FILE
    std::vector<std::string> set = {}; // NAME=VALUE: environment variables it sees so
};

// Standard input is /dev/null.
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

#endif
