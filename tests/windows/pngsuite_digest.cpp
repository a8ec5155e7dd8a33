/* One line per PngSuite file and flag set: what decode_png_file gives (the
   result code, the message, the result flags, the header fields it reports
   and a hash of the whole packed DIB, header, table and pixels). Built on
   Linux and for Windows; the two lists must be the same byte for byte.

     pngsuite_digest PNGSUITE_DIR OUTPUT */
#include "tavlin.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct FlagSet {
    const char *label;
    uint32_t flags;
};

const FlagSet FLAG_SETS[] = {
    {"plain", 0},
    {"image-bg", DECODE_USE_IMAGE_BG},
    {"custom-bg", DECODE_USE_CUSTOM_BG},
    {"gamma", DECODE_GAMMA_CORRECT},
    {"all", DECODE_USE_IMAGE_BG | DECODE_USE_CUSTOM_BG | DECODE_GAMMA_CORRECT},
};

/* FNV-1a, 64 bits (printed as two 32-bit halves: every C run-time
   formats those alike). */
uint64_t hash_bytes(const unsigned char *bytes, size_t size)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; i++) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

void digest_one(FILE *out, const std::string &path, const std::string &name, const FlagSet &set)
{
    char text[ERROR_TEXT_SIZE] = "";
    DecodeRequest request = {};
    request.struct_size = DECODE_FULL_SIZE;
    request.flags = set.flags;
    request.file_name = path.c_str();
    request.bg_red = 0x20;
    request.bg_green = 0x90;
    request.bg_blue = 0xE0;
    request.error_text = text;
    int32_t result = decode_png_file(&request);
    fprintf(out, "%s %s: %d \"%s\"", name.c_str(), set.label, (int)result, text);
    if (result == CONV_OK) {
        uint64_t hash = hash_bytes((const unsigned char *)request.dib, request.dib_size);
        /* The gamma in units of 1/100000, as the file stores it. */
        long gamma = (long)(request.file_gamma * 100000.0 + 0.5);
        fprintf(out, " flags %x size %u header %u bits %u palette %d bg %02x%02x%02x type %d depth %d bpp %d"
                     " interlace %d phys %u %u %d gamma %ld dib %08x%08x",
                (unsigned)request.flags, (unsigned)request.dib_size, (unsigned)request.header_size,
                (unsigned)request.bits_offset, (int)request.palette_entries, request.bg_red, request.bg_green,
                request.bg_blue, (int)request.color_type, (int)request.bit_depth, (int)request.bits_per_pixel,
                (int)request.interlace_method, (unsigned)request.phys_x, (unsigned)request.phys_y,
                (int)request.phys_unit, gamma, (unsigned)(hash >> 32), (unsigned)hash);
        GlobalFree(request.dib);
    }
    fputc('\n', out);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fputs("usage: pngsuite_digest PNGSUITE_DIR OUTPUT\n", stderr);
        return 2;
    }
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.path().extension() == ".png")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        fprintf(stderr, "pngsuite_digest: no PNG files in %s\n", argv[1]);
        return 1;
    }
    FILE *out = fopen(argv[2], "wb");
    if (!out) {
        fprintf(stderr, "pngsuite_digest: can't write %s\n", argv[2]);
        return 1;
    }
    for (const std::string &name : names)
        for (const FlagSet &set : FLAG_SETS)
            digest_one(out, std::string(argv[1]) + "/" + name, name, set);
    return fclose(out) == 0 ? 0 : 1;
}
