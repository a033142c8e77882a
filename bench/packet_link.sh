#!/usr/bin/env bash
# The download over a packet-level link: two network namespaces of our own,
# a client and a server, joined only by bench/packet_line (rate, round trip,
# random loss, a drop-tail queue), so that TCP runs end to end and both
# kernels' congestion control see the round trip and every loss. nginx serves
# published builds over TLS with HTTP/2 in the server's namespace; the
# contenders run in the client's. Neither namespace has any other way out.
#
# First the line itself is checked: for each rate, one bulk flow on a short
# lossless line against the rate; for each cell, the round trip and the loss
# of UDP probes against what was set, and the line's own counters.
#
# For each cell and each server congestion control (CCS: cubic, Linux's
# default, and bbr) the contenders alternate RUNS times: our download
# (download_build_bench, as an install runs it), curl over HTTP/2 with 32
# streams, curl with 8 HTTP/1.1 connections and aria2c with 8, all fetching the
# same pieces. Figures: the median time and its share of the link (piece bytes
# / rate). The last lines read, one per cell and congestion control:
#   cell 100mbit 40ms 1% cubic: tolva 3.2% of link, 0.13x best of curl-h1-8 aria2-8 curl-h2-32
#
#   bash bench/packet_link.sh           the grid below, 3 runs a cell
#   bash bench/packet_link.sh --quick   two cells, one run, small builds
# Environment:
#   CELLS        "RATE:RTT_MS:LOSS_PERCENT:SIZE_MIB ..." (RATE 50mbit, 100mbit, 1gbit,
#                10gbit). A build of a few seconds at the rate understates the
#                lossless cells: the pointer, the manifest and slow start weigh
#                in (1 Gbit/s at 40 ms: 24 % of the link with 128 MiB, 46 % with
#                512); the lossy cells are slow whatever the size. The default
#                grid takes about an hour.
#   CCS          "cubic bbr"; RUNS (3); CONTENDERS ("tolva curl-h2-32 curl-h1-8 aria2-8")
#   BEFORE_BENCH a download_build_bench built from an earlier commit, timed as "before"
#   CLIENT_BENCH another program taking BASE_URL STAGING, timed as "other"
#   QUEUE_BYTES  the line's queue (default one round trip at the rate)
#   SKIP_CHECK=1 leaves out the line's check; CHECK_ONLY=1 stops after it
#   BULK_MIB     the bulk flow of the check (200)
# Needs root (ip netns, /dev/net/tun, sysctl in the namespaces).
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
source "$(dirname "$0")/nginx.sh"
cd "$TOLVA_ROOT"

if [ "${1:-}" = --quick ]; then
  : "${CELLS:=100mbit:40:1:4 1gbit:10:0:32}" "${RUNS:=1}"
fi
: "${CELLS:=100mbit:40:0.1:32 100mbit:40:1:16 50mbit:150:0.5:8 1gbit:40:0:512 1gbit:100:0:256 100mbit:10:0:128 100mbit:40:0:128 100mbit:100:0:128}"
: "${CCS:=cubic bbr}" "${RUNS:=3}"
: "${CONTENDERS:=tolva curl-h2-32 curl-h1-8 aria2-8}"
[ -n "${BEFORE_BENCH:-}" ] && CONTENDERS="before $CONTENDERS"
[ -n "${CLIENT_BENCH:-}" ] && CONTENDERS="other $CONTENDERS"
unset ALL_PROXY all_proxy HTTPS_PROXY https_proxy HTTP_PROXY http_proxy NO_PROXY no_proxy

command -v aria2c >/dev/null || { echo "aria2c is missing: apt-get install aria2" >&2; exit 2; }
cmake --preset native >/dev/null
cmake --build --preset native --target download_build_bench tolva-publish >/dev/null
certs=$TOLVA_ROOT/build/test-certs
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/tolva-packet-link.XXXXXX")
chmod 755 "$work"  # nginx serves as an unprivileged user
cc -O2 -pthread -o "$work/packet_line" bench/packet_line.c

