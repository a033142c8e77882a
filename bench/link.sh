#!/usr/bin/env bash
# The download over a simulated link: a private network namespace with only
# loopback, a rate limit (tc tbf) on the relay's traffic each way, and a relay
# of our own that delays every chunk by half a round trip each way. nginx
# serves a published build over TLS 1.3 with HTTP/2 behind the relay.
#
# For each cell (rate x round trip) it times our download (download_build, as
# an install runs it; tolva-h1 against a server without HTTP/2), aria2c -j8, curl --parallel with 8 and 32 in flight over
# HTTP/1.1 and HTTP/2, and states the physical limit (piece bytes / rate). The
# contenders alternate; each figure is the median of RUNS runs, as a fraction
# of the link's capacity. The last lines read, one per cell:
#   cell 1gbit 100ms: tolva 87.5% of link, 0.96x curl-h2-32
# (our time / curl's time over HTTP/2 with 32 streams).
#
#   bash bench/link.sh            the full grid: 300 MiB build, 3 runs a cell
#   bash bench/link.sh --quick    a 48 MiB build, one run a cell (a few minutes)
# Environment: SIZE_MIB, RUNS, CELLS ("100mbit:40 1gbit:10"), CONTENDERS;
# BEFORE_BENCH names a download_build_bench built from an earlier commit, timed
# as the contender "before".
# Needs root (unshare, tc).
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
cd "$TOLVA_ROOT"

if [ "${1:-}" = --quick ]; then
  : "${SIZE_MIB:=48}" "${RUNS:=1}"
fi
: "${SIZE_MIB:=300}" "${RUNS:=3}"
: "${CELLS:=100mbit:10 100mbit:40 100mbit:100 1gbit:10 1gbit:40 1gbit:100}"
: "${CONTENDERS:=tolva tolva-h1 aria2-8 curl-h1-8 curl-h1-32 curl-h2-8 curl-h2-32}"
[ -n "${BEFORE_BENCH:-}" ] && [ -z "${TOLVA_LINK_INSIDE:-}" ] && CONTENDERS="before $CONTENDERS"
export SIZE_MIB RUNS CELLS CONTENDERS BEFORE_BENCH

if [ -z "${TOLVA_LINK_INSIDE:-}" ]; then
  cmake --preset native >/dev/null
  cmake --build --preset native --target download_build_bench tolva-publish >/dev/null
  work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/tolva-link.XXXXXX")
  chmod 755 "$work"  # nginx serves as an unprivileged user
  trap 'rm -rf "$work"' EXIT
  cc -O2 -pthread -o "$work/delay_relay" bench/delay_relay.c
  echo "build: $(python3 bench/make_build.py "$work/build" "$SIZE_MIB") bytes"
  build/native/tools/tolva-publish "$work/build" "$work/release" 1.0.0 >/dev/null
  rm -rf "$work/build"
  TOLVA_LINK_INSIDE=$work unshare -n bash "$0"
  exit
fi

# Inside the namespace from here on.
source bench/nginx.sh
work=$TOLVA_LINK_INSIDE
certs=$TOLVA_ROOT/build/test-certs
ip link set lo up
# Packets the size of a real link's: loopback's 64 KiB ones would not pass a
# token bucket smaller than themselves.
ip link set lo mtu 1500
relay_port=18443 relay_h1_port=18444
relay_pids=()
stop_relays() {
  for pid in "${relay_pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  relay_pids=()
}
cleanup() {
  stop_relays
  stop_nginx "$work/nginx"
}
trap cleanup EXIT
start_nginx "$work/release" "$certs" "$work/nginx"
base=https://127.0.0.1:$relay_port
base_h1=https://127.0.0.1:$relay_h1_port
chunks=$work/release/downloads/chunks
piece_bytes=$(du -cb "$chunks"/*.gz | tail -1 | cut -f1)
echo "pieces: $(ls "$chunks" | wc -l), $piece_bytes bytes of gzip"
for f in "$chunks"/*.gz; do echo "url = \"$base/downloads/chunks/${f##*/}\""; echo 'output = "/dev/null"'; done >"$work/curl.cfg"
for f in "$chunks"/*.gz; do echo "$base/downloads/chunks/${f##*/}"; done >"$work/urls"
head -c 50000000 /dev/urandom >"$work/release/bulk"
chmod 644 "$work/release/bulk"

# Each way, the relays' ports are limited to the rate by a tbf of their own;
# everything else on loopback (nginx to relay) runs free. htb only sorts the
# packets: this kernel has no prio qdisc.
set_link() {
  local rate=$1 burst=$2
  tc qdisc del dev lo root 2>/dev/null || true
  tc qdisc add dev lo root handle 1: htb default 20
  for class in 10 20 30; do
    tc class add dev lo parent 1: classid 1:$class htb rate 40gbit quantum 60000
  done
  tc qdisc add dev lo parent 1:10 handle 10: tbf rate "$rate" burst "$burst" limit 32mb
  tc qdisc add dev lo parent 1:30 handle 30: tbf rate "$rate" burst "$burst" limit 32mb
  for port in "$relay_port" "$relay_h1_port"; do
    tc filter add dev lo parent 1: protocol ip prio 1 u32 match ip sport "$port" 0xffff flowid 1:10
    tc filter add dev lo parent 1: protocol ip prio 1 u32 match ip dport "$port" 0xffff flowid 1:30
  done
}

start_relays() {
  stop_relays
  "$work/delay_relay" "$relay_port" "$NGINX_PORT" "$1" &
  relay_pids+=($!)
  "$work/delay_relay" "$relay_h1_port" "$NGINX_H1_PORT" "$1" &
  relay_pids+=($!)
  sleep 0.2
}

