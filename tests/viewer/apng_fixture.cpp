// Writes the animated PNG that the real-window test plays: a 64 x 32
// canvas, red then blue, each frame for 150 ms, for ever.
//
//   apng_fixture OUT.png
#include <cstdio>

#include "apng_writer.h"
#include "temp_dir.h"

namespace {

std::vector<uint8_t> solid(uint32_t rgb)
{
    std::vector<uint8_t> p;
    for (int i = 0; i < 64 * 32; i++)
        p.insert(p.end(), {(uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb, 255});
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: apng_fixture OUT.png\n");
        return 2;
    }
    ApngSpec spec;
    spec.width = 64;
    spec.height = 32;
    spec.color_type = 2;
    for (uint32_t rgb : {0xFF0000u, 0x0000FFu})
        spec.frames.push_back({64, 32, 0, 0, 15, 100, 0, 0, solid(rgb)});
    return write_file(argv[1], write_apng(spec)) ? 0 : 1;
}
