// BMP files of every kind the viewer opens, for the converter's tests:
// core and info headers (and the longer version 4 and 5 ones), every bit
// count, bit fields, RLE8 and RLE4, top-down rows, short colour tables and
// resolutions; each writable with its bits right after the colour table or
// further on, as bfOffBits allows.
#ifndef GLIMMERBOX_TESTS_BMP_KINDS_H
#define GLIMMERBOX_TESTS_BMP_KINDS_H

#include <string>
#include <vector>

#include <windows.h>

#include "dib_builder.h"

struct BmpKind {
    std::string name;
    DibSpec spec;
};

std::vector<BmpKind> bmp_kinds();

// Writes spec's BMP file with `gap` bytes of filler between the colour
// table and the bits, which bfOffBits then points past.
void write_bmp(const std::string &path, DibSpec spec, size_t gap = 0);

#endif
