#!/usr/bin/env bash
# Setup beside a virus scanner, under Wine and Xvfb: tests/fixtures/
# test_scanner.cpp watches the profile's local application data (the install
# folder and the temporary folder below it) and holds every new file for
# 0.2 to 3 s, sharing only reading, as real scanners do.
#   ci:        an install and an update through the window, both of which
#              must succeed; then an update during which the scanner takes
#              one new file away, which must fail with the previous build
#              still current and whole.
#   full N:    N rounds of an update, a repair and an uninstall with its
#              clean-up (and a fresh install), while the scanner takes one
#              file in SCANNER_ONE_IN (200) away: each run either succeeds or fails with the
#              previous build current and whole. Statistics and times are
#              printed.
# Usage: scanner_e2e.sh SETUP_EXE CLIENT_EXE SCANNER_EXE STAND_IN_EXE PUBLISH_EXE CERT_DIR PORT WORK_DIR [ci|full N]
set -euo pipefail
setup=$1 client=$2 scanner=$3 stand_in=$4 publish=$5 certs=$6 port=$7 work=$8 mode=${9:-ci} rounds=${10:-3}
source "$(dirname "$0")/../../scripts/lib.sh"
export_build_env
source "$(dirname "$0")/window_driver.sh"
ACCESS_CLIENT=$client

use_own_wine_prefix "$work"
rm -rf "$work"
mkdir -p "$work/app/data" "$work/release" "$HOME"
start_display
boot_own_wine_prefix
set_wine_direct_connection "$WINEPREFIX"
wineserver -w
user=$(id -un)
local_data="C:\\users\\$user\\AppData\\Local"
unix_local_data="$WINEPREFIX/drive_c/users/$user/AppData/Local"
folder="$local_data\\Programs\\Tolva"
unix_folder="$unix_local_data/Programs/Tolva"
mkdir -p "$unix_local_data/Programs" "$unix_local_data/Temp"

publish_version() {
  "$TOLVA_ROOT/scripts/wine-run" "$publish" --sign "$(wine_path "$certs/release-signing")" \
    "$(wine_path "$work/app")" "$(wine_path "$work/release")" "$1" >/dev/null
}
# A build of some 40 files, one of them a few pieces long; $1 marks the
# version in every file, so an update writes each anew.
make_build() {
  cp "$stand_in" "$work/app/Tolva.exe"
  for i in $(seq 40); do printf 'file %s of version %s\n' "$i" "$1" >"$work/app/data/data-$i.txt"; done
  head -c 1500000 /dev/urandom >"$work/app/data/large.pak"
}

# The scanner runs with rule $1 until stop_scanner; its statistics go to
# $work/scanner-$2.stats.
start_scanner() {
  scanner_label=$2
  rm -f "$work/scanner.stop"
  "$TOLVA_ROOT/scripts/wine-run" "$scanner" "$(wine_path "$work")\\scanner.stop" \
    "$(wine_path "$work")\\scanner-$2.stats" "$local_data\\Quarantine" "${SCANNER_SEED:-7}" "$1" \
    "$local_data" >"$work/scanner.out" 2>&1 &
  scanner_pid=$!
  for _ in $(seq 300); do grep -q watching "$work/scanner.out" 2>/dev/null && return 0; sleep 0.1; done
  fail "the scanner didn't start: $(cat "$work/scanner.out")"
}
stop_scanner() {
  touch "$work/scanner.stop"
  wait_exit "$scanner_pid" 30 || fail "the scanner didn't stop"
  echo "scanner ($scanner_label): $(head -n 1 "$work/scanner-$scanner_label.stats")"
}

current_build() { [ ! -f "$unix_folder/current" ] || tr -d '\n' <"$unix_folder/current"; }
# The build that $1 names is there whole: every file of $work/app-$1.
expect_whole() {
  local build=$1 version=$2
  (cd "$work/app-$version" && find . -type f | sort) >"$work/expected"
  (cd "$unix_folder/app/$build" && find . -type f ! -name '*.record' | sort) >"$work/found"
  diff -q "$work/expected" "$work/found" >/dev/null ||
    fail "build $build ($version) isn't whole: $(diff "$work/expected" "$work/found" | head -n 3)"
}
keep_copy() { rm -rf "$work/app-$1"; cp -r "$work/app" "$work/app-$1"; }

install_run() { run_in_window "$setup" "Install Tolva" "$folder"; }
repair_run() { run_in_window "$unix_folder/Tolva.exe" "Repair Tolva"; }