# Names of our own, so that two runs on one machine never meet.
cli=tolva-cli-$$ srv=tolva-srv-$$
host=releases.tolva.test  # in the test certificate; 127.0.0.1 can't be on a line
cli_ip=10.77.0.1 srv_ip=10.77.0.2
line_pid=
stop_line() {
  if [ -n "$line_pid" ]; then
    kill -TERM "$line_pid" 2>/dev/null || true
    wait "$line_pid" 2>/dev/null || true
    line_pid=
  fi
}
cleanup() {
  stop_line
  stop_nginx "$work/nginx"
  ip netns del "$cli" 2>/dev/null || true
  ip netns del "$srv" 2>/dev/null || true
  rm -rf "/etc/netns/$cli" "$work"
}
trap cleanup EXIT
# A namespace may only pick a congestion control from the allowed list; add
# the ones asked for (and cubic, Linux's default, for the client). Left so
# afterwards: another run may be using it, and the list only widens what
# programs may choose for their own sockets.
allowed=$(sysctl -n net.ipv4.tcp_allowed_congestion_control)
for cc in cubic $CCS; do
  case " $allowed " in
    *" $cc "*) ;;
    *) allowed="$allowed $cc"; sysctl -qw net.ipv4.tcp_allowed_congestion_control="$allowed"
       echo "added $cc to net.ipv4.tcp_allowed_congestion_control" ;;
  esac
done
ip netns add "$cli"
ip netns add "$srv"
for ns in "$cli" "$srv"; do
  ip -n "$ns" link set lo up
  # The client's congestion control only acknowledges; Linux's default either way.
  ip netns exec "$ns" sysctl -qw net.ipv4.tcp_congestion_control=cubic
done
# ip netns exec puts this file over /etc/hosts for everything run in the client.
mkdir -p "/etc/netns/$cli"
echo "$srv_ip $host" >"/etc/netns/$cli/hosts"
in_cli() { ip netns exec "$cli" "$@"; }
in_srv() { ip netns exec "$srv" "$@"; }

# Builds of each size that a cell asks for, side by side under one root; nginx
# listens on every address of its namespace, which are loopback and the line's
# (each cell brings up a new line).
sizes=$(for cell in $CELLS; do echo "${cell##*:}"; done | sort -un)
for size in $sizes; do
  python3 bench/make_build.py "$work/build" "$size" >/dev/null
  build/native/tools/tolva-publish "$work/build" "$work/releases/s$size" 1.0.0 >/dev/null
  rm -rf "$work/build"
done
# Enough for a bulk flow to spend most of its time past slow start.
head -c "$((${BULK_MIB:-200} << 20))" /dev/urandom >"$work/releases/bulk"
chmod -R a+rX "$work/releases"
NGINX_ADDRESS=0.0.0.0 NGINX_RUN="ip netns exec $srv" start_nginx "$work/releases" "$certs" "$work/nginx"
base=https://$host:$NGINX_PORT
in_srv python3 bench/udp_probe.py echo 9 $$ &
echo_pid=$!
trap 'kill $echo_pid 2>/dev/null || true; cleanup' EXIT

rate_bits() {
  case $1 in
    50mbit) echo 50000000 ;;
    100mbit) echo 100000000 ;;
    1gbit) echo 1000000000 ;;
    10gbit) echo 10000000000 ;;
    *) echo "unknown rate $1" >&2; exit 2 ;;
  esac
}

