#!/usr/bin/env bash
# Runs a test program of the Windows build under Wine and judges the run by
# what it printed as well as by its exit code. A program that dies of an
# unhandled exception under Wine may still end with a zero exit code, every
# test after the crash unrun; so a run passes only when the test framework
# printed its final verdict and its exit code agrees.
# A crash gets one more run, announced on the output, so that a rare one does
# not hide the whole suite's verdict; a second crash fails the test.
#   wine_gtest.sh WINE_RUN PROGRAM [ARGUMENTS...]
set -uo pipefail
wine_run=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for attempt in 1 2; do
  "$wine_run" "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  if grep -q "wine: Unhandled" "$log"; then
    echo "wine_gtest: $(basename "$1") crashed under Wine (attempt $attempt of 2)"
    continue
  fi
  if ! grep -Eq '^\[  (PASSED|FAILED)  \]' "$log"; then
    echo "wine_gtest: $(basename "$1") ended (exit code $status) before its tests did"
    exit 1
  fi
  exit "$status"
done
exit 1
