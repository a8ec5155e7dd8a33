// Colour profiles made with Little CMS for the suites that keep or convert
// colours, and what libpng reads of a PNG file's colour chunks.
#ifndef GLIMMERBOX_TESTS_COLOUR_FIXTURES_H
#define GLIMMERBOX_TESTS_COLOUR_FIXTURES_H

#include <lcms2.h>

#include <cstdint>
#include <string>
#include <vector>

extern const cmsCIExyY D65_WHITE;
extern const cmsCIExyYTRIPLE DISPLAY_P3_PRIMARIES;
// The sRGB transfer curve in Little CMS's parametric form 4.
extern const cmsFloat64Number SRGB_TRANSFER[5];

// The profile's bytes; the profile is closed.
std::vector<uint8_t> profile_bytes(cmsHPROFILE profile);
// An RGB matrix-shaper profile of D65 white, the same curve on each channel
// (freed here).
std::vector<uint8_t> rgb_profile_bytes(const cmsCIExyYTRIPLE &primaries, cmsToneCurve *curve);
// Display P3: its primaries, D65, the sRGB curve.
std::vector<uint8_t> display_p3_bytes();

struct PngColourChunks {
    bool iccp = false, srgb = false, gama = false, chrm = false;
    std::string name; // the iCCP profile's
    std::vector<uint8_t> profile;
};

// As libpng reads them; nothing set when the file can't be opened.
PngColourChunks read_png_colour_chunks(const std::string &path);

#endif
