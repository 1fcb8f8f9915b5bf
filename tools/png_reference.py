#!/usr/bin/env python3
"""Writes the pixels the PNG reader must produce for each PNG of a folder, as an independent reference.

Usage: png_reference.py SOURCE_DIR OUTPUT_DIR

The PNGs are decoded by pypng (Debian's python3-png): decompression, unfiltering, de-interlacing and sample
unpacking are its own. This script only applies the reader's conversion rules to pypng's samples:
- the result is premultiplied blue, green, red, alpha, rows bottom-up; a colour byte becomes c * a // 255,
  alpha 0 gives four zero bytes;
- 16-bit samples count by their high byte;
- tRNS: a grey or truecolour key of an 8-bit (or smaller) image is matched against the low bytes of the key's
  16-bit samples, a 16-bit image's against their high bytes; a palette tRNS shorter than 256 entries leaves the
  other entries opaque; a tRNS too short for its key is ignored;
- grey images of depth 1 to 8 take their grey levels from a ramp of 2^depth steps of 255 // (2^depth - 1);
  a palette image without PLTE is black, with entry 1 white at depth 1; an index beyond the palette gives
  no image;
- the alpha flag is set for grey + alpha and RGBA images and whenever a tRNS was taken.

Each output file NAME.ref holds b"QVPNGREF", then width, height and the alpha flag as little-endian 32-bit
integers, then width * height * 4 pixel bytes. Width and height 0 mean that no image results. Files pypng
refuses (bad signature, invalid header, missing data) get that mark; checksum errors are ignored here (the
tests know which corrupt files are damaged only in a checksum).
"""
import os
import struct
import sys
import warnings

import png

MAGIC = b"QVPNGREF"


def premultiply(r, g, b, a):
    if a == 0:
        return (0, 0, 0, 0)
    if a == 255:
        return (b, g, r, 255)
    return (b * a // 255, g * a // 255, r * a // 255, a)


def convert(path):
    """(width, height, alpha flag, bottom-up BGRA bytes), or None when no image results."""
    reader = png.Reader(filename=path)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            width, height, rows, info = reader.read(lenient=True)
            rows = [list(row) for row in rows]
        except (png.Error, ValueError, EOFError):
            return None
    ct, depth = reader.color_type, reader.bitdepth
    plte = bytes(reader.plte) if reader.plte and ct not in (0, 4) else b""
    trns = bytes(reader.trns) if reader.trns is not None else None

    trans_color = -1
    trans_data = b""
    if trns:
        if ct == 0 and len(trns) >= 2:
            trans_data, trans_color = trns, trns[1]
        elif ct == 2 and len(trns) >= 6:
            trans_data, trans_color = trns, trns[1] << 16 | trns[3] << 8 | trns[5]
        elif ct == 3:
            trans_data, trans_color = trns + b"\xff" * max(0, 256 - len(trns)), 0

    palette = plte
    if ct in (0, 3) and not palette:
        levels = bytearray(768)
        if ct == 0 and depth <= 8:
            n = 1 << depth
            for i in range(1, n):
                levels[3 * i:3 * i + 3] = bytes([255 // (n - 1) * i] * 3)
        elif ct == 3 and depth == 1:
            levels[3:6] = b"\xff\xff\xff"
        palette = bytes(levels)

    hi = (lambda v: v >> 8) if depth == 16 else (lambda v: v)
    out = bytearray(width * height * 4)
    for y, row in enumerate(rows):
        base = (height - 1 - y) * width * 4
        for x in range(width):
            if ct == 6:
                r, g, b, a = (hi(v) for v in row[4 * x:4 * x + 4])
            elif ct == 4:
                v, a = (hi(v) for v in row[2 * x:2 * x + 2])
                r = g = b = v
            elif ct == 2:
                r, g, b = row[3 * x:3 * x + 3]
                a = 255
                if trans_color != -1:
                    if depth == 16:
                        if (r >> 8, g >> 8, b >> 8) == (trans_data[0], trans_data[2], trans_data[4]):
                            a = 0
                    elif (r, g, b) == (trans_color >> 16 & 255, trans_color >> 8 & 255, trans_color & 255):
                        a = 0
                r, g, b = hi(r), hi(g), hi(b)
            elif ct == 0:
                v = row[x]
                if depth == 16:
                    r = g = b = v >> 8
                    a = 0 if trans_color != -1 and v >> 8 == trans_data[0] else 255
                else:
                    a = 0 if v == trans_color else 255
                    r = g = b = palette[3 * v]
            else:  # palette
                i = row[x]
                if 3 * i + 2 >= len(palette):
                    return None
                r, g, b = palette[3 * i:3 * i + 3]
                a = 255 if trans_color == -1 else trans_data[i]
            out[base + 4 * x:base + 4 * x + 4] = bytes(premultiply(r, g, b, a))
    alpha = ct in (4, 6) or trans_color != -1
    return width, height, alpha, bytes(out)


def main():
    source, target = sys.argv[1], sys.argv[2]
    os.makedirs(target, exist_ok=True)
    names = sorted(n for n in os.listdir(source) if n.lower().endswith(".png")) if os.path.isdir(source) else []
    for name in names:
        result = convert(os.path.join(source, name))
        w, h, alpha, pixels = result if result else (0, 0, False, b"")
        with open(os.path.join(target, name[:-4] + ".ref"), "wb") as f:
            f.write(MAGIC + struct.pack("<3i", w, h, int(alpha)) + pixels)
    with open(os.path.join(target, "stamp"), "w") as f:
        f.write("%d\n" % len(names))


if __name__ == "__main__":
    main()
