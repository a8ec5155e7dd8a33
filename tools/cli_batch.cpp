/* decode and encode over their inputs: one conversion per input, run by
   up to -j workers at once, each on a file of its own, so that every output
   is the same whatever the number of workers. Each worker holds one image
   at a time. What the workers have to say goes through one place, a whole
   line at a time, and the summary comes once every worker has ended. */
#include "cli.h"

#include <string.h>

#include <bit>

#include <atomic>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

typedef int (*Converter)(const char *input, const char *output, const CommandLine *line, char *message);

/* What an input is to become, worked out before any conversion starts. */
struct PlannedFile {
    std::string output; /* empty: there is no name for it */
    int earlier;        /* the earlier input with the same output, or -1 */
};

struct Batch {
    const CommandLine *line;
    Converter convert;
    int count;
    std::vector<PlannedFile> plan;
    std::atomic<int> next;   /* the next input to start */
    std::mutex report_lock;  /* standard error and failures */
    int failures;
};

int input_count(const CommandLine *line)
{
    return line->output_folder ? line->file_count : 1;
}

/* The output for input number index: the second operand, or the input's
   name in the -o folder. */
int output_for(const CommandLine *line, int index, char *output)
{
    const char *extension = line->command == COMMAND_DECODE ? ".bmp" : ".png";
    if (!line->output_folder) {
        snprintf(output, CLI_PATH_SIZE, "%s", line->files[1]);
        return strlen(line->files[1]) < CLI_PATH_SIZE;
    }
    return output_path_in_folder(line->files[index], line->output_folder, extension, output);
}

/* Every input's output. Two inputs of the same base name would write the
   same output: the later one is refused instead of replacing the earlier
   one's result, whichever of them a worker gets to first. */
void plan_outputs(Batch *batch)
{
    std::unordered_map<std::string, int> first_with;
    char output[CLI_PATH_SIZE];
    batch->plan.resize((size_t)batch->count);
    for (int index = 0; index < batch->count; index++) {
        PlannedFile &file = batch->plan[(size_t)index];
        file.earlier = -1;
        if (!output_for(batch->line, index, output))
            continue;
        file.output = output;
        auto found = first_with.emplace(file.output, index);
        if (!found.second)
            file.earlier = found.first->second;
    }
}

/* The one place that writes what a file came to: in a batch its progress
   line, then its failure when it failed. */
void report_file(Batch *batch, int index, const char *output, const char *failure)
{
    std::lock_guard<std::mutex> guard(batch->report_lock);
    if (output && batch->count > 1)
        fprintf(stderr, "tavlin: [%d/%d] %s -> %s\n", index + 1, batch->count, batch->line->files[index], output);
    if (failure) {
        fprintf(stderr, "tavlin: %s\n", failure);
        batch->failures++;
    }
}

void convert_one(Batch *batch, int index)
{
    const CommandLine *line = batch->line;
    const char *input = line->files[index];
    const PlannedFile &file = batch->plan[(size_t)index];
    const char *output = file.output.empty() ? NULL : file.output.c_str();
    char message[CLI_MESSAGE_SIZE];
    int converted = 0;
    if (!output)
        format_message(message, "%s: No output name for it in %s", input, line->output_folder);
    else if (file.earlier >= 0)
        format_message(message, "%s: Not written: %s is the output of %s", input, output, line->files[file.earlier]);
    else
        converted = batch->convert(input, output, line, message);
    report_file(batch, index, output, converted ? NULL : message);
}

/* A worker takes the next input until none is left. */
void run_worker(Batch *batch)
{
    for (;;) {
        int index = batch->next.fetch_add(1);
        if (index >= batch->count || interrupted())
            return;
        convert_one(batch, index);
    }
}

/* The processors this process may run on. */
int default_jobs(void)
{
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return std::popcount((uint64_t)process);
    unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? (int)processors : 1;
}

int worker_count(const CommandLine *line, int count)
{
    int jobs = line->jobs > 0 ? line->jobs : default_jobs();
    if (jobs > CLI_MAX_JOBS)
        jobs = CLI_MAX_JOBS;
    return jobs < count ? jobs : count;
}

/* Starts the workers, as many as the system gives, and waits for them all;
   with none to be had, this thread is the one worker. */
void run_workers(Batch *batch, int wanted)
{
    std::vector<std::thread> workers;
    for (int started = 0; started < wanted; started++) {
        try {
            workers.emplace_back(run_worker, batch);
        } catch (const std::system_error &) {
            break;
        }
    }
    if (workers.empty())
        run_worker(batch);
    for (std::thread &worker : workers)
        worker.join();
}

} // namespace

int run_conversions(const CommandLine *line)
{
    Batch batch;
    batch.line = line;
    batch.convert = line->command == COMMAND_DECODE ? decode_to_bmp : encode_to_png;
    batch.count = input_count(line);
    batch.next = 0;
    batch.failures = 0;
    plan_outputs(&batch);
    run_workers(&batch, worker_count(line, batch.count));
    if (batch.count > 1)
        fprintf(stderr, "tavlin: %d of %d files converted\n", batch.count - batch.failures, batch.count);
    return batch.failures == 0 ? EXIT_CONVERTED : EXIT_SOME_FAILED;
}
