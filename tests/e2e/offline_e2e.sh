#!/usr/bin/env bash
# Setup on a machine without a network, under Wine: each run below that must
# need no network runs in a network namespace of its own with nothing in it,
# not even loopback. A silent install from a release folder named with
# --source --offline, and from a release beside Setup (a USB stick with
# Setup at its top) found by itself; a folder that lacks one piece names it;
# a folder whose pointer a key Setup doesn't know signed is refused; and
# --layout, with the network, copies the server's release into a folder that
# then installs without it. The publisher's copy of the release is checked by
# the publisher's check.
# Usage: offline_e2e.sh SETUP_EXE STAND_IN_EXE PUBLISH_EXE EXIT_CODE_OF CERT_DIR PORT WORK_DIR
set -euo pipefail
setup=$1 stand_in=$2 publish=$3 exit_code_of=$4 certs=$5 port=$6 work=$7
source "$(dirname "$0")/../../scripts/lib.sh"
export_build_env
source "$(dirname "$0")/window_driver.sh"

use_own_wine_prefix "$work"
rm -rf "$work"
mkdir -p "$work/app" "$work/release" "$work/logs" "$HOME"
boot_own_wine_prefix
set_wine_direct_connection "$WINEPREFIX"
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
cp "$stand_in" "$work/app/Tolva.exe"
printf 'the carried release\n' >"$work/app/data.txt"
head -c 700000 /dev/urandom >"$work/app/big.bin"
wine_run() { "$TOLVA_ROOT/scripts/wine-run" "$@"; }
wine_run "$publish" --sign "$(wine_path "$certs/release-signing")" \
  "$(wine_path "$work/app")" "$(wine_path "$work/release")" 3.1.0 >/dev/null
build=$(sed -n 's/.*"build": *"\([0-9a-f]*\)".*/\1/p' "$work/release/downloads/rollout.json")
[ -n "$build" ] || fail "no build in the published pointer"
export WINEDEBUG=warn+heap

# Wine's server makes a program's sockets in its own process, so a program
# is only as cut off as the server: in the namespace, a server of its own,
# gone again before the next run.
in_empty_namespace() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  unshare -n bash -c 'wineserver -p </dev/null >/dev/null 2>&1; "$@"; status=$?
                      wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; exit $status' in-namespace "$@"
}
# A Windows command line through the exit-code fixture; `code` is the child's
# whole exit code. With `offline` first, in an empty network namespace.
run_for_code() {
  local namespace=()
  if [ "$1" = offline ]; then
    namespace=(in_empty_namespace)
    shift
  fi
  "${namespace[@]}" "$TOLVA_ROOT/scripts/wine-run" "$exit_code_of" "$@" >"$work/code" 2>>"$work/setup.log" </dev/null
  code=$(tr -d '\r' <"$work/code" | sed -n 's/^exit //p' | tail -n 1)
  [ -n "$code" ] || fail "no exit code from: $*"
}
expect_code() { [ "$code" = "$1" ] || fail "$2: exit code $code, not $1 ($(tail -n 3 "$work/setup.log"))"; }
# The namespace really is empty: nothing, not even loopback, answers there.
unshare -n bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null && fail "loopback answers in an empty namespace"
log_says() { tr -d '\r' <"$1" | grep -qF -- "$2" || fail "$1 lacks: $2 ($(tr -d '\r' <"$1" | tail -n 2))"; }
installed() { [ "$(tr -d '\n' <"$1/current")" = "$build" ] && [ "$(cat "$1/app/$build/data.txt")" = "the carried release" ]; }

step "install from a folder, offline"
named=$work/named/Tolva
run_for_code offline "$(wine_path "$setup")" --silent --offline --source "$(wine_path "$work/release")" \
  --install-dir "$(wine_path "$named")" --log "$(wine_path "$work/logs/named.log")"
expect_code 0 "the install from a folder"
installed "$named" || fail "the folder's build isn't installed"
echo "installed build $build from a folder with no network"

step "install from a release beside Setup, offline"
mkdir -p "$work/stick"
cp -r "$work/release/downloads" "$work/stick/"
cp "$setup" "$work/stick/tolva-setup.exe"
beside=$work/beside/Tolva
run_for_code offline "$(wine_path "$work/stick/tolva-setup.exe")" --silent --install-dir "$(wine_path "$beside")" \
  --log "$(wine_path "$work/logs/beside.log")"
expect_code 0 "the install from beside Setup"
installed "$beside" || fail "the carried build isn't installed"
log_says "$work/logs/beside.log" "a release beside Setup, in $(wine_path "$work/stick")"
echo "found the release beside Setup by itself"

step "the administrator's policy names the folder"
policy_key='HKLM\Software\Policies\Tolva'
wine reg add "$policy_key" /v ReleaseSource /t REG_SZ /d "$(wine_path "$work/release")" /f >/dev/null 2>&1 ||
  fail "couldn't set the policy"