now() { date +%s.%N; }
curl_run() {
  curl --silent --fail --no-progress-meter --parallel --parallel-max "$1" "--http$2" --cacert "$certs/root.pem" \
    --config "$work/curl.cfg" 2>/dev/null
}

# Prints seconds (and for ours: cpu seconds, peak RSS in MiB).
run_contender() {
  local t0 t1 out
  rm -rf "$work/out"; mkdir -p "$work/out"
  t0=$(now)
  case $1 in
    tolva | tolva-h1 | before)
      local url=$base program=build/native/bench/download_build_bench
      [ "$1" = tolva-h1 ] && url=$base_h1
      [ "$1" = before ] && program=$BEFORE_BENCH
      out=$("$program" "$url" "$work/out/staging")
      t1=$(now)
      awk -v t0="$t0" -v t1="$t1" '{for (i = 1; i < NF; i++) v[$i] = $(i + 1)} END {printf "%.3f %s %s %s %s\n", t1 - t0, v["cpu_seconds"], v["peak_rss_mib"], v["listed_at"], v["pieces_in_place_at"]}' <<<"$out"
      return ;;
    aria2-8)
      aria2c -q -j8 -x1 --ca-certificate="$certs/root.pem" -d "$work/out" -i "$work/urls" --allow-overwrite=true \
        --auto-file-renaming=false --file-allocation=none ;;
    curl-h1-8) curl_run 8 1.1 ;;
    curl-h1-32) curl_run 32 1.1 ;;
    curl-h2-8) curl_run 8 2 ;;
    curl-h2-32) curl_run 32 2 ;;
  esac
  t1=$(now)
  awk -v t0="$t0" -v t1="$t1" 'BEGIN {printf "%.3f\n", t1 - t0}'
}

results=$work/results
: >"$results"
for cell in $CELLS; do
  rate=${cell%:*} rtt=${cell#*:}
  case $rate in
    100mbit) bits=100000000 burst=64kb ;;
    1gbit) bits=1000000000 burst=256kb ;;
    *) echo "unknown rate $rate" >&2; exit 2 ;;
  esac
  set_link "$rate" "$burst"
  start_relays "$rtt"
  # The simulator itself: a small request on a kept connection takes one round
  # trip; a bulk transfer runs at the rate.
  measured_rtt=$(curl --silent --cacert "$certs/root.pem" -o /dev/null -o /dev/null -w '%{time_starttransfer} %{time_pretransfer}\n' \
    "$base/downloads/rollout.json" "$base/downloads/rollout.json" 2>/dev/null | tail -1 | awk '{printf "%.1f", ($1 - $2) * 1000}') || measured_rtt=?
  bulk=$(curl --silent --cacert "$certs/root.pem" -o /dev/null -w '%{speed_download}' "$base/bulk" |
    awk -v b="$bits" '{printf "%.1f%%", $1 * 8 / b * 100}')
  limit=$(awk -v p="$piece_bytes" -v b="$bits" 'BEGIN {printf "%.3f", p * 8 / b}')
  echo "== $rate ${rtt}ms: relay round trip ${measured_rtt} ms (set $rtt), bulk transfer at $bulk of the rate, limit ${limit} s"
  for run in $(seq "$RUNS"); do
    for contender in $CONTENDERS; do
      figures=$(run_contender "$contender")
      echo "  run $run $contender: $figures"
      echo "$rate $rtt $contender $limit $figures" >>"$results"
    done
  done
done
tc qdisc del dev lo root 2>/dev/null || true

python3 - "$results" "$CONTENDERS" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
contenders = sys.argv[2].split()
cells = list(dict.fromkeys((r[0], r[1]) for r in rows))
def median(cell, who, column):
    values = [float(r[column]) for r in rows if (r[0], r[1]) == cell and r[2] == who and len(r) > column]
    return statistics.median(values) if values else None
print()
print("fraction of link capacity (median seconds); ours also CPU seconds, peak RSS and phases")
print("%-12s" % "contender" + "".join("%18s" % f"{c[0]}/{c[1]}ms" for c in cells))
for who in contenders:
    line = "%-12s" % who
    for cell in cells:
        limit = float(next(r[3] for r in rows if (r[0], r[1]) == cell))
        t = median(cell, who, 4)
        line += "%18s" % (f"{limit / t:.2f} ({t:.1f}s)" if t else "-")
    print(line)
for who in [c for c in contenders if c in ("tolva", "tolva-h1", "before")]:
    line = "%-12s" % (who + " cpu")
    for cell in cells:
        cpu, rss = median(cell, who, 5), median(cell, who, 6)
        line += "%18s" % (f"{cpu:.1f}s {rss:.0f}MiB" if cpu is not None else "-")
    print(line)
for who in [c for c in contenders if c in ("tolva", "tolva-h1", "before")]:
    line = "%-12s" % (who + " phases")
    for cell in cells:
        listed, placed, total = median(cell, who, 7), median(cell, who, 8), median(cell, who, 4)
        line += "%18s" % (f"{listed:.2f} {placed:.2f} +{total - placed:.2f}" if placed else "-")
    print(line)
print("(phases: file list in hand, last piece in place, then the rest: last flushes and the check)")
print()
for cell in cells:
    limit = float(next(r[3] for r in rows if (r[0], r[1]) == cell))
    ours, theirs = median(cell, "tolva", 4), median(cell, "curl-h2-32", 4)
    if ours is None:
        continue
    ratio = f"{ours / theirs:.2f}x curl-h2-32" if theirs else "no curl-h2-32"
    print(f"cell {cell[0]} {cell[1]}ms: tolva {limit / ours * 100:.1f}% of link, {ratio}")
PY
