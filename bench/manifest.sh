#!/usr/bin/env bash
# Reading a 50 000-file manifest: ours against Python's json.load of the same file.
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
python_ms() {
  local best=999999 t0 t1 ms
  for _ in 1 2 3 4 5; do
    t0=$(date +%s%N)
    python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/files-win-x64.json"
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    [ "$ms" -lt "$best" ] && best=$ms
  done
  echo "$best"
}
echo "python3 json.load (whole command, best of 5): $(python_ms) ms"
