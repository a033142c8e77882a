#!/usr/bin/env bash
# Setup with nobody at the window, under Wine and Xvfb: a silent install from
# the local release server, an update to a second release and a silent
# uninstall, each checked on disk, in the registry and by its exit code, with
# no window made and the app never started; a passive install, whose window
# shows, needs nothing and closes itself; then every row of the exit-code
# table produced for real, silently and through the window, the silent run's
# log naming the failure in the window's words, and a proxy's password that
# appears nowhere in a log. Every run of Setup is under Wine's heap checker.
# Usage: unattended_e2e.sh SETUP_EXE STAND_IN_EXE PUBLISH_EXE ACCESS_CLIENT PROFILE_READER EXIT_CODE_OF
#                          CERT_DIR PORT WORK_DIR
set -euo pipefail
setup=$1 stand_in=$2 publish=$3 client=$4 reader=$5 exit_code_of=$6 certs=$7 port=$8 work=$9
source "$(dirname "$0")/../../scripts/lib.sh"
export_build_env
source "$(dirname "$0")/window_driver.sh"

use_own_wine_prefix "$work"
ACCESS_CLIENT=$client

# The small disk of a run that was killed before it could unmount it.
bash "$TOLVA_ROOT/tests/support/small_disk.sh" unmount "$work/small"
rm -rf "$work"
mkdir -p "$work/app" "$work/release" "$work/logs" "$HOME"
start_display
boot_own_wine_prefix
set_wine_direct_connection "$WINEPREFIX"
wineserver -w
# Wine's server and desktop, started here with no output of ours: whatever
# they inherit stays open after the program that started them, and a
# captured output would wait for them.
wineserver -p </dev/null >/dev/null 2>&1
WINEDEBUG=-all wine rundll32 user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true
cp "$stand_in" "$work/app/Tolva.exe"
printf 'the first release\n' >"$work/app/data.txt"
publish_release() {
  "$TOLVA_ROOT/scripts/wine-run" "$publish" --sign "$(wine_path "$certs/release-signing")" \
    "$(wine_path "$work/app")" "$(wine_path "$work/release")" "$1" >/dev/null
}
publish_release 2.4.0
start_release_server "$work/release" "$certs" "$port"
server_pid=${DRIVER_PIDS[-1]}
export WINEDEBUG=warn+heap
setup_win=$(wine_path "$setup")

# Runs a Windows command line through the exit-code fixture, with Setup's
# output in setup.log; sets `code` to the child's whole exit code.
run_for_code() {
  "$TOLVA_ROOT/scripts/wine-run" "$exit_code_of" "$@" >"$work/code" 2>>"$work/setup.log" </dev/null
  code=$(tr -d '\r' <"$work/code" | sed -n 's/^exit //p' | tail -n 1)
  [ -n "$code" ] || fail "no exit code from: $*"
}
# The same in the background, for a run watched meanwhile: `code` is read
# from $work/code once `runner_pid` has ended.
start_for_code() {
  "$TOLVA_ROOT/scripts/wine-run" "$exit_code_of" "$@" >"$work/code" 2>>"$work/setup.log" </dev/null &
  runner_pid=$!
}
code_of_runner() {
  wait_exit "$runner_pid" "$1" || fail "the run didn't end within $1 s"
  code=$(tr -d '\r' <"$work/code" | sed -n 's/^exit //p' | tail -n 1)
  [ -n "$code" ] || fail "no exit code"
}
entry() { "$TOLVA_ROOT/scripts/wine-run" "$reader" entry "$1" 2>/dev/null | tr -d '\r'; }
visible_windows() { xdotool search --onlyvisible --name '.' 2>/dev/null | sort || true; }
expect_code() { [ "$code" = "$1" ] || fail "$2: exit code $code, not $1"; }

# A silent run whose window list is watched throughout: fails if any window
# showed up while it ran.
silent_watched() {
  local before now
  before=$(visible_windows)
  start_for_code "$@"
  while kill -0 "$runner_pid" 2>/dev/null; do
    now=$(visible_windows)
    [ "$now" = "$before" ] || fail "a window appeared during a silent run: $(comm -13 <(echo "$before") <(echo "$now"))"
    sleep 0.2
  done
  code_of_runner 10
}

