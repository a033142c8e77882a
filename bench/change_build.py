#!/usr/bin/env python3
"""Turns a copy of a build made by make_build.py into its next build, in
place: a few small files rewritten, one added, one removed, and the largest
file changed in a few places (same size, a few bytes at five offsets). The
next build is never larger than the first, so a build made at the largest
size Setup takes stays within it."""
import os
import random
import sys

root = sys.argv[1]
rng = random.Random(23)
small, large = [], []
for folder, _, names in os.walk(root):
    for name in names:
        path = os.path.join(folder, name)
        (large if os.path.getsize(path) > 1 << 20 else small).append(path)
small.sort()
large.sort(key=os.path.getsize)

# Rewritten at their own size, and the new file no larger than the one removed.
for path in rng.sample(small, 8):
    size = os.path.getsize(path)
    text = b"// rewritten for the next build\n" + rng.randbytes(size).hex().encode()
    with open(path, "wb") as f:
        f.write(text[:size])
removed = rng.choice(small)
room = os.path.getsize(removed)
os.remove(removed)
with open(os.path.join(root, "CHANGELOG.txt"), "wb") as f:
    f.write((b"what changed in the next build\n" * 300)[:room])

biggest = large[-1]
size = os.path.getsize(biggest)
with open(biggest, "r+b") as f:
    for offset in sorted(rng.randrange(size - 64) for _ in range(5)):
        f.seek(offset)
        f.write(rng.randbytes(64))
print(biggest)
