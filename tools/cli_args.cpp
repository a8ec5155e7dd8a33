/* The command line: a command word, its file operands and its options in
   any order ("--" ends the options), checked before any file is touched. */
#include "cli.h"

#include <png.h>
#include <zlib.h>

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

namespace {

/* Written into PNG files unless --software says otherwise. */
const char *const DEFAULT_SOFTWARE = "tavlin";

const char *const USAGE_TEXT =
    "Usage: tavlin decode IN.png OUT.bmp [--image-bg] [--custom-bg RRGGBB] [--gamma]\n"
    "       tavlin decode IN.png... -o DIR [-j N] [decode options]\n"
    "       tavlin encode IN.bmp OUT.png [--interlace] [--no-srgb] [--software TEXT]\n"
    "       tavlin encode IN.bmp... -o DIR [-j N] [encode options]\n"
    "       tavlin frames IN.png -o DIR [decode options]\n"
    "       tavlin info FILE...\n"
    "       tavlin --help | --version\n";

const char *const HELP_TEXT =
    "Converts PNG files to BMP files and back with the tavlin library, and lists\n"
    "an image's properties as Glimmerbox's Image Information dialog shows them.\n"
    "\n"
    "Commands:\n"
    "  decode      write each PNG file's decoded bitmap as a BMP file\n"
    "  encode      write each BMP file as a PNG file\n"
    "  frames      write every frame of an animated PNG as it is shown, as\n"
    "              DIR/NAME-0001.bmp, DIR/NAME-0002.bmp, ...; a still PNG (or\n"
    "              one whose animation is damaged) as its one image\n"
    "  info        print the properties of each PNG or BMP file, one\n"
    "              'label: value' line each\n"
    "\n"
    "Decode options:\n"
    "  --image-bg           composite transparency over the image's own\n"
    "                       background colour (bKGD) when it has one\n"
    "  --custom-bg RRGGBB   composite transparency over this colour (hex)\n"
    "  --gamma              correct gamma for a display gamma of 2.2\n"
    "Encode options:\n"
    "  --interlace          write an interlaced PNG\n"
    "  --no-srgb            write no sRGB and gAMA chunks\n"
    "  --software TEXT      the Software text (default \"tavlin\"; \"\" for none)\n"
    "Both:\n"
    "  -o DIR               write each output into DIR under the input's base\n"
    "                       name with the new extension; any number of inputs\n"
    "  -j N                 convert up to N files at once, 1 to 256 (default:\n"
    "                       one per processor tavlin may run on; -j 1 converts\n"
    "                       one after another). The outputs are the same for\n"
    "                       any N; at most N images are in memory at a time.\n"
    "\n"
    "With more than one input, a line per file (when it is done) and a summary\n"
    "go to standard error; a failed file's line is followed by the reason.\n"
    "Outputs replace their targets only once complete; an interrupted run\n"
    "removes its unfinished outputs and leaves their targets as they were. An\n"
    "output that is an input (by any name or link) or another input's output\n"
    "stops the command before any file is written. The exit status is 0 when\n"
    "every file converted, 1 when any failed or was refused, 2 for a bad\n"
    "command line.\n"
    "\n"
    "Example: every BMP file of the folder scans into the folder png:\n"
    "  mkdir -p png && tavlin encode scans/*.bmp -o png\n";

enum OptionArity { OPTION_FLAG, OPTION_VALUE };

/* Sets what one option asks for; 0 when its value is unusable. */
typedef int (*OptionApply)(CommandLine *line, const char *value);

// One option as take_option sees it: the name is matched exactly, dashes included, and arity
// decides whether a value is looked for before apply runs.
struct OptionRule {
    const char *name;
    CliCommand command; /* COMMAND_NONE: decode and encode alike */
    OptionArity arity;
    OptionApply apply;
};

int apply_image_bg(CommandLine *line, const char *)
{
    line->decode_flags |= DECODE_USE_IMAGE_BG;
    return 1;
}

/* RRGGBB in hex, with or without a leading '#'. The digits are checked
   first: strtoul alone would take a sign, blanks and "0x". */
int apply_custom_bg(CommandLine *line, const char *value)
{
    if (value[0] == '#')
        value++;
    if (strlen(value) != 6 || strspn(value, "0123456789abcdefABCDEF") != 6)
        return 0;
    unsigned long rgb = strtoul(value, NULL, 16);
    line->decode_flags |= DECODE_USE_CUSTOM_BG;
    line->bg_red = (uint8_t)(rgb >> 16);
    line->bg_green = (uint8_t)(rgb >> 8);
    line->bg_blue = (uint8_t)rgb;
    return 1;
}

int apply_gamma(CommandLine *line, const char *)
{
    line->decode_flags |= DECODE_GAMMA_CORRECT;
    return 1;
}

int apply_interlace(CommandLine *line, const char *)
{
    line->encode_flags |= ENCODE_INTERLACE;
    return 1;
}

int apply_no_srgb(CommandLine *line, const char *)
{
    line->encode_flags |= ENCODE_NO_SRGB;
    return 1;
}

int apply_software(CommandLine *line, const char *value)
{
    // An empty value becomes null, which CommandLine takes as no Software text; without the
    // option, the default set by parse_command_line stays.
    line->software = value[0] != '\0' ? value : NULL;
    return 1;
}

int apply_output_folder(CommandLine *line, const char *value)
{
    // A second -o is refused, not taken as a replacement for the first; other options may be
    // repeated, and for those with a value the last one counts.
    if (value[0] == '\0' || line->output_folder)
        return 0;
    line->output_folder = value;
    return 1;
}

/* 1 to CLI_MAX_JOBS, in decimal. */
int apply_jobs(CommandLine *line, const char *value)
{
    size_t length = strlen(value);
    // Digits only, since atoi would also accept a sign or leading spaces, and at most three of
    // them, so the number can't overflow an int. "007" passes as 7; "0256" is too long.
    if (length == 0 || length > 3 || strspn(value, "0123456789") != length)
        return 0;
    int jobs = atoi(value);
    // Zero is refused here because in CommandLine a jobs of 0 means that no -j was given.
    if (jobs < 1 || jobs > CLI_MAX_JOBS)
        return 0;
    line->jobs = jobs;
    return 1;
}

// The one place where an option is tied to its command, its arity and its effect. No rule names
// COMMAND_INFO and find_rule keeps the shared ones from it, so info accepts no option but the help
// words.
const OptionRule OPTION_RULES[] = {
    {"--image-bg", COMMAND_DECODE, OPTION_FLAG, apply_image_bg},
    {"--custom-bg", COMMAND_DECODE, OPTION_VALUE, apply_custom_bg},
    {"--gamma", COMMAND_DECODE, OPTION_FLAG, apply_gamma},
    {"--interlace", COMMAND_ENCODE, OPTION_FLAG, apply_interlace},
    {"--no-srgb", COMMAND_ENCODE, OPTION_FLAG, apply_no_srgb},
    {"--software", COMMAND_ENCODE, OPTION_VALUE, apply_software},
    {"-o", COMMAND_NONE, OPTION_VALUE, apply_output_folder},
    {"-j", COMMAND_NONE, OPTION_VALUE, apply_jobs},
};
const int OPTION_RULE_COUNT = sizeof OPTION_RULES / sizeof OPTION_RULES[0];

// Declared apart from its definition because GCC doesn't take the format attribute on a function
// definition. With it the compiler checks the arguments against the format.
int usage_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Gives EXIT_USAGE so that a caller can report and return in one statement; take_option drops the
// result and gives its own 0.
int usage_error(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    fputs("tavlin: ", stderr);
    vfprintf(stderr, format, arguments);
    fputc('\n', stderr);
    va_end(arguments);
    print_usage(stderr);
    return EXIT_USAGE;
}

CliCommand command_named(const char *word)
{
    if (strcmp(word, "decode") == 0)
        return COMMAND_DECODE;
    if (strcmp(word, "encode") == 0)
        return COMMAND_ENCODE;
    if (strcmp(word, "info") == 0)
        return COMMAND_INFO;
    if (strcmp(word, "frames") == 0)
        return COMMAND_FRAMES;
    if (strcmp(word, "--help") == 0 || strcmp(word, "-h") == 0)
        return COMMAND_HELP;
    if (strcmp(word, "--version") == 0)
        return COMMAND_VERSION;
    return COMMAND_NONE;
}

/* The rule for an option of the command whose name is the first
   name_length characters of arg, or null. */
const OptionRule *find_rule(CliCommand command, const char *arg, size_t name_length)
{
    for (int i = 0; i < OPTION_RULE_COUNT; i++) {
        const OptionRule *rule = &OPTION_RULES[i];
        bool frames = command == COMMAND_FRAMES;
        bool applies = rule->command == command || (frames && rule->command == COMMAND_DECODE) ||
                       (frames && rule->apply == apply_output_folder) ||
                       (rule->command == COMMAND_NONE && command != COMMAND_INFO && !frames);
        if (applies && strlen(rule->name) == name_length && strncmp(rule->name, arg, name_length) == 0)
            return rule;
    }
    return NULL;
}

/* Takes the option at argv[at], its value either after '=' or in the next
   argument. Gives the number of arguments used, or 0 after reporting. */
int take_option(int argc, char **argv, int at, CommandLine *line)
{
    const char *arg = argv[at];
    // Only a name with two dashes may carry its value after '='; "-o=out" is looked up whole and
    // is unknown. The first '=' splits, so "--software=a=b" gives the value "a=b".
    const char *equals = arg[1] == '-' ? strchr(arg, '=') : NULL;
    size_t name_length = equals ? (size_t)(equals - arg) : strlen(arg);
    const OptionRule *rule = find_rule(line->command, arg, name_length);
    if (!rule) {
        usage_error("unknown option '%s'", arg);
        return 0;
    }
    if (rule->arity == OPTION_FLAG) {
        if (equals) {
            usage_error("option '%s' takes no value", rule->name);
            return 0;
        }
        // The 1 that a flag's function returns is also the count of arguments used.
        return rule->apply(line, "");
    }
    if (!equals && at + 1 >= argc) {
        usage_error("option '%s' needs a value", rule->name);
        return 0;
    }
    // The next argument is taken as the value whatever it looks like, even when it begins with a
    // dash.
    const char *value = equals ? equals + 1 : argv[at + 1];
    if (!rule->apply(line, value)) {
        usage_error("bad value '%s' for option '%s'", value, rule->name);
        return 0;
    }
    return equals ? 1 : 2;
}

/* The number of file operands against what the command needs. */
int check_operands(const CommandLine *line)
{
    if (line->file_count == 0)
        return usage_error("no input file");
    if (line->command == COMMAND_FRAMES) {
        if (line->file_count != 1 || !line->output_folder)
            return usage_error("give one input file and -o DIR");
        return EXIT_CONVERTED;
    }
    if (line->command == COMMAND_INFO || line->output_folder)
        return EXIT_CONVERTED;
    if (line->file_count != 2)
        return usage_error("give one input and one output file, or inputs and -o DIR");
    return EXIT_CONVERTED;
}

} // namespace

