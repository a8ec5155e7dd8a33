/*
 * Builds Windows bitmaps byte by byte, passes them to the encoder and reads the PNG back in two
 * independent ways. A DibSpec is flattened to header, table and bits; run_encode then writes to a
 * path derived from the running test, loads the result into an EncodeOutcome and deletes the file.
 * The chunk walk works on raw bytes while libpng decodes the pixels, so chunk order can be checked
 * even if decoding fails. The path helpers work only inside a running gtest test.
 */
#include "dib_fixtures.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Writes in place, low byte first, so the vector must already reach at + 2 bytes.
void put_u16(std::vector<uint8_t> *out, size_t at, uint32_t value)
{
    (*out)[at] = (uint8_t)value;
    (*out)[at + 1] = (uint8_t)(value >> 8);
}

void put_u32(std::vector<uint8_t> *out, size_t at, uint32_t value)
{
    put_u16(out, at, value & 0xFFFF);
    put_u16(out, at + 2, value >> 16);
}

// Header bytes only; a header_size that is neither 12 nor 40 or more still
// gets the info fields that fit, so that refusals can be tested.
std::vector<uint8_t> build_header(const DibSpec &spec)
{
    // Size 16 is stored as 40 bytes although the size field still says 16; 12 and 108 are stored
    // as they are.
    size_t stored = spec.header_size < 40 && spec.header_size != 12 ? 40 : spec.header_size;
    // The fields of a longer header past the first 40 bytes hold a filler
    // that no reader should take for a colour table or masks.
    std::vector<uint8_t> header(stored, 0xEE);
    std::fill(header.begin(), header.begin() + std::min<size_t>(stored, 40), 0);
    put_u32(&header, 0, spec.header_size);
    if (spec.header_size == 12) {
        // The core header keeps its dimensions in 16 bits, so only the low half of width and
        // height survives, and the resolution, compression and colour count are not stored at all.
        put_u16(&header, 4, (uint32_t)spec.width);
        put_u16(&header, 6, (uint32_t)spec.height);
        put_u16(&header, 8, 1);
        put_u16(&header, 10, spec.bit_count);
        return header;
    }
    // The cast keeps the two's complement bits: a width of -5 is stored as FB FF FF FF.
    put_u32(&header, 4, (uint32_t)spec.width);
    put_u32(&header, 8, (uint32_t)spec.height);
    put_u16(&header, 12, 1);
    put_u16(&header, 14, spec.bit_count);
    put_u32(&header, 16, spec.compression);
    put_u32(&header, 20, spec.size_image);
    put_u32(&header, 24, (uint32_t)spec.x_pels_per_meter);
    put_u32(&header, 28, (uint32_t)spec.y_pels_per_meter);
    put_u32(&header, 32, spec.colors_used);
    return header;
}

// libpng's jump lands in this frame, which holds nothing with a destructor;
// the vectors it fills belong to the caller.
bool decode_pixels(FILE *file, PngImage *image, std::vector<png_bytep> *rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    if (!info) {
        // Reached with png null or with png made but info not; libpng accepts a pointer to a null
        // png here.
        png_destroy_read_struct(&png, NULL, NULL);
        return false;
    }
    // Must be set before the first libpng call that can fail on the file's contents. Neither png
    // nor info is assigned after this point, so both still hold their values when the jump comes
    // back.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, NULL);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width, height;
    int depth, type, interlace;
    png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, NULL, NULL);
    // Spreads 1, 2 and 4-bit indices to a byte each. The depth recorded below stays that of the
    // file.
    if (depth < 8)
        png_set_packing(png);
    png_set_interlace_handling(png);
    // Has to follow the transformation calls and precede png_get_rowbytes, which otherwise gives
    // the packed size: 13 pixels of 1 bit take 2 bytes packed but 13 unpacked.
    png_read_update_info(png, info);
    image->width = width;
    image->height = height;
    image->bit_depth = depth;
    image->color_type = type;
    image->interlace = interlace;
    image->stride = png_get_rowbytes(png, info);
    image->pixels.assign(image->stride * height, 0);
    // The row pointers point into pixels, so that vector must not be resized until the image has
    // been read.
    rows->assign(height, nullptr);
    for (png_uint_32 y = 0; y < height; y++)
        (*rows)[y] = image->pixels.data() + y * image->stride;
    png_read_image(png, rows->data());
    png_read_end(png, NULL);
    png_destroy_read_struct(&png, &info, NULL);
    return true;
}