main=$work/install/Tolva
main_win=$(wine_path "$main")

step "silent install"
silent_watched "$setup_win" --silent --install-dir "$main_win" --log "$(wine_path "$work/logs/install.log")"
expect_code 0 "the silent install"
build=$(tr -d '\n' <"$main/current") || fail "no current file"
[ -f "$main/Tolva.exe" ] && [ -f "$main/app/$build/data.txt" ] || fail "the build's files are missing"
[ "$(entry DisplayVersion)" = 2.4.0 ] || fail "DisplayVersion is $(entry DisplayVersion)"
[ "$(entry QuietUninstallString)" = "\"$main_win\\Tolva.exe\" --uninstall --silent" ] ||
  fail "QuietUninstallString is $(entry QuietUninstallString)"
[ ! -e "$main/app/$build/Tolva.exe.record" ] || fail "the silent install started the app"
tr -d '\r' <"$work/logs/install.log" | grep -q "live release: Tolva 2.4.0, build $build$" || fail "the log names no release"
tr -d '\r' <"$work/logs/install.log" | grep -q "outcome: done, exit code 0$" || fail "the log has no outcome"
echo "installed build $build silently; no window, no app"

step "silent update"
printf 'the second release\n' >"$work/app/data.txt"
# Room for the full disk below: a release too big for a small disk.
head -c 3000000 /dev/urandom >"$work/app/big.bin"
publish_release 2.5.0
silent_watched "$setup_win" --silent --install-dir "$main_win"
expect_code 0 "the silent update"
second=$(tr -d '\n' <"$main/current")
[ "$second" != "$build" ] || fail "the update left build $build current"
[ "$(cat "$main/app/$second/data.txt")" = "the second release" ] || fail "the update's files are missing"
[ "$(entry DisplayVersion)" = 2.5.0 ] || fail "DisplayVersion is $(entry DisplayVersion) after the update"
[ ! -e "$main/app/$second/Tolva.exe.record" ] || fail "the silent update started the app"
echo "updated to build $second"

step "the app keeps itself current while it runs"
root_exe=$(wine_path "$main/Tolva.exe")
# The check's JSON line (into `check`), and one of its members as Python
# spells it.
app_check() {
  run_for_code "$root_exe" --tolva-setup-check
  check=$(tr -d '\r' <"$work/code" | grep '^{' | tail -n 1 || true)
  [ -n "$check" ] || fail "the check printed no line: $(cat "$work/code")"
}
member() { python3 -c 'import json, sys; print(eval("j" + sys.argv[2], {"j": json.loads(sys.argv[1])}))' "$check" "$1"; }
app_check
expect_code 0 "the check"
[ "$(member '["installed"]')" = "{'build': '$second', 'version': '2.5.0'}" ] || fail "installed: $check"
[ "$(member '["live"]["build"]')" = "$second" ] && [ "$(member '["update_available"]')" = False ] &&
  [ "$(member '["policy"]')" = automatic ] || fail "up to date: $check"
