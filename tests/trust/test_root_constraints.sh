#!/usr/bin/env bash
# The test root signs for loopback and .test names only: a leaf that its key
# signs for a real name (as someone holding a copied key would make) is
# refused, while the test server's own leaf still verifies.
# Usage: test_root_constraints.sh CERTS_DIR
set -euo pipefail
certs=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl verify -CAfile "$certs/root.pem" "$certs/server.pem" >/dev/null

status=0
for name in "DNS:tolva.io" "DNS:releases.tolva.io" "IP:10.0.0.1" "DNS:example.com"; do
  printf '[e]\nsubjectAltName = %s\nbasicConstraints = critical, CA:FALSE\n' "$name" >"$work/ext.cnf"
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=${name#*:}" \
    -keyout "$work/leaf.key" -out "$work/leaf.csr" 2>/dev/null
  openssl x509 -req -in "$work/leaf.csr" -CA "$certs/root.pem" -CAkey "$certs/root.key" -days 1 \
    -extfile "$work/ext.cnf" -extensions e -out "$work/leaf.pem" 2>/dev/null
  if out=$(openssl verify -CAfile "$certs/root.pem" "$work/leaf.pem" 2>&1); then
    echo "the test root vouches for $name" >&2
    status=1
  elif ! grep -q 'permitted subtree violation' <<<"$out"; then
    echo "$name refused for another reason: $out" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "the test root signs for loopback and .test names only"
exit "$status"
