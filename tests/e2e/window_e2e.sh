#!/usr/bin/env bash
# End to end through the window under Wine and Xvfb, driven by the keyboard:
# an install from the local release server into a fresh folder, the app
# started by it, an uninstall with its clean-up, and a window closed during
# a stalled download, which cancels it at once and launches nothing. Every
# run of Setup is under Wine's heap checker: a heap fault it reports fails
# the test.
# Usage: window_e2e.sh SETUP_EXE STAND_IN_EXE PUBLISH_EXE CERT_DIR PORT WORK_DIR
set -euo pipefail
setup=$1 stand_in=$2 publish=$3 certs=$4 port=$5 work=$6
source "$(dirname "$0")/../../scripts/lib.sh"
export_build_env
source "$(dirname "$0")/window_driver.sh"

use_own_wine_prefix "$work"

rm -rf "$work"
mkdir -p "$work/app" "$work/release" "$work/shots" "$HOME"
start_display
boot_own_wine_prefix
set_wine_direct_connection "$WINEPREFIX"
wineserver -w
# The app of the release is the stand-in, which records that it ran.
cp "$stand_in" "$work/app/Tolva.exe"
printf 'placeholder data of the release\n' >"$work/app/data.txt"
# The program checks release signatures with the tests' key built in.
"$TOLVA_ROOT/scripts/wine-run" "$publish" --sign "$(wine_path "$certs/release-signing")" \
  "$(wine_path "$work/app")" "$(wine_path "$work/release")" 2.4.0 >/dev/null

start_release_server "$work/release" "$certs" "$port"
export WINEDEBUG=warn+heap

install_through_window() {
  local folder=$1
  "$TOLVA_ROOT/scripts/wine-run" "$setup" >>"$work/setup.log" 2>&1 &
  setup_pid=$!
  setup_window=$(wait_for_window "Tolva Setup" 90)
  sleep 1
  screenshot "$work/shots/welcome.png"
  # Into the folder field, replace its text, then on to the install button:
  # the field, "Change…", the checkbox, the button.
  send_keys "$setup_window" Tab ctrl+a
  type_text "$setup_window" "$(wine_path "$folder")"
  send_keys "$setup_window" Tab Tab Tab Return
}

# How long this machine takes to end Setup when its window closes with nothing
# running: Wine's own teardown, on a virtual display, takes most of two seconds.
step "close an idle window"
"$TOLVA_ROOT/scripts/wine-run" "$setup" >>"$work/setup.log" 2>&1 &
setup_pid=$!
setup_window=$(wait_for_window "Tolva Setup" 90)
sleep 1
send_keys "$setup_window" alt+F4
closed=$(date +%s%N)
# Nothing ran: cancelled.
expect_exit "$setup_pid" 1602 60 "its idle window was closed"
idle_ms=$((($(date +%s%N) - closed) / 1000000))
echo "an idle Setup was gone ${idle_ms} ms after its window closed"

step "install through the window"
install_through_window "$work/install/Tolva"
sleep 1
screenshot "$work/shots/progress.png"
wait_exit "$setup_pid" 120 || fail "Setup ended with $? after the install"
build=$(tr -d '\n' <"$work/install/Tolva/current") || fail "no current file"
[ -f "$work/install/Tolva/Tolva.exe" ] || fail "no root executable"
[ -f "$work/install/Tolva/app/$build/data.txt" ] || fail "the build's files are missing"
wait_for_file "$work/install/Tolva/app/$build/Tolva.exe.record" || fail "the app was not started"
echo "installed build $build and the app started"

step "uninstall through the window"
"$TOLVA_ROOT/scripts/wine-run" "$work/install/Tolva/Tolva.exe" --uninstall >>"$work/setup.log" 2>&1 &
uninstall_pid=$!
window=$(wait_for_window "Uninstall Tolva" 90)
sleep 1
screenshot "$work/shots/confirm-uninstall.png"
# Tab reaches "Keep Tolva" first, as it reads; "Uninstall" is the second stop.
send_keys "$window" Tab Tab Return
# The uninstall's last step copies Setup to the temporary folder for the
# clean-up; the done screen follows within a frame or two.
for _ in $(seq 600); do
  find "$WINEPREFIX/drive_c" -name 'tolva-uninstall-*.exe' 2>/dev/null | grep -q . && break
  sleep 0.1
done
sleep 1.5
screenshot "$work/shots/uninstalled.png"
send_keys "$window" Tab Return
wait_exit "$uninstall_pid" 60 || fail "the uninstall window ended with $?"
wait_gone "$work/install/Tolva" 60 || fail "clean-up left the install folder"
echo "uninstalled and cleaned up"

