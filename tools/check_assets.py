#!/usr/bin/python3
"""Checks the pictures in assets/ that the setup program's forms show.

Usage: check_assets.py [FOLDER]   (default: the repository's assets/)

Every screen picture must exist at its exact size as a well-formed 8-bit RGBA PNG (colour type 6, valid chunk
checksums, image data of the right length); pypng (Debian's python3-png) decodes it to look at its pixels: the
backgrounds are opaque, the buttons are opaque shapes with clear corners, the text strips are mostly clear with
anti-aliased (partly transparent) text, and every column of the progress bar's fill is the same, so it stretches
to any width. The window icon and the link cursor must be well-formed icon and cursor files with 32-bit images;
the cursor's hot spot lies on the hand. Prints one line per file and "N passed, N failed".
"""
import os
import struct
import sys
import zlib

import png

PICTURES = {
    'ImgBj': (685, 685), 'ImgBj2': (29, 34), 'ImgTitle': (200, 200), 'ImgTip': (530, 20),
    'ImgCommandOk': (216, 62), 'ImgTip2': (530, 20), 'ImgInstall': (216, 62), 'ImgPathChange': (384, 35),
    'ImgCzBj': (355, 12), 'ImgCZ': (342, 12), 'ImgCZl': (12, 12), 'ImgTip3': (530, 20), 'ImgTip4': (530, 20),
    'CmdFinish': (216, 62), 'CmdNext': (180, 67), 'Image1': (708, 1378),
}
OPAQUE = {'ImgBj', 'Image1'}
BUTTONS = {'ImgCommandOk', 'ImgInstall', 'CmdFinish', 'CmdNext'}
TEXT_STRIPS = {'ImgTip', 'ImgTip2', 'ImgTip3', 'ImgTip4'}
UNIFORM_COLUMNS = {'ImgCZ'}


class Bad(Exception):
    pass


def png_header(data):
    """Walks the chunks, checking signature, order and checksums; returns the IHDR fields."""
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise Bad('no PNG signature')
    pos, ihdr, idat, ended = 8, None, b'', False
    while pos < len(data):
        if pos + 12 > len(data):
            raise Bad('truncated chunk at %d' % pos)
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length or pos + 12 + length > len(data):
            raise Bad('truncated %r chunk' % kind)
        crc, = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise Bad('bad checksum in %r chunk' % kind)
        if ihdr is None and kind != b'IHDR':
            raise Bad('first chunk is %r' % kind)
        if kind == b'IHDR':
            ihdr = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        elif kind == b'IEND':
            ended = True
            pos += 12 + length
            break
        pos += 12 + length
    if not ended or pos != len(data):
        raise Bad('no IEND at the end')
    width, height, depth, colour, compression, filtering, interlace = ihdr
    if (depth, colour) != (8, 6):
        raise Bad('bit depth %d, colour type %d; expected 8-bit RGBA (8, 6)' % (depth, colour))
    if (compression, filtering, interlace) != (0, 0, 0):
        raise Bad('compression %d, filter %d, interlace %d' % (compression, filtering, interlace))
    raw = zlib.decompress(idat)
    if len(raw) != height * (1 + 4 * width):
        raise Bad('image data holds %d bytes, expected %d' % (len(raw), height * (1 + 4 * width)))
    return width, height


