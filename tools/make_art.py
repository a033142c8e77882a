#!/usr/bin/env python3
"""Generate the pixel art of the Tolva Setup window.

Run from the repository root:

    python3 tools/make_art.py                      # writes assets/*.png
    python3 tools/make_art.py --preview sheet.png  # also writes a 4x contact sheet

The sprites are drawn by hand as character grids in assets/art/*.txt (one
colour character per pixel, colours from assets/art/palette.txt).  The big
village background is painted by the code further down, because a 384x216
grid would be unreviewable; it uses the same palette characters.

Everything is deterministic: the only "random" placement (grass tufts,
flowers) comes from a fixed-seed generator written here, so two runs on any
machine produce byte-identical files.

Only the Python standard library is used.
"""

import math
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ART = os.path.join(ROOT, "assets", "art")
OUT = os.path.join(ROOT, "assets")

TRANSPARENT = "."


class ArtError(Exception):
    pass


# ---------------------------------------------------------------------------
# Palette


def load_palette(path):
    """Return {char: (r, g, b, a)} from palette.txt."""
    pal = {}
    with open(path, encoding="utf-8") as fh:
        for lineno, raw in enumerate(fh, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) < 2 or len(fields[0]) != 1:
                raise ArtError("%s:%d: expected '<char> <colour> <name>'" % (path, lineno))
            ch, colour = fields[0], fields[1]
            if ch in pal:
                raise ArtError("%s:%d: colour %r defined twice" % (path, lineno, ch))
            if colour == "transparent":
                pal[ch] = (0, 0, 0, 0)
            elif len(colour) == 7 and colour[0] == "#":
                v = int(colour[1:], 16)
                pal[ch] = ((v >> 16) & 255, (v >> 8) & 255, v & 255, 255)
            else:
                raise ArtError("%s:%d: bad colour %r" % (path, lineno, colour))
    if pal.get(TRANSPARENT) != (0, 0, 0, 0):
        raise ArtError("palette must define '.' as transparent")
    return pal


# ---------------------------------------------------------------------------
# Canvas: a grid of palette characters


class Canvas:
    def __init__(self, w, h, fill=TRANSPARENT):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.px[y][x]
        return None

    def put(self, x, y, ch):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = ch

    def rect(self, x0, y0, x1, y1, ch):
        """Fill the inclusive rectangle (x0, y0)-(x1, y1)."""
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            row = self.px[y]
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                row[x] = ch

    def paint(self, pixels, ch):
        for x, y in pixels:
            self.put(x, y, ch)

    def blit(self, grid, ox, oy, mirror=False):
        """Copy a grid (list of strings); '.' leaves what is underneath."""
        for gy, row in enumerate(grid):
            if mirror:
                row = row[::-1]
            for gx, ch in enumerate(row):
                if ch != TRANSPARENT:
                    self.put(ox + gx, oy + gy, ch)

    def rows(self):
        return ["".join(r) for r in self.px]


# ---------------------------------------------------------------------------
# Sprite sheets from assets/art/<name>.txt
#
# File format (lines starting with '#' are comments):
#
#   size 32 32              frame size in pixels
#   part <name>             followed by the rows of the part, ended by a
#   <rows...>               blank line; any rectangle size is fine
#   frame <item> <item>...  one frame, items drawn left to right so later
#                           items cover earlier ones.  An item is
#                           <part>[@x,y][!]: the part's top-left corner goes
#                           to (x, y) inside the frame, '!' mirrors it.
#
# Parts from common.txt (the laptop) can be used by every sheet.


def parse_sheet(path, palette, shared=None):
    parts = dict(shared or {})
    frames = []
    size = (32, 32)
    cur_name, cur_rows, cur_line = None, None, 0

    def close_part():
        nonlocal cur_name, cur_rows
        if cur_name is None:
            return
        if not cur_rows:
            raise ArtError("%s:%d: part %r has no rows" % (path, cur_line, cur_name))
        width = len(cur_rows[0][1])
        for lineno, row in cur_rows:
            if len(row) != width:
                raise ArtError("%s:%d: part %r row is %d wide, expected %d"
                               % (path, lineno, cur_name, len(row), width))
            for ch in row:
                if ch not in palette:
                    raise ArtError("%s:%d: unknown colour %r" % (path, lineno, ch))
        parts[cur_name] = [r for _, r in cur_rows]
        cur_name, cur_rows = None, None

    with open(path, encoding="utf-8") as fh:
        lines = fh.read().split("\n")
    for lineno, raw in enumerate(lines, 1):
        line = raw.rstrip()
        if cur_name is not None:
            if line.strip() == "":
                close_part()
            elif not line.startswith("#"):
                cur_rows.append((lineno, line.strip()))
            continue
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        words = line.split()
        if words[0] == "size":
            size = (int(words[1]), int(words[2]))
        elif words[0] == "part":
            if len(words) != 2:
                raise ArtError("%s:%d: 'part <name>'" % (path, lineno))
            if words[1] in parts and (shared is None or words[1] not in shared):
                raise ArtError("%s:%d: part %r defined twice" % (path, lineno, words[1]))
            cur_name, cur_rows, cur_line = words[1], [], lineno
        elif words[0] == "frame":
            items = []
            for item in words[1:]:
                mirror = item.endswith("!")
                item = item.rstrip("!")
                name, _, pos = item.partition("@")
                x, y = (0, 0)
                if pos:
                    x, y = (int(v) for v in pos.split(","))
                items.append((name, x, y, mirror, lineno))
            frames.append(items)
        else:
            raise ArtError("%s:%d: unknown directive %r" % (path, lineno, words[0]))
    close_part()
    return parts, frames, size


def render_sheet(parts, frames, size, path):
    fw, fh = size
    sheet = Canvas(fw * len(frames), fh)
    for i, items in enumerate(frames):
        frame = Canvas(fw, fh)
        for name, x, y, mirror, lineno in items:
            if name not in parts:
                raise ArtError("%s:%d: no part named %r" % (path, lineno, name))
            frame.blit(parts[name], x, y, mirror)
        sheet.blit(frame.rows(), i * fw, 0)
    return sheet


def load_parts(path, palette):
    parts, frames, _ = parse_sheet(path, palette)
    if frames:
        raise ArtError("%s: shared parts file must not define frames" % path)
    return parts


def build_sprite(name, palette, shared):
    """Return (sheet canvas, parts, frame count) for assets/art/<name>.txt."""
    path = os.path.join(ART, name + ".txt")
    parts, frames, size = parse_sheet(path, palette, shared)
    return render_sheet(parts, frames, size, path), parts, len(frames)


# ---------------------------------------------------------------------------
# Village background, painted in code.
#
# Layout (scene pixels, 384x216, shown at 2x in the window):
#   - tree line along the top, timber house with a red roof in the middle,
#     a half-built frame to its right, a tent and campsite on the left;
#   - the desk characters sit on the campsite dirt at x 8..90, y 68..111,
#     so that area is kept plain;
#   - the cobbled path runs across the whole width at y 146..166: the
#     crossing creatures walk along y 128..160 with their feet on it;
#   - the pond is at the bottom left, Hopsy hops on the grass at
#     (78,162)-(110,194) just right of it, a vegetable patch and more trees
#     fill the bottom.


SCENE_SIZE = (384, 216)


