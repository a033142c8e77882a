#!/usr/bin/env bash
# A copy of the release folder taken at any moment of a publication never
# points at something missing: runs the tool under strace and checks the
# order in which its files come into place (each by a rename of its .tmp):
# every piece, then the manifest's signature and the manifest, then the
# pointer's signature, and the pointer last.
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
mkdir -p "$work/in/data"
printf 'the app' >"$work/in/Tolva.exe"
head -c 700000 /dev/urandom >"$work/in/data/large.bin"
"$tool" keygen "$work/key" >/dev/null
# The second publication adds pieces to a folder that already has a pointer.
"$tool" --sign "$work/key" "$work/in" "$work/rel" 1.0.0 >/dev/null
printf 'more' >>"$work/in/Tolva.exe"
strace -f -qq -o "$work/log" -e trace=rename,renameat,renameat2 \
  "$tool" --sign "$work/key" "$work/in" "$work/rel" 1.1.0 >/dev/null
# One word a rename: piece, manifest-sig, manifest, pointer-sig, pointer.
order=$(sed -n 's/.*rename[a-z0-9]*(.*"\([^"]*\)\.tmp".*/\1/p' "$work/log" | sed -E \
  -e 's#.*/chunks/[0-9a-f]{64}\.gz$#piece#' -e 's#.*/files-win-x64\.json\.sig$#manifest-sig#' \
  -e 's#.*/files-win-x64\.json$#manifest#' -e 's#.*/rollout\.json\.sig$#pointer-sig#' -e 's#.*/rollout\.json$#pointer#' |
  uniq | tr '\n' ' ')
expected="piece manifest-sig manifest pointer-sig pointer "
if [ "$order" != "$expected" ]; then
  echo "files came into place as: $order (expected: $expected)"
  exit 1
fi
echo "order: $order"
