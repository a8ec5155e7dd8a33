/* decode and encode over their inputs: one conversion per input, run by
   up to -j workers at once, each on a file of its own, so that every output
   is the same whatever the number of workers. Each worker holds one image
   at a time. What the workers have to say goes through one place, a whole
   line at a time, and the summary comes once every worker has ended.
   A command line that would write over one of its own inputs, or write one
   file twice, converts nothing at all: every output is checked against
   every input and every other output before the first worker starts. */
#include "cli.h"
#include "turn.h"
#include "viewer_core.h"


#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

typedef int (*Converter)(const char *input, const char *output, const CommandLine *line, char *message);

/* What an input is to become, worked out before any conversion starts. */
struct PlannedFile {
    std::string output;  /* empty: there is no name for it */
    std::string refusal; /* why the output is another file of the command line's, or empty */
};

/* Files by their identity (file_identity): the first input that has it. */
typedef std::unordered_map<std::string, int> FilesByIdentity;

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

/* The output for input number index: the second operand (a name too long
   to save under fails as the output's), or the input's name in the -o
   folder; empty when there is no such name. */
std::string output_for(const CommandLine *line, int index)
{
    if (!line->output_folder)
        return line->files[1];
    const char *extension = line->command == COMMAND_DECODE ? ".bmp" : ".png";
    char output[CLI_PATH_SIZE];
    if (!output_path_in_folder(line->files[index], line->output_folder, extension, output))
        return std::string();
    return output;
}

/* Why input number index may not write its output, whose identity is
   given: the output is that input itself or another input, or an earlier
   input's output (two inputs of one base name, or a link between two
   outputs). Empty when it is none of them. */
std::string output_refusal(const Batch *batch, int index, const std::string &identity,
                           const std::vector<std::string> &input_identities, const FilesByIdentity &inputs,
                           const FilesByIdentity &outputs)
{
    char **files = batch->line->files;
    const char *input = files[index];
    const std::string &output = batch->plan[(size_t)index].output;
    char message[CLI_MESSAGE_SIZE];
    auto other_input = inputs.find(identity);
    auto earlier_output = outputs.find(identity);
    if (input_identities[(size_t)index] == identity) {
        format_message(message, "%s: Not written: %s is the same file as the input", input, output.c_str());
    } else if (other_input != inputs.end()) {
        format_message(message, "%s: Not written: %s is the same file as the input %s", input, output.c_str(),
                       files[other_input->second]);
    } else if (earlier_output != outputs.end()) {
        int earlier = earlier_output->second;
        const std::string &earlier_name = batch->plan[(size_t)earlier].output;
        if (earlier_name == output)
            format_message(message, "%s: Not written: %s is the output of %s", input, output.c_str(), files[earlier]);
        else
            format_message(message, "%s: Not written: %s is the same file as %s, the output of %s", input,
                           output.c_str(), earlier_name.c_str(), files[earlier]);
    } else {
        return std::string();
    }
    return message;
}

/* Every input's output, and whether it may be written: an output must be
   none of the inputs (by any name: links are followed, and so are hard
   links by the file's own identity) and no other input's output. */
void plan_outputs(Batch *batch)
{
    std::vector<std::string> input_identities((size_t)batch->count);
    FilesByIdentity inputs, outputs;
    for (int index = 0; index < batch->count; index++) {
        input_identities[(size_t)index] = file_identity(batch->line->files[index]);
        inputs.emplace(input_identities[(size_t)index], index);
    }
    batch->plan.resize((size_t)batch->count);
    for (int index = 0; index < batch->count; index++) {
        PlannedFile &file = batch->plan[(size_t)index];
        file.output = output_for(batch->line, index);
        if (file.output.empty())
            continue;
        std::string identity = file_identity(file.output.c_str());
        file.refusal = output_refusal(batch, index, identity, input_identities, inputs, outputs);
        outputs.emplace(identity, index);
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

/* Reports every output that may not be written; true when there was one,
   and then no file is converted. */
bool refuse_planned_clashes(Batch *batch)
{
    for (int index = 0; index < batch->count; index++) {
        const PlannedFile &file = batch->plan[(size_t)index];
        if (!file.refusal.empty())
            report_file(batch, index, NULL, file.refusal.c_str());
    }
    return batch->failures > 0;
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

int worker_count(const CommandLine *line, int count)
{
    int jobs = line->jobs > 0 ? line->jobs : processor_count();
    if (jobs > CLI_MAX_JOBS)
        jobs = CLI_MAX_JOBS;
    return jobs < count ? jobs : count;
}

/* Starts the workers, as many as the system gives, and waits for them all;
   with none to be had, this thread is the one worker. */
DWORD WINAPI worker_thread(LPVOID parameter)
{
    run_worker(static_cast<Batch *>(parameter));
    return 0;
}

void run_workers(Batch *batch, int wanted)
{
    std::vector<HANDLE> workers;
    for (int started = 0; started < wanted; started++) {
        HANDLE worker = CreateThread(NULL, 0, worker_thread, batch, 0, NULL);
        if (!worker)
            break;
        workers.push_back(worker);
    }
    if (workers.empty())
        run_worker(batch);
    for (HANDLE worker : workers) {
        WaitForSingleObject(worker, INFINITE);
        CloseHandle(worker);
    }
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
    int converted = 0;
    if (!refuse_planned_clashes(&batch)) {
        run_workers(&batch, worker_count(line, batch.count));
        converted = batch.count - batch.failures;
    }
    if (batch.count > 1)
        fprintf(stderr, "tavlin: %d of %d files converted\n", converted, batch.count);
    return converted == batch.count ? EXIT_CONVERTED : EXIT_SOME_FAILED;
}