def check_picture(path, name):
    with open(path, 'rb') as f:
        data = f.read()
    want = PICTURES[name]
    got = png_header(data)
    if got != want:
        raise Bad('size %dx%d, expected %dx%d' % (got + want))
    width, height, rows, info = png.Reader(bytes=data).asRGBA8()
    rows = [bytes(r) for r in rows]
    alpha = [r[3::4] for r in rows]
    if name in OPAQUE and any(a != 255 for r in alpha for a in r):
        raise Bad('not opaque')
    if name in BUTTONS:
        corners = [alpha[0][0], alpha[0][-1], alpha[-1][0], alpha[-1][-1]]
        if any(corners):
            raise Bad('corners not clear: %s' % corners)
        if alpha[height // 2][width // 2] != 255 or alpha[height // 2][4] != 255:
            raise Bad('button body not opaque')
    if name in TEXT_STRIPS:
        values = [a for r in alpha for a in r]
        clear = sum(1 for a in values if a == 0)
        partial = sum(1 for a in values if 0 < a < 255)
        if clear < len(values) // 2:
            raise Bad('only %d of %d pixels clear' % (clear, len(values)))
        if partial < 50:
            raise Bad('no anti-aliased text (%d partly transparent pixels)' % partial)
    if name in UNIFORM_COLUMNS:
        for y, r in enumerate(rows):
            if r != r[:4] * width:
                raise Bad('row %d is not one colour' % y)
    return '%dx%d RGBA, %d bytes' % (width, height, len(data))


def icon_entries(data, kind):
    """Directory entries of an icon (kind 1) or cursor (kind 2) file, each checked against its image header."""
    if len(data) < 6:
        raise Bad('too short')
    reserved, got_kind, count = struct.unpack('<HHH', data[:6])
    if reserved != 0 or got_kind != kind or count == 0 or len(data) < 6 + 16 * count:
        raise Bad('bad header (%d, %d, %d)' % (reserved, got_kind, count))
    entries = []
    for i in range(count):
        w, h, colours, _, a, b, size, offset = struct.unpack('<BBBBHHII', data[6 + 16 * i:22 + 16 * i])
        w, h = w or 256, h or 256
        if offset + size > len(data) or size < 40:
            raise Bad('entry %d out of the file' % i)
        hdr = struct.unpack('<IiiHHI', data[offset:offset + 20])
        if hdr[0] != 40 or (hdr[1], hdr[2]) != (w, 2 * h) or hdr[4] != 32 or hdr[5] != 0:
            raise Bad('entry %d: image header %s does not describe a 32-bit %dx%d image' % ((i, hdr) + (w, h)))
        mask_stride = ((w + 31) // 32) * 4
        if size != 40 + w * h * 4 + mask_stride * h:
            raise Bad('entry %d: %d bytes, expected %d' % (i, size, 40 + w * h * 4 + mask_stride * h))
        entries.append((w, h, a, b, data[offset + 40:offset + 40 + w * h * 4]))
    return entries


def check_icon(path):
    with open(path, 'rb') as f:
        entries = icon_entries(f.read(), 1)
    sizes = sorted(e[0] for e in entries)
    if 16 not in sizes or 32 not in sizes:
        raise Bad('sizes %s lack 16 or 32' % sizes)
    return 'icon, sizes %s' % sizes


def check_cursor(path):
    with open(path, 'rb') as f:
        entries = icon_entries(f.read(), 2)
    w, h, hx, hy, pixels = entries[0]
    if (w, h) != (32, 32):
        raise Bad('cursor is %dx%d, expected 32x32' % (w, h))
    if not (0 <= hx < w and 0 <= hy < h):
        raise Bad('hot spot (%d, %d) outside the cursor' % (hx, hy))
    row = h - 1 - hy  # rows are stored bottom-up
    if pixels[(row * w + hx) * 4 + 3] == 0:
        raise Bad('hot spot (%d, %d) on a clear pixel' % (hx, hy))
    return 'cursor 32x32, hot spot (%d, %d)' % (hx, hy)


def main(folder):
    checks = [(name + '.png', lambda p, n=name: check_picture(p, n)) for name in PICTURES]
    checks += [('app.ico', check_icon), ('link.cur', check_cursor)]
    passed = failed = 0
    for file_name, check in checks:
        path = os.path.join(folder, file_name)
        try:
            if not os.path.exists(path):
                raise Bad('missing')
            result = 'ok: ' + check(path)
            passed += 1
        except (Bad, png.Error, zlib.error, struct.error) as e:
            result = 'FAILED: %s' % e
            failed += 1
        print('%-20s %s' % (file_name, result))
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    default = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'assets')
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else default))