int parse_command_line(int argc, char **argv, CommandLine *line)
{
    // Zeroes give the defaults: no flags, no output folder, no operands, and a jobs of 0 for one
    // per processor. Only the Software text needs a default of its own.
    memset(line, 0, sizeof *line);
    line->software = DEFAULT_SOFTWARE;
    if (argc < 2)
        return usage_error("no command given");
    line->command = command_named(argv[1]);
    if (line->command == COMMAND_NONE)
        return usage_error("unknown command '%s'", argv[1]);
    if (line->command == COMMAND_HELP || line->command == COMMAND_VERSION)
        return EXIT_CONVERTED;
    /* The operands are gathered at the front of what follows the command
       word; each is moved to a slot already read. */
    line->files = argv + 2;
    bool options_ended = false;
    for (int at = 2; at < argc; at++) {
        char *arg = argv[at];
        if (options_ended || arg[0] != '-' || arg[1] == '\0') {
            // file_count is never above at - 2, so the write can't overtake the reading. In
            // "decode -j 4 a.png b.bmp" the two names land in argv[2] and argv[3], over "-j" and
            // "4". Option values already taken survive, as the line keeps pointers to the strings
            // and not to the slots.
            line->files[line->file_count++] = arg;
        } else if (strcmp(arg, "--") == 0) {
            options_ended = true;
        } else if (command_named(arg) == COMMAND_HELP) {
            line->command = COMMAND_HELP;
            return EXIT_CONVERTED;
        } else {
            int used = take_option(argc, argv, at, line);
            if (used == 0)
                return EXIT_USAGE;
            // The loop itself steps over one argument, so only a value in an argument of its own
            // is skipped here: used is 2 for "-j 4" and 1 for "--custom-bg=2090E0".
            at += used - 1;
        }
    }
    return check_operands(line);
}

void print_usage(FILE *stream)
{
    fputs(USAGE_TEXT, stream);
}

void print_help(void)
{
    print_usage(stdout);
    fputc('\n', stdout);
    fputs(HELP_TEXT, stdout);
}

void print_version(void)
{
    printf("tavlin %s\n", tavlin_version());
    // Both libraries are asked for the version they have at run time, which may differ from that
    // of the headers compiled against. libpng ignores the null argument here.
    printf("libpng %s\n", png_get_libpng_ver(NULL));
    printf("zlib %s\n", zlibVersion());
}
