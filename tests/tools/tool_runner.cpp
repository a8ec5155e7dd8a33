#include "tool_runner.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
        _exit(126);
    for (const std::string &name : options.unset)
        unsetenv(name.c_str());
    for (const std::string &assignment : options.set)
        putenv(const_cast<char *>(assignment.c_str()));
    execv(program.c_str(), argv.data());
    _exit(127);
}

uint32_t le(const std::string &bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; i--)
        value = value << 8 | (uint8_t)bytes[at + i];
    return value;
}

// The index or colour of pixel x in a row.
uint32_t pixel_at(const std::string &bytes, size_t row, int x, int bit_count, size_t table)
{
    if (bit_count == 24) {
        size_t at = row + 3 * (size_t)x;
        return le(bytes, at, 3);
    }
    int per_byte = 8 / bit_count;
    uint8_t byte = (uint8_t)bytes[row + x / per_byte];
    int shift = 8 - bit_count * (x % per_byte + 1);
    int index = byte >> shift & ((1 << bit_count) - 1);
    return le(bytes, table + 4 * (size_t)index, 3);
}

BmpPixels refuse(const std::string &why)
{
    BmpPixels pixels;
    pixels.why = why;
    return pixels;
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
    if (running->pid > 0 && wait4(running->pid, &status, 0, &usage) == running->pid) {
        result.peak_kib = usage.ru_maxrss;
        if (WIFEXITED(status))
            result.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
    }
    close(running->out);
    close(running->err);
    result.out = slurp(running->out_name);
    result.err = slurp(running->err_name);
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

RunningProgram start_tavlin(const std::vector<std::string> &args, const RunOptions &options)
{
    return start_program(TAVLIN_PATH, args, options);
}

RunResult run_tavlin(const std::vector<std::string> &args, const RunOptions &options)
{
    return run_program(TAVLIN_PATH, args, options);
}

BmpPixels read_decoded_bmp(const std::string &path)
{
    std::string bytes = slurp(path);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return refuse("no BMP file header");
    if (le(bytes, 2, 4) != bytes.size() || le(bytes, 6, 4) != 0 || le(bytes, 14, 4) != 40)
        return refuse("bfSize, the reserved fields or the header size wrong");
    int width = (int)le(bytes, 18, 4);
    int height = (int)le(bytes, 22, 4);
    int bit_count = (int)le(bytes, 28, 2);
    uint32_t colors = le(bytes, 46, 4);
    if (bit_count != 24 && colors == 0)
        colors = 1u << bit_count;
    size_t table = 54;
    size_t bits = table + 4 * (size_t)colors;
    if (le(bytes, 10, 4) != bits || width <= 0 || height == 0)
        return refuse("bfOffBits not right after the colour table");
    size_t stride = ((size_t)width * bit_count + 31) / 32 * 4;
    int rows = height < 0 ? -height : height;
    if (bits + stride * rows > bytes.size())
        return refuse("rows past the end of the file");
    BmpPixels pixels;
    pixels.ok = true;
    pixels.width = width;
    pixels.height = rows;
    for (int y = 0; y < rows; y++) {
        size_t row = bits + stride * (size_t)(height < 0 ? y : rows - 1 - y);
        for (int x = 0; x < width; x++)
            pixels.rgb.push_back(pixel_at(bytes, row, x, bit_count, table));
    }
    return pixels;
}

std::vector<std::string> folder_names(const std::string &folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> pngsuite_files(bool broken)
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(PNGSUITE_DIR)) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".png" && (name[0] == 'x') == broken)
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}
