/*
 * Runs the encoder on a request and reads the PNG it wrote back in two ways: the raw bytes split
 * into chunks, and the pixels decoded by libpng. run_encode ties this together: it picks a path,
 * calls the encoder, reads the file only after CONV_OK and then removes it. The lookup functions
 * work on the PngImage in memory.
 */
#include "encode_check.h"

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>

namespace {

// libpng's jump lands in this frame, which holds nothing with a destructor;
// the vectors it fills belong to the caller.
bool decode_pixels(FILE *file, PngImage *image, std::vector<png_bytep> *rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    if (!info) {
        png_destroy_read_struct(&png, NULL, NULL);
        return false;
    }
    // An error in a libpng call below jumps back here, as no error handlers were given above; the
    // image may then be partly filled, but its ok stays false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, NULL);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width, height;
    int depth, type, interlace;
    png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, NULL, NULL);
    // Spreads 1, 2 and 4-bit samples to one byte each, unscaled. This must precede
    // png_read_update_info so that the row size counts it: a 4-bit row of 9 pixels gets a stride
    // of 9, while bit_depth stays 4.
    if (depth < 8)
        png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image->width = width;
    image->height = height;
    image->bit_depth = depth;
    image->color_type = type;
    image->interlace = interlace;
    image->stride = png_get_rowbytes(png, info);
    image->pixels.assign(image->stride * height, 0);
    rows->assign(height, nullptr);
    for (png_uint_32 y = 0; y < height; y++)
        (*rows)[y] = image->pixels.data() + y * image->stride;
    png_read_image(png, rows->data());
    png_read_end(png, NULL);
    png_destroy_read_struct(&png, &info, NULL);
    return true;
}

std::vector<PngChunk> walk_chunks(const std::vector<uint8_t> &bytes)
{
    std::vector<PngChunk> chunks;
    // Skips the 8-byte signature. A chunk takes 12 bytes besides its data (length, type, CRC), so
    // an IHDR of 13 bytes at 8 puts the next chunk at 33.
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        uint32_t length = big_endian_32(&bytes[at]);
        // A chunk cut short ends the walk and those before it are kept; the sum is 64-bit so that
        // a huge length can't wrap it.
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

PngImage read_png(const std::string &path)
{
    PngImage image;
    image.chunks = walk_chunks(read_file(path));
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return image;
    std::vector<png_bytep> rows;
    image.ok = decode_pixels(file, &image, &rows);
    std::fclose(file);
    return image;
}

std::vector<std::string> chunk_types(const PngImage &image)
{
    std::vector<std::string> types;
    // Adjacent IDATs count once: IHDR, IDAT, IDAT, IEND gives three names.
    for (const PngChunk &chunk : image.chunks)
        if (types.empty() || chunk.type != "IDAT" || types.back() != "IDAT")
            types.push_back(chunk.type);
    return types;
}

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
    // The casts come first because a byte of 0x80 or more, promoted to int, would overflow when
    // shifted by 24.
    return (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
}

uint8_t png_index(const PngImage &image, uint32_t x, uint32_t y)
{
    return image.pixels[y * image.stride + x];
}

Rgb png_rgb(const PngImage &image, uint32_t x, uint32_t y)
{
    // Three bytes a pixel holds for 8-bit RGB only.
    const uint8_t *p = &image.pixels[y * image.stride + x * 3];
    return Rgb{p[0], p[1], p[2]};
}

std::string output_path(const std::string &tag)
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "_" + test->name() + "_" + tag;
    // Parameterized tests have slashes in their names, which would otherwise read as folders.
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
    // An outcome whose text is still "leftover" shows that the encoder left the buffer alone.
    char text[ERROR_TEXT_SIZE] = "leftover";
    request.file_name = path.c_str();
    if (!request.error_text)
        request.error_text = text;
    EncodeOutcome outcome;
    outcome.result = encode_png_file(&request);
    outcome.text = request.error_text;
    if (outcome.result == CONV_OK) {
        outcome.file = read_file(path);
        outcome.image = read_png(path);
    }
    std::remove(path.c_str());
    return outcome;
}

EncodeOutcome encode_dib(const std::vector<uint8_t> &dib, uint32_t flags, const std::string &tag)
{
    EncodeRequest request = make_request(dib.data(), nullptr, nullptr);
    request.flags = flags;
    return run_encode(request, tag);
}
