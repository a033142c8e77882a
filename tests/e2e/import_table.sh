#!/usr/bin/env bash
# Fails when the executable imports a DLL that isn't on Windows' KnownDLLs
# list: such a DLL would be looked for beside the executable first.
set -euo pipefail
exe=$1
known="advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32 msctf msvcrt
normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi user32 wldap32 ws2_32 ntdll"
imports=$(${OBJDUMP:-x86_64-w64-mingw32-objdump} -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sed 's/\.dll$//' | sort -u)
[ -n "$imports" ] || { echo "no import table read from $exe" >&2; exit 1; }
status=0
for dll in $imports; do
  if ! grep -qw "$dll" <<<"$known"; then
    echo "$exe imports $dll.dll directly; it must be delay-loaded" >&2
    status=1
  fi
done
echo "imports: $(echo $imports)"
exit $status
