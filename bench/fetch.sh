#!/usr/bin/env bash
# Eight threads fetching pieces through one HTTP agent from loopback nginx over
# TLS, against curl --parallel --parallel-max 8 on the same URLs, in one run.
# Reports both throughputs and the TLS connections each made.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
source "$(dirname "$0")/nginx.sh"
cd "$TOLVA_ROOT"
cmake --preset native >/dev/null
cmake --build --preset native --target fetch_pieces tolva-publish >/dev/null
certs=$TOLVA_ROOT/build/test-certs
work=$(mktemp -d)
chmod 755 "$work"  # nginx serves as an unprivileged user
trap 'stop_nginx "$work/nginx"; rm -rf "$work"' EXIT

python3 bench/make_build.py "$work/build" "${SIZE_MIB:-256}" >/dev/null
build/native/tools/tolva-publish "$work/build" "$work/release" 1.0.0
start_nginx "$work/release" "$certs" "$work/nginx"
base=https://127.0.0.1:$NGINX_PORT
for f in "$work"/release/downloads/chunks/*.gz; do echo "$base/downloads/chunks/$(basename "$f")"; done >"$work/urls"
echo "pieces: $(wc -l <"$work/urls")"

: >"$work/nginx/access.log"; kill -USR1 "$(cat "$work/nginx/nginx.pid")"; sleep 0.2
echo -n "ours:  "; build/native/bench/fetch_pieces "$base" "$work/urls"
echo "  TLS connections (handshakes): $(nginx_connections "$work/nginx")"

: >"$work/nginx/access.log"; kill -USR1 "$(cat "$work/nginx/nginx.pid")"; sleep 0.2
awk '{print "url = \"" $0 "\"\noutput = \"/dev/null\""}' "$work/urls" >"$work/curl.cfg"
bytes=$(du -cb "$work"/release/downloads/chunks/*.gz | tail -1 | cut -f1)
t0=$(date +%s.%N)
curl --silent --parallel --parallel-max 8 --cacert "$certs/root.pem" --config "$work/curl.cfg"
t1=$(date +%s.%N)
python3 -c "import sys; b,s=int(sys.argv[1]),float(sys.argv[3])-float(sys.argv[2]); print(f'curl:  bytes {b} seconds {s:.3f} MiB/s {b/s/1048576:.1f}')" "$bytes" "$t0" "$t1"
echo "  TLS connections (handshakes): $(nginx_connections "$work/nginx")"
