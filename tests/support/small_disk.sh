#!/usr/bin/env bash
# Mounts (or unmounts) a 48 MiB tmpfs for the full-disk test. Needs root.
# Usage: small_disk.sh mount|unmount FOLDER
set -euo pipefail
case $1 in
  mount)
    mkdir -p "$2"
    mountpoint -q "$2" || mount -t tmpfs -o size=48m,mode=0755 tolva-small-disk "$2"
    ;;
  unmount)
    if mountpoint -q "$2"; then umount "$2"; fi
    rmdir "$2" 2>/dev/null || true
    ;;
esac
