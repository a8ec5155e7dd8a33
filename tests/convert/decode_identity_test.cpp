// Every PngSuite file and a set of generated images under every flag set the
// decoder takes, in both request forms: the result code, the message, every
// result field and a hash of the block's bytes, against a table recorded
// from an earlier build (data/decode_identity.txt). A change in any pixel,
// colour-table entry, header field or reported value shows up as a line.
//
// The same table must come out of every road through the decoder: libpng's
// own row loop for everything, and the banded mapping for every image it
// takes, on one thread, two, or many, with bands of a few rows; and the same
// bytes decoded from memory through tavlin_decode_source, on either road.
//
// To record the table anew (only when a change in the output is meant):
//   TAVLIN_IDENTITY_WRITE=path/to/decode_identity.txt ./decode_identity_test
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "decode_support.h"
#include "png_fixtures.h"
#include "pngsuite.h"
#include "tavlin_internal.h"

namespace {

const char *const TABLE_PATH = TEST_SOURCE_DIR "/data/decode_identity.txt";

struct FlagSet {
    uint32_t flags;
    Color custom;
};

/* Every combination of the three request flags; those with the custom
   colour once with a colour and once with a gray (which keeps gray images
   gray). */
std::vector<FlagSet> all_flag_sets()
{
    const Color customs[] = {{200, 10, 10}, {90, 90, 90}};
    std::vector<FlagSet> sets;
    for (uint32_t flags = 0; flags < 8; flags++) {
        if ((flags & DECODE_USE_CUSTOM_BG) == 0) {
            sets.push_back({flags, {0, 0, 0}});
            continue;
        }
        for (const Color &custom : customs)
            sets.push_back({flags, custom});
    }
    return sets;
}

/* FNV-1a, 64 bits. */
uint64_t hash_bytes(const std::vector<unsigned char> &bytes)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

/* Where a pointer the record returned lay inside the block; -1 for null. */
long long offset_in_block(const Decoded &d, const void *p)
{
    if (p == nullptr || d.request.dib == nullptr)
        return -1;
    return (long long)((uintptr_t)p - (uintptr_t)d.request.dib);
}

std::string full_form_fields(const Decoded &d)
{
    const DecodeRequest &r = d.request;
    char line[512];
    std::snprintf(line, sizeof line,
                  "code=%d msg=\"%s\" flags=%#x size=%u hdr=%u off=%u pal=%lld n=%d bits=%lld bg=%u,%u,%u "
                  "ct=%d bd=%d bpp=%d il=%d phys=%u,%u,%d gamma=%a hash=%016" PRIx64,
                  d.code, d.text.c_str(), r.flags, r.dib_size, r.header_size, r.bits_offset,
                  offset_in_block(d, r.palette), r.palette_entries, offset_in_block(d, r.bits), r.bg_red, r.bg_green,
                  r.bg_blue, r.color_type, r.bit_depth, r.bits_per_pixel, r.interlace_method, r.phys_x, r.phys_y,
                  r.phys_unit, r.file_gamma, hash_bytes(d.block));
    return line;
}

/* The short form's own fields; the block, which must be the full form's,
   by its hash only when it differs. */
std::string short_form_fields(const Decoded &d, const Decoded &full)
{
    const DecodeRequest &r = d.request;
    char line[256];
    std::snprintf(line, sizeof line, "code=%d flags=%#x size=%u off=%u n=%d bg=%u,%u,%u ", d.code, r.flags,
                  r.dib_size, r.bits_offset, r.palette_entries, r.bg_red, r.bg_green, r.bg_blue);
    std::string fields = line;
    if (d.block == full.block && d.text == full.text)
        return fields + "same";
    std::snprintf(line, sizeof line, "msg=\"%s\" hash=%016" PRIx64, d.text.c_str(), hash_bytes(d.block));
    return fields + line;
}

std::string identity_line(const std::string &name, const std::string &path, const FlagSet &set,
                          const DecodeTuning *tuning, bool from_memory)
{
    DecodeOptions options;
    options.tuning = tuning;
    options.from_memory = from_memory;
    options.flags = set.flags;
    options.custom = set.custom;
    Decoded full = decode_file(path, options);
    options.short_form = true;
    Decoded brief = decode_file(path, options);
    char head[128];
    std::snprintf(head, sizeof head, "%s f=%u c=%d,%d,%d | ", name.c_str(), set.flags, set.custom.red,
                  set.custom.green, set.custom.blue);
    return head + full_form_fields(full) + " | " + short_form_fields(brief, full);
}

// ---- The images ------------------------------------------------------------

struct Image {
    std::string name;
    std::string path;
};

/* The whole suite, the broken files too, by name. */
std::vector<Image> pngsuite_images()
{
    std::vector<Image> images;
    for (bool broken : {false, true})
        for (const std::string &path : pngsuite_files(broken))
            images.push_back({std::filesystem::path(path).filename().string(), path});
    std::sort(images.begin(), images.end(), [](const Image &a, const Image &b) { return a.name < b.name; });
    return images;
}

/* Repeatable noise for the generated pixels. */
uint32_t next_noise(uint32_t *state)
{
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

/* Alpha as in a photo cut out of its background: clear areas, opaque
   areas and soft edges between them. */
unsigned generated_alpha(int x, int y, uint32_t *noise, unsigned max)
{
    int band = (x * 3 + y * 5) % 40;
    if (band < 10)
        return 0;
    if (band < 22)
        return max;
    return next_noise(noise) % (max + 1);
}

PngFixture generated_fixture(int color_type, int bit_depth, bool interlace)
{
    PngFixture f;
    f.width = 61;
    f.height = 47;
    f.color_type = color_type;
    f.bit_depth = bit_depth;
    f.interlace = interlace;
    unsigned max = bit_depth == 16 ? 65535 : 255;
    int color_channels = (color_type & PNG_COLOR_MASK_COLOR) ? 3 : 1;
    uint32_t noise = 0x2545F491u ^ (uint32_t)(color_type * 131 + bit_depth);
    for (int y = 0; y < f.height; y++)
        for (int x = 0; x < f.width; x++) {
            for (int c = 0; c < color_channels; c++)
                f.samples.push_back(next_noise(&noise) % (max + 1));
            if (color_type & PNG_COLOR_MASK_ALPHA)
                f.samples.push_back(generated_alpha(x, y, &noise, max));
        }
    return f;
}

void set_generated_background(PngFixture *f)
{
    unsigned scale = f->bit_depth == 16 ? 257 : 1;
    f->has_bkgd = true;
    f->bkgd.red = (png_uint_16)(30 * scale);
    f->bkgd.green = (png_uint_16)(160 * scale);
    f->bkgd.blue = (png_uint_16)(220 * scale);
    f->bkgd.gray = (png_uint_16)(77 * scale);
}

struct GammaChunk {
    const char *name;
    double gama;
    bool srgb;
};

/* Images the decoder's own paths cover: each colour type at 8 and 16 bits,
   with no gamma chunk, sRGB, and gAMA values near and far from 1 / 2.2,
   with and without bKGD, a few interlaced. */
std::vector<Image> generated_images()
{
    const int color_types[] = {PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                               PNG_COLOR_TYPE_GRAY};
    const GammaChunk gammas[] = {{"g0", 0.0, false}, {"srgb", 0.0, true}, {"g45", 0.45, false},
                                 {"g100", 1.0, false}, {"g50", 0.5, false}, {"g70", 0.7, false}};
    std::vector<Image> images;
    for (int color_type : color_types)
        for (int depth : {8, 16})
            for (const GammaChunk &gamma : gammas)
                for (int variant = 0; variant < 3; variant++) {
                    bool interlace = variant == 2;
                    if (interlace && gamma.gama != 1.0)
                        continue;
                    PngFixture f = generated_fixture(color_type, depth, interlace);
                    f.gama = gamma.gama;
                    f.srgb = gamma.srgb;
                    if (variant >= 1)
                        set_generated_background(&f);
                    char name[96];
                    std::snprintf(name, sizeof name, "gen-c%d-d%d-%s%s%s", color_type, depth, gamma.name,
                                  variant >= 1 ? "-bkgd" : "", interlace ? "-interlaced" : "");
                    images.push_back({name, make_png_fixture(std::string(name) + ".png", f)});
                }
    return images;
}

std::vector<std::string> identity_table(const DecodeTuning *tuning, bool from_memory = false)
{
    std::vector<Image> images = pngsuite_images();
    std::vector<Image> generated = generated_images();
    images.insert(images.end(), generated.begin(), generated.end());
    std::vector<std::string> lines;
    for (const Image &image : images)
        for (const FlagSet &set : all_flag_sets())
            lines.push_back(identity_line(image.name, image.path, set, tuning, from_memory));
    return lines;
}

std::vector<std::string> read_lines(const char *path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

void write_lines(const char *path, const std::vector<std::string> &lines)
{
    std::ofstream out(path);
    out << "# decode_png_file over PngSuite and generated images: file, flags, custom colour |"
           " full form | short form\n";
    for (const std::string &line : lines)
        out << line << "\n";
}

void expect_recorded_table(const DecodeTuning *tuning, bool from_memory = false)
{
    std::vector<std::string> lines = identity_table(tuning, from_memory);
    std::vector<std::string> recorded = read_lines(TABLE_PATH);
    ASSERT_EQ(recorded.size(), lines.size()) << TABLE_PATH;
    int differing = 0;
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i] != recorded[i] && ++differing <= 20)
            ADD_FAILURE() << "recorded: " << recorded[i] << "\n     now: " << lines[i];
    EXPECT_EQ(differing, 0);
}

TEST(DecodeIdentity, EveryFileUnderEveryFlagSetMatchesTheRecordedTable)
{
    if (const char *out = std::getenv("TAVLIN_IDENTITY_WRITE")) {
        write_lines(out, identity_table(nullptr));
        GTEST_SKIP() << "table written to " << out;
    }
    expect_recorded_table(nullptr);
}

TEST(DecodeIdentity, TheSameBytesFromMemoryGiveTheRecordedTable)
{
    expect_recorded_table(nullptr, true);
}

struct Road {
    const char *name;
    DecodeTuning tuning;
    bool from_memory;
};

/* min_pixels 1: every image the banded mapping can take, however small. */
const Road ROADS[] = {
    {"LibpngRowLoopOnly", {1, 0, 1, true, nullptr}, false},
    {"BandsOnTheCallingThread", {1, 5, 1, false, nullptr}, false},
    {"BandsOnTwoThreads", {2, 3, 1, false, nullptr}, false},
    {"BandsOfOneRowOnManyThreads", {9, 1, 1, false, nullptr}, false},
    {"BandsOfTheDefaultSizeOnEveryCore", {0, 0, 1, false, nullptr}, false},
    {"FromMemoryOnLibpngsRowLoop", {1, 0, 1, true, nullptr}, true},
    {"FromMemoryInBandsOnTwoThreads", {2, 3, 1, false, nullptr}, true},
};

class DecodeIdentityRoads : public ::testing::TestWithParam<Road> {};

TEST_P(DecodeIdentityRoads, GiveTheRecordedTable)
{
    expect_recorded_table(&GetParam().tuning, GetParam().from_memory);
}

INSTANTIATE_TEST_SUITE_P(Roads, DecodeIdentityRoads, ::testing::ValuesIn(ROADS),
                         [](const ::testing::TestParamInfo<Road> &info) { return std::string(info.param.name); });

}  // namespace
