/* tavlin, the command-line converter: runs the command the line names on
   each input in turn, tells what failed on standard error, and ends with 0
   only when every file was done. */
#include "cli.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace {

typedef int (*Converter)(const char *input, const char *output, const CommandLine *line, int slot,
                         char *message);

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

/* Two inputs of the same base name would write the same output: the later
   one is refused instead of replacing the earlier one's result. */
int earlier_input_with_output(const CommandLine *line, int index, const char *output)
{
    char other[CLI_PATH_SIZE];
    for (int earlier = 0; earlier < index; earlier++)
        if (output_for(line, earlier, other) && strcmp(other, output) == 0)
            return earlier;
    return -1;
}

/* One input: its output name, the progress line, the conversion. */
int convert_one(const CommandLine *line, int index, Converter convert, int slot, char *message)
{
    const char *input = line->files[index];
    char output[CLI_PATH_SIZE];
    if (!output_for(line, index, output)) {
        format_message(message, "%s: No output name for it in %s", input, line->output_folder);
        return 0;
    }
    int count = input_count(line);
    if (count > 1)
        fprintf(stderr, "tavlin: [%d/%d] %s -> %s\n", index + 1, count, input, output);
    int earlier = earlier_input_with_output(line, index, output);
    if (earlier >= 0) {
        format_message(message, "%s: Not written: %s is the output of %s", input, output, line->files[earlier]);
        return 0;
    }
    return convert(input, output, line, slot, message);
}

int run_conversions(const CommandLine *line)
{
    Converter convert = line->command == COMMAND_DECODE ? decode_to_bmp : encode_to_png;
    int count = input_count(line);
    int failures = 0;
    char message[CLI_MESSAGE_SIZE];
    install_interrupt_cleanup();
    for (int index = 0; index < count; index++) {
        if (!convert_one(line, index, convert, 0, message)) {
            fprintf(stderr, "tavlin: %s\n", message);
            failures++;
        }
    }
    if (count > 1)
        fprintf(stderr, "tavlin: %d of %d files converted\n", count - failures, count);
    return failures == 0 ? EXIT_CONVERTED : EXIT_SOME_FAILED;
}

/* A standard stream that came closed gets /dev/null opened read-only in
   its place: no file the tool opens takes its number, and what is written
   to it fails, as it should. */
void guard_standard_streams(void)
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; descriptor++)
        if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", O_RDONLY);
}

/* What went to standard output has to get there: a write, flush or close
   that failed (a full disk, a closed stream) fails the command. */
int finish_standard_output(int status)
{
    int failed = fflush(stdout) != 0;
    int error = errno;
    failed |= ferror(stdout);
    if (fclose(stdout) != 0 && !failed) {
        failed = 1;
        error = errno;
    }
    if (!failed)
        return status;
    fprintf(stderr, "tavlin: Can't write to standard output (%s)\n", strerror(error));
    return EXIT_SOME_FAILED;
}

int run_command(const CommandLine *line)
{
    switch (line->command) {
    case COMMAND_HELP:
        print_help();
        return EXIT_CONVERTED;
    case COMMAND_VERSION:
        print_version();
        return EXIT_CONVERTED;
    case COMMAND_INFO:
        return run_info(line);
    default:
        return run_conversions(line);
    }
}

} // namespace

int main(int argc, char **argv)
{
    guard_standard_streams();
    CommandLine line;
    int status = parse_command_line(argc, argv, &line);
    if (status != EXIT_CONVERTED)
        return status;
    return finish_standard_output(run_command(&line));
}
