#!/usr/bin/env python3
"""Holds src/ to the floors of docs/architecture.md: no #include "..." goes
up a floor, and only src/os and the window shell include <windows.h> or test
_WIN32. Lists every line that breaks a rule.
    floor_check.py SOURCE_ROOT
"""
import pathlib
import re
import sys

# What each folder of src/ may include, its own floor and the ones below.
# The longest folder that holds a file decides.
MAY_INCLUDE = {
    "os": {"os"},
    "text": {"text"},
    "net": {"net", "os", "text"},
    "scene": {"scene"},
    "list": {"list", "net", "os", "text"},
    "download": {"download", "list", "net", "os", "text"},
    "install": {"install", "download", "list", "net", "os", "text"},
    # src/ui has floors of its own: the Setup core, the accessibility model,
    # the window, and the shells with the entry point on top.
    "ui/core": {"ui/core", "install", "download", "list", "net", "os", "text"},
    "ui/access": {"ui/access", "ui/core", "install", "download", "list", "net", "os", "text"},
    "ui/window": {"ui/window", "ui/access", "ui/core", "install", "download", "list", "net", "os", "scene", "text"},
    "ui/shell": {"ui/shell", "ui/window", "ui/access", "ui/core", "install", "download", "list", "net", "os", "scene",
                 "text"},
}
# Where the system's own headers and its macro may appear.
SYSTEM_FOLDERS = ("os/", "ui/shell/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM = re.compile(r'^\s*#\s*include\s+<windows\.h>|\b_WIN32\b')
SOURCE_SUFFIXES = {".cpp", ".hpp", ".h", ".c"}


def floor_of(relative):
    """The floor of a file, as its folder path below src/ names it."""
    parts = relative.split("/")
    for depth in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:depth])
        if folder in MAY_INCLUDE:
            return folder
    return None


def without_comments(line):
    return line.split("//", 1)[0]


def check(root):
    src = root / "src"
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        floor = floor_of(relative)
        if floor is None:
            problems.append(f"src/{relative}: in no floor of the table")
            continue
        allowed = MAY_INCLUDE[floor]
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            where = f"src/{relative}:{number}"
            include = INCLUDE.match(line)
            if include:
                target = include.group(1)
                target_floor = floor_of(target) if "/" in target else floor
                # A name without a folder is a generated or local header of the file's own floor.
                if target_floor is not None and target_floor not in allowed:
                    problems.append(f"{where}: {floor} includes {target}, a floor above it")
            if SYSTEM.search(without_comments(line)) and not relative.startswith(SYSTEM_FOLDERS):
                problems.append(f"{where}: <windows.h> or _WIN32 outside src/os and the window shell")
    return problems


def main():
    root = pathlib.Path(sys.argv[1])
    problems = check(root)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1
    print("every include keeps to its floor, and the system's headers to src/os and the shell")
    return 0


if __name__ == "__main__":
    sys.exit(main())
