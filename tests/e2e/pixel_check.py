#!/usr/bin/env python3
"""Checks a screenshot of the welcome screen (light theme, scene clock at 0)
at a display scale for the pixel art's sampling and the separator:

- the scene rows without sprites equal the background picture resampled to
  the scene rectangle by area: each art pixel covers exactly 2 x SCALE device
  pixels of its colour, blended with its neighbour only in the pixel their
  edge crosses (nearest-neighbour blocks where 2 x SCALE is whole);
- measured along rows and columns, every art pixel that stands out from both
  neighbours is 2 x SCALE device pixels wide and high;
- the separator under the scene is exactly one pixel row, with the scene's
  last row above it and the panel below.

    pixel_check.py SCREENSHOT.png SCENE.png SCALE
"""
import math
import subprocess
import sys

ART_WIDTH, ART_HEIGHT = 384, 216
# Art rows above everything drawn over the background (status icons start at
# row 61) and below everything (the hopping creature ends at row 193).
CLEAR_ART_ROWS = [(0, 60), (196, ART_HEIGHT)]
LINE = bytes.fromhex("e4e4e7")
SURFACE = bytes.fromhex("ffffff")
# GPU blending rounds to 8 bits; a width measured from blended pixels is off
# by a little for it.
COLOUR_TOLERANCE = 3
WIDTH_TOLERANCE = 0.2
CONTRAST = 60


def rgb(path, geometry=None):
    command = ["convert", path]
    if geometry:
        command += ["-crop", geometry, "+repage"]
    command += ["-depth", "8", "rgb:-"]
    return subprocess.run(command, check=True, capture_output=True).stdout


class Picture:
    def __init__(self, data, width, height):
        if len(data) != width * height * 3:
            sys.exit("unexpected size: %d bytes for %dx%d" % (len(data), width, height))
        self.data, self.width, self.height = data, width, height

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return self.data[i:i + 3]

    def row(self, y):
        return self.data[y * self.width * 3:(y + 1) * self.width * 3]


def overlap(a0, a1, b0, b1):
    return max(0.0, min(a1, b1) - max(a0, b0))


def area_resampled(art, step, width, height):
    """The art at `step` device pixels an art pixel, each device pixel the
    area-weighted mean of the art pixels it covers."""
    def weights(count, art_count):
        spans = []
        for d in range(count):
            first = int(d / step)
            spans.append([(a, overlap(d, d + 1, a * step, (a + 1) * step))
                          for a in range(first, min(art_count, int((d + 1) / step) + 1))
                          if overlap(d, d + 1, a * step, (a + 1) * step) > 1e-9])
        return spans
    columns, rows = weights(width, art.width), weights(height, art.height)
    out = {}

    def pixel(x, y):
        key = (x, y)
        if key not in out:
            total = [0.0, 0.0, 0.0]
            for ay, wy in rows[y]:
                for ax, wx in columns[x]:
                    c = art.at(ax, ay)
                    for k in range(3):
                        total[k] += c[k] * wx * wy
            out[key] = tuple(int(math.floor(v + 0.5)) for v in total)
        return out[key]
    return pixel


def distance(a, b):
    return math.sqrt(sum((a[k] - b[k]) ** 2 for k in range(3)))


def share(observed, own, other):
    """How much of `own` (against `other`) a blended pixel holds."""
    d = [own[k] - other[k] for k in range(3)]
    length = sum(v * v for v in d)
    t = sum((observed[k] - other[k]) * d[k] for k in range(3)) / length
    return min(1.0, max(0.0, t))


def clear(i):
    return any(start <= i < end for start, end in CLEAR_ART_ROWS)


def measured_sizes(shot, art, step, along_rows):
    """Widths (or heights) of the art pixels that stand out from both
    neighbours, measured on the device row (or column) through their middle.
    Each pixel the art pixel touches counts by how much of its colour it
    holds against the neighbour on that side."""
    sizes = []
    for j in range(art.height if along_rows else art.width):
        if along_rows and not clear(j):
            continue
        line = int((j + 0.5) * step)
        for i in range(1, (art.width if along_rows else art.height) - 1):
            if along_rows:
                left, own, right = art.at(i - 1, j), art.at(i, j), art.at(i + 1, j)
            elif clear(i - 1) and clear(i) and clear(i + 1):
                left, own, right = art.at(j, i - 1), art.at(j, i), art.at(j, i + 1)
            else:
                continue
            if distance(own, left) < CONTRAST or distance(own, right) < CONTRAST:
                continue
            middle = (i + 0.5) * step
            size = 0.0
            for d in range(int(math.floor(i * step)), int(math.ceil((i + 1) * step))):
                seen = shot.at(d, line) if along_rows else shot.at(line, d)
                size += share(seen, own, left if d + 0.5 < middle else right)
            sizes.append((size, i, j))
    return sizes


def main():
    scale = float(sys.argv[3])
    step = 2 * scale
    width, height = round(768 * scale), round(432 * scale)
    shot = Picture(rgb(sys.argv[1], "%dx%d+0+0" % (width, height + 2)), width, height + 2)
    art = Picture(rgb(sys.argv[2]), ART_WIDTH, ART_HEIGHT)
    expected = area_resampled(art, step, width, height)
    whole = abs(step - round(step)) < 1e-6
    tolerance = 0 if whole else COLOUR_TOLERANCE
    failures = []

    worst, first_bad, bad = 0, None, 0
    for start, end in CLEAR_ART_ROWS:
        for y in range(int(math.ceil(start * step)), int(math.floor(end * step))):
            for x in range(width):
                seen, want = shot.at(x, y), expected(x, y)
                off = max(abs(seen[k] - want[k]) for k in range(3))
                worst = max(worst, off)
                if off > tolerance:
                    bad += 1
                    first_bad = first_bad or (x, y, seen.hex(), bytes(want).hex())
    if bad:
        failures.append("%d pixels differ from the art resampled by area (worst by %d), first at (%d, %d): %s vs %s"
                        % ((bad, worst) + first_bad))

    for along_rows, what in ((True, "wide"), (False, "high")):
        sizes = measured_sizes(shot, art, step, along_rows)
        if not sizes:
            failures.append("no art pixel stands out to measure")
            continue
        off = [s for s in sizes if abs(s[0] - step) > WIDTH_TOLERANCE]
        if off:
            size, i, j = max(off, key=lambda s: abs(s[0] - step))
            x, y = (i, j) if along_rows else (j, i)
            failures.append("%d of %d art pixels are not %.2f device pixels %s; art pixel (%d, %d) is %.2f"
                            % (len(off), len(sizes), step, what, x, y, size))

    separator = round(432 * scale)
    # The row above is the scene's last, checked against the art above.
    rows = {name: shot.row(y) for name, y in (("line", separator), ("panel", separator + 1))}
    if rows["line"] != LINE * width:
        failures.append("the separator's row %d is not all %s" % (separator, LINE.hex()))
    if rows["panel"] != SURFACE * width:
        failures.append("the row under the separator (%d) is not all the panel's %s" % (separator + 1, SURFACE.hex()))
    if failures:
        sys.exit("\n".join(failures))
    print("scale %s: the art resampled by area (worst by %d); every art pixel %.2f device pixels; one separator row"
          % (sys.argv[3], worst, step))


if __name__ == "__main__":
    main()
