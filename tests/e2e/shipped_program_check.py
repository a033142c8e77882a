#!/usr/bin/env python3
"""Fails when the program that ships carries anything only tests may have, or
anything of the machine that built it.

  shipped_program_check.py EXE --test-certs DIR --release-keys PEM... --forbid PATH...
                           [--mozilla-roots DIR] [--release]

Checked: every certificate embedded in the program (the roots are embedded as
PEM text) is one of Mozilla's roots as the build took them (by SHA-256
fingerprint), and there is at least one; the test root (its DER bytes and its
name) and the tests' release keys are absent; the product's release keys are present; no path of the build
machine (the clone, the build folder, the dependency cache, temporary build
folders) appears; OpenSSL's compiled-in folders name a Windows device under
which nobody can create a configuration file, engine or module.
"""
import argparse
import base64
import binascii
import hashlib
import re
import subprocess
import ssl
import sys
from pathlib import Path


def pem_body(path):
    text = Path(path).read_text()
    return "".join(line for line in text.splitlines() if not line.startswith("-----"))


PEM_CERTIFICATE = re.compile(rb"-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----", re.S)


def fingerprint(der):
    return hashlib.sha256(der).hexdigest()


def subject(der):
    pem = ssl.DER_cert_to_PEM_cert(der)
    shown = subprocess.run(["openssl", "x509", "-noout", "-subject"], input=pem, capture_output=True, text=True)
    return shown.stdout.strip() or "an unreadable certificate"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("--test-certs", required=True)
    parser.add_argument("--release-keys", nargs="+", required=True)
    parser.add_argument("--forbid", nargs="*", default=[])
    # A release build: also nothing that only test builds may have.
    parser.add_argument("--release", action="store_true")
    parser.add_argument("--mozilla-roots", default="/usr/share/ca-certificates/mozilla")
    args = parser.parse_args()

    data = Path(args.exe).read_bytes()
    certs = Path(args.test_certs)
    problems = []

    mozilla = {fingerprint(ssl.PEM_cert_to_DER_cert(path.read_text()))
               for path in Path(args.mozilla_roots).glob("*.crt")}
    if not mozilla:
        problems.append(f"no Mozilla roots in {args.mozilla_roots} to compare with")
    embedded = 0
    for match in PEM_CERTIFICATE.finditer(data):
        embedded += 1
        try:
            der = base64.b64decode(re.sub(rb"\s", b"", match.group(1)), validate=True)
        except binascii.Error:
            problems.append(f"an embedded certificate at offset {match.start()} isn't valid base64")
            continue
        if fingerprint(der) not in mozilla:
            problems.append(f"it trusts a root that is not in Mozilla's set: {subject(der)} "
                            f"(SHA-256 {fingerprint(der)})")
    if embedded == 0:
        problems.append("no embedded root certificate was found, so none could be checked")

    root_der = ssl.PEM_cert_to_DER_cert((certs / "root.pem").read_text())
    if root_der in data:
        problems.append("the test root's certificate (DER) is embedded")
    if pem_body(certs / "root.pem")[:64].encode() in data:
        problems.append("the test root's certificate (PEM) is embedded")
    for name in (b"Tolva Test Root", b"Untrusted Test Root"):
        if name in data or name.decode().encode("utf-16-le") in data:
            problems.append(f"the name {name.decode()!r} is embedded")
    for key in ("release-signing.pub.pem", "other-signing.pub.pem"):
        body = pem_body(certs / key)
        if body.encode() in data or base64.b64decode(body)[-32:] in data:
            problems.append(f"the tests' release key {key} is embedded")

    for key in args.release_keys:
        if pem_body(key).encode() not in data:
            problems.append(f"the release key {key} is missing")

    for path in args.forbid:
        path = path.rstrip("/")
        if not path:
            continue
        for form in {path, path.replace("/", "\\")}:
            if form.encode() in data or form.encode("utf-16-le") in data:
                problems.append(f"the build machine's path {form!r} is embedded")
    if args.release:
        for seam in (b"TOLVA_TEST_SESSION_ACCOUNT",):
            if seam in data or seam.decode().encode("utf-16-le") in data:
                problems.append(f"the test seam {seam.decode()} is built in")
    for pattern in (rb"tolva-win-deps\.", rb"win-deps-[0-9a-f]{16}"):
        if re.search(pattern, data):
            problems.append(f"a build folder ({pattern.decode()}) is named")

    dirs = re.findall(rb'(?:OPENSSLDIR|ENGINESDIR|MODULESDIR): "([^"]*)"', data)
    if len(dirs) < 3:
        problems.append("OpenSSL's compiled-in folders were not found")
    for folder in dirs:
        if not folder.startswith(b"//./NUL/"):
            problems.append(f"OpenSSL looks for files under {folder.decode(errors='replace')!r}")

    for problem in problems:
        print(f"{args.exe}: {problem}", file=sys.stderr)
    if not problems:
        print(f"{args.exe}: {embedded} roots, all Mozilla's; no test root, test key or build path; release keys present; "
              f"OpenSSL folders {sorted(set(d.decode() for d in dirs))}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
