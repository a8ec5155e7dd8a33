/*
 * Runs a program in a forked child whose output goes to two temporary files, and collects them
 * once it has ended. Files, unlike pipes, can't fill up and block the child while nobody reads.
 * Each started program needs one wait_program call, which reaps the child, closes the descriptors
 * and deletes the files.
 */
#include "run_program.h"

#include "temp_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In the child: the streams to the two files, the folder, the environment,
// then the program. Only calls that are safe after fork.
[[noreturn]] void exec_child(const std::string &program, std::vector<char *> &argv, const RunOptions &options,
                             int out, int err)
{
    if (options.stdout_target == STDOUT_CLOSED) {
        close(STDOUT_FILENO);
    } else {
        int target = options.stdout_target == STDOUT_FILE ? open(options.stdout_file.c_str(), O_WRONLY) : out;
        if (target < 0)
            _exit(126);
        dup2(target, STDOUT_FILENO);
    }
    dup2(err, STDERR_FILENO);
    int nothing = open("/dev/null", O_RDONLY);
    if (nothing >= 0)
        dup2(nothing, STDIN_FILENO);
    // The folder changes after stdout_file is opened but before the exec, so a relative
    // stdout_file is found from the test's folder and a relative program path from the new one.
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
        _exit(126);
    // Unsetting comes first, so a name in both lists ends up set.
    for (const std::string &name : options.unset)
        unsetenv(name.c_str());
    for (const std::string &assignment : options.set)
        putenv(const_cast<char *>(assignment.c_str()));
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; 127 then shows up as the exit status, and 126 stands for a
    // failed setup step.
    _exit(127);
}

} // namespace

RunningProgram start_program(const std::string &program, const std::vector<std::string> &args,
                             const RunOptions &options)
{
    RunningProgram running;
    char out_name[] = "/tmp/glimmerbox-run-out-XXXXXX";
    char err_name[] = "/tmp/glimmerbox-run-err-XXXXXX";
    running.out = mkstemp(out_name);
    running.err = mkstemp(err_name);
    running.out_name = out_name;
    running.err_name = err_name;
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings of words, which must stay unchanged until the fork.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    running.pid = running.out >= 0 && running.err >= 0 ? fork() : -1;
    if (running.pid == 0)
        exec_child(program, argv, options, running.out, running.err);
    return running;
}

RunResult wait_program(RunningProgram *running)
{
    RunResult result;
    int status = 0;
    struct rusage usage = {};
    // The pid check matters: wait4 on -1 would reap some other child. Without a child the result
    // keeps its status of -1.
    if (running->pid > 0 && wait4(running->pid, &status, 0, &usage) == running->pid) {
        result.peak_kib = usage.ru_maxrss;
        if (WIFEXITED(status))
            result.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
    }
    close(running->out);
    close(running->err);
    // Opened anew by name, since the offset of running->out is shared with the child and has moved
    // with its writing.
    result.out = read_text_file(running->out_name);
    result.err = read_text_file(running->err_name);
    unlink(running->out_name.c_str());
    unlink(running->err_name.c_str());
    running->pid = -1;
    return result;
}

RunResult run_program(const std::string &program, const std::vector<std::string> &args, const RunOptions &options)
{
    RunningProgram running = start_program(program, args, options);
    return wait_program(&running);
}
