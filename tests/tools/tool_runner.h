// Runs the converter as a user would, and reads the BMP files that
// `tavlin decode` writes back into plain pixels.
#ifndef GLIMMERBOX_TESTS_TOOL_RUNNER_H
#define GLIMMERBOX_TESTS_TOOL_RUNNER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "run_program.h"

// The converter under test (its path comes from the build).
RunningProgram start_tavlin(const std::vector<std::string> &args, const RunOptions &options = RunOptions());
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

#endif
