#!/usr/bin/env bash
# The root executable must be on disk before it is renamed into place: runs a
# fresh install under strace and checks that the ".tmp" copy was flushed
# (fsync on a descriptor opened for it) before the rename, and that the rename
# was followed by a flush of the install folder.
set -euo pipefail
tests=$1
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# LeakSanitizer can't run under ptrace; the suite itself checks for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
strace -f -qq -o "$log" -e trace=openat,fsync,fdatasync,rename,renameat,renameat2 \
  "$tests" --gtest_filter=InstallRunTest.FreshInstallLaysOutRegistersAndPublishes --gtest_brief=1 >/dev/null
awk '
  # "pid openat(AT_FDCWD, "path", flags) = fd": what each descriptor is now.
  / openat\(/ && / = [0-9]+$/ {
    what = "other"
    if ($0 ~ /\/Tolva\.exe\.tmp"/) what = "copy"
    else if ($0 ~ /\/Programs\/Tolva"/ && $0 ~ /O_DIRECTORY/) what = "folder"
    open[$1 " " $NF] = what
  }
  / f(data)?sync\(/ {
    fd = $0; sub(/.*sync\(/, "", fd); sub(/\).*/, "", fd)
    what = open[$1 " " fd]
    if (what == "copy") flushed = 1
    if (renamed && what == "folder") folder_flushed = 1
  }
  / rename(at2?)?\(/ && /\/Tolva\.exe\.tmp"/ {
    if (!flushed) { print "renamed before any flush of the copy: " $0; bad = 1 }
    renamed = 1
  }
  END {
    if (!renamed) { print "no rename of Tolva.exe.tmp seen"; bad = 1 }
    if (renamed && !folder_flushed) { print "the install folder was not flushed after the rename"; bad = 1 }
    exit bad
  }' "$log"
echo "flushed before the rename, and the folder after it"
