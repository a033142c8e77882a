#!/usr/bin/env python3
"""Writes a build folder shaped like a desktop app's, about SIZE_MIB in all:
many small text-like files, some mid-sized and a few large binaries, and some
files repeated byte for byte (licences, locale stubs). Never more than SIZE_MIB:
2048 gives the largest build Setup takes, about 15 000 pieces."""
import os
import random
import sys

out = sys.argv[1]
target = int(sys.argv[2]) << 20 if len(sys.argv) > 2 else 1 << 30
rng = random.Random(11)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10))) for _ in range(3000)]


def text(size):
    parts, length = [], 0
    while length < size:
        w = rng.choice(words)
        parts.append(w)
        length += len(w) + 1
    return b" ".join(parts)[:size]


def binary(size):
    # Half noise, half structure: compresses about as well as real executables.
    block = bytearray()
    while len(block) < size:
        block += rng.randbytes(4096) + text(4096)
    return bytes(block[:size])


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


total = 0
licence = text(20000)
for i in range(4):  # large binaries
    size = target // 8
    # The first is the program the launcher starts, which every build carries.
    write(f"{out}/Tolva.exe" if i == 0 else f"{out}/lib{i}.dll", binary(size))
    total += size
i = 0
while total < target:
    i += 1
    folder = f"{out}/resources/app/node_modules/pkg{i % 400}/dist"
    if i % 50 == 0:
        data = licence
        name = "LICENSE"
        folder = f"{out}/resources/app/node_modules/pkg{i}"
    elif i % 10 == 0:
        data = binary(rng.randint(300_000, 3_000_000))
        name = f"module{i}.node"
    else:
        data = text(int(rng.lognormvariate(9, 1.2)) + 1)
        name = f"file{i}.js"
    data = data[: target - total]  # never past the size asked for: 2048 is the largest build Setup takes
    write(f"{folder}/{name}", data)
    total += len(data)
print(total)
