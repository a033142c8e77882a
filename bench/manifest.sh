#!/usr/bin/env bash
# Reading a 50 000-file manifest: ours against Python's json.load of the same
# file, in process and as a whole command (start, read the file, parse, judge,
# end), which is what the goal compares.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
cd "$TOLVA_ROOT"
cmake --preset native >/dev/null
cmake --build --preset native --target manifest_read >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$(python3 bench/make_manifest.py "$work/files-win-x64.json" 50000)
echo "manifest: $(stat -c %s "$work/files-win-x64.json") bytes"
echo -n "ours (in process):  "; build/native/bench/manifest_read "$work/files-win-x64.json" "$build" 9
best_ms() {
  local best=999999 t0 t1 ms
  for _ in 1 2 3 4 5 6 7; do
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    [ "$ms" -lt "$best" ] && best=$ms
  done
  echo "$best"
}
ours=$(best_ms build/native/bench/manifest_read "$work/files-win-x64.json" "$build" 1)
python=$(best_ms python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/files-win-x64.json")
echo "ours (whole command, best of 7): $ours ms"
echo "python3 json.load (whole command, best of 7): $python ms"
python3 -c "import sys; print(f'ratio {int(sys.argv[1]) / int(sys.argv[2]):.2f} (goal: at most 0.50)')" "$ours" "$python"
