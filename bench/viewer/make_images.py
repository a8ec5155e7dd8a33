#!/usr/bin/env python3
"""Writes the viewer benchmark's BMP files into a folder:

  photo24.bmp  4000 x 3000, 24 bits: smooth colour gradients with a little
               noise, so that it compresses as a photograph does
  photo8.bmp   the same size, 8 bits through a 256-colour table
  photo16.bmp  the same size, 16 bits (5-5-5, no masks)
  photo_rle8.bmp  the same size, 8-bit run-length encoded
  tiny24.bmp   8 x 8, 24 bits (the baseline)

  make_images.py FOLDER [WIDTH HEIGHT]

Pure Python without loops over pixels: rows are sums of byte strings added
as big integers (every byte sum stays below 256, so no carry crosses into
the next byte)."""

import math
import os
import random
import struct
import sys


def file_header(total_size, bits_offset):
    return b"BM" + struct.pack("<IHHI", total_size, 0, 0, bits_offset)


def info_header(width, height, bit_count, compression=0, image_size=0, colors=0):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bit_count, compression, image_size,
                       2835, 2835, colors, 0)


def write_bmp(path, width, height, bit_count, rows, table=b"", compression=0):
    """rows: the bits, bottom row first, already padded (or RLE data)."""
    bits = b"".join(rows)
    offset = 14 + 40 + len(table)
    colors = len(table) // 4
    image_size = len(bits) if compression else 0
    with open(path, "wb") as out:
        out.write(file_header(offset + len(bits), offset))
        out.write(info_header(width, height, bit_count, compression, image_size, colors))
        out.write(table)
        out.write(bits)


def add_bytes(*parts):
    """Byte-wise sum of equally long byte strings whose sums stay below 256."""
    total = sum(int.from_bytes(p, "big") for p in parts)
    return total.to_bytes(len(parts[0]), "big")


def smooth_wave(count, period, phase, low, high):
    """count bytes of a sine between low and high."""
    mid, amp = (low + high) / 2, (high - low) / 2
    return bytes(int(mid + amp * math.sin(i * 2 * math.pi / period + phase)) for i in range(count))


def interleave(a, b, c):
    out = bytearray(len(a) * 3)
    out[0::3], out[1::3], out[2::3] = a, b, c
    return bytes(out)


def scale_table(factor, offset, top):
    """A translate table: v -> clamp(v * factor + offset) within 0..top."""
    return bytes(max(0, min(top, int(v * factor + offset))) for v in range(256))


NOISE_4BIT = bytes(v & 15 for v in range(256))


def photo_rows(width, height, channels, seed):
    """Rows of width * channels bytes (unpadded), bottom row first."""
    rng = random.Random(seed)
    count = width + height
    waves = [smooth_wave(count, 1700 + 300 * c, c, 0, 130) for c in range(channels)]
    ripples = [smooth_wave(count * 2, 230 + 40 * c, 2 * c, 0, 90) for c in range(channels)]
    if channels == 3:
        base = interleave(*waves)
        ripple = interleave(*ripples)
    else:
        base, ripple = waves[0], ripples[0]
    line = width * channels
    rows = []
    for y in range(height):
        shade = scale_table(0.6 + 0.4 * math.sin(y / 700.0), 10 * math.cos(y / 400.0), 130)
        start = (y * 2 // 3) * channels
        shift = int(height / 2 + height / 2 * math.sin(y / 300.0)) * channels
        noise = rng.randbytes(line).translate(NOISE_4BIT)
        rows.append(add_bytes(base[start:start + line].translate(shade), ripple[shift:shift + line], noise))
    return rows


def pad(row):
    return row + b"\0" * (-len(row) % 4)


def grey_ramp_table():
    return b"".join(bytes((min(255, v), v, max(0, 255 - v), 0)) for v in range(256))


def rle8_rows(width, height, seed):
    """Encoded runs of 1 to 40 pixels, an absolute run now and then, an end
    of line after each row and the end of the bitmap after the last."""
    rng = random.Random(seed)
    rows = []
    for y in range(height):
        out = bytearray()
        x = 0
        while x < width:
            n = min(width - x, rng.randint(1, 40))
            if n >= 3 and rng.random() < 0.1:
                out += bytes((0, n)) + rng.randbytes(n) + (b"\0" if n % 2 else b"")
            else:
                out += bytes((n, (x // 16 + y // 12) & 0xFF))
            x += n
        out += b"\0\0" if y < height - 1 else b"\0\1"
        rows.append(bytes(out))
    return rows


def main():
    if len(sys.argv) not in (2, 4):
        sys.exit("usage: make_images.py FOLDER [WIDTH HEIGHT]")
    folder = sys.argv[1]
    width, height = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) == 4 else (4000, 3000)
    os.makedirs(folder, exist_ok=True)
    rgb = photo_rows(width, height, 3, 1)
    write_bmp(os.path.join(folder, "photo24.bmp"), width, height, 24, [pad(r) for r in rgb])
    # 16 bits: the same bytes taken two at a time (the top bit is unused).
    write_bmp(os.path.join(folder, "photo16.bmp"), width, height, 16, [pad(r[:width * 2]) for r in rgb])
    del rgb
    grey = photo_rows(width, height, 1, 2)
    write_bmp(os.path.join(folder, "photo8.bmp"), width, height, 8, [pad(r) for r in grey], grey_ramp_table())
    del grey
    write_bmp(os.path.join(folder, "photo_rle8.bmp"), width, height, 8, rle8_rows(width, height, 3),
              grey_ramp_table(), compression=1)
    tiny = photo_rows(8, 8, 3, 4)
    write_bmp(os.path.join(folder, "tiny24.bmp"), 8, 8, 24, [pad(r) for r in tiny])


if __name__ == "__main__":
    main()
