#!/usr/bin/env bash
# Starts or stops the test release server around a test program (CTest
# fixture). The state file tells the tests its ports and the folder it serves.
# Usage: test_server_fixture.sh start|stop STATE_FILE CERT_DIR
set -euo pipefail
action=$1 state=$2 certs=$3
root=$(cd "$(dirname "$0")/../.." && pwd)

stop() {
  if [ -f "$state.pid" ]; then
    kill "$(cat "$state.pid")" 2>/dev/null || true
    rm -f "$state.pid"
  fi
  if [ -f "$state" ]; then
    rm -rf "$(sed -n 5p "$state")"
    rm -f "$state"
  fi
}

case $action in
  start)
    stop
    bash "$root/tools/make_test_certs.sh" "$certs"
    served=$(mktemp -d "${TMPDIR:-/tmp}/tolva-served.XXXXXX")
    ready=$(mktemp)
    # Its HTTP/2 port needs Debian's python3-h2, which a python3 of its own
    # earlier on the PATH may lack.
    python=python3
    python3 -c 'import h2' 2>/dev/null || python=/usr/bin/python3
    "$python" "$root/tools/test_server.py" --root "$served" --certs "$certs" --ignore-stdin >"$ready" 2>"$state.log" </dev/null &
    echo $! >"$state.pid"
    for _ in $(seq 100); do
      grep -q '^ready' "$ready" && break
      sleep 0.1
    done
    read -r _ main untrusted blackhole proxy http2 plain <"$ready" || { echo "test server did not start" >&2; exit 1; }
    rm -f "$ready"
    printf '%s\n%s\n%s\n%s\n%s\n%s\n%s\n' "$main" "$untrusted" "$blackhole" "$proxy" "$served" "$http2" "$plain" >"$state"
    ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop STATE_FILE CERT_DIR" >&2; exit 2 ;;
esac
