#!/usr/bin/env bash
# Creates the certificates the test release server presents:
#   root.pem/.key               "Tolva Test Root", the root the test builds trust, limited by
#                             name constraints to loopback and .test names, so that even a
#                             copied key can sign nothing that exists on a real network
#   server.pem/.key             leaf for 127.0.0.1, localhost and releases.tolva.test
#                             (a name only the tests' DNS-over-HTTPS answers know), issued by root
#   other-root.pem/.key         "Untrusted Test Root", trusted by nobody
#   other-server.pem/.key       the same leaf, issued by other-root
#   inspection-root.pem/.key    "Test Inspection Root", the root a TLS-inspecting proxy signs with,
#                             which the tests add to a machine's stores, never built in
#   inspection-server.pem/.key  the same leaf, issued by inspection-root
#   release-signing{,.pub.pem}  a throwaway Ed25519 key that signs the tests' releases
#   other-signing{,.pub.pem}    another one, whose signatures the tests refuse
# Usage: tools/make_test_certs.sh OUTDIR
# Does nothing when all of them already exist, so builds may call it every time.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
out=$1
files=(root.pem root.key server.pem server.key other-root.pem other-root.key other-server.pem other-server.key
       inspection-root.pem inspection-root.key inspection-server.pem inspection-server.key
       release-signing release-signing.pub.pem other-signing other-signing.pub.pem)
# Raised whenever what the certificates say changes, so old sets are made anew.
generation=4

have_all() {
  local f
  for f in "${files[@]}"; do [ -s "$out/$f" ] || return 1; done
  [ "$(cat "$out/generation" 2>/dev/null)" = "$generation" ]
}

mkdir -p "$out"
have_all && exit 0

# Parallel builds may get here together; a mix of two runs' files would pair a
# leaf with a root that never signed it.
if command -v flock >/dev/null; then
  exec 9>"$out/.make_test_certs.lock"
  flock 9
  have_all && exit 0
fi

work=$(mktemp -d "$out/.certs.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Our own configuration, so the system's openssl.cnf cannot add or change
# extensions behind our back.
cat >"$work/openssl.cnf" <<'EOF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[root_ext]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
nameConstraints = critical, permitted;IP:127.0.0.0/255.0.0.0, permitted;IP:::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff, permitted;DNS:localhost, permitted;DNS:test
[leaf_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost, DNS:releases.tolva.test, DNS:cdn.tolva.test
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid, issuer
EOF

days=3650
newkey=(-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes)

make_pair() { # ROOT_NAME ROOT_CN LEAF_NAME
  local root=$1 cn=$2 leaf=$3
  openssl req -config "$work/openssl.cnf" -x509 -new "${newkey[@]}" -sha256 -days "$days" \
    -subj "/O=Tolva Setup tests/CN=$cn" -extensions root_ext \
    -set_serial "0x$(openssl rand -hex 16)" \
    -keyout "$work/$root.key" -out "$work/$root.pem" 2>/dev/null
  openssl req -config "$work/openssl.cnf" -new "${newkey[@]}" \
    -subj "/O=Tolva Setup tests/CN=localhost" \
    -keyout "$work/$leaf.key" -out "$work/$leaf.csr" 2>/dev/null
  openssl x509 -req -in "$work/$leaf.csr" -CA "$work/$root.pem" -CAkey "$work/$root.key" \
    -set_serial "0x$(openssl rand -hex 16)" -sha256 -days "$days" \
    -extfile "$work/openssl.cnf" -extensions leaf_ext -out "$work/$leaf.pem" 2>/dev/null
  openssl verify -CAfile "$work/$root.pem" "$work/$leaf.pem" >/dev/null
}

for key in release-signing other-signing; do
  openssl genpkey -algorithm ed25519 -out "$work/$key" 2>/dev/null
  openssl pkey -in "$work/$key" -pubout -out "$work/$key.pub.pem"
done

make_pair root "Tolva Test Root" server
make_pair other-root "Untrusted Test Root" other-server
make_pair inspection-root "Test Inspection Root" inspection-server

# Files appear whole; the roots go last so that have_all() never sees a set
# whose leaves are missing or stale.
for f in release-signing release-signing.pub.pem other-signing other-signing.pub.pem \
         server.key server.pem other-server.key other-server.pem inspection-server.key inspection-server.pem \
         root.key other-root.key inspection-root.key other-root.pem inspection-root.pem root.pem; do
  mv -f "$work/$f" "$out/$f"
done
echo "$generation" >"$out/generation"
