#!/usr/bin/env bash
# Runs a test program of the Windows build under Wine and judges the run by
# what it printed as well as by its exit code. A program that dies of an
# unhandled exception under Wine may still end with a zero exit code, every
# test after the crash unrun; so a run passes only when the test framework
# printed its final verdict, its exit code agrees, and Wine saw no crash.
#
# With TOLVA_WINE_HEAP_CHECK=1 (CTest sets it for the suites that start
# threads) the run is under Wine's heap checker (freed blocks are filled and
# checked, block tails are guarded): a block freed twice, written after its
# end or used after it was freed makes a "warn:heap" or "err:heap" line, and
# any such line fails the run, whatever the tests said. A "wine: Unhandled"
# crash fails it in any case.
#
# Each program gets desktop, Start-menu and temporary folders of its own
# (TOLVA_TEST_PROFILE, which the shared prefix's known folders name; see
# scripts/wine-run), so two suites side by side never touch each other's
# shortcuts or temporary files.
#   wine_gtest.sh WINE_RUN PROGRAM [ARGUMENTS...]
set -uo pipefail
wine_run=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
name=$(basename "$1" .exe)

# TOLVA_WINE_OWN_PREFIX names a prefix beside the shared one for a suite
# whose changes to the user's settings no other suite may see.
if [ -n "${TOLVA_WINE_OWN_PREFIX:-}" ]; then
  source "$(dirname "$0")/../../scripts/lib.sh"
  export WINEPREFIX="$(wine_prefix_dir)-$TOLVA_WINE_OWN_PREFIX"
  prepare_test_prefix "$WINEPREFIX" >&2 || exit 1
fi

if [ "${TOLVA_WINE_HEAP_CHECK:-0}" = 1 ]; then
  export WINEDEBUG=warn+heap
fi
export TOLVA_TEST_PROFILE_NAME=$name

"$wine_run" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
# Now and then Wine can't lay out a new process's address space and ends it
# before the program's first instruction; nothing was tested, so once more.
if grep -q "failed to map the shared user data" "$log" && ! grep -q '^\[==========\]' "$log"; then
  echo "wine_gtest: Wine couldn't start $name; starting it again"
  "$wine_run" "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
fi

verdict=0
if grep -q "wine: Unhandled" "$log"; then
  echo "wine_gtest: $name crashed under Wine"
  verdict=1
fi
heap=$(grep -cE '(warn|err):heap' "$log")
if [ "$heap" -gt 0 ]; then
  echo "wine_gtest: $name: Wine's heap checker reported $heap fault(s); the first:"
  grep -m 5 -E '(warn|err):heap' "$log"
  verdict=1
fi
if ! grep -Eq '^\[  (PASSED|FAILED)  \]' "$log"; then
  echo "wine_gtest: $name ended (exit code $status) before its tests did"
  verdict=1
fi
[ "$verdict" = 0 ] || exit 1
exit "$status"
