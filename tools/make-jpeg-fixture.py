#!/usr/bin/python3
"""Writes tests/data/jpeg/quadrants.jpg, the JPEG the loader tests send down the system picture loader's road.

Usage: /usr/bin/python3 tools/make-jpeg-fixture.py

A 40 x 24 picture of four flat quadrants (top left red, top right green, bottom left blue, bottom right white),
encoded by Pillow (Debian's python3-pil) at quality 95 without chroma subsampling, so that the centre of each
quadrant decodes to within a few levels of its colour. The tests know the colours, not the encoder's bytes.
Call Debian's /usr/bin/python3: a python3 of another installation may not see python3-pil.
"""
import os

from PIL import Image

WIDTH, HEIGHT = 40, 24
QUADRANTS = [[(220, 30, 30), (30, 200, 60)], [(40, 60, 210), (255, 255, 255)]]  # rows from the top


def main():
    picture = Image.new('RGB', (WIDTH, HEIGHT))
    for y in range(HEIGHT):
        for x in range(WIDTH):
            picture.putpixel((x, y), QUADRANTS[y * 2 // HEIGHT][x * 2 // WIDTH])
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'data', 'jpeg')
    os.makedirs(folder, exist_ok=True)
    picture.save(os.path.join(folder, 'quadrants.jpg'), 'JPEG', quality=95, subsampling=0, optimize=False)


if __name__ == '__main__':
    main()
