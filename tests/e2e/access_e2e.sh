#!/usr/bin/env bash
# The window read and driven as a screen reader does, from another process
# through Microsoft Active Accessibility, under Wine and Xvfb: no mouse, no
# keys. Reads the tree of each screen (welcome, progress, failure, confirm,
# uninstalled), installs Tolva by setting the folder and pressing the button,
# and uninstalls it by pressing "Uninstall". Prints every tree it read.
# Usage: access_e2e.sh SETUP_EXE CLIENT_EXE STAND_IN_EXE PUBLISH_EXE CERT_DIR PORT WORK_DIR
set -euo pipefail
setup=$1 client=$2 stand_in=$3 publish=$4 certs=$5 port=$6 work=$7
source "$(dirname "$0")/../../scripts/lib.sh"
export_build_env
source "$(dirname "$0")/window_driver.sh"

use_own_wine_prefix "$work"
ACCESS_CLIENT=$client
# The tree of the window titled $1, printed under a heading.
show_tree() {
  local tree
  tree=$(access "$1" tree) || fail "could not read the window \"$1\""
  printf '== %s\n%s\n' "$2" "$tree" >&2
  echo "$tree"
}
# A line of the tree, compared without its size in pixels.
expect_line() { sed 's/|[0-9]*x[0-9]*$//' <<<"$1" | grep -qxF -- "$2" || fail "missing from the tree: $2"; }

rm -rf "$work"
mkdir -p "$work/app" "$work/release" "$HOME"
start_display
boot_own_wine_prefix
set_wine_direct_connection "$WINEPREFIX"
wineserver -w
cp "$stand_in" "$work/app/Tolva.exe"
head -c 6000000 /dev/urandom >"$work/app/data.bin"
"$TOLVA_ROOT/scripts/wine-run" "$publish" --sign "$(wine_path "$certs/release-signing")" \
  "$(wine_path "$work/app")" "$(wine_path "$work/release")" 3.1.0 >/dev/null
start_release_server "$work/release" "$certs" "$port"
folder=$work/install/Tolva

# The release found while the welcome screen waits for its button, read
# with the screen; closing the window then ends Setup at once.
"$TOLVA_ROOT/scripts/wine-run" "$setup" >>"$work/setup.log" 2>&1 &
setup_pid=$!
setup_window=$(wait_for_window "Tolva Setup" 90)
wait_for_tree_line "Tolva Setup" '^text|Tolva 3\.1\.0, [0-9]*\.[0-9] MB to download|' ||
  fail "the release found before the button is not read with the welcome screen"
send_keys "$setup_window" alt+F4
expect_exit "$setup_pid" 1602 60 "its welcome screen was closed"

# Welcome, and a failure: the release pointer answers 500 every time.
server_rule "$port" '{"path": "/downloads/rollout.json", "action": "status", "code": 500, "times": 100}'
"$TOLVA_ROOT/scripts/wine-run" "$setup" >>"$work/setup.log" 2>&1 &
setup_pid=$!
wait_for_window "Tolva Setup" 90 >/dev/null
wait_for_tree_line -F "Tolva Setup" "button|Install Tolva|focused " || fail "the welcome screen never focused its button"
tree=$(show_tree "Tolva Setup" "welcome")
expect_line "$tree" "text|Welcome to Tolva|readonly|"
expect_line "$tree" "button|Install Tolva|focused focusable|"
expect_line "$tree" "checkbox|Add a desktop shortcut|focusable checked|"
grep -q '^edit|Install in|focusable|' <<<"$tree" || fail "no folder field"

access "Tolva Setup" set "Install in" "$(wine_path "$folder")" || fail "could not set the folder"
access "Tolva Setup" press "Add a desktop shortcut" || fail "could not uncheck the shortcut"
wait_for_tree_line -F "Tolva Setup" "checkbox|Add a desktop shortcut|focusable|" || fail "the shortcut stayed checked"
tree=$(access "Tolva Setup" tree)
expect_line "$tree" "edit|Install in|focusable|$(wine_path "$folder")"
expect_line "$tree" "checkbox|Add a desktop shortcut|focusable|"
access "Tolva Setup" press "Install Tolva" || fail "could not press Install Tolva"
wait_for_tree_line "Tolva Setup" '^button|Try again|' || fail "no failure screen"
show_tree "Tolva Setup" "failure" >/dev/null
grep -q "^text|Couldn't reach 127.0.0.1:$port: " <<<"$tree" || fail "the failure message is not read out"
expect_line "$tree" "button|Close|focusable|"

# Then the install itself, by pressing "Try again" once the server is good.
# Each piece trickles in over more than a second, so the bar can be read rising.
curl -sk --noproxy '*' -X POST "https://127.0.0.1:$port/_control/reset" >/dev/null
for piece in "$work"/release/downloads/chunks/*.gz; do
  server_rule "$port" "{\"path\": \"/downloads/chunks/$(basename "$piece")\", \"action\": \"trickle\", \"bytes\": 32768, \"interval\": 0.2}"
done
# "Try again" returns to the welcome screen with the choices kept.
access "Tolva Setup" press "Try again" || fail "could not press Try again"
wait_for_tree_line "Tolva Setup" '^button|Install Tolva|' || fail "no welcome screen after Try again"
expect_line "$tree" "edit|Install in|focusable|$(wine_path "$folder")"
access "Tolva Setup" press "Install Tolva" || fail "could not press Install Tolva"
seen=""
last=""
for _ in $(seq 200); do
  tree=$(access "Tolva Setup" tree 2>/dev/null) || break
  value=$(sed -n 's/^progressbar|Download progress|readonly|\([0-9]*\)%|.*/\1/p' <<<"$tree")
  if [ -n "$value" ] && [ "$value" != "$last" ]; then
    [ -z "$seen" ] && printf '== progress\n%s\n' "$tree" >&2
    seen="$seen $value"
    last=$value
  fi
  sleep 0.05
done
echo "progress values read:${seen:- none}" >&2
[ -n "$seen" ] || fail "the progress bar was never read"
wait_exit "$setup_pid" 120 || fail "Setup ended with $? after the install"
build=$(tr -d '\n' <"$folder/current") || fail "nothing was installed"
[ -f "$folder/app/$build/data.bin" ] || fail "the build's files are missing"
echo "installed build $build by accessibility alone"

# Uninstall: the confirmation, then the done screen.
"$TOLVA_ROOT/scripts/wine-run" "$folder/Tolva.exe" --uninstall &
uninstall_pid=$!
wait_for_window "Uninstall Tolva" 90 >/dev/null
wait_for_tree_line -F "Uninstall Tolva" "text|Uninstall Tolva?|" || fail "the confirmation never showed"
tree=$(show_tree "Uninstall Tolva" "confirm")
expect_line "$tree" "text|Uninstall Tolva?|readonly|"
expect_line "$tree" "button|Keep Tolva|focusable|"
expect_line "$tree" "button|Uninstall|focused focusable|"
access "Uninstall Tolva" press "Uninstall" || fail "could not press Uninstall"
wait_for_tree_line "Uninstall Tolva" '^button|Close|' || fail "the uninstall did not finish"
show_tree "Uninstall Tolva" "uninstalled" >/dev/null
access "Uninstall Tolva" press "Close" || fail "could not press Close"
wait_exit "$uninstall_pid" 60 || fail "the uninstall window ended with $?"
wait_gone "$folder" 60 || fail "clean-up left the install folder"
echo "uninstalled by accessibility alone"
