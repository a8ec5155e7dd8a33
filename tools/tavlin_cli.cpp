/* tavlin, the command-line converter: runs the command the line names on
   its inputs, tells what failed on standard error, and ends with 0 only
   when every file was done and everything it printed got out. */
#include "cli.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace {

#ifndef _WIN32
/* A standard stream that came closed gets /dev/null opened read-only in
   its place: no file the tool opens takes its number, and what is written
   to it fails, as it should. */
void guard_standard_streams(void)
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; descriptor++)
        if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", O_RDONLY);
}
#else
/* A Windows program started without a stream has no descriptor there that
   a file could take, and writing to the stream fails: nothing to do. */
void guard_standard_streams(void)
{
}
#endif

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
    case COMMAND_FRAMES:
        return run_frames(line);
    default:
        return run_conversions(line);
    }
}

} // namespace

int main(int argc, char **argv)
{
    guard_standard_streams();
    install_interrupt_cleanup();
    CommandLine line;
    int status = parse_command_line(argc, argv, &line);
    if (status != EXIT_CONVERTED)
        return status;
    return finish_standard_output(run_command(&line));
}
