#!/usr/bin/env bash
# A screenshot of the real window at a fixed scene time, natively or under
# Wine, checked by pixel_check.py.
# Usage: pixel_test.sh GALLERY_PROGRAM WORK_DIR [wine]
set -euo pipefail
gallery=$1 work=$2 runner=${3:-}
source "$(dirname "$0")/../../scripts/lib.sh"
export_build_env
source "$(dirname "$0")/window_driver.sh"
rm -rf "$work"
mkdir -p "$work"
if [ "$runner" = wine ]; then
  WINEPREFIX=$work/prefix
  export WINEPREFIX
  run=("$TOLVA_ROOT/scripts/wine-run" "$gallery")
  trap 'wineserver -k 2>/dev/null || true; driver_cleanup; rm -rf "$WINEPREFIX"' EXIT
else
  run=("$gallery")
  trap driver_cleanup EXIT
fi
start_display
[ "$runner" = wine ] && { wineboot -i >/dev/null 2>&1; wineserver -w; }
"${run[@]}" welcome light 30 0 >"$work/gallery.log" 2>&1 &
DRIVER_PIDS+=($!)
window=$(wait_for_window "Tolva Setup" 90)
sleep 2
window_shot "$window" "$work/window.png"
python3 "$(dirname "$0")/pixel_check.py" "$work/window.png" "$TOLVA_ROOT/assets/scene.png"
