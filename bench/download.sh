#!/usr/bin/env bash
# A 1 GiB build (SIZE_MIB), published with our tool and served by loopback
# nginx over TLS: download_build (wall time, CPU time, peak RSS) against
# aria2c -j8 fetching the same .gz pieces to disk, and in the same run this
# machine's limit for one pass (receive + inflate + SHA-256 + write on two
# cores) with the install's share of it. RELEASE_DIR reuses a published
# release instead of making one. CLIENT_CPUS (default 0,1) pins the programs
# measured to two cores; RUNS (default 3) alternating runs of the install and
# the limit give the medians. The install runs without the bench's watcher,
# so that its CPU seconds are the download's own; curl over HTTP/2 fetching
# the same pieces to nowhere gives what receiving alone costs.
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

# The install and the limit take turns, RUNS times (default 3): a figure of
# either alone moves with the machine's load by several percent.
for run in $(seq "${RUNS:-3}"); do
  echo -n "download_build, run $run: "
  "${pin[@]}" build/native/bench/download_build_bench "$base" "$work/staging" --watch-ms 0 | tee -a "$work/install"
  rm -rf "$work/staging"; sync
  echo -n "one pass, each stage alone, run $run: "
  "${pin[@]}" build/native/bench/pass_limit "$base" "$release/downloads/chunks" "$work/scratch" | tee -a "$work/limit"
done
echo "  TLS connections: $(nginx_connections "$work/nginx")"
python3 - "$work/install" "$work/limit" <<'PY'
import re, statistics, sys
def runs(path):
    return [dict(re.findall(r"(\S+) ([\d.]+)", line)) for line in open(path) if line.strip()]
installs, limits = runs(sys.argv[1]), runs(sys.argv[2])
for i, (install, limit) in enumerate(zip(installs, limits), 1):
    print(f"run {i}: {100 * float(install['MiB/s']) / float(limit['limit_mib_s']):.0f} % of that run's limit")
rate = statistics.median(float(r["MiB/s"]) for r in installs)
most = statistics.median(float(r["limit_mib_s"]) for r in limits)
cpu = statistics.median(float(r["cpu_seconds"]) / (float(r["bytes"]) / 2**30) for r in installs)
rss = statistics.median(float(r["peak_rss_mib"]) for r in installs)
print(f"install, medians: {rate:.1f} MiB/s, {cpu:.2f} CPU s/GiB, {rss:.1f} MiB peak; "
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
# curl over HTTP/2 with 32 streams receives the same pieces and keeps none:
# what receiving alone costs, beside the install's CPU seconds per GiB.
awk '{print "url = \"" $0 "\"\noutput = \"/dev/null\""}' "$work/urls" >"$work/curl.cfg"
build_bytes=$(awk '{for (i = 1; i < NF; i++) if ($i == "bytes") {print $(i + 1); exit}}' "$work/install")
/usr/bin/time -f '%e %U %S' -o "$work/curl-time" "${pin[@]}" curl --silent --fail --no-progress-meter --parallel \
  --parallel-max 32 --http2 --cacert "$certs/root.pem" --config "$work/curl.cfg"
read -r seconds user system <"$work/curl-time"
python3 -c "import sys; s, u, k, b = map(float, sys.argv[1:]); print(f'curl HTTP/2 32 streams: seconds {s:.2f}, {(u + k) / (b / 2**30):.2f} CPU s per GiB of the build')" \
  "$seconds" "$user" "$system" "$build_bytes"