# The app runs from its build, reading its data, while an update comes.
running=$main/app/$second
printf 'open data.txt\nhold 300\n' >"$running/Tolva.exe.behaviour"
"$TOLVA_ROOT/scripts/wine-run" "$(wine_path "$running/Tolva.exe")" >/dev/null 2>&1 &
app_pid=$!
wait_for_file "$running/Tolva.exe.opened" || fail "the app didn't open its data"
before=$(cd "$running" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
printf 'the third release\n' >"$work/app/data.txt"
publish_release 2.5.1
app_check
[ "$(member '["update_available"]')" = True ] && [ "$(member '["live"]["version"]')" = 2.5.1 ] ||
  fail "update available: $check"
third=$(member '["live"]["build"]')
curl -sk --noproxy '*' -X POST "https://127.0.0.1:$port/_control/reset" >/dev/null
started=$(date +%s%N)
silent_watched "$root_exe" --tolva-setup-update --log "$(wine_path "$work/logs/app-update.log")"
took=$((($(date +%s%N) - started) / 1000000))
expect_code 0 "the app's update"
[ "$(tr -d '\n' <"$main/current")" = "$third" ] || fail "the update didn't make $third current"
[ "$(cat "$main/app/$third/data.txt")" = "the third release" ] || fail "the new build's data is wrong"
[ "$(cd "$running" && find . -type f -print0 | sort -z | xargs -0 sha256sum)" = "$before" ] ||
  fail "the running build changed"
[ "$(entry DisplayVersion)" = 2.5.1 ] || fail "DisplayVersion is $(entry DisplayVersion) after the app's update"
pieces=0 piece_bytes=0
for piece in "$work"/release/downloads/chunks/*.gz; do
  n=$(curl -sk --noproxy '*' "https://127.0.0.1:$port/_control/count?path=/downloads/chunks/$(basename "$piece")" |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["count"])')
  pieces=$((pieces + n)) piece_bytes=$((piece_bytes + n * $(stat -c %s "$piece")))
done
[ "$pieces" -eq 1 ] || fail "a one-file change fetched $pieces pieces"
echo "measured: the app's update of a one-line change ($(du -sb "$main/app/$third" | cut -f1)-byte build) with the app running: $took ms under Wine, $pieces piece of $piece_bytes bytes"
# A second update, and policy off, change nothing; the check says so.
run_for_code "$root_exe" --tolva-setup-update
expect_code 0 "the app's update when up to date"
reg_policy() { "$TOLVA_ROOT/scripts/wine-run" reg "$@" >/dev/null 2>&1; }
reg_policy add 'HKCU\Software\Policies\Tolva' /v UpdateDefault /t REG_DWORD /d 0 /f
app_check
[ "$(member '["policy"]')" = off ] && [ "$(member '["update_allowed"]')" = False ] &&
  [ "$(member '["live"]')" = None ] || fail "policy off: $check"
run_for_code "$root_exe" --tolva-setup-update
expect_code 1625 "the app's update with updates off"
grep -qF "turned off Tolva's updates" "$work/setup.log" || fail "the update didn't say why it did nothing"
reg_policy delete 'HKCU\Software\Policies\Tolva' /f
[ -d "$running" ] || fail "an update retired the build the app runs from"
# The restart: the new build starts with the app's arguments once the app ends.
rm -f "$main/app/$third/Tolva.exe.record"
app_winpid=$(tr -d '\r' <"$running/Tolva.exe.record" | sed -n 's/^pid=//p')
[ -n "$app_winpid" ] || fail "the app's record has no process id"
"$TOLVA_ROOT/scripts/wine-run" "$root_exe" --tolva-setup-start-when-done --wait-pid "$app_winpid" \
  -- --restarted >/dev/null 2>&1 &
restart_pid=$!
[ ! -e "$main/app/$third/Tolva.exe.record" ] || fail "the new build started while the app ran"
touch "$running/Tolva.exe.release"
wait_exit "$app_pid" 30 || fail "the app didn't end"
wait_for_file "$main/app/$third/Tolva.exe.record" || fail "the restart didn't start the new build"
[ "$(head -n 1 "$main/app/$third/Tolva.exe.record" | tr -d '\r')" = --restarted ] || fail "the restart lost the arguments"
wait_exit "$restart_pid" 30 || true
run_for_code "$root_exe" --tolva-setup-update
expect_code 0 "the update after the app ended"
[ ! -e "$running" ] || fail "the build the app ran from stayed after it ended"
echo "checked, updated under the running app, refused by policy, restarted into $third, and retired $second"

step "silent uninstall"
silent_watched "$main_win\\Tolva.exe" --uninstall --silent
expect_code 0 "the silent uninstall"
[ -z "$(entry DisplayName)" ] || fail "the Apps & features entry stayed"
wait_gone "$main" 60 || fail "clean-up left the install folder: $(find "$main" | head -n 3)"
echo "uninstalled and cleaned up"

step "passive install"
passive=$work/passive/Tolva
start_for_code "$setup_win" --passive --no-desktop-shortcut --install-dir "$(wine_path "$passive")"
wait_for_window "Tolva Setup" 90 >/dev/null || fail "the passive install showed no window"
code_of_runner 120
expect_code 0 "the passive install"
passive_build=$(tr -d '\n' <"$passive/current") || fail "the passive install made no build current"
[ ! -e "$passive/app/$passive_build/Tolva.exe.record" ] || fail "the passive install started the app"
[ -z "$(xdotool search --name '^Tolva Setup$' 2>/dev/null)" ] || fail "the passive window stayed"
echo "the window came, needed nothing and went"

# Through the window: the folder given on the command line, "Install Tolva"
# pressed, the failure screen's message read (into `shown`) and closed.
through_window() {
  start_for_code "$setup_win" --install-dir "$1"
  wait_for_window "Tolva Setup" 90 >/dev/null || fail "no window"
  wait_for_tree_line "Tolva Setup" '^button|Install Tolva|' || fail "no Install Tolva button"
  access "Tolva Setup" press "Install Tolva" || fail "could not press Install Tolva"
  wait_for_tree_line "Tolva Setup" '^button|Try again|' || fail "no failure screen"
  wait_for_tree_line "Tolva Setup" "^text|That didn't work|" || fail "no failure heading"
  shown=$(failure_message "$tree")
  [ -n "$shown" ] || fail "no message under the failure's heading: $(grep '^text|' <<<"$tree")"
  access "Tolva Setup" press "Close" || fail "could not close the failure screen"
  code_of_runner 60
}
# One row of the table: a silent run with a log, then the same through the
# window; both end with the code, and the log's outcome line carries the
# window's message.
row() {
  local name=$1 expected=$2 folder=$3
  step "$name"
  run_for_code "$setup_win" --silent --install-dir "$folder" --log "$(wine_path "$work/logs/$name.log")"
  expect_code "$expected" "$name, silent"
  through_window "$folder"
  expect_code "$expected" "$name, through the window"
  grep -qF "exit code $expected: $shown" "$work/logs/$name.log" ||
    fail "$name: the log doesn't say what the window said ($shown): $(tail -n 1 "$work/logs/$name.log")"
  echo "$name: $expected, in the window's words: $shown"
}

# Tolva runs from the folder: its app holds on until told to let go.
running_build=$passive/app/$passive_build
echo "hold 120" >"$running_build/Tolva.exe.behaviour"
"$TOLVA_ROOT/scripts/wine-run" "$(wine_path "$running_build/Tolva.exe")" >/dev/null 2>&1 &
app_pid=$!
wait_for_file "$running_build/Tolva.exe.record" || fail "the app didn't start"
row "tolva-running" 15618 "$(wine_path "$passive")"
touch "$running_build/Tolva.exe.release"
wait_exit "$app_pid" 30 || true
rm -f "$running_build/Tolva.exe.behaviour"

# Another Setup holds the folder: a passive install whose pieces stall.
for piece in "$work"/release/downloads/chunks/*.gz; do
  server_rule "$port" "{\"path\": \"/downloads/chunks/$(basename "$piece")\", \"action\": \"stall_body\", \"bytes\": 20, \"seconds\": 120}"
done
busy=$work/busy/Tolva
"$TOLVA_ROOT/scripts/wine-run" "$setup_win" --passive --install-dir "$(wine_path "$busy")" >>"$work/setup.log" 2>&1 &
holder_pid=$!
for _ in $(seq 600); do
  compgen -G "$busy/app/*.partial" >/dev/null && break
  sleep 0.1
done
compgen -G "$busy/app/*.partial" >/dev/null || fail "the first Setup never began its download"
row "folder-busy" 1618 "$(wine_path "$busy")"
holder_window=$(xdotool search --name '^Tolva Setup$' 2>/dev/null | head -n 1 || true)
[ -n "$holder_window" ] && send_keys "$holder_window" alt+F4
wait_exit "$holder_pid" 60 || true
curl -sk --noproxy '*' -X POST "https://127.0.0.1:$port/_control/reset" >/dev/null

# A release that fails its checks: its pointer's signature is not one.
server_rule "$port" '{"path": "/downloads/rollout.json.sig", "action": "body", "body": "not a signature\n", "times": 100}'
row "bad-signature" 1620 "$(wine_path "$work/signature/Tolva")"
curl -sk --noproxy '*' -X POST "https://127.0.0.1:$port/_control/reset" >/dev/null

# A disk without room for the release.
small=$work/small
bash "$TOLVA_ROOT/tests/support/small_disk.sh" mount "$small"
mount -o remount,size=1m "$small"
DRIVER_AT_EXIT+=("bash '$TOLVA_ROOT/tests/support/small_disk.sh' unmount '$small'")
row "disk-full" 112 "$(wine_path "$small/Tolva")"

# The server can't be reached; a proxy with a password is named meanwhile,
# which no log may hold.
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
secret=Pr0xy-S3cret-$RANDOM
HTTPS_PROXY="http://deploy:$secret@127.0.0.1:9" run_for_code "$setup_win" --silent \
  --install-dir "$(wine_path "$work/proxied/Tolva")" --log "$(wine_path "$work/logs/proxied.log")"
expect_code 12029 "through an unreachable proxy"
grep -q "outcome: server unreachable, exit code 12029: " "$work/logs/proxied.log" || fail "the proxy run's log has no outcome"
if grep -rqF "$secret" "$work/logs"; then fail "a log holds the proxy's password"; fi
echo "the proxy's password is in no log"
row "unreachable" 12029 "$(wine_path "$work/unreachable/Tolva")"
start_release_server "$work/release" "$certs" "$port"

step "the system account"
TOLVA_TEST_OWN_ACCOUNT=S-1-5-18 run_for_code "$setup_win" --silent --install-dir "$(wine_path "$work/system/Tolva")"
expect_code 50 "as the system account, silent"
TOLVA_TEST_OWN_ACCOUNT=S-1-5-18 through_window "$(wine_path "$work/system/Tolva")"
expect_code 50 "as the system account, through the window"
[ ! -e "$work/system/Tolva" ] || fail "the system account's run touched the folder"
echo "refused: $shown"

step "bad command lines"
for line in "--silent --passive" "/S" "--silent --install-dir relative\\Tolva" "--silent --log" \
            "--passive --install-dir relative\\Tolva" "--uninstall --install-dir C:\\x"; do
  before=$(visible_windows)
  # shellcheck disable=SC2086
  run_for_code "$setup_win" $line
  expect_code 1639 "$line"
  [ "$(visible_windows)" = "$before" ] || fail "$line left a window"
done
# The reason goes to the console that started Setup, and --help lists the options there.
"$TOLVA_ROOT/scripts/wine-run" "$setup" --silent --passive >/dev/null 2>"$work/said" </dev/null || true
tr -d '\r' <"$work/said" | grep -qxF -- "--silent and --passive can't be given together." ||
  fail "no reason on the console: $(cat "$work/said")"
"$TOLVA_ROOT/scripts/wine-run" "$setup" --help >"$work/helped" 2>/dev/null </dev/null
grep -q -- "--install-dir FOLDER" "$work/helped" || fail "--help printed: $(cat "$work/helped")"
echo "1639 for each, with the reason on the console"

step "cancelled and not installed"
start_for_code "$setup_win"
window=$(wait_for_window "Tolva Setup" 90) || fail "no window"
wait_for_tree_line "Tolva Setup" '^button|Install Tolva|' || fail "no welcome screen"
send_keys "$window" alt+F4
code_of_runner 60
expect_code 1602 "a window closed before a run"
mkdir -p "$work/empty"
cp "$setup" "$work/empty/Tolva.exe"
run_for_code "$(wine_path "$work/empty/Tolva.exe")" --uninstall --silent
expect_code 1605 "an uninstall where nothing is installed"
echo "1602 and 1605"

step "silent uninstall with the downloaded Setup"
# The entry names the passive install, the last that got as far as registering.
run_for_code "$setup_win" --uninstall --silent
expect_code 0 "the downloaded Setup's uninstall"
[ -z "$(entry DisplayName)" ] || fail "the Apps & features entry stayed"
wait_gone "$passive" 60 || fail "clean-up left the passive install's folder"
echo "uninstalled the registered install"

step "Wine's heap checker"
if grep -E '(warn|err):heap' "$work/setup.log" >&2; then fail "Wine's heap checker reported the faults above"; fi
echo "no heap fault in any run of Setup"
