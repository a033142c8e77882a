#!/usr/bin/env python3
"""Checks a screenshot of the window for the pixel art's sampling: every
pixel of the 384x216 scene covers exactly one 2x2 block of the 768x432 scene
rectangle, and the rows above the characters equal the background picture
scaled by two with nearest-neighbour sampling.

    pixel_check.py SCREENSHOT.png SCENE.png
"""
import subprocess
import sys

WIDTH, HEIGHT = 768, 432
# Scene rows above everything drawn over the background (status icons start
# at scene row 61).
CLEAR_ROWS = 60 * 2


def rgb(path, geometry=None, scale=False):
    command = ["convert", path]
    if scale:
        command += ["-filter", "point", "-resize", "200%"]
    if geometry:
        command += ["-crop", geometry, "+repage"]
    command += ["-depth", "8", "rgb:-"]
    return subprocess.run(command, check=True, capture_output=True).stdout


def main():
    shot = rgb(sys.argv[1], "%dx%d+0+0" % (WIDTH, HEIGHT))
    expected = rgb(sys.argv[2], scale=True)
    if len(shot) != WIDTH * HEIGHT * 3 or len(expected) != WIDTH * HEIGHT * 3:
        sys.exit("unexpected sizes: %d and %d bytes" % (len(shot), len(expected)))

    def pixel(data, x, y):
        at = (y * WIDTH + x) * 3
        return data[at:at + 3]

    blended = []
    for y in range(0, HEIGHT, 2):
        for x in range(0, WIDTH, 2):
            first = pixel(shot, x, y)
            if pixel(shot, x + 1, y) != first or pixel(shot, x, y + 1) != first or pixel(shot, x + 1, y + 1) != first:
                blended.append((x, y))
    if blended:
        sys.exit("%d 2x2 blocks are not one colour, first at %s" % (len(blended), blended[0]))

    differing = [(x, y) for y in range(CLEAR_ROWS) for x in range(WIDTH)
                 if pixel(shot, x, y) != pixel(expected, x, y)]
    if differing:
        x, y = differing[0]
        sys.exit("%d pixels differ from the background, first at (%d, %d): %s vs %s"
                 % (len(differing), x, y, pixel(shot, x, y).hex(), pixel(expected, x, y).hex()))
    print("every scene pixel is one 2x2 block; the background rows match")


if __name__ == "__main__":
    main()
