// The writer of apng_writer.h: zlib and a chunk writer of its own.
#include "apng_writer.h"

#include <cstring>

#include <zlib.h>

namespace {

const int ADAM7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}; // x0, y0, dx, dy

int channels(int color_type)
{
    switch (color_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

size_t palette_index(const ApngSpec &spec, const uint8_t *pixel)
{
    for (size_t i = 0; i * 4 < spec.palette.size(); i++)
        if (std::memcmp(&spec.palette[i * 4], pixel, 4) == 0)
            return i;
    return 0;
}

// One pixel in the file's format.
void put_pixel(const ApngSpec &spec, const uint8_t *rgba, std::vector<uint8_t> &out)
{
    if (spec.color_type == 3) {
        out.push_back((uint8_t)palette_index(spec, rgba));
        return;
    }
    uint8_t samples[4];
    int n = channels(spec.color_type);
    if (spec.color_type == 4) {
        samples[0] = rgba[0];
        samples[1] = rgba[3];
    } else
        std::memcpy(samples, rgba, n);
    for (int c = 0; c < n; c++) {
        out.push_back(samples[c]);
        if (spec.bit_depth == 16)
            out.push_back(samples[c]); // v x 257: its high byte is v
    }
}

// The unfiltered rows of one image, Adam7 passes in turn when interlaced.
std::vector<uint8_t> raw_rows(const ApngSpec &spec, uint32_t width, uint32_t height, const std::vector<uint8_t> &rgba)
{
    std::vector<uint8_t> out;
    int passes = spec.interlace ? 7 : 1;
    for (int p = 0; p < passes; p++) {
        uint32_t x0 = spec.interlace ? ADAM7[p][0] : 0, y0 = spec.interlace ? ADAM7[p][1] : 0;
        uint32_t dx = spec.interlace ? ADAM7[p][2] : 1, dy = spec.interlace ? ADAM7[p][3] : 1;
        if (x0 >= width || y0 >= height)
            continue;
        for (uint32_t y = y0; y < height; y += dy) {
            out.push_back(0);
            for (uint32_t x = x0; x < width; x += dx)
                put_pixel(spec, &rgba[((size_t)y * width + x) * 4], out);
        }
    }
    return out;
}

std::vector<uint8_t> deflate_bytes(const std::vector<uint8_t> &raw)
{
    uLongf size = compressBound((uLong)raw.size());
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, raw.data(), (uLong)raw.size(), 6);
    out.resize(size);
    return out;
}

std::vector<uint8_t> be32(uint32_t value)
{
    return {(uint8_t)(value >> 24), (uint8_t)(value >> 16), (uint8_t)(value >> 8), (uint8_t)value};
}

void append(std::vector<uint8_t> &to, const std::vector<uint8_t> &from)
{
    to.insert(to.end(), from.begin(), from.end());
}

std::vector<uint8_t> fctl_data(uint32_t sequence, const ApngFrameSpec &frame)
{
    std::vector<uint8_t> data = be32(sequence);
    append(data, be32(frame.width));
    append(data, be32(frame.height));
    append(data, be32(frame.x_offset));
    append(data, be32(frame.y_offset));
    data.push_back((uint8_t)(frame.delay_num >> 8));
    data.push_back((uint8_t)frame.delay_num);
    data.push_back((uint8_t)(frame.delay_den >> 8));
    data.push_back((uint8_t)frame.delay_den);
    data.push_back(frame.dispose_op);
    data.push_back(frame.blend_op);
    return data;
}

// The image's data in `pieces` chunks of the type given; fdAT chunks take
// a sequence number each.
void add_data_chunks(const ApngSpec &spec, uint32_t width, uint32_t height, const std::vector<uint8_t> &rgba,
                     int pieces, const char *type, uint32_t *sequence, std::vector<ApngChunk> &chunks)
{
    std::vector<uint8_t> packed = deflate_bytes(raw_rows(spec, width, height, rgba));
    size_t step = (packed.size() + pieces - 1) / pieces;
    for (size_t at = 0; at < packed.size(); at += step) {
        ApngChunk chunk{type, {}};
        if (std::strcmp(type, "fdAT") == 0)
            chunk.data = be32((*sequence)++);
        size_t end = at + step < packed.size() ? at + step : packed.size();
        chunk.data.insert(chunk.data.end(), packed.begin() + at, packed.begin() + end);
        chunks.push_back(chunk);
    }
}

void add_header_chunks(const ApngSpec &spec, std::vector<ApngChunk> &chunks)
{
    std::vector<uint8_t> ihdr = be32(spec.width);
    append(ihdr, be32(spec.height));
    ihdr.push_back((uint8_t)spec.bit_depth);
    ihdr.push_back((uint8_t)spec.color_type);
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back((uint8_t)spec.interlace);
    chunks.push_back({"IHDR", ihdr});
    if (!spec.iccp.empty()) {
        uLongf packed = compressBound((uLong)spec.iccp.size());
        std::vector<uint8_t> iccp = {'I', 'C', 'C', 0, 0}; // its name, then deflate
        iccp.resize(iccp.size() + packed);
        compress(iccp.data() + 5, &packed, spec.iccp.data(), (uLong)spec.iccp.size());
        iccp.resize(5 + packed);
        chunks.push_back({"iCCP", iccp});
    }
    if (spec.gama != 0)
        chunks.push_back({"gAMA", be32(spec.gama)});
    if (spec.color_type == 3) {
        ApngChunk plte{"PLTE", {}}, trns{"tRNS", {}};
        for (size_t i = 0; i * 4 < spec.palette.size(); i++) {
            plte.data.insert(plte.data.end(), &spec.palette[i * 4], &spec.palette[i * 4 + 3]);
            trns.data.push_back(spec.palette[i * 4 + 3]);
        }
        chunks.push_back(plte);
        chunks.push_back(trns);
    }
    if (!spec.bkgd.empty())
        chunks.push_back({"bKGD", spec.bkgd});
    if (spec.actl) {
        std::vector<uint8_t> actl = be32((uint32_t)spec.frames.size());
        append(actl, be32(spec.plays));
        chunks.push_back({"acTL", actl});
    }
}

} // namespace

