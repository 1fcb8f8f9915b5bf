#!/usr/bin/env python3
"""Draws the setup program's pictures into assets/. Rerun it to regenerate them; it uses only the standard library."""
import math
import os
import struct
import sys

ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'assets')


def globe(size):
    """The window icon: a blue disc with a light ring and a tail, as straight RGBA rows, top row first."""
    rows = []
    c = (size - 1) / 2.0
    r = size / 2.0 - 0.5
    for y in range(size):
        row = []
        for x in range(size):
            d = math.hypot(x - c, y - c)
            cover = max(0.0, min(1.0, r - d + 0.5))
            t = y / max(1, size - 1)
            red, green, blue = int(40 + 30 * t), int(120 + 60 * (1 - t)), int(230 - 40 * t)
            if abs(d - r * 0.55) < max(0.8, size / 24):
                red, green, blue = 235, 245, 255
            if x > c and y > c and abs((x - c) - (y - c)) < max(0.8, size / 20) and d > r * 0.55 and d < r * 0.95:
                red, green, blue = 235, 245, 255
            row.append((red, green, blue, int(round(255 * cover))))
        rows.append(row)
    return rows


def ico_entry(rows):
    """A 32-bit icon image: BITMAPINFOHEADER with doubled height, bottom-up BGRA rows, then the AND mask."""
    size = len(rows)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, px in enumerate(row):
            if px[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def write_ico(path, sizes):
    images = [ico_entry(globe(s)) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b''.join(images)
    with open(path, 'wb') as f:
        f.write(out)


def main():
    os.makedirs(ASSETS, exist_ok=True)
    write_ico(os.path.join(ASSETS, 'app.ico'), [16, 32, 48])
    return 0


if __name__ == '__main__':
    sys.exit(main())
