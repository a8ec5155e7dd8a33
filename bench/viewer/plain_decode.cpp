/* plain_decode FILE: the decode floor of bench/viewer/run.sh. A PNG (told
   by its first two bytes, as the viewer tells it) is decoded by plain
   libpng into memory; any other file, a BMP, is read whole into memory,
   which is all that showing it needs. Exit status 0 when that worked. */
#include "plain_png.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

bool read_whole(FILE *file)
{
    if (fseek(file, 0, SEEK_END) != 0)
        return false;
    long size = ftell(file);
    if (size < 0 || fseek(file, 0, SEEK_SET) != 0)
        return false;
    void *bytes = malloc(size > 0 ? (size_t)size : 1);
    bool ok = bytes != nullptr && fread(bytes, 1, (size_t)size, file) == (size_t)size;
    free(bytes);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: plain_decode FILE\n");
        return 2;
    }
    FILE *file = fopen(argv[1], "rb");
    if (file == nullptr) {
        perror(argv[1]);
        return 1;
    }
    unsigned char signature[2] = {0, 0};
    bool png = fread(signature, 1, 2, file) == 2 && signature[0] == 0x89 && signature[1] == 'P';
    bool ok = png ? plain_decode(argv[1], PLAIN_CALLOC) : read_whole(file);
    fclose(file);
    if (!ok)
        fprintf(stderr, "plain_decode: can't read %s\n", argv[1]);
    return ok ? 0 : 1;
}
