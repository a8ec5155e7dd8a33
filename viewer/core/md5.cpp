/* MD5 as RFC 1321 gives it: the message padded with a 1 bit, zeros and its
   length in bits to whole 64-byte blocks, each block mixed into four 32-bit
   words in four rounds of sixteen steps. */
#include "md5.h"

#include <stdint.h>
#include <string.h>

namespace {

/* The steps' left rotations, four per round. */
const int SHIFTS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

/* The sine table: the integer part of 2^32 x |sin(i + 1)|. */
const uint32_t SINES[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

uint32_t rotate_left(uint32_t value, int count)
{
    return value << count | value >> (32 - count);
}

uint32_t load_le32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void store_le32(unsigned char *p, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        p[i] = (unsigned char)(value >> (8 * i));
}

/* Step i's mixing function of b, c, d and the word of the block it takes. */
uint32_t mix(int i, uint32_t b, uint32_t c, uint32_t d, int *word)
{
    switch (i / 16) {
    case 0:
        *word = i;
        return (b & c) | (~b & d);
    case 1:
        *word = (5 * i + 1) % 16;
        return (d & b) | (~d & c);
    case 2:
        *word = (3 * i + 5) % 16;
        return b ^ c ^ d;
    default:
        *word = (7 * i) % 16;
        return c ^ (b | ~d);
    }
}

void mix_block(uint32_t state[4], const unsigned char block[64])
{
    uint32_t words[16];
    for (int i = 0; i < 16; i++)
        words[i] = load_le32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; i++) {
        int word;
        uint32_t f = mix(i, b, c, d, &word);
        uint32_t next = b + rotate_left(a + f + SINES[i] + words[word], SHIFTS[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

void md5_digest(const void *data, size_t size, unsigned char digest[MD5_DIGEST_SIZE])
{
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const unsigned char *bytes = (const unsigned char *)data;
    size_t whole = size / 64 * 64;
    for (size_t at = 0; at < whole; at += 64)
        mix_block(state, bytes + at);
    /* The tail, the 1 bit, the zeros and the length: one or two blocks. */
    unsigned char tail[128] = {0};
    size_t left = size - whole;
    if (left > 0)
        memcpy(tail, bytes + whole, left);
    tail[left] = 0x80;
    size_t tail_size = left < 56 ? 64 : 128;
    uint64_t bits = (uint64_t)size * 8;
    store_le32(tail + tail_size - 8, (uint32_t)bits);
    store_le32(tail + tail_size - 4, (uint32_t)(bits >> 32));
    for (size_t at = 0; at < tail_size; at += 64)
        mix_block(state, tail + at);
    for (int i = 0; i < 4; i++)
        store_le32(digest + 4 * i, state[i]);
}

void md5_hex(const void *data, size_t size, char hex[MD5_HEX_SIZE])
{
    static const char DIGITS[] = "0123456789abcdef";
    unsigned char digest[MD5_DIGEST_SIZE];
    md5_digest(data, size, digest);
    for (int i = 0; i < MD5_DIGEST_SIZE; i++) {
        hex[2 * i] = DIGITS[digest[i] >> 4];
        hex[2 * i + 1] = DIGITS[digest[i] & 15];
    }
    hex[2 * MD5_DIGEST_SIZE] = '\0';
}
