#!/usr/bin/env bash
# A 1 GiB build, published with our tool and served by loopback nginx over TLS:
# download_build (wall time, peak RSS) against aria2c -j8 fetching the same .gz
# pieces to disk, and the CPU limit of inflate + SHA-256 on this machine.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
source "$(dirname "$0")/nginx.sh"
cd "$TOLVA_ROOT"
cmake --preset native >/dev/null
cmake --build --preset native --target download_build_bench unpack_limit tolva-publish >/dev/null
certs=$TOLVA_ROOT/build/test-certs
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/tolva-bench.XXXXXX")
chmod 755 "$work"  # nginx serves as an unprivileged user
trap 'stop_nginx "$work/nginx"; rm -rf "$work"' EXIT

echo "build: $(python3 bench/make_build.py "$work/build" "${SIZE_MIB:-1024}") bytes"
build/native/tools/tolva-publish "$work/build" "$work/release" 1.0.0
rm -rf "$work/build"
start_nginx "$work/release" "$certs" "$work/nginx"
base=https://127.0.0.1:$NGINX_PORT
sync

echo -n "download_build: "; build/native/bench/download_build_bench "$base" "$work/staging"
echo "  TLS connections: $(nginx_connections "$work/nginx")"
rm -rf "$work/staging"; sync

for f in "$work"/release/downloads/chunks/*.gz; do echo "$base/downloads/chunks/$(basename "$f")"; done >"$work/urls"
mkdir -p "$work/aria"
t0=$(date +%s.%N)
aria2c -q -j8 -x1 --ca-certificate="$certs/root.pem" -d "$work/aria" -i "$work/urls" --allow-overwrite=true \
  --auto-file-renaming=false --file-allocation=none
t1=$(date +%s.%N)
python3 -c "import sys; print(f'aria2c -j8: seconds {float(sys.argv[2])-float(sys.argv[1]):.2f}')" "$t0" "$t1"
rm -rf "$work/aria"

echo -n "one thread inflate + SHA-256: "; build/native/bench/unpack_limit "$work/release/downloads/chunks"
echo "(the CPU limit of one pass is twice that rate: two cores)"
