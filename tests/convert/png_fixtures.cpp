// PNG fixtures written with libpng's own writer.
#include "png_fixtures.h"

#include "temp_dir.h"

#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

/* The temporary folder, made on first use and removed at exit. */
const TempDir &fixture_folder()
{
    static TempDir folder;
    return folder;
}

// `index` counts samples, not pixels. Depths below 8 are ORed into their byte, so the row must
// start out zeroed and each sample be written once.
void put_sample(std::vector<unsigned char> *row, size_t index, int bit_depth, unsigned value)
{
    if (bit_depth == 16) {
        (*row)[index * 2] = (unsigned char)(value >> 8);
        (*row)[index * 2 + 1] = (unsigned char)value;
    } else if (bit_depth == 8) {
        (*row)[index] = (unsigned char)value;
    } else {
        // PNG packs the first sample into the highest bits. At depth 2, index 5 starts at bit 10:
        // byte 1, shift 8 - 2 - 2 = 4.
        size_t bit = index * bit_depth;
        int shift = 8 - bit_depth - (int)(bit % 8);
        (*row)[bit / 8] |= (unsigned char)((value & ((1u << bit_depth) - 1)) << shift);
    }
}

std::vector<std::vector<unsigned char>> pack_rows(const PngFixture &f)
{
    int channels = fixture_channels(f.color_type);
    // Rounds up to whole bytes: 10 one-bit samples give (10 + 7) / 8 = 2. The cast comes first so
    // that the product is not worked out in int.
    size_t row_bytes = ((size_t)f.width * channels * f.bit_depth + 7) / 8;
    std::vector<std::vector<unsigned char>> rows(f.height, std::vector<unsigned char>(row_bytes, 0));
    for (int y = 0; y < f.height; y++)
        for (size_t i = 0; i < (size_t)f.width * channels; i++) {
            // `samples` is one flat list, top row first with the channels of a pixel together. A
            // list that is too short is filled up with 0, so a fixture may give few samples or
            // none.
            size_t at = (size_t)y * f.width * channels + i;
            put_sample(&rows[y], i, f.bit_depth, at < f.samples.size() ? f.samples[at] : 0);
        }
    return rows;
}

void set_chunks(png_structp png, png_infop info, const PngFixture &f)
{
    png_set_IHDR(png, info, f.width, f.height, f.bit_depth, f.color_type,
                 f.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (f.srgb)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (f.gama > 0.0)
        png_set_gAMA(png, info, f.gama);
    if (!f.iccp.empty())
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, f.iccp.data(), (png_uint_32)f.iccp.size());
    if (!f.palette.empty())
        png_set_PLTE(png, info, f.palette.data(), (int)f.palette.size());
    if (!f.palette_alpha.empty())
        png_set_tRNS(png, info, f.palette_alpha.data(), (int)f.palette_alpha.size(), nullptr);
    if (f.has_trns_color) {
        png_color_16 color = f.trns_color;
        png_set_tRNS(png, info, nullptr, 1, &color);
    }
    if (f.has_bkgd)
        png_set_bKGD(png, info, &f.bkgd);
    if (f.has_phys)
        png_set_pHYs(png, info, f.phys_x, f.phys_y, f.phys_unit);
}

/* All of libpng's work in one frame that holds nothing with a destructor,
   so that its error longjmp crosses no C++ object. */
bool write_with_libpng(FILE *file, const PngFixture *f, png_bytepp rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Covers both failures, since `info` is also null when `png` is; png_destroy_write_struct
    // accepts a null `png`.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Must be set before the first call that can fail. With no error handler given, libpng jumps
    // back here, and `png` and `info` are still valid because neither is changed after this point.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    set_chunks(png, info, *f);
    png_write_info(png, info);
    // Raw chunks land after the header chunks and before the image data. libpng adds the length
    // and CRC.
    for (const RawChunk &chunk : f->raw_chunks)
        png_write_chunk(png, (png_const_bytep)chunk.name.c_str(), chunk.data.data(), chunk.data.size());
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

void put_uint32(std::vector<unsigned char> *bytes, png_uint_32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes->push_back((unsigned char)(value >> shift));
}

}  // namespace

// Gives the samples per pixel; grey and palette images share the default of 1. A row of 4 RGBA
// pixels thus needs 16 entries in `samples`.
int fixture_channels(int color_type)
{
    switch (color_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

std::string fixture_path(const std::string &name)
{
    return fixture_folder().path + "/" + name;
}

bool write_png_fixture(const std::string &path, const PngFixture &fixture)
{
    std::vector<std::vector<unsigned char>> rows = pack_rows(fixture);
    // These point into `rows`, which must not be resized or destroyed before writing ends.
    std::vector<png_bytep> pointers;
    for (std::vector<unsigned char> &row : rows)
        pointers.push_back(row.data());
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = write_with_libpng(file, &fixture, pointers.data());
    // fclose stands first so that the file is closed even when writing failed. Its own result
    // counts too, as buffered data may fail to reach the disk only then.
    return std::fclose(file) == 0 && written;
}

std::string make_png_fixture(const std::string &name, const PngFixture &fixture)
{
    std::string path = fixture_path(name);
    if (!write_png_fixture(path, fixture))
        return std::string();
    return path;
}

// A file that cannot be opened and an empty one both give an empty vector.
std::vector<unsigned char> read_file_bytes(const std::string &path)
{
    std::vector<unsigned char> bytes;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    unsigned char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

bool write_file_bytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // An empty vector skips fwrite and leaves a file of 0 bytes, which counts as success.
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

void append_png_chunk(std::vector<unsigned char> *file, const char *name, const std::vector<unsigned char> &data)
{
    put_uint32(file, (png_uint_32)data.size());
    // The CRC covers the name and the data but not the length, so its start is noted after the
    // length is in. `name` needs at least four characters.
    size_t crc_start = file->size();
    file->insert(file->end(), name, name + 4);
    file->insert(file->end(), data.begin(), data.end());
    uLong crc = crc32(0L, file->data() + crc_start, (uInt)(file->size() - crc_start));
    put_uint32(file, (png_uint_32)crc);
}

// Gives 33 bytes: 8 of signature and 25 of IHDR chunk. The values are not checked, so headers that
// libpng's writer would refuse can be made too.
std::vector<unsigned char> png_signature_and_header(png_uint_32 width, png_uint_32 height, int bit_depth,
                                                    int color_type)
{
    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> ihdr;
    put_uint32(&ihdr, width);
    put_uint32(&ihdr, height);
    ihdr.push_back((unsigned char)bit_depth);
    ihdr.push_back((unsigned char)color_type);
    // Compression method, filter method and no interlacing, which bring IHDR to its 13 bytes.
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    append_png_chunk(&file, "IHDR", ihdr);
    return file;
}
