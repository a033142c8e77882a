#!/usr/bin/env bash
# The libraries inside the Windows build are the versions its dependency cache
# says it built (VERSIONS, written by scripts/build-win-deps from the versions
# the bootstrap resolved): compared upstream version against upstream version.
# Each source package was built at the Debian revision the mirror lists today,
# with Debian's patches applied; only OpenSSL, whose Debian fixes are upstream's
# own point releases, may have come from its upstream tarball.
# Usage: dependency_versions.sh PROGRAM VERSIONS_FILE
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
export_build_env
program=$1 versions=$2

embedded=$("$TOLVA_ROOT/scripts/wine-run" "$program" | tr -d '\r')
echo "$embedded"
# Debian's version without epoch, revision or repack suffix: 1:1.2.13.dfsg-1 -> 1.2.13
upstream() { sed -E 's/^[0-9]+://; s/-[^-]*$//; s/[+~](dfsg|ds|repack).*$//' <<<"$1"; }

status=0
for lib in openssl curl nghttp2 zlib libdeflate imgui; do
  built=$(awk -v p="$lib" '$1 == p {print $2}' "$versions")
  have=$(awk -v p="$lib" '$1 == p {print $2}' <<<"$embedded")
  if [ -z "$built" ] || [ -z "$have" ]; then
    echo "$lib: no version (cache says '${built}', program says '${have}')" >&2
    status=1
  elif [ "$(upstream "$built")" != "$have" ]; then
    echo "$lib: the cache names $built but the program has $have" >&2
    status=1
  fi
done
for pkg in "${TOLVA_SOURCE_PACKAGES[@]}"; do
  line=$(awk -v p="$pkg" '$1 == p' "$versions")
  listed=$(source_version_of "$pkg")
  read -r _ built how <<<"$line"
  if [ "$built" != "$listed" ]; then
    echo "$pkg: the cache built revision '$built' but the mirror lists '$listed'" >&2
    status=1
  elif [[ $how == debian-patches=* ]]; then
    :
  elif [ "$how" = upstream-tarball ] && [ "$pkg" = openssl ]; then
    echo "$pkg: built from its upstream tarball (its Debian fixes are upstream point releases)"
  else
    echo "$pkg: built without Debian's patches ('${how:-no patch level recorded}')" >&2
    status=1
  fi
done
exit "$status"
