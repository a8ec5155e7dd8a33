/* Writes the icon that the window-manager tests use: three images, 32x32
   with 16 colours, 32x32 with 256 colours and 16x16 with an alpha channel,
   each a bitmap with its transparency mask, the way icon editors store
   them. The top-left pixel of every image is transparent. */
#include <stdint.h>
#include <stdio.h>

#include <vector>

namespace {

void put16(std::vector<uint8_t> *out, unsigned v)
{
    out->push_back((uint8_t)v);
    out->push_back((uint8_t)(v >> 8));
}

void put32(std::vector<uint8_t> *out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

/* One image: header (height doubled), colour table, rows bottom-up, mask. */
std::vector<uint8_t> image(int side, int bits)
{
    std::vector<uint8_t> out;
    int colors = bits <= 8 ? 1 << bits : 0;
    put32(&out, 40);
    put32(&out, (uint32_t)side);
    put32(&out, (uint32_t)(2 * side));
    put16(&out, 1);
    put16(&out, (unsigned)bits);
    for (int i = 0; i < 6; i++)
        put32(&out, 0);
    for (int i = 0; i < colors; i++) { /* blue, green, red, 0 */
        out.push_back((uint8_t)(i * 16));
        out.push_back((uint8_t)(255 - i * 16));
        out.push_back((uint8_t)(i * 8));
        out.push_back(0);
    }
    int stride = (side * bits + 31) / 32 * 4;
    for (int y = side - 1; y >= 0; y--) {
        std::vector<uint8_t> row((size_t)stride, 0);
        for (int x = 0; x < side; x++) {
            int index = (x + y) % (colors > 0 ? colors : 256);
            if (bits == 4)
                row[(size_t)x / 2] |= (uint8_t)(x % 2 ? index : index << 4);
            else if (bits == 8)
                row[(size_t)x] = (uint8_t)index;
            else { /* 32 bits: blue, green, red, alpha */
                row[(size_t)x * 4] = (uint8_t)(x * 16);
                row[(size_t)x * 4 + 1] = (uint8_t)(y * 16);
                row[(size_t)x * 4 + 2] = 200;
                row[(size_t)x * 4 + 3] = x == 0 && y == 0 ? 0 : 255;
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    int mask_stride = (side + 31) / 32 * 4;
    for (int y = side - 1; y >= 0; y--)
        for (int b = 0; b < mask_stride; b++)
            out.push_back(y == 0 && b == 0 ? 0x80 : 0); /* the top-left pixel is transparent */
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_test_icon out.ico\n");
        return 2;
    }
    struct Spec {
        int side, bits;
    } specs[] = {{32, 4}, {32, 8}, {16, 32}};
    std::vector<std::vector<uint8_t>> images;
    for (const Spec &s : specs)
        images.push_back(image(s.side, s.bits));
    std::vector<uint8_t> file;
    put16(&file, 0);
    put16(&file, 1);
    put16(&file, (unsigned)images.size());
    uint32_t offset = 6 + 16 * (uint32_t)images.size();
    for (size_t i = 0; i < images.size(); i++) {
        file.push_back((uint8_t)specs[i].side);
        file.push_back((uint8_t)specs[i].side);
        file.push_back((uint8_t)(specs[i].bits == 4 ? 16 : 0));
        file.push_back(0);
        put16(&file, 1);
        put16(&file, (unsigned)specs[i].bits);
        put32(&file, (uint32_t)images[i].size());
        put32(&file, offset);
        offset += (uint32_t)images[i].size();
    }
    for (const auto &img : images)
        file.insert(file.end(), img.begin(), img.end());
    FILE *out = fopen(argv[1], "wb");
    if (out == nullptr || fwrite(file.data(), 1, file.size(), out) != file.size() || fclose(out) != 0) {
        fprintf(stderr, "make_test_icon: can't write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
