#!/usr/bin/env bash
# Local pieces, on a build published with our tool and served by loopback
# nginx over TLS (SIZE_MIB, 1024 by default):
#   1. build N downloaded in full (the installed build), time and peak RSS;
#   2. an update to build N+1 (a few files changed, the largest file changed
#      in five places) with build N's folder as a local source: the bytes
#      fetched against the bytes of the pieces that changed, and the time;
#   3. a download of N+1 from nothing, killed at 60 %, then run again: the
#      pieces fetched by the second run against the rest plus those in flight.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
source "$(dirname "$0")/nginx.sh"
cd "$TOLVA_ROOT"
cmake --preset native >/dev/null
cmake --build --preset native --target reuse_download tolva-publish >/dev/null
certs=$TOLVA_ROOT/build/test-certs
bin=build/native/bench/reuse_download
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/tolva-reuse.XXXXXX")
chmod 755 "$work"  # nginx serves as an unprivileged user
trap 'stop_nginx "$work/nginx"; rm -rf "$work"' EXIT

echo "build N: $(python3 bench/make_build.py "$work/build" "${SIZE_MIB:-1024}") bytes"
build/native/tools/tolva-publish "$work/build" "$work/release" 1.0.0 >/dev/null
start_nginx "$work/release" "$certs" "$work/nginx"
base=https://127.0.0.1:$NGINX_PORT
log=$work/nginx/access.log

# Pieces requested from line $1 of the access log on: count, unpacked bytes
# (from the build's piece list $2) and bytes on the wire (the .gz files).
fetched() {
  tail -n +"$1" "$log" | python3 -c '
import os, sys
sizes = dict(line.split() for line in open(sys.argv[1]))
chunks = sys.argv[2]
names = [l.split()[2].rsplit("/", 1)[1] for l in sys.stdin if "/downloads/chunks/" in l]
unpacked = sum(int(sizes[n[:-3]]) for n in names)
wire = sum(os.path.getsize(os.path.join(chunks, n)) for n in names)
print(len(names), unpacked, wire)' "$2" "$work/release/downloads/chunks"
}
lines() { echo $(($(wc -l <"$log") + 1)); }

sync
echo -n "N from nothing: "; $bin "$base" "$work/installed" --pieces-out "$work/pieces-n"

changed_file=$(python3 bench/change_build.py "$work/build")
build/native/tools/tolva-publish "$work/build" "$work/release" 1.1.0 >/dev/null
rm -rf "$work/build"
sync
from=$(lines)
echo -n "N+1 over N:     "; $bin "$base" "$work/update" --from "$work/installed" --pieces-out "$work/pieces-n1"
read -r count unpacked wire < <(fetched "$from" "$work/pieces-n1")
python3 - "$work/pieces-n" "$work/pieces-n1" "$count" "$unpacked" "$wire" "$work/release/downloads/chunks" <<'PY'
import os, sys
old = {l.split()[0] for l in open(sys.argv[1])}
new = dict(l.split() for l in open(sys.argv[2]))
changed = {s: int(n) for s, n in new.items() if s not in old}
changed_bytes = sum(changed.values())
changed_wire = sum(os.path.getsize(os.path.join(sys.argv[6], s + ".gz")) for s in changed)
count, unpacked, wire = map(int, sys.argv[3:6])
print(f"  changed pieces {len(changed)} ({changed_bytes} bytes, {changed_wire} on the wire); "
      f"fetched {count} ({unpacked} bytes, {wire} on the wire): {unpacked / max(changed_bytes, 1):.3f}x")
PY
echo "  (the largest file, $(basename "$changed_file"), changed in five places)"
rm -rf "$work/update"; sync

total=$(wc -l <"$work/pieces-n1")
from=$(lines)
echo -n "N+1 killed:     "; killed=$($bin "$base" "$work/resume" --kill-at 0.6); echo "$killed"
in_flight=$(sed -n 's/.*, \([0-9]*\) workers$/\1/p' <<<"$killed")
read -r first _ _ < <(fetched "$from" "$work/pieces-n1")
from=$(lines)
echo -n "N+1 again:      "; $bin "$base" "$work/resume"
read -r second _ _ < <(fetched "$from" "$work/pieces-n1")
echo "  distinct pieces $total; fetched $first before the kill, $second after;" \
  "the rest plus $in_flight in flight would be $((total - first + in_flight))"
