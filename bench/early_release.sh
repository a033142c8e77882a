#!/usr/bin/env bash
# From pressing Install to the first piece written, with the release asked for
# when the button is pressed (as before) and found while the window waited:
# the same install of a published build from loopback nginx behind a relay
# that adds a round trip, for each round trip of RTTS, alternating, RUNS
# installs each. Needs no root: the relay's delay alone is the link.
#
#   bash bench/early_release.sh          RTTS="10 40 100 300" RUNS=5 SIZE_MIB=8
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
source "$(dirname "$0")/nginx.sh"
cd "$TOLVA_ROOT"
: "${RTTS:=10 40 100 300}" "${RUNS:=5}" "${SIZE_MIB:=8}"
cmake --preset native >/dev/null
cmake --build --preset native --target early_release_bench tolva-publish >/dev/null
certs=$TOLVA_ROOT/build/test-certs
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/tolva-early.XXXXXX")
chmod 755 "$work"  # nginx serves as an unprivileged user
relay=
trap '[ -n "$relay" ] && kill "$relay" 2>/dev/null; stop_nginx "$work/nginx"; rm -rf "$work"' EXIT
cc -O2 -pthread -o "$work/delay_relay" bench/delay_relay.c
echo "build: $(python3 bench/make_build.py "$work/build" "$SIZE_MIB") bytes"
build/native/tools/tolva-publish "$work/build" "$work/release" 1.0.0 >/dev/null
start_nginx "$work/release" "$certs" "$work/nginx"
for rtt in $RTTS; do
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  "$work/delay_relay" "$port" "$NGINX_PORT" "$rtt" &
  relay=$!
  until curl --silent --cacert "$certs/root.pem" -o /dev/null "https://127.0.0.1:$port/downloads/rollout.json"; do
    sleep 0.05
  done
  echo "round trip $rtt ms:"
  build/native/bench/early_release_bench "https://127.0.0.1:$port" "$work/run" "$RUNS" | sed 's/^/  /'
  kill "$relay" && wait "$relay" 2>/dev/null || true
  relay=
done
