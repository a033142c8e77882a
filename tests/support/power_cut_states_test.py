#!/usr/bin/env python3
"""The power-cut model on a replace of one small file, traced for real: the
states it rebuilds are the ones a POSIX file system may be left in, so a
replace whose bytes were flushed before its rename never shows a cut-short
file, and one without that flush does."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

MODEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "power_cut_states.py")

# Writes "newer" by position to current.tmp, flushes it if told, renames it
# over current and flushes the folder if told: the replace Setup does.
REPLACE = """
import os, sys
folder, flush_file, flush_folder = sys.argv[1], sys.argv[2] == "1", sys.argv[3] == "1"
fd = os.open(os.path.join(folder, "current.tmp"), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
os.pwrite(fd, b"newer", 0)
if flush_file:
    os.fsync(fd)
os.close(fd)
os.rename(os.path.join(folder, "current.tmp"), os.path.join(folder, "current"))
if flush_folder:
    d = os.open(folder, os.O_RDONLY)
    os.fsync(d)
    os.close(d)
"""

BEFORE = ("before", "w/current", 3)  # "old"
AFTER = ("after", "w/current", 5)    # "newer"


def states_of_replace(flush_file, flush_folder):
    """Each state as {path: (tree, source, size)} when a file's bytes are the
    start of one file of the trees, ("cut", size) when they aren't."""
    with tempfile.TemporaryDirectory() as work:
        root, before = os.path.join(work, "root"), os.path.join(work, "before")
        os.makedirs(os.path.join(root, "w"))
        with open(os.path.join(root, "w", "current"), "w") as f:
            f.write("old")
        shutil.copytree(os.path.join(root, "w"), os.path.join(before, "w"))
        script, trace, out = (os.path.join(work, name) for name in ("replace.py", "trace", "states.json"))
        with open(script, "w") as f:
            f.write(REPLACE)
        subprocess.run(["strace", "-f", "-y", "-qq", "-s", "0", "-o", trace, sys.executable, script,
                        os.path.join(root, "w"), "1" if flush_file else "0", "1" if flush_folder else "0"],
                       check=True)
        subprocess.run([sys.executable, MODEL, "--trace", trace, "--root", root, "--watch", "w", "--before", before,
                        "--out", out], check=True, stdout=subprocess.DEVNULL)
        with open(out) as f:
            states = json.load(f)
    described = []
    for state in states:
        files = {}
        for entry in state:
            if entry[1] != "file":
                continue
            path, size, pieces = entry[0], entry[2], entry[3]
            whole = len(pieces) == 1 and pieces[0][0] == 0 and pieces[0][1] == size and pieces[0][4] == 0
            files[path] = (pieces[0][2], pieces[0][3], size) if whole else ("cut", size)
        described.append(files)
    return described


@unittest.skipUnless(shutil.which("strace"), "strace is not installed")
class PowerCutModel(unittest.TestCase):
    def test_a_flushed_replace_leaves_the_old_file_or_the_new_one_whole(self):
        states = states_of_replace(flush_file=True, flush_folder=True)
        self.assertIn({"w/current": BEFORE}, states)
        self.assertIn({"w/current": AFTER}, states)
        for state in states:
            self.assertIn(state["w/current"], (BEFORE, AFTER), state)

    def test_a_rename_before_the_bytes_are_flushed_may_leave_the_file_cut_short(self):
        states = states_of_replace(flush_file=False, flush_folder=True)
        self.assertIn({"w/current": AFTER}, states)
        cut_short = [state for state in states if state["w/current"] not in (BEFORE, AFTER)]
        self.assertTrue(cut_short, states)
        for state in cut_short:
            self.assertLess(state["w/current"][-1], 5, state)

    def test_the_temporary_file_is_lost_or_kept_in_part_until_flushed(self):
        states = states_of_replace(flush_file=True, flush_folder=False)
        temporaries = {state["w/current.tmp"][-1] for state in states if "w/current.tmp" in state}
        self.assertIn(5, temporaries)
        self.assertTrue(any(size < 5 for size in temporaries), temporaries)
        self.assertIn({"w/current": AFTER}, states)


if __name__ == "__main__":
    unittest.main()
