#!/usr/bin/env bash
# Checks the test release server and its certificates with the curl CLI, so the
# C++ tests can trust their fixture. Talks to 127.0.0.1 only.
# Usage: tools/test_server_selftest.sh     (exits non-zero on any failure)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

failures=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1" >&2; failures=$((failures + 1)); }
expect() { # NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1: expected [$2], got [$3]"; fi
}

"$here/make_test_certs.sh" "$tmp/certs" || { echo "FAIL make_test_certs.sh" >&2; exit 1; }
certs=$tmp/certs
if openssl verify -CAfile "$certs/root.pem" "$certs/server.pem" >/dev/null &&
   ! openssl verify -CAfile "$certs/root.pem" "$certs/other-server.pem" >/dev/null 2>&1; then
  pass "openssl trusts server.pem through root.pem only"
else
  fail "certificate chains"
fi

mkdir "$tmp/www"
printf 'hello tolva\n' >"$tmp/www/hello.txt"
printf 'outside the root\n' >"$tmp/secret.txt"
head -c 200000 /dev/urandom >"$tmp/www/blob.bin"

# A coprocess gives the server a pipe for stdin, whose closing must stop it.
coproc SERVER { exec python3 "$here/test_server.py" --root "$tmp/www" --certs "$certs"; }
server_pid=$SERVER_PID
server_in=${SERVER[1]}
if ! read -r -t 15 word main untrusted _blackhole _proxy <&"${SERVER[0]}" || [ "$word" != ready ]; then
  echo "FAIL server did not report ready" >&2
  exit 1
fi
base=https://127.0.0.1:$main

get() { curl -sS --max-time 20 --cacert "$certs/root.pem" "$@"; }
control() { # NAME [JSON]
  if [ $# -gt 1 ]; then get -X POST --data-binary "$2" "$base/_control/$1"; else get "$base/_control/$1"; fi
}
json() { python3 -c "import json, sys; print($1)"; }
count() { control "count?path=$1" | json 'json.load(sys.stdin)["count"]'; }

expect "serves a file" "hello tolva" "$(get "$base/hello.txt")"
expect "404 for a missing file" 404 "$(get -o /dev/null -w '%{http_code}' "$base/missing")"
expect "404 for a path escaping the root" 404 \
  "$(get --path-as-is -o /dev/null -w '%{http_code}' "$base/../secret.txt")"
expect "keeps the connection alive" "1 0 " \
  "$(get -o /dev/null -o /dev/null -w '%{num_connects} ' "$base/hello.txt" "$base/blob.bin")"

control reset '{}' >/dev/null
control rule '{"path": "/hello.txt", "action": "status", "code": 404, "times": 2}' >/dev/null
codes=$(for _ in 1 2 3; do get -o /dev/null -w '%{http_code} ' "$base/hello.txt"; done)
expect "status rule applies twice, then expires" "404 404 200 " "$codes"
expect "counts every request" 3 "$(count /hello.txt)"

get -o /dev/null "https://127.0.0.1:$untrusted/hello.txt" 2>/dev/null
expect "untrusted port fails verification against root.pem" 60 $?
expect "untrusted port serves the same files" "hello tolva" \
  "$(curl -sS --cacert "$certs/other-root.pem" "https://127.0.0.1:$untrusted/hello.txt")"

control rule '{"path": "/blob.bin", "action": "truncate", "bytes": 1000, "times": 1}' >/dev/null
get -o /dev/null "$base/blob.bin" 2>/dev/null
expect "truncate ends the transfer early (curl: partial file)" 18 $?

control rule '{"path": "/blob.bin", "action": "corrupt", "offset": 5, "times": 1}' >/dev/null
get -o "$tmp/corrupt.bin" "$base/blob.bin"
expect "corrupt flips exactly byte 5" "6" "$(cmp -l "$tmp/www/blob.bin" "$tmp/corrupt.bin" | awk '{print $1}' | paste -sd' ')"

control rule '{"path": "/loop", "action": "redirect_loop"}' >/dev/null
get -L --max-redirs 10 -o /dev/null "$base/loop" 2>/dev/null
expect "redirect_loop exceeds --max-redirs 10" 47 $?
expect "redirect_loop was followed ten times" 11 "$(count /loop)"

# A stalled connection must leave the others alone.
control rule '{"path": "/slow", "action": "stall_headers", "seconds": 3}' >/dev/null
get -o /dev/null -w '%{time_total}' "$base/slow" >"$tmp/stalled" 2>/dev/null &
stalled=$!
sleep 0.3
expect "serves others while one connection stalls" "hello tolva" "$(get --max-time 2 "$base/hello.txt")"
wait "$stalled"
expect "stall_headers closes without an answer (curl: empty reply)" 52 $?
expect "stall_headers holds the connection for its seconds" yes \
  "$(awk '{print ($1 >= 2.5 ? "yes" : "no: " $1 "s")}' "$tmp/stalled")"

get -A "TolvaSelfTest/1.0" -H "Accept: application/x-tolva" -o /dev/null "$base/hello.txt?channel=beta"
expect "log records the query and headers" "channel=beta|TolvaSelfTest/1.0|application/x-tolva" \
  "$(control "log?path=/hello.txt" | json '"|".join((lambda r: [r["query"], r["headers"]["user-agent"],
      r["headers"]["accept"]])(json.load(sys.stdin)["requests"][-1]))')"

# The end of stdin stops the server, as when the test that started it dies.
exec {server_in}>&-
for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$server_pid" 2>/dev/null; then fail "server outlives its stdin"; else pass "stops at the end of stdin"; server_pid=; fi

[ "$failures" -eq 0 ] && echo "all checks passed" || echo "$failures check(s) failed" >&2
[ "$failures" -eq 0 ]
