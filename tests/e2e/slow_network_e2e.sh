#!/usr/bin/env bash
# The real window under Wine and Xvfb when the network is slow or broken,
# driven by keys alone and read through accessibility: a server that accepts
# and never answers (the "still waiting" line comes within seconds), a
# network's sign-in page served in place of the release pointer (its advice),
# a retry by Enter once the network is good, and a disk too small for the
# build (its advice with the MiB needed and free, and no app folder left).
# Usage: slow_network_e2e.sh SETUP_EXE CLIENT_EXE STAND_IN_EXE PUBLISH_EXE CERT_DIR PORT WORK_DIR [SMALL_DISK]
set -euo pipefail
setup=$1 client=$2 stand_in=$3 publish=$4 certs=$5 port=$6 work=$7 small_disk=${8:-}
source "$(dirname "$0")/../../scripts/lib.sh"
export_build_env
source "$(dirname "$0")/window_driver.sh"

use_own_wine_prefix "$work"
ACCESS_CLIENT=$client
pointer=/downloads/rollout.json
rm -rf "$work"
mkdir -p "$work/app" "$work/release" "$work/shots" "$HOME"
start_display
boot_own_wine_prefix
set_wine_direct_connection "$WINEPREFIX"
wineserver -w
cp "$stand_in" "$work/app/Tolva.exe"
printf 'placeholder data of the release\n' >"$work/app/data.txt"
"$TOLVA_ROOT/scripts/wine-run" "$publish" --sign "$(wine_path "$certs/release-signing")" \
  "$(wine_path "$work/app")" "$(wine_path "$work/release")" 2.4.0 >/dev/null
start_release_server "$work/release" "$certs" "$port"
reset_server() { curl -sk --noproxy '*' -X POST "https://127.0.0.1:$port/_control/reset" >/dev/null; }

# Starts Setup and waits for its welcome screen with the install button
# focused, as every screen opens with its primary button focused.
open_setup() {
  "$TOLVA_ROOT/scripts/wine-run" "$setup" >>"$work/setup.log" 2>&1 &
  setup_pid=$!
  setup_window=$(wait_for_window "Tolva Setup" 90)
  wait_for_tree_line -F "Tolva Setup" "button|Install Tolva|focused focusable|" ||
    fail "the install button has no focus as the window opens"
}

step "a server that never answers"
server_rule "$port" "{\"path\": \"$pointer\", \"action\": \"stall_headers\", \"seconds\": 120}"
open_setup
send_keys "$setup_window" Return
pressed=$(date +%s%N)
wait_for_tree_line -F "Tolva Setup" "text|Still waiting for 127.0.0.1:$port…|" || fail "no still-waiting line"
waited_ms=$((($(date +%s%N) - pressed) / 1000000))
echo "the still-waiting line came ${waited_ms} ms after Enter"
# Three seconds of silence, then at most a few frames and reads of the tree;
# far short of the 30-second read timeout it would take without the line.
[ "$waited_ms" -le 20000 ] || fail "the still-waiting line took ${waited_ms} ms"
window_shot "$setup_window" "$work/shots/waiting.png"
send_keys "$setup_window" alt+F4
expect_exit "$setup_pid" 1602 60 "its window was closed while it waited"

step "a sign-in page in place of the release pointer, then a retry by Enter"
reset_server
page='<!DOCTYPE html><html><head><title>Sign in</title></head><body>Welcome to Hotel Wi-Fi. Sign in to continue.</body></html>'
for path in "$pointer" "$pointer.sig"; do
  server_rule "$port" "{\"path\": \"$path\", \"action\": \"body\", \"content_type\": \"text/html\", \"body\": \"${page//\"/\\\"}\"}"
done
open_setup
send_keys "$setup_window" Return
wait_for_tree_line -F "Tolva Setup" "text|This network wants you to sign in first: open a browser, sign in to the network, then try again.|" ||
  fail "no sign-in advice"
grep -qF "text|127.0.0.1:$port sent a release Setup can't verify: " <<<"$tree" || fail "the failure's own words changed"
expect_line_in_tree() { sed 's/|[0-9]*x[0-9]*$//' <<<"$tree" | grep -qxF -- "$1" || fail "missing from the tree: $1"; }
expect_line_in_tree "button|Try again|focused focusable|"
window_shot "$setup_window" "$work/shots/signin.png"
# Signed in to the network: Enter on "Try again", Enter on the install button.
reset_server
send_keys "$setup_window" Return
wait_for_tree_line -F "Tolva Setup" "button|Install Tolva|focused focusable|" || fail "Try again left the install button unfocused"
send_keys "$setup_window" Return
wait_exit "$setup_pid" 120 || fail "Setup ended with $? after the retried install"
default_folder=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Programs/Tolva' -type d | head -n 1)
[ -n "$default_folder" ] && [ -f "$default_folder/current" ] ||
  fail "the retry installed nothing in the local application data folder's Programs\\Tolva"
echo "retried by Enter, installed in $default_folder"

if [ -n "$small_disk" ]; then
  step "a disk too small for the build"
  reset_server
  mkdir -p "$work/big"
  cp "$stand_in" "$work/big/Tolva.exe"
  head -c $((128 << 20)) /dev/zero >"$work/big/big.pak"
  "$TOLVA_ROOT/scripts/wine-run" "$publish" --sign "$(wine_path "$certs/release-signing")" \
    "$(wine_path "$work/big")" "$(wine_path "$work/release")" 2.5.0 >/dev/null
  rm -rf "$small_disk/Tolva"
  open_setup
  # From the install button, Tab wraps to the folder field; then the field,
  # "Change…", the checkbox and the button.
  send_keys "$setup_window" Tab ctrl+a
  type_text "$setup_window" "$(wine_path "$small_disk/Tolva")"
  send_keys "$setup_window" Tab Tab Tab Return
  wait_for_tree_line "Tolva Setup" "^text|Tolva needs [0-9]* MiB on this disk and [0-9]* MiB are free: make room, or choose a folder on another disk, then try again.|" ||
    fail "no full-disk advice"
  window_shot "$setup_window" "$work/shots/diskfull.png"
  [ ! -e "$small_disk/Tolva/app" ] || fail "the failed first install left its app folder"
  send_keys "$setup_window" Escape
  expect_exit "$setup_pid" 112 60 "Escape closed the window on the full disk's failure"
  rm -rf "$small_disk/Tolva"
fi

step "Wine's heap checker"
if grep -E '(warn|err):heap' "$work/setup.log" >&2; then fail "Wine's heap checker reported the faults above"; fi
echo "slow and broken networks: every state seen"