// Lists the chunks without checking signature or CRC, and stops quietly at the first one that runs
// past the end of the file.
std::vector<PngChunk> walk_chunks(const std::vector<uint8_t> &bytes)
{
    std::vector<PngChunk> chunks;
    size_t at = 8;
    // Twelve bytes is the smallest chunk: length, type and CRC of four bytes each, with no data,
    // as in IEND.
    while (at + 12 <= bytes.size()) {
        uint32_t length = big_endian_32(&bytes[at]);
        if (at + 12 + (uint64_t)length > bytes.size())
            break;
        PngChunk chunk;
        chunk.type.assign(reinterpret_cast<const char *>(&bytes[at + 4]), 4);
        chunk.data.assign(bytes.begin() + (long)at + 8, bytes.begin() + (long)(at + 8 + length));
        chunks.push_back(chunk);
        at += 12 + length;
    }
    return chunks;
}

}  // namespace

std::vector<uint8_t> build_dib(const DibSpec &spec)
{
    std::vector<uint8_t> dib = build_header(spec);
    dib.insert(dib.end(), spec.table.begin(), spec.table.end());
    dib.insert(dib.end(), spec.bits.begin(), spec.bits.end());
    return dib;
}

size_t dib_bits_offset(const DibSpec &spec)
{
    return build_header(spec).size() + spec.table.size();
}

uint32_t dib_stride(int width, int bit_count)
{
    // Rounds a row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, 12 bytes.
    return (uint32_t)(((uint64_t)width * bit_count + 31) / 32 * 4);
}

std::vector<uint8_t> make_color_table(int count, int entry_size)
{
    std::vector<uint8_t> table;
    for (int i = 0; i < count; i++) {
        table.push_back((uint8_t)(i * 7 + 1));    // blue
        // Green alone keeps up to 256 entries distinct; entry 256 wraps round to the same colour
        // as entry 0.
        table.push_back((uint8_t)(255 - i));      // green
        table.push_back((uint8_t)(i * 13 + 50));  // red
        if (entry_size == 4)
            table.push_back(0xA5);
    }
    return table;
}

std::vector<uint8_t> make_masks(uint32_t red, uint32_t green, uint32_t blue)
{
    std::vector<uint8_t> masks(12, 0);
    put_u32(&masks, 0, red);
    put_u32(&masks, 4, green);
    put_u32(&masks, 8, blue);
    return masks;
}

std::vector<uint8_t> pattern_bytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed * 2654435761u + 12345;
    for (size_t i = 0; i < count; i++) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after a short
        // period.
        bytes[i] = (uint8_t)(state >> 24);
    }
    return bytes;
}

// Needs at least height * stride bytes in bits; applying it twice gives the original rows back.
std::vector<uint8_t> reverse_rows(const std::vector<uint8_t> &bits, size_t stride, int height)
{
    std::vector<uint8_t> reversed(bits.size());
    for (int k = 0; k < height; k++)
        std::memcpy(&reversed[k * stride], &bits[(height - 1 - k) * stride], stride);
    return reversed;
}