step "close the window during a stalled download"
# Every piece stops after its first bytes and stays silent for longer than the
# per-read timeout: only the cancel can end the transfers in time.
for piece in "$work"/release/downloads/chunks/*.gz; do
  server_rule "$port" "{\"path\": \"/downloads/chunks/$(basename "$piece")\", \"action\": \"stall_body\", \"bytes\": 20, \"seconds\": 120}"
done
install_through_window "$work/cancelled/Tolva"
sleep 3
screenshot "$work/shots/downloading.png"
send_keys "$setup_window" alt+F4
closed=$(date +%s%N)
# The install stopped at the cancel: cancelled.
expect_exit "$setup_pid" 1602 60 "its window was closed during the download"
gone_ms=$((($(date +%s%N) - closed) / 1000000))
echo "Setup was gone ${gone_ms} ms after its window closed"
# Within two seconds on Windows; here, within eight seconds of what an idle
# Setup took: the two seconds on a machine four times slower, which the heap
# checker and a suite beside this one make of this one (idle + 2.5 s seen in
# CI). A Setup that didn't cancel would be held at least the 30-second read
# timeout by the stalled pieces, so the bound still tells the two apart.
[ "$gone_ms" -le $((idle_ms + 8000)) ] || fail "Setup took ${gone_ms} ms to end after its window closed (idle: ${idle_ms} ms)"
[ ! -e "$work/cancelled/Tolva/current" ] || fail "a cancelled install made its build current"
if compgen -G "$work/cancelled/Tolva/app/*/Tolva.exe.record" >/dev/null; then fail "a cancelled install launched the app"; fi
echo "cancelled, nothing launched"

# Through Debian's squid, with the proxy named only where Windows keeps it:
# the manual proxy, then a proxy script that picks it for the release host;
# then through its sign-in port with a password the proxy variable carries.
# Squid's own log shows each install's requests went through it.
step "install behind a proxy"
curl -sk --noproxy '*' -X POST "https://127.0.0.1:$port/_control/reset" >/dev/null
bash "$TOLVA_ROOT/tests/support/squid_fixture.sh" start "$work/squid.state"
DRIVER_AT_EXIT+=("bash '$TOLVA_ROOT/tests/support/squid_fixture.sh' stop '$work/squid.state'")
{ read -r open_port; read -r signin_port; read -r proxy_user; read -r proxy_password; read -r squid_dir; } <"$work/squid.state"
printf 'function FindProxyForURL(url, host) {\n  if (host == "127.0.0.1") return "PROXY 127.0.0.1:%s";\n  return "DIRECT";\n}\n' \
  "$open_port" >"$work/release/proxy.pac"
install_behind_proxy() {
  local name=$1 tunnels
  install_through_window "$work/$name/Tolva"
  wait_exit "$setup_pid" 120 || fail "Setup ended with $? after the install $name"
  [ -f "$work/$name/Tolva/current" ] || fail "the install $name made no build current"
  # Squid logs a tunnel once it has closed, a moment after Setup has gone.
  for _ in $(seq 300); do
    tunnels=$(grep -c "CONNECT 127.0.0.1:$port" "$squid_dir/access.log" || true)
    [ "$tunnels" -gt "${tunnels_before:-0}" ] && break
    sleep 0.1
  done
  [ "$tunnels" -gt "${tunnels_before:-0}" ] || fail "the install $name didn't go through the proxy"
  echo "installed $name, through the proxy ($((tunnels - ${tunnels_before:-0})) tunnels)"
  tunnels_before=$tunnels
}
set_proxy_settings "127.0.0.1:$open_port" "" ""
install_behind_proxy behind-manual-proxy
set_proxy_settings "" "" "http://127.0.0.1:$RELEASE_SERVER_PLAIN_PORT/proxy.pac"
# Not under the heap checker: Wine's own reading of a proxy script frees
# across its heaps (see tests/CMakeLists.txt).
WINEDEBUG=-all install_behind_proxy behind-proxy-script
set_proxy_settings "" "" ""
HTTPS_PROXY="http://$proxy_user:$proxy_password@127.0.0.1:$signin_port" install_behind_proxy behind-proxy-sign-in
grep -q " $proxy_user HIER_DIRECT" "$squid_dir/access.log" || fail "squid saw no signed-in request"

step "Wine's heap checker"
if grep -E '(warn|err):heap' "$work/setup.log" >&2; then fail "Wine's heap checker reported the faults above"; fi
echo "no heap fault in any run of Setup"