# start_line BITS RTT_MS LOSS_PERCENT: a new line between the namespaces.
start_line() {
  stop_line
  : >"$work/line.out"
  # shellcheck disable=SC2086  # QUEUE_BYTES is one word or none
  "$work/packet_line" "/run/netns/$cli" "/run/netns/$srv" "$1" "$2" "$3" ${QUEUE_BYTES:-} >"$work/line.out" &
  line_pid=$!
  until grep -q '^ready' "$work/line.out"; do
    kill -0 "$line_pid" 2>/dev/null || { echo "the line did not start" >&2; exit 1; }
    sleep 0.05
  done
  echo "    line $(head -1 "$work/line.out")"
  for side in "$cli:$cli_ip" "$srv:$srv_ip"; do
    local ns=${side%%:*} ip=${side#*:}
    # A queue of the devices' own would drop before the line does.
    ip -n "$ns" link set line0 up mtu 1500 txqueuelen 10000
    ip -n "$ns" addr add "$ip/24" dev line0
  done
}
# The line's counters so far (both ways), on stdout.
line_counters() {
  local lines
  lines=$(wc -l <"$work/line.out")
  kill -USR1 "$line_pid"
  until [ "$(wc -l <"$work/line.out")" -ge $((lines + 2)) ]; do sleep 0.05; done
  tail -n +$((lines + 1)) "$work/line.out" | sed 's/^/    /'
}

certs_flag=(--cacert "$certs/root.pem")
now() { date +%s.%N; }

# run_contender NAME RELEASE: seconds and CPU seconds (user and system), and
# for ours the peak RSS in MiB.
run_contender() {
  local t0 t1 out url=$base/$2 cpu=$work/cpu
  rm -rf "$work/out"; mkdir -p "$work/out"
  t0=$(now)
  case $1 in
    tolva | before | other)
      local program=build/native/bench/download_build_bench watch=(--watch-ms 0)
      # Another build's program may not know the option.
      [ "$1" = before ] && program=$BEFORE_BENCH watch=()
      [ "$1" = other ] && program=$CLIENT_BENCH watch=()
      out=$(in_cli /usr/bin/time -f '%U %S' -o "$cpu" "$program" "$url" "$work/out/staging" "${watch[@]}") || exit 1
      t1=$(now)
      awk -v t0="$t0" -v t1="$t1" -v cpu="$(cat "$cpu")" '{for (i = 1; i < NF; i++) v[$i] = $(i + 1)}
        END {split(cpu, c, " "); printf "%.3f %.2f %s\n", t1 - t0, c[1] + c[2], v["peak_rss_mib"]}' <<<"$out"
      return ;;
    aria2-8)
      in_cli /usr/bin/time -f '%U %S' -o "$cpu" aria2c -q -j8 -x1 --async-dns=false --ca-certificate="$certs/root.pem" \
        -d "$work/out" -i "$work/urls-$2" --allow-overwrite=true --auto-file-renaming=false --file-allocation=none ;;
    curl-h1-8) in_cli /usr/bin/time -f '%U %S' -o "$cpu" curl --silent --fail --no-progress-meter --parallel \
      --parallel-max 8 --http1.1 "${certs_flag[@]}" --config "$work/curl-$2.cfg" ;;
    curl-h2-32) in_cli /usr/bin/time -f '%U %S' -o "$cpu" curl --silent --fail --no-progress-meter --parallel \
      --parallel-max 32 --http2 "${certs_flag[@]}" --config "$work/curl-$2.cfg" ;;
    *) echo "unknown contender $1" >&2; exit 2 ;;
  esac
  t1=$(now)
  awk -v t0="$t0" -v t1="$t1" -v cpu="$(cat "$cpu")" 'BEGIN {split(cpu, c, " "); printf "%.3f %.2f\n", t1 - t0, c[1] + c[2]}'
}

for size in $sizes; do
  for f in "$work/releases/s$size/downloads/chunks/"*.gz; do
    echo "url = \"$base/s$size/downloads/chunks/${f##*/}\""; echo 'output = "/dev/null"'
  done >"$work/curl-s$size.cfg"
  for f in "$work/releases/s$size/downloads/chunks/"*.gz; do echo "$base/s$size/downloads/chunks/${f##*/}"; done >"$work/urls-s$size"
done

echo "namespaces: client $cli ($cli_ip), server $srv ($srv_ip); server socket buffers:" \
  "wmem $(in_srv sysctl -n net.ipv4.tcp_wmem | tr '\t' ' '), client rmem $(in_cli sysctl -n net.ipv4.tcp_rmem | tr '\t' ' ')"

if [ -z "${SKIP_CHECK:-}" ]; then
  echo "== the line itself"
  for rate in $(for cell in $CELLS; do echo "${cell%%:*}"; done | sort -u); do
    bits=$(rate_bits "$rate")
    start_line "$bits" 2 0
    for cc in $CCS; do
      in_srv sysctl -qw net.ipv4.tcp_congestion_control="$cc"
      speed=$(in_cli curl --silent "${certs_flag[@]}" -o /dev/null -w '%{speed_download}' "$base/bulk")
      [ -n "${LINE_CPU:-}" ] && ps -o times= -p "$line_pid" | awk '{print "    line CPU seconds so far: " $1}'
      awk -v s="$speed" -v b="$bits" -v r="$rate" -v c="$cc" \
        'BEGIN {printf "  %s, 2 ms, no loss, %s: one bulk flow at %.1f%% of the rate (TCP and TLS take ~3.5%%)\n", r, c, s * 8 / b * 100}'
    done
    line_counters
  done
  [ -n "${CHECK_ONLY:-}" ] && exit 0