DibSpec patterned_spec(uint32_t header_size, int width, int height, int bit_count, uint32_t seed)
{
    DibSpec spec;
    spec.header_size = header_size;
    spec.width = width;
    spec.height = height;
    spec.bit_count = (uint16_t)bit_count;
    // Deeper bitmaps get no table, so a caller that wants bit-field masks sets them afterwards.
    if (bit_count <= 8)
        spec.table = make_color_table(1 << bit_count, header_size == 12 ? 3 : 4);
    spec.bits = pattern_bytes((size_t)dib_stride(width, bit_count) * height, seed);
    return spec;
}

std::vector<uint8_t> read_whole_file(const std::string &path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

PngImage read_png(const std::string &path)
{
    PngImage image;
    image.chunks = walk_chunks(read_whole_file(path));
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return image;
    std::vector<png_bytep> rows;
    // On failure ok stays false, but the chunks found above are kept.
    image.ok = decode_pixels(file, &image, &rows);
    std::fclose(file);
    return image;
}

std::vector<std::string> chunk_types(const PngImage &image)
{
    std::vector<std::string> types;
    for (const PngChunk &chunk : image.chunks)
        if (types.empty() || chunk.type != "IDAT" || types.back() != "IDAT")
            types.push_back(chunk.type);
    return types;
}

// Gives the first match; the pointer is into image and lasts only as long as it does.
const std::vector<uint8_t> *find_chunk(const PngImage &image, const char *type)
{
    for (const PngChunk &chunk : image.chunks)
        if (chunk.type == type)
            return &chunk.data;
    return nullptr;
}

std::vector<uint8_t> chunk_data(const PngImage &image, const char *type)
{
    const std::vector<uint8_t> *data = find_chunk(image, type);
    return data ? *data : std::vector<uint8_t>();
}

uint32_t big_endian_32(const uint8_t *bytes)
{
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would overflow
    // int.
    return (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
}

uint8_t png_index(const PngImage &image, uint32_t x, uint32_t y)
{
    // Holds for one byte per pixel, so for palette images and not for RGB ones.
    return image.pixels[y * image.stride + x];
}

Rgb png_rgb(const PngImage &image, uint32_t x, uint32_t y)
{
    const uint8_t *p = &image.pixels[y * image.stride + x * 3];
    return Rgb{p[0], p[1], p[2]};
}

std::string output_path(const std::string &tag)
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "_" + test->name() + "_" + tag;
    // Parameterised test names contain slashes, which would otherwise be taken for folders.
    for (char &c : name)
        if (c == '/')
            c = '_';
    return ::testing::TempDir() + "encode_" + std::to_string(getpid()) + "_" + name + ".png";
}

bool file_exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

EncodeRequest make_request(const void *dib, const char *path, char *error_text)
{
    // Zeroing leaves the flags, the sizes and the separate bits pointer unset until the caller
    // fills them.
    EncodeRequest request = {};
    request.struct_size = ENCODE_REQUEST_SIZE;
    request.file_name = path;
    request.dib = dib;
    request.software = "Glimmerbox";
    request.error_text = error_text;
    return request;
}

EncodeOutcome run_encode(EncodeRequest request, const std::string &tag)
{
    std::string path = output_path(tag);
    // The initial text shows in the outcome if the encoder leaves the buffer alone.
    char text[ERROR_TEXT_SIZE] = "leftover";
    request.file_name = path.c_str();
    if (!request.error_text)
        request.error_text = text;
    EncodeOutcome outcome;
    outcome.result = encode_png_file(&request);
    outcome.text = request.error_text;
    if (outcome.result == CONV_OK) {
        outcome.file = read_whole_file(path);
        outcome.image = read_png(path);
    }
    // Runs after a failure too, so a partly written file does not stay for a later run with the
    // same tag.
    std::remove(path.c_str());
    return outcome;
}

EncodeOutcome encode_dib(const std::vector<uint8_t> &dib, uint32_t flags, const std::string &tag)
{
    // The null path and null error text are both replaced in run_encode.
    EncodeRequest request = make_request(dib.data(), nullptr, nullptr);
    request.flags = flags;
    return run_encode(request, tag);
}