# On disk before the namespace's server starts from it.
wineserver -w
by_policy=$work/by-policy/Tolva
run_for_code offline "$(wine_path "$setup")" --silent --install-dir "$(wine_path "$by_policy")"
expect_code 0 "the install from the policy's folder"
installed "$by_policy" || fail "the policy's folder wasn't installed from"
# A policy value Setup can't use stops the run rather than go to the server.
set_policy_source() {
  wine reg add "$policy_key" /v ReleaseSource /t REG_SZ /d "$1" /f >/dev/null 2>&1 || fail "couldn't set the policy"
  wineserver -w
}
set_policy_source 'releases\tolva'
run_for_code offline "$(wine_path "$setup")" --silent --install-dir "$(wine_path "$work/bad-policy/Tolva")"
expect_code 1639 "a policy source that is no place"
log_says "$work/setup.log" "The policy value ReleaseSource needs an https:// address or a full folder path: releases\tolva"
set_policy_source https://mirror.example.test/tolva
run_for_code offline "$(wine_path "$setup")" --silent --offline --install-dir "$(wine_path "$work/bad-policy/Tolva")"
expect_code 1639 "--offline with a policy's mirror"
log_says "$work/setup.log" "--offline needs a release folder, and the policy names https://mirror.example.test/tolva."
[ ! -e "$work/bad-policy" ] || fail "a refused run made its folder"
wine reg delete "$policy_key" /f >/dev/null 2>&1 || fail "couldn't remove the policy"
wineserver -w
echo "installed from the folder the policy names; refused what it can't use"

step "a piece missing, offline"
cp -r "$work/release" "$work/holed"
piece=$(ls "$work/holed/downloads/chunks" | head -n 1)
rm "$work/holed/downloads/chunks/$piece"
run_for_code offline "$(wine_path "$setup")" --silent --offline --source "$(wine_path "$work/holed")" \
  --install-dir "$(wine_path "$work/holed-install/Tolva")" --log "$(wine_path "$work/logs/holed.log")"
expect_code 1620 "a folder without a piece"
log_says "$work/logs/holed.log" "Couldn't download Tolva: the release folder lacks downloads/chunks/$piece."
[ ! -e "$work/holed-install/Tolva/current" ] || fail "a build became current without its piece"
echo "named the missing piece $piece"

step "a pointer signed by a key Setup doesn't know"
wine_run "$publish" --sign "$(wine_path "$certs/other-signing")" \
  "$(wine_path "$work/app")" "$(wine_path "$work/strangers")" 3.1.0 >/dev/null
run_for_code offline "$(wine_path "$setup")" --silent --offline --source "$(wine_path "$work/strangers")" \
  --install-dir "$(wine_path "$work/strange-install/Tolva")" --log "$(wine_path "$work/logs/stranger.log")"
expect_code 1620 "a stranger's pointer"
log_says "$work/logs/stranger.log" "$(wine_path "$work/strangers") sent a release Setup can't verify: its signature doesn't match."
[ ! -e "$work/strange-install/Tolva/current" ] || fail "a stranger's build was installed"
echo "refused the stranger's release"

step "--layout from the server, then an install from its copy, offline"
start_release_server "$work/release" "$certs" "$port"
run_for_code "$(wine_path "$setup")" --layout "$(wine_path "$work/laid")" --log "$(wine_path "$work/logs/layout.log")"
expect_code 0 "the layout"
log_says "$work/code" "Copied Tolva 3.1.0 (build $build) into $(wine_path "$work/laid")."
for file in rollout.json rollout.json.sig "builds/$build/files-win-x64.json" "builds/$build/files-win-x64.json.sig"; do
  cmp -s "$work/laid/downloads/$file" "$work/release/downloads/$file" || fail "the layout's $file differs"
done
[ "$(ls "$work/laid/downloads/chunks" | wc -l)" = "$(ls "$work/release/downloads/chunks" | wc -l)" ] ||
  fail "the layout lacks pieces"
# The server runs, but not for a run in the empty namespace.
run_for_code offline "$(wine_path "$setup")" --silent --install-dir "$(wine_path "$work/cut-off/Tolva")"
expect_code 12029 "an install from the server in the empty namespace"
laid=$work/laid-install/Tolva
run_for_code offline "$(wine_path "$setup")" --silent --offline --source "$(wine_path "$work/laid")" \
  --install-dir "$(wine_path "$laid")"
expect_code 0 "the install from the layout"
installed "$laid" || fail "the layout's build isn't installed"
echo "laid out and installed offline"

step "the publisher's copy passes its check"
wine_run "$publish" copy "$(wine_path "$work/release")" "$(wine_path "$work/copied")" >/dev/null
wine_run "$publish" check --key "$(wine_path "$certs/release-signing.pub.pem")" "$(wine_path "$work/copied")" \
  >"$work/check.out" || fail "check refused the copy: $(tr -d '\r' <"$work/check.out" | tail -n 3)"
log_says "$work/check.out" "Setup would install build $build, version 3.1.0"
echo "copied and checked"