void put_be32(std::vector<uint8_t> &data, size_t at, uint32_t value)
{
    std::vector<uint8_t> bytes = be32(value);
    std::memcpy(&data[at], bytes.data(), 4);
}

uint32_t get_be32(const std::vector<uint8_t> &data, size_t at)
{
    return (uint32_t)data[at] << 24 | (uint32_t)data[at + 1] << 16 | (uint32_t)data[at + 2] << 8 | data[at + 3];
}

std::vector<ApngChunk> apng_chunks(const ApngSpec &spec)
{
    std::vector<ApngChunk> chunks;
    add_header_chunks(spec, chunks);
    uint32_t sequence = 0;
    size_t first = 0;
    if (spec.actl && spec.default_is_frame) {
        const ApngFrameSpec &frame = spec.frames[0];
        chunks.push_back({"fcTL", fctl_data(sequence++, frame)});
        add_data_chunks(spec, spec.width, spec.height, frame.rgba, frame.pieces, "IDAT", &sequence, chunks);
        first = 1;
    } else {
        const std::vector<uint8_t> &still = spec.actl ? spec.still : spec.frames[0].rgba;
        add_data_chunks(spec, spec.width, spec.height, still, 1, "IDAT", &sequence, chunks);
    }
    for (size_t i = first; spec.actl && i < spec.frames.size(); i++) {
        const ApngFrameSpec &frame = spec.frames[i];
        chunks.push_back({"fcTL", fctl_data(sequence++, frame)});
        add_data_chunks(spec, frame.width, frame.height, frame.rgba, frame.pieces, "fdAT", &sequence, chunks);
    }
    chunks.push_back({"IEND", {}});
    return chunks;
}

std::vector<uint8_t> join_apng_chunks(const std::vector<ApngChunk> &chunks)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const ApngChunk &chunk : chunks) {
        append(out, be32((uint32_t)chunk.data.size()));
        size_t type_at = out.size();
        out.insert(out.end(), chunk.type.begin(), chunk.type.end());
        append(out, chunk.data);
        uLong crc = crc32(0L, &out[type_at], (uInt)(4 + chunk.data.size()));
        append(out, be32((uint32_t)crc ^ (chunk.bad_crc ? 1u : 0u)));
    }
    return out;
}

std::vector<uint8_t> write_apng(const ApngSpec &spec)
{
    return join_apng_chunks(apng_chunks(spec));
}
