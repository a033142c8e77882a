#!/usr/bin/env bash
# Patches on real releases: consecutive releases of a program that ships a
# Windows executable through npm (@biomejs/cli-win32-x64, a 33 MB biome.exe;
# VERSIONS to choose others), each published as a build with Tolva.exe at its
# top, each from the second on with --patches-from the one before, and served
# by loopback nginx. For each update: the bytes on the wire with piece reuse
# alone, with patches, and of the full build; the update's time and peak
# memory (the resident set, which counts the file pages the patch is applied
# in, and the private memory beside them); and the patch's apply speed on one
# core (in memory). The tarballs come from the
# npm registry once and stay in $TOLVA_CACHE/bench-releases.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
source "$(dirname "$0")/nginx.sh"
cd "$TOLVA_ROOT"
read -r -a versions <<<"${VERSIONS:-1.9.2 1.9.3 1.9.4}"
package=${PACKAGE:-@biomejs/cli-win32-x64}
cache=$TOLVA_CACHE/bench-releases
mkdir -p "$cache"
cmake --preset native >/dev/null
cmake --build --preset native --target reuse_download patch_apply tolva-publish >/dev/null
certs=$TOLVA_ROOT/build/test-certs
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/tolva-patches.XXXXXX")
chmod 755 "$work"  # nginx serves as an unprivileged user
trap 'stop_nginx "$work/nginx"; rm -rf "$work"' EXIT

# Each version's files as a build: the program as Tolva.exe, beside its package.json.
for v in "${versions[@]}"; do
  tarball=$cache/$(echo "${package#@}" | tr / -)-$v.tgz
  [ -f "$tarball" ] || (cd "$cache" && npm pack --silent "$package@$v" >/dev/null)
  mkdir -p "$work/unpacked/$v" "$work/builds/$v"
  tar -xzf "$tarball" -C "$work/unpacked/$v"
  exe=$(find "$work/unpacked/$v" -name '*.exe' | head -n 1)
  cp "$exe" "$work/builds/$v/Tolva.exe"
  cp "$work/unpacked/$v/package/package.json" "$work/builds/$v/"
done

publish=build/native/tools/tolva-publish
"$publish" "$work/builds/${versions[0]}" "$work/release" "${versions[0]}" >/dev/null 2>&1
start_nginx "$work/release" "$certs" "$work/nginx"
base=https://127.0.0.1:$NGINX_PORT
log=$work/nginx/access.log
mkdir -p "$work/installed/${versions[0]}"
build/native/bench/reuse_download "$base" "$work/installed/${versions[0]}" >/dev/null

# Bytes served from line $1 of the access log on, by kind of resource.
served() {
  tail -n +"$1" "$log" | python3 -c '
import os, sys
root = sys.argv[1]
pieces = patches = 0
for line in sys.stdin:
    uri = line.split()[2]
    path = os.path.join(root, uri.lstrip("/"))
    if "/downloads/chunks/" in uri: pieces += os.path.getsize(path)
    elif "/downloads/patches/" in uri: patches += os.path.getsize(path)
print(pieces, patches)' "$work/release"
}

printf '%-16s %12s %12s %12s %6s %7s %7s %11s %10s\n' update full_build pieces_only with_patches ratio seconds rss_mib private_mib apply_mib/s
for ((i = 1; i < ${#versions[@]}; i++)); do
  from=${versions[i - 1]} to=${versions[i]}
  costs=$("$publish" --patches-from "$from" "$work/builds/$to" "$work/release" "$to" 2>/dev/null)
  pieces_only=$(sed -n "s/^an update from $from (.*) downloads [0-9]* bytes with .*, \([0-9]*\) bytes in pieces alone$/\1/p" <<<"$costs")
  full=$(python3 -c '
import json, os, sys
doc = json.load(open(sys.argv[1]))
seen = {c[0] for f in doc["files"] for c in f["chunks"]}
print(sum(os.path.getsize(os.path.join(sys.argv[2], s + ".gz")) for s in seen))' \
    "$work/release/downloads/builds/$(sed -n 's/^build \([0-9a-f]*\) version .*/\1/p' <<<"$costs")/files-win-x64.json" \
    "$work/release/downloads/chunks")
  sync
  mkdir -p "$work/installed/$to"
  first=$(($(wc -l <"$log") + 1))
  result=$(build/native/bench/reuse_download "$base" "$work/installed/$to" --from "$work/installed/$from" 2>"$work/notes")
  read -r pieces_bytes patch_bytes < <(served "$first")
  seconds=$(sed -n 's/.* seconds \([0-9.]*\) .*/\1/p' <<<"$result")
  rss=$(sed -n 's/.* peak_rss_mib \([0-9.]*\) .*/\1/p' <<<"$result")
  private=$(sed -n 's/.* peak_private_mib \([0-9.]*\) .*/\1/p' <<<"$result")
  cmp -s "$work/installed/$to/Tolva.exe" "$work/builds/$to/Tolva.exe" || { echo "the update made another program"; exit 1; }
  manifest=$work/release/downloads/builds/$(sed -n 's/^build \([0-9a-f]*\) version .*/\1/p' <<<"$costs")/files-win-x64.json
  patch=$work/release/downloads/patches/$(python3 -c '
import hashlib, json, sys
old = hashlib.sha256(open(sys.argv[2], "rb").read()).hexdigest()
entry = next(f for f in json.load(open(sys.argv[1]))["files"] if f["path"] == "Tolva.exe")
print(next(p["sha256"] for p in entry.get("patches", []) if p["from"] == old))' "$manifest" "$work/builds/$from/Tolva.exe").zst
  applied=$(taskset -c 0 build/native/bench/patch_apply "$work/builds/$from/Tolva.exe" "$patch" "$work/builds/$to/Tolva.exe" 3)
  with=$((pieces_bytes + patch_bytes))
  printf '%-16s %12s %12s %12s %6.2f %7s %7s %11s %10s\n' "$from->$to" "$full" "$pieces_only" "$with" \
    "$(python3 -c "print($with / $pieces_only)")" "$seconds" "$rss" "$private" \
    "$(sed -n 's/.* mib_per_second \([0-9.]*\) .*/\1/p' <<<"$applied")"
  grep -q "made from its patch" "$work/notes" || { echo "no patch was used:"; cat "$work/notes"; }
done
