// Runs decode_png_file (or the decode from memory) for a test and keeps a copy
// of what it returned.
#ifndef DECODE_SUPPORT_H
#define DECODE_SUPPORT_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tavlin.h"

struct Color {
    int red;
    int green;
    int blue;
    bool operator==(const Color &other) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const Color &c)
{
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

/* One call's result: the record as the library left it (its pointers into
   the block no longer valid), the block copied out and freed, the text. */
struct Decoded {
    int32_t code = -1;
    DecodeRequest request = {};
    std::vector<unsigned char> block;
    std::string text;
};

struct DecodeTuning;
struct tavlin_display;

struct DecodeOptions {
    uint32_t flags = 0;
    Color custom = {0, 0, 0};
    bool short_form = false;
    /* Threads and bands for the decoder's internal entry; null: decode_png_file. */
    const DecodeTuning *tuning = nullptr;
    /* The file's bytes read first and decoded from memory, through
       tavlin_decode_source (or its tuned entry), with no file name. */
    bool from_memory = false;
    /* Through tavlin_decode_for_display from memory, the colour source read
       from the same bytes first; `display` null is sRGB. */
    bool for_display = false;
    const tavlin_display *display = nullptr;
};

Decoded decode_file(const std::string &path, const DecodeOptions &options = DecodeOptions());

const BITMAPINFOHEADER &dib_header(const Decoded &decoded);
Color table_entry(const Decoded &decoded, int index);
/* The colour-table index of a pixel, x from the left and y from the top. */
int pixel_index(const Decoded &decoded, int x, int y);
/* The colour of a pixel, through the colour table when there is one. */
Color pixel_color(const Decoded &decoded, int x, int y);
uint32_t dib_stride(const Decoded &decoded);

#endif
