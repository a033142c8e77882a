#!/usr/bin/env bash
# Mounts (or unmounts) a 96 MiB tmpfs for the full-disk test. Needs root.
# An install copies the running program, the test's own, into its folder:
# under ASan that is some 50 MB, which the disk must hold beside the build.
# Usage: small_disk.sh mount|unmount FOLDER
set -euo pipefail
case $1 in
  mount)
    mkdir -p "$2"
    if mountpoint -q "$2"; then
      mount -o remount,size=96m "$2"
    else
      mount -t tmpfs -o size=96m,mode=0755 tolva-small-disk "$2"
    fi
    ;;
  unmount)
    if mountpoint -q "$2"; then umount "$2"; fi
    rmdir "$2" 2>/dev/null || true
    ;;
esac
