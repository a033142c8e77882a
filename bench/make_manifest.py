#!/usr/bin/env python3
"""Writes a build manifest shaped like a real desktop app's: 50 000 files in
nested folders, mostly small, some large, some with shared pieces."""
import hashlib
import json
import random
import sys

PIECE = 262144
LIMIT = 2147483648


def digest(*parts):
    return hashlib.sha256("/".join(map(str, parts)).encode()).hexdigest()


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 50000
    build = hashlib.sha1(b"bench").hexdigest()
    rng = random.Random(7)
    words = ["lib", "dist", "src", "esm", "locales", "node_modules", "resources", "app", "assets",
             "icons", "fonts", "vendor", "core", "utils", "internal", "plugins", "themes", "cjs"]
    packages = [f"pkg-{rng.choice(words)}-{i}" for i in range(2000)]
    files = []
    total = 0
    for i in range(count):
        depth = rng.randint(0, 5)
        folders = ["resources", "app", "node_modules", rng.choice(packages)][: 1 + depth % 4]
        folders += [rng.choice(words) for _ in range(max(0, depth - 3))]
        path = "/".join(folders + [f"file_{i}.{rng.choice(['js', 'json', 'map', 'd.ts', 'png', 'dll'])}"])
        size = min(int(rng.lognormvariate(8.3, 1.6)), 12 * PIECE)
        if total + size > LIMIT:
            size = 0
        total += size
        chunks = []
        left = size
        index = 0
        while left > 0:
            piece = min(left, PIECE)
            # Every twentieth file repeats a common piece, as licences and stubs do.
            name = digest("shared", piece) if i % 20 == 0 else digest(i, index)
            chunks.append([name, piece])
            left -= piece
            index += 1
        files.append({"path": path, "size": size, "sha256": digest("file", i), "chunks": chunks})
    with open(out, "w") as f:
        json.dump({"build": build, "key": "win-x64", "version": "1.0.0", "files": files}, f)
    print(build)


main()
