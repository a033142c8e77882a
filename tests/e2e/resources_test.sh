#!/usr/bin/env bash
# The executable carries what Explorer and Windows read from it: the icon set
# at every size Windows asks for, the version strings and the manifest.
# Usage: resources_test.sh READER EXE VERSION
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
export_build_env
reader=$1 exe=$2 version=$3

out=$("$TOLVA_ROOT/scripts/wine-run" "$reader" "$(winepath -w "$exe" 2>/dev/null)" | tr -d '\r')
status=0
expect() {
  if ! grep -qF -- "$1" <<<"$out"; then
    echo "missing: $1" >&2
    status=1
  fi
}
for size in 16 20 24 32 40 48 64 256; do expect "icon ${size}x${size}"; done
expect "version CompanyName=Tolva"
expect "version FileDescription=Tolva Setup"
expect "version ProductName=Tolva"
expect "version FileVersion=$version"
expect "version ProductVersion=$version"
expect '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>'
expect '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>'
expect '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>'
expect '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>'
[ "$status" -eq 0 ] && echo "$out" | grep -v '^\s*<' | head -20
exit "$status"
