#!/usr/bin/env bash
# Screenshots of the real window at a fixed scene time at display scales
# 100, 125, 150 and 200 %, natively (GLFW reads the X resource Xft.dpi) or
# under Wine (which reads LogPixels from its registry), each checked by
# pixel_check.py.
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
# Room for the window at 200 %.
start_display 1800x1500
[ "$runner" = wine ] && { boot_own_wine_prefix; wineserver -w; }

failed=0
for percent in 100 125 150 200; do
  dpi=$((96 * percent / 100))
  scale=$(python3 -c "print($percent / 100)")
  if [ "$runner" = wine ]; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wineserver -w
  else
    xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
  fi
  "${run[@]}" welcome light 30 0 >"$work/gallery-$percent.log" 2>&1 &
  pid=$!
  window=$(wait_for_window "Tolva Setup" 90)
  window_shot_when_drawn "$window" "$work/window-$percent.png" || failed=1
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$runner" = wine ] && wineserver -w
  # The next window must not be mistaken for this one.
  for _ in $(seq 100); do
    xdotool search --name "^Tolva Setup\$" >/dev/null 2>&1 || break
    sleep 0.1
  done
  python3 "$(dirname "$0")/pixel_check.py" "$work/window-$percent.png" "$TOLVA_ROOT/assets/scene.png" "$scale" ||
    failed=1
done
exit $failed
