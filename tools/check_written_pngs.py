#!/usr/bin/env python3
"""Checks the PNG files that the program's own writer produced in the tests with an independent decoder.

Usage: check_written_pngs.py FOLDER

For every NAME.png in FOLDER there is NAME.bgra: width and height as little-endian 32-bit integers, then the
image's own pixels (premultiplied blue, green, red, alpha, rows bottom-up). pypng (Debian's python3-png) decodes
the PNG; png_reference.py turns its samples into the same layout. Opaque and clear pixels must match exactly;
partly transparent ones within 1, the rounding of dividing by alpha on writing and multiplying on reading.
Prints one line per file and "N passed, N failed".
"""
import os
import struct
import sys

sys.dont_write_bytecode = True  # no compiled copy of the module below left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_reference  # noqa: E402


def check(png_path, bgra_path):
    with open(bgra_path, 'rb') as f:
        data = f.read()
    width, height = struct.unpack('<II', data[:8])
    want = data[8:]
    w, h, _, got = png_reference.convert(png_path)
    if (w, h) != (width, height):
        return 'size %dx%d, expected %dx%d' % (w, h, width, height)
    for i in range(0, len(want), 4):
        a = want[i + 3]
        limit = 0 if a in (0, 255) else 1
        for c in range(4):
            if abs(got[i + c] - want[i + c]) > limit:
                return 'pixel %d: %s, expected %s' % (i // 4, tuple(got[i:i + 4]), tuple(want[i:i + 4]))
    return None


def main(folder):
    passed = failed = 0
    names = sorted(n[:-4] for n in os.listdir(folder) if n.endswith('.png'))
    for name in names:
        problem = check(os.path.join(folder, name + '.png'), os.path.join(folder, name + '.bgra'))
        print('%-24s %s' % (name, problem or 'ok'))
        if problem:
            failed += 1
        else:
            passed += 1
    if not names:
        print('no written files in ' + folder)
        failed = 1
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