make_build 1.0.0
keep_copy 1.0.0
publish_version 1.0.0
start_release_server "$work/release" "$certs" "$port"

if [ "$mode" = ci ]; then
  step "install beside the scanner"
  start_scanner hold install
  install_run
  [ "${result%% *}" = ok ] || fail "the install failed: $result"
  build=$(current_build)
  expect_whole "$build" 1.0.0
  wait_for_file "$unix_folder/app/$build/Tolva.exe.record" || fail "the app was not started"
  echo "installed in ${result#ok } s"

  step "update beside the scanner"
  make_build 1.1.0
  keep_copy 1.1.0
  publish_version 1.1.0
  install_run
  [ "${result%% *}" = ok ] || fail "the update failed: $result"
  updated=$(current_build)
  [ "$updated" != "$build" ] || fail "the update didn't change the build"
  expect_whole "$updated" 1.1.0
  echo "updated in ${result#ok } s"
  stop_scanner

  step "a file taken away during an update"
  start_scanner name:data-7.txt take-away
  make_build 1.2.0
  publish_version 1.2.0
  install_run
  stop_scanner
  grep -q '^away .*data-7.txt' "$work/scanner-take-away.stats" || fail "the scanner took nothing away"
  [ "${result%% *}" = failed ] || fail "the update succeeded without data-7.txt"
  message=${result#failed * }
  # Gone before its pieces were written, or after.
  case $message in
    "Couldn't write "*"\\data\\data-7.txt: File not found. (os error 2)" | "data/data-7.txt didn't download correctly.") ;;
    *) fail "the update failed with: $message" ;;
  esac
  [ "$(current_build)" = "$updated" ] || fail "the previous build isn't current"
  expect_whole "$updated" 1.1.0
  ! compgen -G "$unix_folder/app/*.partial" >/dev/null || fail "the failed update left its staging folder"
  echo "failed as it should: $message"
  exit 0
fi

# full: rounds of update, repair, uninstall and install, with files taken
# away now and then. A run may fail; the build current after it must be
# whole (a repair only mends the file the round took away itself).
start_scanner hold first-install
install_run
stop_scanner
[ "${result%% *}" = ok ] || fail "the first install failed: $result"
installed=1.0.0
expect_current() {
  if [ "${result%% *}" = ok ]; then installed=$live; fi
  [ -z "$(current_build)" ] || expect_whole "$(current_build)" "$installed"
}
start_scanner "one-in:${SCANNER_ONE_IN:-200}" rounds
for round in $(seq "$rounds"); do
  step "round $round"
  live="1.$round.0"
  make_build "$live"
  keep_copy "$live"
  publish_version "$live"
  before=$(current_build)
  install_run
  echo "update: $result"
  [ "${result%% *}" = ok ] || [ "$(current_build)" = "$before" ] || fail "a failed update changed the current build"
  expect_current
  if [ -z "$(current_build)" ]; then
    # A fresh install that lost a file: nothing to repair or uninstall.
    install_run
    echo "install: $result"
    expect_current
    continue
  fi
  rm -f "$unix_folder/app/$(current_build)/Tolva.exe"
  repair_run
  echo "repair: $result"
  [ "${result%% *}" = ok ] && expect_current
  "$TOLVA_ROOT/scripts/wine-run" "$unix_folder/Tolva.exe" --uninstall >>"$work/setup.log" 2>&1 &
  uninstall_pid=$!
  started=$SECONDS
  wait_for_window "Uninstall Tolva" 90 >/dev/null
  wait_for_tree_line "Uninstall Tolva" '^button|Uninstall|' || fail "no confirmation"
  access "Uninstall Tolva" press "Uninstall" || fail "could not press Uninstall"
  for _ in $(seq 600); do
    tree=$(access "Uninstall Tolva" tree) || true
    grep -qE '^button\|(Close|Try again)\|' <<<"$tree" && break
    sleep 0.2
  done
  if grep -q '^button|Try again|' <<<"$tree"; then
    echo "uninstall: failed $((SECONDS - started)) $(grep '^text|' <<<"$tree" | tail -n 1 | cut -d'|' -f2)"
  else
    echo "uninstall: ok $((SECONDS - started))"
  fi
  access "Uninstall Tolva" press "Close" || true
  wait_exit "$uninstall_pid" 60 || true
  wait_gone "$unix_folder" 60 || echo "clean-up left: $(find "$unix_folder" | head -n 3)"
  install_run
  echo "install: $result"
  expect_current
done
stop_scanner
cat "$work/scanner-rounds.stats"