fi

results=$work/results
: >"$results"
for cell in $CELLS; do
  IFS=: read -r rate rtt loss size <<<"$cell"
  bits=$(rate_bits "$rate")
  release=s$size
  piece_bytes=$(du -cb "$work/releases/$release/downloads/chunks/"*.gz | tail -1 | cut -f1)
  limit=$(awk -v p="$piece_bytes" -v b="$bits" 'BEGIN {printf "%.3f", p * 8 / b}')
  echo "== $rate ${rtt} ms ${loss} % loss, $size MiB build ($piece_bytes bytes of pieces, ${limit} s at the rate)"
  start_line "$bits" "$rtt" "$loss"
  if [ -z "${SKIP_CHECK:-}" ]; then
    # Round trip from small probes; loss from many (about 2 MB/s of them).
    echo "    probes, round trip: $(in_cli python3 bench/udp_probe.py probe "$srv_ip" 9 200 0.005 64)"
    if [ "$loss" != 0 ]; then
      expected=$(awk -v p="$loss" 'BEGIN {printf "%.3f", 100 * (1 - (1 - p / 100) ^ 2)}')
      echo "    probes, loss (there and back: expect $expected %): $(in_cli python3 bench/udp_probe.py probe "$srv_ip" 9 20000 0.0002 500)"
    fi
  fi
  for cc in $CCS; do
    in_srv sysctl -qw net.ipv4.tcp_congestion_control="$cc"
    for run in $(seq "$RUNS"); do
      for contender in $CONTENDERS; do
        figures=$(run_contender "$contender" "$release")
        echo "  $cc run $run $contender: $figures"
        echo "$rate $rtt $loss $cc $contender $limit $figures" >>"$results"
        echo "$rate $rtt $loss $cc $size" >>"$work/sizes"
      done
    done
  done
  line_counters
done
stop_line

python3 - "$results" "$CONTENDERS" "$work/sizes" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
cell_size = {tuple(r[:4]): r[4] for r in (line.split() for line in open(sys.argv[3]))}
contenders = sys.argv[2].split()
cells = list(dict.fromkeys(tuple(r[:4]) for r in rows))
def median(cell, who, column):
    values = [float(r[column]) for r in rows if tuple(r[:4]) == cell and r[4] == who and len(r) > column]
    return statistics.median(values) if values else None
def limit(cell):
    return float(next(r[5] for r in rows if tuple(r[:4]) == cell))
name = lambda c: f"{c[0]}/{c[1]}ms/{c[2]}%/{c[3]}"
print()
print("share of the link (median seconds)")
width = max(len(name(c)) for c in cells) + 2
print("%-12s" % "contender" + "".join(f"{name(c):>{width}}" for c in cells))
for who in contenders:
    line = "%-12s" % who
    for cell in cells:
        t = median(cell, who, 6)
        line += f"{(f'{100 * limit(cell) / t:.1f}% ({t:.1f}s)' if t else '-'):>{width}}"
    print(line)
print("CPU seconds per GiB of the build (user and system), ours also peak RSS")
for who in contenders:
    line = "%-12s" % who
    for cell in cells:
        cpu, rss = median(cell, who, 7), median(cell, who, 8)
        gib = int(cell_size[cell]) / 1024
        text = "-" if cpu is None else f"{cpu / gib:.2f}" + (f" {rss:.0f}MiB" if rss is not None else "")
        line += f"{text:>{width}}"
    print(line)
print()
others = [c for c in contenders if c in ("curl-h1-8", "aria2-8", "curl-h2-32")]
for cell in cells:
    for who in [c for c in contenders if c in ("tolva", "before", "other")]:
        ours = median(cell, who, 6)
        best = min((t for t in (median(cell, o, 6) for o in others) if t), default=None)
        h2 = median(cell, "curl-h2-32", 6)
        vs = (f", {ours / best:.2f}x the best of {' '.join(others)}" if best else "") + \
             (f", {ours / h2:.2f}x curl-h2-32" if h2 else "")
        print(f"cell {cell[0]} {cell[1]}ms {cell[2]}% {cell[3]}: {who} {100 * limit(cell) / ours:.1f}% of link{vs}")
PY