class Rng:
    """xorshift32: tiny, fixed and identical on every Python version."""

    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF or 1

    def next(self):
        s = self.s
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.s = s
        return s

    def below(self, n):
        return self.next() % n

    def chance(self, percent):
        return self.below(100) < percent


def ellipse(cx, cy, rx, ry):
    """Pixels whose centres fall inside the ellipse."""
    pts = set()
    for y in range(int(cy - ry) - 1, int(cy + ry) + 2):
        for x in range(int(cx - rx) - 1, int(cx + rx) + 2):
            if ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1.0:
                pts.add((x, y))
    return pts


def disc(cx, cy, r):
    return ellipse(cx, cy, r, r)


def ring(mask):
    """The 4-connected pixels just outside a shape: its outline."""
    out = set()
    for x, y in mask:
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            p = (x + dx, y + dy)
            if p not in mask:
                out.add(p)
    return out


def line(x0, y0, x1, y1):
    """Bresenham line, inclusive."""
    pts = []
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        pts.append((x0, y0))
        if x0 == x1 and y0 == y1:
            return pts
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def rect_px(x0, y0, x1, y1):
    return {(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)}


class Scene:
    W, H = SCENE_SIZE

    def __init__(self):
        self.c = Canvas(self.W, self.H, "G")
        self.rng = Rng(0x70175)
        # where grass decoration must not go (objects, paths, water)
        self.busy = set()

    # -- building blocks ----------------------------------------------------

    def blob(self, mask, fill, outline="k", light=None, light_mask=None):
        self.c.paint(ring(mask), outline)
        self.c.paint(mask, fill)
        if light and light_mask:
            self.c.paint(mask & light_mask, light)

    def shadow(self, mask, ch="j"):
        """Darken grass only, so shadows never stain paths or water."""
        for x, y in mask:
            if self.c.get(x, y) in ("G", "g"):
                self.c.put(x, y, ch)

    def tree(self, cx, cy, r, trunk=True):
        rng = self.rng
        if trunk:
            self.shadow(ellipse(cx + 3, cy + r + 2, r * 0.9, r * 0.35))
            self.c.rect(cx - 2, cy + r - 4, cx + 1, cy + r + 3, "n")
            self.c.paint(ring(rect_px(cx - 2, cy + r - 4, cx + 1, cy + r + 3)), "k")
            self.c.rect(cx - 1, cy + r - 4, cx - 1, cy + r + 2, "W")
        canopy = disc(cx, cy, r)
        for i in range(5):
            a = i * 2 * math.pi / 5 + rng.below(100) / 60.0
            canopy |= disc(cx + math.cos(a) * r * 0.55, cy + math.sin(a) * r * 0.45,
                           r * (0.5 + rng.below(15) / 100.0))
        light = disc(cx - r * 0.25, cy - r * 0.3, r * 0.62)
        light |= disc(cx - r * 0.55, cy - r * 0.05, r * 0.35)
        self.c.paint(ring(canopy), "H")
        self.c.paint(canopy, "h")
        self.c.paint(canopy & light, "G")
        # leaf clusters: small bright arcs on the lit side, dark ones below
        for _ in range(int(r * 0.9)):
            x = cx - r + rng.below(2 * r)
            y = cy - r + rng.below(2 * r)
            if (x, y) in canopy and (x + 1, y) in canopy and (x, y + 1) in canopy:
                if (x, y) in light:
                    self.c.put(x, y, "g")
                    self.c.put(x + 1, y, "g")
                else:
                    self.c.put(x, y, "H")
        self.busy |= canopy | ring(canopy)

    def bush(self, cx, cy, r, berries=None):
        self.shadow(ellipse(cx + 2, cy + r * 0.7, r * 1.1, r * 0.5))
        m = ellipse(cx, cy, r, r * 0.8) | ellipse(cx - r * 0.6, cy + 1, r * 0.6, r * 0.55) \
            | ellipse(cx + r * 0.6, cy + 1, r * 0.6, r * 0.55)
        self.blob(m, "h", "H", "G", ellipse(cx - r * 0.3, cy - r * 0.35, r * 0.7, r * 0.5))
        self.c.put(int(cx - r * 0.4), int(cy - r * 0.5), "g")
        self.c.put(int(cx - r * 0.4) + 1, int(cy - r * 0.5), "g")
        if berries:
            for dx, dy in ((-2, 0), (2, -1), (1, 2), (-r // 2 - 1, 2), (r // 2 + 1, 1)):
                if (cx + dx, cy + dy) in m:
                    self.c.put(cx + dx, cy + dy, berries)
        self.busy |= m | ring(m)

    def lamp(self, x, base):
        """Lamp post standing with its foot at (x, base)."""
        self.shadow(ellipse(x + 4, base + 1, 5, 1.6))
        top = base - 20
        self.c.rect(x - 1, top, x + 2, base, "k")
        self.c.rect(x, top + 1, x, base - 1, "d")
        self.c.rect(x + 1, top + 1, x + 1, base - 1, "n")
        self.c.rect(x - 2, base - 1, x + 3, base, "k")
        self.c.rect(x - 1, base - 1, x + 2, base - 1, "m")
        # lantern head
        self.c.rect(x - 3, top - 8, x + 4, top, "k")
        self.c.rect(x - 2, top - 6, x + 3, top - 1, "a")
        self.c.rect(x - 1, top - 5, x + 2, top - 2, "A")
        self.c.rect(x - 2, top - 8, x + 3, top - 8, "d")
        self.c.rect(x - 1, top - 9, x + 2, top - 9, "k")
        self.c.put(x - 2, top - 6, "y")
        self.busy |= rect_px(x - 4, top - 10, x + 5, base + 1)

    # -- the pieces of the village -----------------------------------------

    def grass_texture(self):
        rng = self.rng
        for _ in range(420):
            x, y = rng.below(self.W), rng.below(self.H)
            kind = rng.below(10)
            if kind < 6:      # little dark tuft, a "v" of two blades
                self.c.put(x, y, "j")
                self.c.put(x + 2, y, "j")
                self.c.put(x + 1, y + 1, "j")
            elif kind < 9:    # sunlit blade pair
                self.c.put(x, y, "g")
                self.c.put(x + 1, y - 1, "g")
            else:             # a lighter patch of grass
                for px, py in ellipse(x, y, 4, 2):
                    if rng.chance(55):
                        self.c.put(px, py, "g")

    def flowers(self):
        rng = self.rng
        colours = "xpyxa"
        placed = 0
        tries = 0
        while placed < 70 and tries < 4000:
            tries += 1
            x, y = 2 + rng.below(self.W - 4), 2 + rng.below(self.H - 4)
            area = {(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
            if area & self.busy or any(self.c.get(px, py) not in ("G", "g", "j")
                                       for px, py in area):
                continue
            ch = colours[rng.below(len(colours))]
            self.c.put(x, y, ch)
            if rng.chance(50):
                self.c.put(x + 1, y + 1, "h")
            if rng.chance(40):
                self.c.put(x - 2, y + 1, ch)
            placed += 1

    def cobbles(self, area, seed_shift=0):
        """Lay rounded paving stones over an area of dirt."""
        for x, y in area:
            self.c.put(x, y, "T")
        xs = [x for x, _ in area]
        ys = [y for _, y in area]
        x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
        rng = self.rng
        row = 0
        y = y0 + 1
        while y <= y1:
            h = 6 + (row + seed_shift) % 2
            x = x0 + (row * 5) % 9 - 8
            while x <= x1:
                w = 7 + rng.below(5)
                stone = {(px, py) for px in range(x, x + w) for py in range(y, y + h - 1)}
                stone -= {(x, y), (x + w - 1, y), (x, y + h - 2), (x + w - 1, y + h - 2)}
                stone &= area
                if len(stone) > 6:
                    for px, py in stone:
                        self.c.put(px, py, "L")
                    for px, py in stone:
                        if (px, py - 1) not in stone and (px + 1, py) in stone:
                            self.c.put(px, py, "l")
                    for px, py in stone:
                        if (px, py + 1) not in stone or (px + 1, py) not in stone:
                            self.c.put(px, py, "m")
                x += w + 1
            y += h
            row += 1

    def main_path(self):
        area = set()
        for x in range(self.W):
            top = 146 + int(round(1.2 * math.sin(x / 23.0)))
            bot = 165 + int(round(1.2 * math.sin(x / 31.0 + 1.0)))
            for y in range(top, bot + 1):
                area.add((x, y))
        # side path up to the house door
        for y in range(100, 150):
            for x in range(204, 223):
                area.add((x, y))
        self.cobbles(area)
        # grass overhanging the path edges
        edge = ring(area)
        for x, y in edge:
            if self.c.get(x, y) == "G":
                self.c.put(x, y, "j")
        self.busy |= area | edge

    def campsite(self):
        clearing = ellipse(52, 90, 56, 29)
        # a worn trail from the campsite down to the main path
        for i in range(13):
            t = i / 12.0
            clearing |= ellipse(78 + 16 * t + 3 * math.sin(t * 5), 112 + 36 * t, 7, 5)
        edge = ring(clearing)
        self.c.paint(clearing, "t")
        rng = self.rng
        for x, y in sorted(clearing):
            # a ragged border where the dirt meets the grass
            if any(p in edge for p in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1))):
                if rng.chance(45):
                    self.c.put(x, y, "T")
        for _ in range(60):
            x, y = 4 + rng.below(104), 66 + rng.below(56)
            if (x, y) in clearing:
                self.c.put(x, y, "T")
        self.busy |= clearing | edge

    def tent(self):
        apex_x, apex_y, base = 48, 26, 66
        half = 34
        body = set()
        for y in range(apex_y, base + 1):
            w = (y - apex_y) * half / (base - apex_y)
            for x in range(int(apex_x - w), int(apex_x + w) + 1):
                body.add((x, y))
        self.shadow(ellipse(56, 67, 40, 4))
        self.c.paint(ring(body), "k")
        for x, y in body:
            self.c.put(x, y, "c" if x < apex_x else "C")
        # seam lines down each side, and a red hem
        for y in range(apex_y + 4, base + 1):
            w = (y - apex_y) * half / (base - apex_y)
            self.c.put(int(apex_x - w * 0.55), y, "C")
            self.c.put(int(apex_x + w * 0.55), y, "T")
        for x, y in body:
            if y >= base - 2:
                self.c.put(x, y, "r" if y < base else "R")
        # the open door: a dark triangle with the flaps tied back
        for y in range(apex_y + 12, base + 1):
            w = (y - apex_y - 12) * 10 / (base - apex_y - 12)
            for x in range(int(apex_x - w), int(apex_x + w) + 1):
                self.c.put(x, y, "K" if y < base - 6 else "d")
            self.c.put(int(apex_x - w) - 1, y, "k")
            self.c.put(int(apex_x + w) + 1, y, "k")
        self.c.put(apex_x - 5, base - 10, "y")
        self.c.put(apex_x + 5, base - 10, "y")
        # ridge pole, pennant, guy ropes and pegs
        pole = rect_px(apex_x - 1, apex_y - 8, apex_x, apex_y - 1)
        self.c.paint(ring(pole), "k")
        self.c.paint(pole, "n")
        for row, width in enumerate((7, 5, 3, 1)):
            self.c.rect(apex_x + 2, apex_y - 8 + row, apex_x + 1 + width, apex_y - 8 + row, "r")
        self.c.rect(apex_x + 2, apex_y - 6, apex_x + 4, apex_y - 6, "R")
        for (x0, y0, x1, y1) in ((22, 50, 6, 70), (74, 50, 90, 70)):
            self.c.paint(line(x0, y0, x1, y1), "T")
            self.c.rect(x1 - 1, y1 - 1, x1, y1 + 1, "k")
            self.c.put(x1, y1 - 1, "w")
        self.busy |= body | ring(body)

    def campfire(self, cx, cy):
        self.c.paint(ellipse(cx, cy + 1, 8, 4), "T")
        for i in range(8):
            a = i * 2 * math.pi / 8
            x, y = int(round(cx + math.cos(a) * 7)), int(round(cy + 1 + math.sin(a) * 3.5))
            self.c.rect(x - 1, y - 1, x + 1, y, "k")
            self.c.put(x, y - 1, "l")
            self.c.put(x - 1 if x > cx else x + 1, y - 1, "L")
        self.c.paint(line(cx - 5, cy + 2, cx + 4, cy - 1), "n")
        self.c.paint(line(cx - 4, cy - 1, cx + 5, cy + 2), "W")
        flame = [(0, -7), (-1, -6), (0, -6), (1, -5), (-1, -5), (0, -5), (-2, -4), (-1, -4),
                 (0, -4), (1, -4), (2, -3), (-2, -3), (-1, -3), (0, -3), (1, -3),
                 (-2, -2), (-1, -2), (0, -2), (1, -2), (2, -2), (-1, -1), (0, -1), (1, -1)]
        for dx, dy in flame:
            self.c.put(cx + dx, cy + dy, "r")
        for dx, dy in flame:
            if abs(dx) < 2 and dy > -6:
                self.c.put(cx + dx, cy + dy, "a")
        for dx, dy in ((0, -3), (0, -2), (-1, -2), (0, -4)):
            self.c.put(cx + dx, cy + dy, "A")
        self.busy |= rect_px(cx - 9, cy - 8, cx + 9, cy + 6)

    def house(self):
        x0, x1 = 172, 252          # walls
        rx0, rx1 = 165, 259        # roof with overhang
        roof_top, eave = 14, 63
        wall_bot = 98
        self.shadow(rect_px(rx0 + 4, wall_bot + 3, rx1 + 3, wall_bot + 6))
        self.shadow(rect_px(rx1 + 1, roof_top + 6, rx1 + 4, wall_bot + 4))
        # walls: horizontal planks between dark posts
        self.c.rect(x0 - 1, eave, x1 + 1, wall_bot + 1, "k")
        self.c.rect(x0, eave, x1, wall_bot, "w")
        for y in range(eave + 3, wall_bot, 4):
            self.c.rect(x0, y, x1, y, "W")
        for px in (x0, 198, 226, x1 - 1):
            self.c.rect(px, eave, px + 1, wall_bot, "d")
        self.c.rect(x0, eave, x1, eave + 2, "W")        # shade under the eave
        # stone footing
        self.c.rect(x0 - 1, wall_bot - 2, x1 + 1, wall_bot + 2, "k")
        for px in range(x0, x1 + 1, 6):
            self.c.rect(px, wall_bot - 1, min(px + 4, x1), wall_bot + 1, "L")
            self.c.rect(px, wall_bot - 1, min(px + 4, x1), wall_bot - 1, "l")
        # windows with flower boxes
        for wx in (180, 232):
            self.c.rect(wx - 1, 69, wx + 15, 86, "k")
            self.c.rect(wx, 70, wx + 14, 85, "d")
            self.c.rect(wx + 2, 72, wx + 12, 83, "u")
            self.c.rect(wx + 2, 72, wx + 12, 76, "v")
            self.c.rect(wx + 7, 72, wx + 7, 83, "d")
            self.c.rect(wx + 2, 78, wx + 12, 78, "d")
            self.c.put(wx + 3, 73, "x")
            self.c.put(wx + 9, 73, "x")
            self.c.rect(wx - 2, 87, wx + 16, 91, "k")
            self.c.rect(wx - 1, 88, wx + 15, 90, "W")
            for i, fx in enumerate(range(wx - 1, wx + 16, 2)):
                self.c.put(fx, 86, "G")
                self.c.put(fx + 1, 86, "h")
                self.c.put(fx, 85, "rpyx"[i % 4] if i % 2 == 0 else "G")
        # door
        dx0, dx1 = 205, 221
        self.c.rect(dx0 - 1, 73, dx1 + 1, wall_bot, "k")
        self.c.rect(dx0, 74, dx1, wall_bot, "d")
        for px in range(dx0 + 2, dx1, 4):
            self.c.rect(px, 75, px, wall_bot - 1, "W")
        self.c.put(dx0 - 1, 73, "w")
        self.c.put(dx1 + 1, 73, "w")
        self.c.rect(dx1 - 3, 86, dx1 - 2, 87, "y")
        self.c.rect(dx0 - 3, wall_bot + 1, dx1 + 3, wall_bot + 4, "k")
        self.c.rect(dx0 - 2, wall_bot + 1, dx1 + 2, wall_bot + 3, "l")
        self.c.rect(dx0 - 2, wall_bot + 3, dx1 + 2, wall_bot + 3, "L")
        # roof: a short back slope, the ridge, then the long front slope
        self.c.rect(rx0, roof_top, rx1, eave, "k")
        self.c.rect(rx0 + 1, roof_top + 1, rx1 - 1, eave - 1, "r")
        self.c.rect(rx0 + 1, roof_top + 1, rx1 - 1, roof_top + 6, "R")
        self.c.rect(rx0 + 1, roof_top + 7, rx1 - 1, roof_top + 7, "k")
        self.c.rect(rx0 + 1, roof_top + 8, rx1 - 1, roof_top + 9, "q")
        course = 0
        for y in range(roof_top + 10, eave - 2, 5):
            self.c.rect(rx0 + 1, y + 4, rx1 - 1, y + 4, "R")
            off = 0 if course % 2 == 0 else 4
            for sx in range(rx0 + 1 + off, rx1, 8):
                self.c.rect(sx, y, sx, y + 3, "R")
                self.c.put(sx + 1, y, "q")
            course += 1
        for y in range(roof_top + 2, roof_top + 7, 2):      # back slope tiles
            for sx in range(rx0 + 3 + (y % 4), rx1, 6):
                self.c.put(sx, y, "d")
        self.c.rect(rx0 + 1, eave - 2, rx1 - 1, eave - 1, "R")
        self.c.rect(rx0 + 1, roof_top + 1, rx0 + 1, eave - 1, "R")
        self.c.rect(rx1 - 1, roof_top + 1, rx1 - 1, eave - 1, "R")
        # chimney with a wisp of smoke
        cx0, cx1 = 234, 244
        self.c.rect(cx0 - 1, 2, cx1 + 1, 26, "k")
        self.c.rect(cx0, 3, cx1, 25, "L")
        for y in range(5, 26, 4):
            off = 0 if (y // 4) % 2 else 3
            self.c.rect(cx0, y, cx1, y, "m")
            for sx in range(cx0 + off, cx1, 6):
                self.c.put(sx, y + 1, "m")
                self.c.put(sx, y + 2, "m")
        self.c.rect(cx0, 3, cx1, 3, "l")
        self.c.rect(cx0 + 2, 2, cx1 - 2, 3, "K")
        for (sx, sy, r) in ((241, -1, 2.5), (246, -3, 2)):
            self.blob(disc(sx, sy, r), "l", "L")
        self.busy |= rect_px(rx0 - 1, 0, rx1 + 4, wall_bot + 6)

    def frame_building(self):
        """The half-built timber frame: floor down, posts up, roof started."""
        fx0, fx1 = 272, 350
        back, front = 70, 96
        self.shadow(rect_px(fx0 + 3, front + 5, fx1 + 4, front + 7))
        # stone footing and plank floor (seen from above), last boards missing
        self.c.rect(fx0 - 1, back - 1, fx1 + 1, front + 5, "k")
        self.c.rect(fx0, front + 1, fx1, front + 4, "L")
        for px in range(fx0, fx1 + 1, 7):
            self.c.rect(px, front + 1, px, front + 4, "m")
        self.c.rect(fx0, front + 1, fx1, front + 1, "l")
        self.c.rect(fx0, back, fx1, front, "w")
        for px in range(fx0 + 5, fx1, 6):
            self.c.rect(px, back, px, front, "W")
        for py in (back + 9, back + 18):
            for px in range(fx0 + 2, fx1, 12):
                self.c.put(px, py, "W")
        self.c.rect(fx1 - 17, back, fx1, back + 11, "d")       # unfinished corner
        for px in range(fx1 - 16, fx1, 4):
            self.c.rect(px, back, px + 1, back + 11, "n")
        self.c.rect(fx1 - 17, back + 11, fx1, back + 11, "k")

        def post(x, foot, top):
            self.c.rect(x - 1, top - 1, x + 4, foot, "k")
            self.c.rect(x, top, x + 3, foot - 1, "w")
            self.c.rect(x + 3, top, x + 3, foot - 1, "W")
            self.c.rect(x, top, x + 3, top, "y")

        def beam(xa, xb, y):
            self.c.rect(xa, y - 1, xb, y + 3, "k")
            self.c.rect(xa + 1, y, xb - 1, y + 2, "w")
            self.c.rect(xa + 1, y + 2, xb - 1, y + 2, "W")
            self.c.rect(xa + 1, y, xb - 1, y, "y")

        # back wall: posts and a full top beam, then rafters over the left bay
        for x in (fx0, 310, fx1 - 4):
            post(x, back + 2, 40)
        beam(fx0 - 1, fx1 + 1, 38)
        for (xa, ya, xb, yb) in ((fx0 + 1, 37, 292, 18), (309, 37, 292, 18)):
            for dx in (0, 1, 2):
                self.c.paint(line(xa + dx, ya, xb + dx, yb), "k")
            self.c.paint(line(xa + 1, ya, xb + 1, yb), "w")
        # front wall: posts, a beam over the left half only, one brace
        for x in (fx0, 310, fx1 - 4):
            post(x, front + 1, 62)
        beam(fx0 - 1, 314, 60)
        for dx in (0, 1, 2):
            self.c.paint(line(fx0 + 5 + dx, front - 2, 306 + dx, 66), "k")
        self.c.paint(line(fx0 + 6, front - 2, 307, 66), "w")
        # side beams joining back and front tops (left side)
        self.c.rect(fx0, 42, fx0 + 3, 58, "k")
        self.c.rect(fx0 + 1, 42, fx0 + 2, 58, "W")
        # ladder leaning on the right front post
        for rail in (fx1 + 3, fx1 + 8):
            self.c.paint(line(rail, 66, rail + 3, front + 4), "k")
            self.c.paint(line(rail + 1, 66, rail + 4, front + 4), "w")
        for ry in range(70, front + 4, 5):
            t = (ry - 66) * 3 // (front + 4 - 66)
            self.c.rect(fx1 + 4 + t, ry, fx1 + 8 + t, ry, "W")
        self.busy |= rect_px(fx0 - 3, 14, fx1 + 14, front + 8)

    def log_pile(self, x, y):
        self.shadow(ellipse(x + 12, y + 11, 15, 3))
        for (lx, ly) in ((0, 6), (8, 6), (16, 6), (4, 0), (12, 0), (8, -6)):
            m = disc(x + lx + 3.5, y + ly + 3.5, 3.6)
            self.blob(m, "w", "k")
            self.c.put(x + lx + 3, y + ly + 3, "W")
            self.c.put(x + lx + 4, y + ly + 3, "W")
            self.c.put(x + lx + 2, y + ly + 1, "y")
        self.busy |= rect_px(x - 2, y - 8, x + 26, y + 14)

    def pond(self):
        water = ellipse(40, 192, 37, 19) | ellipse(20, 200, 22, 16) | ellipse(58, 186, 18, 12)
        water = {(x, y) for x, y in water if y < self.H + 2}
        shore = ring(water)
        shore2 = ring(water | shore)
        self.c.paint(shore2, "j")
        for x, y in sorted(shore):
            self.c.put(x, y, "L" if (x * 7 + y * 3) % 5 else "m")
            if (x, y - 1) in water:
                self.c.put(x, y, "m")
            elif (x + y) % 4 == 0:
                self.c.put(x, y, "l")
        self.c.paint(water, "u")
        deep = ellipse(36, 198, 26, 12) | ellipse(16, 206, 14, 10)
        self.c.paint(water & deep, "U")
        for x, y in water:                     # darker rim under the bank
            if (x, y - 1) in shore or (x, y - 2) in shore:
                self.c.put(x, y, "U")
        for (gx, gy, n) in ((30, 184, 6), (52, 181, 4), (44, 200, 5), (14, 194, 3), (62, 192, 4)):
            self.c.rect(gx, gy, gx + n, gy, "v")
            self.c.rect(gx + 2, gy + 1, gx + n + 2, gy + 1, "u")
        # lily pads, one with a flower
        for (lx, ly, flower) in ((22, 188, False), (58, 198, True), (10, 206, False)):
            m = ellipse(lx, ly, 4, 2.6) - {(lx, ly - 2), (lx + 1, ly - 1), (lx, ly - 1)}
            self.blob(m, "G", "h")
            self.c.put(lx - 2, ly - 1, "g")
            if flower:
                self.c.rect(lx - 1, ly - 2, lx + 1, ly - 1, "p")
                self.c.put(lx, ly - 2, "x")
                self.c.put(lx, ly - 1, "y")
        # reeds with cattails on the right bank
        for (rx, ry, hgt) in ((70, 182, 8), (73, 185, 10), (76, 181, 7), (4, 176, 7), (7, 174, 9)):
            self.c.rect(rx, ry - hgt, rx, ry, "h")
            self.c.rect(rx, ry - hgt - 3, rx + 1, ry - hgt, "n")
            self.c.put(rx - 1, ry - 2, "G")
        self.busy |= water | shore | shore2

    def garden(self):
        gx0, gx1, gy0, gy1 = 146, 234, 180, 207
        self.shadow(rect_px(gx0 + 2, gy1 + 1, gx1 + 3, gy1 + 3))
        self.c.rect(gx0, gy0, gx1, gy1, "W")
        for y in range(gy0 + 2, gy1, 5):
            self.c.rect(gx0 + 2, y, gx1 - 2, y + 1, "d")
            self.c.rect(gx0 + 2, y + 2, gx1 - 2, y + 2, "T")
        rng = self.rng
        kinds = ["cabbage", "carrot", "carrot", "pumpkin", "cabbage"]
        for i, y in enumerate(range(gy0 + 2, gy1 - 2, 5)):
            kind = kinds[i % len(kinds)]
            for x in range(gx0 + 5 + (i % 2) * 3, gx1 - 4, 7):
                if kind == "cabbage":
                    m = ellipse(x, y + 0.5, 2.6, 2.1)
                    self.blob(m, "g", "h")
                    self.c.put(x, y, "G")
                elif kind == "carrot":
                    self.c.put(x, y + 1, "a")
                    self.c.put(x + 1, y + 1, "F")
                    for dx, dy in ((-1, -1), (0, 0), (1, -1), (0, -2), (2, 0)):
                        self.c.put(x + dx, y + dy, "G")
                else:
                    if rng.chance(60):
                        m = ellipse(x, y + 0.5, 3, 2.2)
                        self.blob(m, "a", "k")
                        self.c.put(x - 1, y, "A")
                        self.c.put(x + 1, y - 2, "h")
                    else:
                        self.c.put(x, y, "h")
                        self.c.put(x + 1, y - 1, "G")
        # low fence: posts and two rails, a gap for the gate at the top
        def fence_post(x, y):
            self.c.rect(x - 1, y - 5, x + 1, y, "k")
            self.c.rect(x, y - 4, x, y - 1, "w")

        for x in range(gx0 - 2, gx1 + 4, 8):
            if abs(x - (gx0 + gx1) // 2) < 6:
                continue
            self.c.rect(x, gy0 - 4, min(x + 8, gx1 + 2), gy0 - 2, "k")
            self.c.rect(x, gy0 - 3, min(x + 8, gx1 + 2), gy0 - 3, "w")
            fence_post(x, gy0 - 1)
        for y in range(gy0 + 4, gy1 + 3, 8):
            for x in (gx0 - 2, gx1 + 2):
                self.c.rect(x - 1, y - 8, x + 1, y, "k")
                self.c.rect(x, y - 7, x, y - 1, "w")
        self.busy |= rect_px(gx0 - 4, gy0 - 8, gx1 + 5, gy1 + 4)

    def crate(self, x, y):
        self.shadow(rect_px(x + 2, y + 9, x + 12, y + 11))
        self.c.rect(x, y, x + 10, y + 9, "k")
        self.c.rect(x + 1, y + 1, x + 9, y + 8, "w")
        self.c.rect(x + 1, y + 1, x + 9, y + 1, "y")
        self.c.rect(x + 1, y + 4, x + 9, y + 4, "W")
        self.c.rect(x + 1, y + 8, x + 9, y + 8, "W")
        self.c.paint(line(x + 1, y + 7, x + 9, y + 2), "W")
        self.busy |= rect_px(x - 1, y - 1, x + 12, y + 11)

    def sawhorse(self, x, y):
        self.shadow(rect_px(x + 1, y + 9, x + 16, y + 10))
        for lx, dx in ((x + 2, -2), (x + 4, 2), (x + 11, -2), (x + 13, 2)):
            self.c.paint(line(lx, y + 2, lx + dx, y + 9), "k")
            self.c.paint(line(lx + (1 if dx < 0 else -1), y + 2, lx + dx + (1 if dx < 0 else -1), y + 8), "W")
        self.c.rect(x - 1, y - 1, x + 15, y + 2, "k")
        self.c.rect(x, y, x + 14, y + 1, "w")
        self.c.rect(x, y, x + 14, y, "y")
        self.busy |= rect_px(x - 2, y - 2, x + 17, y + 11)

    def signpost(self, x, y):
        """A post with a board pointing towards the house."""
        self.shadow(ellipse(x + 4, y + 1, 5, 1.5))
        self.c.rect(x - 1, y - 14, x + 2, y, "k")
        self.c.rect(x, y - 13, x + 1, y - 1, "w")
        self.c.rect(x + 1, y - 13, x + 1, y - 1, "W")
        bx0, by0 = x - 8, y - 20
        board = rect_px(bx0, by0, bx0 + 16, by0 + 6)
        board |= {(bx0 + 17, by0 + 1), (bx0 + 17, by0 + 2), (bx0 + 17, by0 + 3),
                  (bx0 + 17, by0 + 4), (bx0 + 17, by0 + 5), (bx0 + 18, by0 + 2),
                  (bx0 + 18, by0 + 3), (bx0 + 18, by0 + 4), (bx0 + 19, by0 + 3)}
        self.blob(board, "w", "k")
        self.c.rect(bx0, by0, bx0 + 16, by0, "y")
        self.c.rect(bx0 + 2, by0 + 2, bx0 + 7, by0 + 2, "d")
        self.c.rect(bx0 + 9, by0 + 2, bx0 + 13, by0 + 2, "d")
        self.c.rect(bx0 + 3, by0 + 4, bx0 + 11, by0 + 4, "d")
        self.c.rect(bx0, by0 + 6, bx0 + 16, by0 + 6, "W")
        self.busy |= rect_px(bx0 - 2, by0 - 2, bx0 + 21, y + 2)


def paint_scene():
    s = Scene()
    s.grass_texture()
    s.campsite()
    s.main_path()
    s.pond()
    s.garden()
    # trees along the top, behind the buildings
    for (x, y, r) in ((-2, 4, 14), (20, -2, 13), (96, 2, 14), (122, -3, 12), (146, 4, 13),
                      (276, -2, 12), (300, 3, 13), (326, -3, 12), (352, 2, 14), (380, -1, 13),
                      (72, -4, 11), (188, -8, 12), (216, -10, 12), (262, -6, 11),
                      (46, -6, 11)):
        s.tree(x, y, r, trunk=False)
    s.house()
    s.frame_building()
    s.log_pile(355, 104)
    s.tent()
    s.campfire(116, 100)
    s.crate(130, 84)
    s.sawhorse(284, 112)
    s.signpost(156, 141)
    # side and bottom trees, back to front so lower ones overlap
    for (x, y, r) in ((150, 44, 10), (378, 44, 11), (6, 126, 9), (376, 122, 10),
                      (132, 196, 9), (262, 192, 11), (298, 178, 12), (338, 190, 13),
                      (378, 176, 11), (310, 212, 10), (360, 214, 9)):
        s.tree(x, y, r)
    for (x, y, r, berry) in ((160, 110, 6, "r"), (264, 112, 5, None), (120, 178, 5, None),
                             (244, 176, 6, "p"), (100, 66, 5, None), (362, 140, 6, "r"),
                             (140, 128, 4, None), (286, 130, 4, None), (4, 160, 5, None)):
        s.bush(x, y, r, berry)
    for x in (104, 192, 236, 332):
        s.lamp(x, 143)
    s.flowers()
    return s.c


# ---------------------------------------------------------------------------
# Window icon: Budling on a cream tile inside a green rounded-square frame.
# It is drawn on a 32x32 grid of 8x8 blocks so the frame and the sprout
# share one pixel size, like the rest of the art.

ICON_UNIT = 8


def rounded_square(n, radius, inset=0):
    """Cells of an n x n square with rounded corners, shrunk by inset.

    A cell is in if its centre lies inside the rounded outline, which gives
    stepped pixel corners rather than a chamfer."""
    lo, hi = inset, n - inset
    r = radius - inset
    cells = set()
    for y in range(lo, hi):
        for x in range(lo, hi):
            px, py = x + 0.5, y + 0.5
            cx = min(max(px, lo + r), hi - r)
            cy = min(max(py, lo + r), hi - r)
            if (px - cx) ** 2 + (py - cy) ** 2 <= r * r:
                cells.add((x, y))
    return cells


def paint_icon(budling_parts, palette):
    return rgba_rows(paint_icon_grid(budling_parts), ICON_UNIT, palette)


def paint_icon_grid(budling_parts):
    n = ICON_SIZE // ICON_UNIT
    grid = Canvas(n, n)
    outer = rounded_square(n, 7)
    band = rounded_square(n, 7, 1)
    inner = rounded_square(n, 7, 3)
    grid.paint(outer, "H")
    grid.paint(band, "G")
    for x, y in band - rounded_square(n, 7, 2):
        if y < n // 2 and x + y < n:
            grid.put(x, y, "g")
    grid.paint(rounded_square(n, 7, 2), "h")
    grid.paint(inner, "c")
    # a soft ground shadow for the sprout to stand on
    grid.paint({(x, y) for x in range(10, 22) for y in (26, 27)} & inner, "C")
    leaves, ball = budling_parts["leaves_up"], budling_parts["ball"]
    sprout_w = len(ball[0])
    ox = (n - sprout_w) // 2
    oy = 27 - (len(leaves) + len(ball)) + 1
    grid.blit(leaves, ox, oy)
    grid.blit(ball, ox, oy + len(leaves))
    if not grid.get(0, 0) == TRANSPARENT:
        raise ArtError("icon corner should be transparent")
    return grid


# The icon set of the executable: each size Windows asks for, every one of
# them whole pixels of a grid drawn for it. 32, 64 and 256 are the big grid at
# 1, 2 and 8 device pixels a cell; 16, 20 and 24 have grids of their own with
# a small Budling, and 40 and 48 are the 20 and 24 grids doubled.
ICON_SET = ((16, 16, 1), (20, 20, 1), (24, 24, 1), (32, 32, 1), (40, 20, 2), (48, 24, 2), (64, 32, 2),
            (256, 32, 8))
# grid size -> (corner radius, rings inside the outline, sprout part, sprout top)
SMALL_ICONS = {16: (4, 1, "icon_sprout_8", 4), 20: (5, 1, "icon_sprout_12", 4), 24: (6, 2, "icon_sprout_12", 6)}


def paint_small_icon_grid(n, budling_parts):
    radius, rings, sprout_name, top = SMALL_ICONS[n]
    grid = Canvas(n, n)
    grid.paint(rounded_square(n, radius), "H")
    band = rounded_square(n, radius, 1)
    grid.paint(band, "G")
    for x, y in band - rounded_square(n, radius, 2):
        if y < n // 2 and x + y < n:
            grid.put(x, y, "g")
    if rings == 2:
        grid.paint(rounded_square(n, radius, 2), "h")
    grid.paint(rounded_square(n, radius, 1 + rings), "c")
    sprout = budling_parts[sprout_name]
    grid.blit(sprout, (n - len(sprout[0])) // 2, top)
    if grid.get(0, 0) != TRANSPARENT:
        raise ArtError("icon corner should be transparent")
    return grid


def icon_grid(n, budling_parts):
    return paint_icon_grid(budling_parts) if n == 32 else paint_small_icon_grid(n, budling_parts)


def rgba_rows(grid, unit, palette):
    rows = []
    for y in range(grid.h * unit):
        src = grid.px[y // unit]
        row = bytearray()
        for x in range(grid.w * unit):
            row += bytes(palette[src[x // unit]])
        rows.append(bytes(row))
    return rows


def encode_ico(images):
    """images: [(size, png bytes)]; an ICO file of PNG entries."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, png in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
        blobs += png
    return header + entries + blobs


# ---------------------------------------------------------------------------
# PNG writing


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_row(ftype, row, prev, bpp):
    if ftype == 0:
        return bytes(row)
    out = bytearray(len(row))
    for i, v in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if ftype == 1:
            pred = a
        elif ftype == 2:
            pred = b
        elif ftype == 3:
            pred = (a + b) >> 1
        else:
            pred = _paeth(a, b, c)
        out[i] = (v - pred) & 255
    return bytes(out)


def _compress_scanlines(rows, bpp):
    """Try a few filter strategies and keep the smallest stream.

    Palette pictures usually compress best unfiltered, RGBA pictures with
    flat areas like Up or the classic minimum-sum heuristic; the images are
    tiny so simply trying them all costs nothing."""
    zero = bytes(len(rows[0]))
    strategies = []
    for fixed in (0, 1, 2, 4):
        raw = bytearray()
        prev = zero
        for row in rows:
            raw.append(fixed)
            raw += _filter_row(fixed, row, prev, bpp)
            prev = row
        strategies.append(bytes(raw))
    raw = bytearray()
    prev = zero
    for row in rows:
        best = None
        for ftype in range(5):
            f = _filter_row(ftype, row, prev, bpp)
            score = sum(v if v < 128 else 256 - v for v in f)
            if best is None or score < best[0]:
                best = (score, ftype, f)
        raw.append(best[1])
        raw += best[2]
        prev = row
    strategies.append(bytes(raw))
    return min((zlib.compress(s, 9) for s in strategies), key=len)


def encode_indexed(canvas, palette):
    """8-bit palette PNG with a tRNS chunk; index 0 is the transparent colour.

    Only colours the picture uses go into PLTE, most used first."""
    counts = {}
    for row in canvas.px:
        for ch in row:
            counts[ch] = counts.get(ch, 0) + 1
    used = sorted((ch for ch in counts if ch != TRANSPARENT),
                  key=lambda ch: (-counts[ch], ch))
    order = [TRANSPARENT] + used
    if len(order) > 256:
        raise ArtError("too many colours")
    index = {ch: i for i, ch in enumerate(order)}
    plte = b"".join(bytes(palette[ch][:3]) for ch in order)
    trns = bytes([0])  # entries past the end of tRNS are opaque
    rows = [bytes(index[ch] for ch in row) for row in canvas.px]
    ihdr = struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 3, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", ihdr) + _chunk(b"PLTE", plte)
            + _chunk(b"tRNS", trns) + _chunk(b"IDAT", _compress_scanlines(rows, 1))
            + _chunk(b"IEND", b""))


def encode_rgba(w, h, pixels, colour_type=6, small=True):
    """pixels: list of rows, each a bytes object of w*4 (type 6) or w*3 (type 2).

    small=False skips the filter search (used for the big throwaway preview)."""
    bpp = 4 if colour_type == 6 else 3
    ihdr = struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0)
    if small:
        idat = _compress_scanlines(pixels, bpp)
    else:
        idat = zlib.compress(b"".join(b"\0" + bytes(r) for r in pixels), 6)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", ihdr)
            + _chunk(b"IDAT", idat) + _chunk(b"IEND", b""))


# ---------------------------------------------------------------------------
# PNG reading, to check what was written.  Handles only what we produce:
# 8-bit, non-interlaced, colour types 2, 3 and 6.


def decode_png(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ArtError("not a PNG signature")
    pos, chunks = 8, []
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ArtError("bad CRC in %r chunk" % kind)
        chunks.append((kind, body))
        pos += 12 + length
        if kind == b"IEND":
            break
    if pos != len(data):
        raise ArtError("trailing bytes after IEND")
    if chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND":
        raise ArtError("IHDR must come first and IEND last")
    w, h, depth, ctype, comp, filt, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if depth != 8 or comp or filt or interlace:
        raise ArtError("unexpected IHDR fields")
    info = {"width": w, "height": h, "colour_type": ctype,
            "kinds": [k for k, _ in chunks]}
    for kind, body in chunks:
        if kind == b"PLTE":
            info["plte"] = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            info["trns"] = list(body)
    bpp = {2: 3, 3: 1, 6: 4}[ctype]
    raw = zlib.decompress(b"".join(b for k, b in chunks if k == b"IDAT"))
    stride = w * bpp
    if len(raw) != h * (stride + 1):
        raise ArtError("image data has the wrong length")
    rows, prev = [], bytes(stride)
    for y in range(h):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            pred = (0, a, b, (a + b) >> 1, _paeth(a, b, c))[ftype]
            line[i] = (line[i] + pred) & 255
        rows.append(bytes(line))
        prev = rows[-1]
    info["rows"] = rows
    return info


def rgba_of_indexed(info):
    """Expand a decoded palette picture to rows of RGBA tuples."""
    plte, trns = info["plte"], info.get("trns", [])
    alpha = trns + [255] * (len(plte) - len(trns))
    return [[plte[i] + (alpha[i],) for i in row] for row in info["rows"]]



# ---------------------------------------------------------------------------
# Contact sheet for eyeballing the art: every picture at 4x, frames pulled
# apart, on a neutral grey so transparent pixels show.

PREVIEW_BG = (118, 118, 126)
PREVIEW_GAP = 6


def write_preview(path, palette, pictures, icon, only=None, scale=4):
    frame_counts = {name: n for name, (_, _, n) in SPRITES.items()}
    frame_counts["scene"] = 1
    order = ["scene", "walker", "embertail", "driftle", "budling", "glowby",
             "status", "flitter", "mossback", "hopsy"]
    if only:
        order = [n for n in order if n in only]
    blocks = []  # (canvas, frames)
    for name in order:
        blocks.append((pictures[name], frame_counts[name]))
    gap = PREVIEW_GAP
    width = gap
    height = gap
    for canvas, n in blocks:
        width = max(width, gap + canvas.w * scale + (n - 1) * gap + gap)
        height += canvas.h * scale + gap
    show_icon = not only or "icon" in only
    if show_icon:
        width = max(width, gap + ICON_SIZE + gap)
        height += ICON_SIZE + gap
    img = [bytearray(bytes(PREVIEW_BG) * width) for _ in range(height)]
    y0 = gap
    for canvas, n in blocks:
        fw = canvas.w // n
        for y in range(canvas.h * scale):
            row = canvas.px[y // scale]
            out = img[y0 + y]
            for x in range(canvas.w * scale):
                sx = x // scale
                ch = row[sx]
                if ch == TRANSPARENT:
                    continue
                dx = gap + x + (sx // fw) * gap
                out[dx * 3:dx * 3 + 3] = bytes(palette[ch][:3])
        y0 += canvas.h * scale + gap
    if show_icon:
        for y in range(ICON_SIZE):
            src = icon[y]
            out = img[y0 + y]
            for x in range(ICON_SIZE):
                r, g, b, a = src[x * 4:x * 4 + 4]
                if a:
                    out[(gap + x) * 3:(gap + x) * 3 + 3] = bytes((r, g, b))
    write(path, encode_rgba(width, height, [bytes(r) for r in img], colour_type=2, small=False))


# ---------------------------------------------------------------------------
# Output table: name -> (width, height, frames)

SPRITES = {
    "walker": (128, 32, 4),
    "embertail": (128, 32, 4),
    "driftle": (128, 32, 4),
    "budling": (128, 32, 4),
    "glowby": (128, 32, 4),
    "status": (36, 12, 3),
    "flitter": (128, 32, 4),
    "mossback": (128, 32, 4),
    "hopsy": (128, 32, 4),
}
ICON_SIZE = 256


def check_png(path, width, height, colour_type, palette=None, canvas=None):
    """Decode what was written and fail loudly if it is not what we meant."""
    with open(path, "rb") as fh:
        info = decode_png(fh.read())
    got = (info["width"], info["height"], info["colour_type"])
    if got != (width, height, colour_type):
        raise ArtError("%s is %dx%d type %d, expected %dx%d type %d"
                       % ((path,) + got + (width, height, colour_type)))
    if colour_type == 3:
        if b"PLTE" not in info["kinds"] or b"tRNS" not in info["kinds"]:
            raise ArtError("%s lacks PLTE or tRNS" % path)
        if info.get("trns", [None])[0] != 0:
            raise ArtError("%s: palette index 0 must be transparent" % path)
        # The decoded pixels must match the canvas exactly.
        want = [[palette[ch] if ch != TRANSPARENT else None for ch in row] for row in canvas.px]
        for y, row in enumerate(rgba_of_indexed(info)):
            for x, px in enumerate(row):
                w = want[y][x]
                if (w is None and px[3] != 0) or (w is not None and px != w):
                    raise ArtError("%s: pixel (%d,%d) decodes to %r, expected %r"
                                   % (path, x, y, px, w))
    return info


def write(path, data):
    with open(path, "wb") as fh:
        fh.write(data)


def build_all():
    """Return {name: Canvas} for the palette pictures and the icon's RGBA rows."""
    palette = load_palette(os.path.join(ART, "palette.txt"))
    shared = load_parts(os.path.join(ART, "common.txt"), palette)
    pictures, all_parts = {}, {}
    for name, (w, h, n) in SPRITES.items():
        canvas, parts, frames = build_sprite(name, palette, shared)
        if (canvas.w, canvas.h, frames) != (w, h, n):
            raise ArtError("%s.txt makes a %dx%d sheet of %d frames, expected %dx%d of %d"
                           % (name, canvas.w, canvas.h, frames, w, h, n))
        check_sprite(name, canvas, n)
        pictures[name] = canvas
        all_parts[name] = parts
    pictures["scene"] = paint_scene()
    if (pictures["scene"].w, pictures["scene"].h) != SCENE_SIZE:
        raise ArtError("scene painted at the wrong size")
    icon = paint_icon(all_parts["budling"], palette)
    if len(icon) != ICON_SIZE or any(len(r) != ICON_SIZE * 4 for r in icon):
        raise ArtError("icon painted at the wrong size")
    icon_set = []
    for size, grid_size, unit in ICON_SET:
        rows = rgba_rows(icon_grid(grid_size, all_parts["budling"]), unit, palette)
        if len(rows) != size or any(len(r) != size * 4 for r in rows):
            raise ArtError("the %d px icon painted at the wrong size" % size)
        icon_set.append((size, rows))
    return palette, pictures, icon, icon_set


def frame_rows(canvas, n, i):
    fw = canvas.w // n
    return [row[i * fw:(i + 1) * fw] for row in canvas.px]


def lowest_row(rows, ignore=()):
    """Index of the lowest row holding a visible pixel not in ignore."""
    for y in range(len(rows) - 1, -1, -1):
        if any(ch != TRANSPARENT and ch not in ignore for ch in rows[y]):
            return y
    return -1


def check_sprite(name, canvas, n):
    """Rules the window code relies on when it places the sprites."""
    for i in range(n):
        rows = frame_rows(canvas, n, i)
        if lowest_row(rows) < 0:
            raise ArtError("%s frame %d is empty" % (name, i))
        corners = (rows[0][0], rows[0][-1], rows[-1][0], rows[-1][-1])
        if any(ch != TRANSPARENT for ch in corners):
            raise ArtError("%s frame %d: corners must be transparent" % (name, i))
        if name == "walker" and lowest_row(rows) != len(rows) - 1:
            # the farmer stands on the progress bar: feet on the last row
            raise ArtError("walker frame %d: feet do not reach the bottom row" % i)
    if name == "hopsy":
        # ground shadow aside, frames 0-1 touch the ground and 2-3 are airborne
        body = [lowest_row(frame_rows(canvas, n, i), ignore=("j",)) for i in range(n)]
        if min(body[:2]) < 28 or max(body[2:]) > body[0] - 4:
            raise ArtError("hopsy: resting/crouching vs airborne frames look wrong: %r" % body)


def main(argv):
    preview, only = None, None
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--preview":
            preview = args.pop(0)
        elif a == "--only":
            only = args.pop(0).split(",")
        else:
            raise SystemExit("usage: make_art.py [--preview out.png [--only a,b]]")
    try:
        palette, pictures, icon, icon_set = build_all()
        total = 0
        for name in ["walker", "scene"] + [n for n in SPRITES if n != "walker"]:
            canvas = pictures[name]
            path = os.path.join(OUT, name + ".png")
            data = encode_indexed(canvas, palette)
            write(path, data)
            check_png(path, canvas.w, canvas.h, 3, palette, canvas)
            total += len(data)
            print("%-14s %4dx%-4d %6d bytes" % (name + ".png", canvas.w, canvas.h, len(data)))
        path = os.path.join(OUT, "icon.png")
        data = encode_rgba(ICON_SIZE, ICON_SIZE, icon)
        write(path, data)
        info = check_png(path, ICON_SIZE, ICON_SIZE, 6)
        if info["rows"] != icon:
            raise ArtError("icon.png does not decode to what was drawn")
        print("%-14s %4dx%-4d %6d bytes" % ("icon.png", ICON_SIZE, ICON_SIZE, len(data)))
        print("scene pictures: %d bytes, icon: %d bytes" % (total, len(data)))
        images = []
        for size, rows in icon_set:
            png = encode_rgba(size, size, rows)
            if decode_png(png)["rows"] != rows:
                raise ArtError("the %d px icon does not decode to what was drawn" % size)
            images.append((size, png))
        path = os.path.join(OUT, "icon.ico")
        write(path, encode_ico(images))
        print("%-14s %s px" % ("icon.ico", ", ".join(str(size) for size, _ in images)))
        if preview:
            write_preview(preview, palette, pictures, icon, only)
            print("preview written to", preview)
    except ArtError as exc:
        sys.stderr.write("make_art: %s\n" % exc)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
