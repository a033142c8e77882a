#!/usr/bin/env bash
# A 1 GiB build (SIZE_MIB), published with our tool and served by loopback
# nginx over TLS: download_build (wall time, CPU time, peak RSS) against
# aria2c -j8 fetching the same .gz pieces to disk, and in the same run this
# machine's limit for one pass (receive + inflate + SHA-256 + write on two
# cores) with the install's share of it. RELEASE_DIR reuses a published
# release instead of making one. CLIENT_CPUS (default 0,1) pins the programs
# measured to two cores.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
source "$(dirname "$0")/nginx.sh"
cd "$TOLVA_ROOT"
cmake --preset native >/dev/null
cmake --build --preset native --target download_build_bench pass_limit tolva-publish >/dev/null
certs=$TOLVA_ROOT/build/test-certs
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/tolva-bench.XXXXXX")
chmod 755 "$work"  # nginx serves as an unprivileged user
trap 'stop_nginx "$work/nginx"; rm -rf "$work"' EXIT
pin=(taskset -c "${CLIENT_CPUS:-0,1}")

release=${RELEASE_DIR:-$work/release}
if [ -z "${RELEASE_DIR:-}" ]; then
  echo "build: $(python3 bench/make_build.py "$work/build" "${SIZE_MIB:-1024}") bytes"
  build/native/tools/tolva-publish "$work/build" "$release" 1.0.0
  rm -rf "$work/build"
fi
start_nginx "$release" "$certs" "$work/nginx"
base=https://127.0.0.1:$NGINX_PORT
sync

echo -n "download_build: "; "${pin[@]}" build/native/bench/download_build_bench "$base" "$work/staging" | tee "$work/install"
echo "  TLS connections: $(nginx_connections "$work/nginx")"
rm -rf "$work/staging"; sync

echo -n "one pass, each stage alone: "
"${pin[@]}" build/native/bench/pass_limit "$base" "$release/downloads/chunks" "$work/scratch" | tee "$work/limit"
python3 - "$work/install" "$work/limit" <<'PY'
import re, sys
install = dict(re.findall(r"(\S+) ([\d.]+)", open(sys.argv[1]).read()))
limit = dict(re.findall(r"(\S+) ([\d.]+)", open(sys.argv[2]).read()))
rate, most = float(install["MiB/s"]), float(limit["limit_mib_s"])
gib = float(install["bytes"]) / 2**30
print(f"install: {rate:.1f} MiB/s, {float(install['cpu_seconds']) / gib:.2f} CPU s/GiB; "
      f"{100 * rate / most:.0f} % of the limit ({most:.1f} MiB/s)")
PY

for f in "$release"/downloads/chunks/*.gz; do echo "$base/downloads/chunks/$(basename "$f")"; done >"$work/urls"
mkdir -p "$work/aria"
t0=$(date +%s.%N)
aria2c -q -j8 -x1 --ca-certificate="$certs/root.pem" -d "$work/aria" -i "$work/urls" --allow-overwrite=true \
  --auto-file-renaming=false --file-allocation=none
t1=$(date +%s.%N)
python3 -c "import sys; print(f'aria2c -j8: seconds {float(sys.argv[2])-float(sys.argv[1]):.2f}')" "$t0" "$t1"
rm -rf "$work/aria"
