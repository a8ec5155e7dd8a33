/* tavlin on the command line: PNG files to BMP files and back, and the
   properties the viewer's Image Information dialog lists. Plain code on the
   library and the C run-time; no window system. */
#ifndef TAVLIN_CLI_H
#define TAVLIN_CLI_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "bmp_file.h"
#include "tavlin.h"

#include <string>

/* Paths the tool builds (outputs in a folder, temporary files). */
#define CLI_PATH_SIZE 4096
/* One line of report on standard error: two paths and a library message. */
#define CLI_MESSAGE_SIZE (2 * CLI_PATH_SIZE + 200)

/* Most conversions that run at once, whatever -j asks. */
#define CLI_MAX_JOBS 256

/* Exit statuses. */
#define EXIT_CONVERTED 0
#define EXIT_SOME_FAILED 1
#define EXIT_USAGE 2

enum CliCommand {
    COMMAND_NONE,
    COMMAND_HELP,
    COMMAND_VERSION,
    COMMAND_DECODE,
    COMMAND_ENCODE,
    COMMAND_INFO,
    COMMAND_FRAMES,
};

/* What the command line asks for. files points into argv, reordered so
   that the file operands come first. */
struct CommandLine {
    CliCommand command;
    uint32_t decode_flags;
    uint8_t bg_red, bg_green, bg_blue;
    uint32_t encode_flags;
    const char *software; /* null: no Software text */
    const char *output_folder; /* -o DIR, or null */
    int jobs; /* -j N: conversions at once; 0: one per processor */
    char **files;
    int file_count;
};

/* An input file opened once: its kind (FILE_KIND_*), its block when it is
   a BMP file, and when it is a PNG file what the library decodes: the file
   by its name, or what came down a pipe, in memory (png_bytes, from malloc,
   freed by close_image_input). */
struct ImageInput {
    int kind;
    BmpBlock bmp;
    char png_path[CLI_PATH_SIZE];
    unsigned char *png_bytes; /* null: the PNG input is the file png_path */
    size_t png_size;
};

/* cli_args.cpp: gives EXIT_CONVERTED with *line filled, or EXIT_USAGE
   after printing why (and the usage) on standard error. */
int parse_command_line(int argc, char **argv, CommandLine *line);
void print_usage(FILE *stream);
void print_help(void);
void print_version(void);

/* cli_files.cpp */
void format_message(char *message, const char *format, ...) __attribute__((format(printf, 2, 3)));
int output_path_in_folder(const char *input, const char *folder, const char *extension, char *path);
int open_image_input(const char *path, ImageInput *input, char *message);
int open_png_input(const char *path, ImageInput *input, char *message);
int open_bmp_input(const char *path, ImageInput *input, char *message);
void close_image_input(ImageInput *input);
/* The library's decode of a PNG input into the filled request: the file by
   its name, or the pipe's bytes from memory (file_name then stays as the
   caller set it, a label). */
int32_t decode_png_input(const ImageInput *input, DecodeRequest *request);
/* Which file a path names, so that two names of one file compare equal:
   the file's device and number, links followed, when it is there; else its
   folder's and its name (the name as Windows compares names), as the file
   a conversion would make; else the path itself. */
std::string file_identity(const char *path);
int create_temp_beside(const char *target, char *temp, char *message);
int replace_with_temp(const char *temp, const char *target, char *message);

/* cli_interrupt.cpp: a signal that ends the run removes every temporary
   file first. A temporary file is made in a record that begin_new_temp
   gives (or begin_temp_change takes again, to rename or remove it), its
   name kept there by end_temp_change (null: no file any more). */
void install_interrupt_cleanup(void);
bool interrupted(void);
int begin_new_temp(void);
void begin_temp_change(int record);
void end_temp_change(int record, const char *path);
/* create_temp_beside, replace_with_temp and a removal, so recorded. */
int create_guarded_temp(const char *target, char *temp, int *record, char *message);
int replace_guarded_temp(int record, const char *temp, const char *target, char *message);
void remove_guarded_temp(int record, const char *temp);
/* The temporary file held open while it is written, and the name to write
   it by: the descriptor's link in /proc, which reaches the file even once
   an interrupt has removed its name, so that opening it for writing can't
   make that name anew (the temporary file's own name where /proc is not
   there). */
struct HeldTemp {
    int descriptor;
    char name[CLI_PATH_SIZE];
};
void hold_temp(const char *temp, HeldTemp *held);
void release_temp(HeldTemp *held);

/* cli_convert.cpp: each gives 1 when the output file is in place, else 0
   with the reason, naming the file, in message (CLI_MESSAGE_SIZE chars);
   the target is then untouched. */
/* A decode request for input under the command line's options, its
   message into error_text (ERROR_TEXT_SIZE chars). */
void fill_request(const CommandLine *line, const char *input, char *error_text, DecodeRequest *request);
int decode_to_bmp(const char *input, const char *output, const CommandLine *line, char *message);
int encode_to_png(const char *input, const char *output, const CommandLine *line, char *message);
/* The library's bitmap in decoded as a BMP file at output, as decode writes
   it. */
int write_decoded_bmp(const char *output, const DecodeRequest *decoded, char *message);

/* cli_frames.cpp: `tavlin frames IN.png -o DIR`; reports a failure on
   standard error and gives EXIT_SOME_FAILED. */
int run_frames(const CommandLine *line);

/* cli_batch.cpp: decode or encode on every input; gives EXIT_CONVERTED
   when every file converted, else EXIT_SOME_FAILED. */
int run_conversions(const CommandLine *line);

/* cli_info.cpp: `tavlin info` on every file operand; reports each file it
   can't read on standard error and gives EXIT_SOME_FAILED if there was one. */
int run_info(const CommandLine *line);

#endif
