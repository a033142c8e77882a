#!/usr/bin/env bash
# The 1 GiB loopback download of bench/download.sh, by the native build and by
# the Windows build under Wine, in turns (three runs each by default): wall
# time, processor time and peak memory as each program sees itself (resident
# set natively, private bytes on Windows), and the processor time and peak
# resident set of the whole Wine process from outside, and the processor time
# Wine's server spent meanwhile (for the Windows program's system calls).
# Both programs, and Wine's server, run on two cores, as on the machines
# Setup is made for: the last two of this machine (CORES to choose others).
# WINEPREFIX, when set, names the Wine prefix to run in; otherwise the
# shared test prefix.
# With PERF=1 the last Windows run is recorded with perf, and the shares of
# its processor time are printed by library and by function.
#   bash bench/windows_download.sh [RUNS]        (SIZE_MIB for another size)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
source "$(dirname "$0")/nginx.sh"
cd "$TOLVA_ROOT"
own_prefix=${WINEPREFIX:-}
export_build_env
[ -z "$own_prefix" ] || export WINEPREFIX=$own_prefix
runs=${1:-3}
last=$(($(nproc) - 1))
cores=${CORES:-$((last > 0 ? last - 1 : 0)),$last}
cmake --preset native >/dev/null
cmake --build --preset native -j"$JOBS" --target download_build_bench tolva-publish >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$JOBS" --target download_build_bench >/dev/null
certs=$TOLVA_ROOT/build/test-certs
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/tolva-bench.XXXXXX")
chmod 755 "$work"  # nginx serves as an unprivileged user
trap 'stop_nginx "$work/nginx"; rm -rf "$work"' EXIT

echo "cores $cores; build: $(python3 bench/make_build.py "$work/build" "${SIZE_MIB:-1024}") bytes"
build/native/tools/tolva-publish "$work/build" "$work/release" 1.0.0
rm -rf "$work/build"
start_nginx "$work/release" "$certs" "$work/nginx"
base=https://127.0.0.1:$NGINX_PORT
# This prefix's own Wine server, on the same cores: the one already serving
# the prefix (its working folder is named after the prefix's device and
# inode), or one started here and kept in the foreground. Its processor
# time is the one read below. Then the desktop, before the first timed run.
prefix_server() {
  local folder pid
  folder=$(stat -c 'server-%D-%i' "$WINEPREFIX" | python3 -c 'import sys; n, d, i = sys.stdin.read().strip().split("-"); print(f"{n}-{int(d, 16):x}-{int(i):x}")')
  for pid in $(pgrep wineserver); do
    case $(readlink "/proc/$pid/cwd" 2>/dev/null) in */"$folder") echo "$pid"; return ;; esac
  done
}
server_pid=$(prefix_server)
if [ -z "$server_pid" ]; then
  taskset -c "$cores" wineserver -f -p &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null; stop_nginx "$work/nginx"; rm -rf "$work"' EXIT
else
  taskset -a -p -c "$cores" "$server_pid" >/dev/null
fi
"$TOLVA_ROOT/scripts/wine-run" build/windows/bench/sha256_speed.exe 1 >/dev/null

# Processor seconds this prefix's Wine server has used so far.
server_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f", ($14 + $15) / hz}' "/proc/$server_pid/stat"
}

for run in $(seq "$runs"); do
  sync
  echo -n "native $run: "
  /usr/bin/time -f "outside: cpu_seconds %U+%S peak_rss_mib %M" -o "$work/time" \
    taskset -c "$cores" build/native/bench/download_build_bench "$base" "$work/staging"
  awk '{split($3, t, "+"); printf "  outside: cpu_seconds %.2f peak_rss_mib %.1f\n", t[1] + t[2], $5 / 1024}' \
    "$work/time"
  rm -rf "$work/staging"; sync
  echo -n "windows $run: "
  record=()
  [ "${PERF:-0}" = 1 ] && [ "$run" = "$runs" ] && record=(perf record -q -g -o "$work/perf.data" --)
  server_before=$(server_cpu)
  /usr/bin/time -f "outside: cpu_seconds %U+%S peak_rss_mib %M" -o "$work/time" "${record[@]}" \
    taskset -c "$cores" "$TOLVA_ROOT/scripts/wine-run" build/windows/bench/download_build_bench.exe "$base" "Z:$(tr / '\\' <<<"$work/staging")" | tr -d '\r'
  awk '{split($3, t, "+"); printf "  outside: cpu_seconds %.2f peak_rss_mib %.1f", t[1] + t[2], $5 / 1024}' "$work/time"
  echo " wineserver_cpu_seconds $(python3 -c "print(f'{$(server_cpu) - $server_before:.2f}')")"
  rm -rf "$work/staging"
done
if [ "${PERF:-0}" = 1 ]; then
  perf report -i "$work/perf.data" --no-children --sort dso --stdio 2>/dev/null | grep -E '^ +[0-9]' | head -n 12
  perf report -i "$work/perf.data" --no-children --sort dso,symbol --stdio 2>/dev/null | grep -E '^ +[0-9]' | head -n 25
fi
