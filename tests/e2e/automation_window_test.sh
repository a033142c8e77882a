#!/usr/bin/env bash
# Runs the UI Automation window tests under Wine on a display of their own,
# in a Wine prefix of their own.
# Usage: automation_window_test.sh TEST_PROGRAM WORK_DIR
set -euo pipefail
program=$1 work=$2
source "$(dirname "$0")/../../scripts/lib.sh"
export_build_env
source "$(dirname "$0")/window_driver.sh"
rm -rf "$work"
mkdir -p "$work"
use_own_wine_prefix "$work"
mkdir -p "$HOME"
start_display
boot_own_wine_prefix
set_wine_direct_connection "$WINEPREFIX"
wineserver -w
"$TOLVA_ROOT/scripts/wine-run" "$program" 2>&1 | tr -d '\r'
