#!/usr/bin/env bash
# scripts/sign with a throwaway certificate: the signed copy verifies against
# its root, a copy changed after signing does not, and an encrypted key is
# opened with the password from a file.
# Usage: code_signing.sh PROGRAM.exe
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Throwaway signing root" \
  -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj "/CN=Throwaway publisher" >/dev/null 2>&1
printf 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >leaf.ext
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile leaf.ext -out leaf.pem \
  >/dev/null 2>&1
echo "secret words" >password
openssl pkey -in leaf.key -aes256 -passout file:password -out leaf-encrypted.key

cp "$program" unsigned.exe
"$root/scripts/sign" unsigned.exe leaf.pem leaf.key ca.pem signed.exe
osslsigncode verify -CAfile ca.pem -in signed.exe | grep -q "Signature verification: ok"
# Signed in place by default, here with the encrypted key.
cp "$program" in-place.exe
TOLVA_SIGN_PASSWORD_FILE=password "$root/scripts/sign" in-place.exe leaf.pem leaf-encrypted.key ca.pem
osslsigncode verify -CAfile ca.pem -in in-place.exe >/dev/null

fail() { echo "FAILED: $*" >&2; exit 1; }
# One byte of code changed after signing breaks the signature.
cp signed.exe tampered.exe
printf '\x90' | dd of=tampered.exe bs=1 seek=4096 conv=notrunc status=none
if osslsigncode verify -CAfile ca.pem -in tampered.exe >/dev/null 2>&1; then fail "a changed program still verifies"; fi
# Nor does a signature verify against another root; scripts/sign refuses to
# leave such a file behind.
openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj "/CN=Other root" \
  >/dev/null 2>&1
cp "$program" refused.exe
if "$root/scripts/sign" refused.exe leaf.pem leaf.key other.pem refused-signed.exe 2>/dev/null; then
  fail "signing verified against the wrong root"
fi
[ ! -e refused-signed.exe ] || fail "an unverified signed copy was left behind"
cmp -s refused.exe "$program" || fail "the input changed"
echo "code signing: ok"
