#!/usr/bin/env bash
# The real window in German and in Japanese under Wine and Xvfb: a failure
# (the server not listening) in German with its unchanged exit code; an install
# through the German window, read through accessibility from another process
# in German, with the entry's Language value German's locale id; then the
# uninstall through the Japanese window, its tree in Japanese. Prints every
# tree it read and keeps a screenshot of each window.
# Usage: language_e2e.sh SETUP_EXE CLIENT_EXE STAND_IN_EXE PUBLISH_EXE CERT_DIR PORT WORK_DIR
set -euo pipefail
setup=$1 client=$2 stand_in=$3 publish=$4 certs=$5 port=$6 work=$7
source "$(dirname "$0")/../../scripts/lib.sh"
export_build_env
source "$(dirname "$0")/window_driver.sh"

use_own_wine_prefix "$work"
ACCESS_CLIENT=$client
expect_line() { sed 's/|[0-9]*x[0-9]*$//' <<<"$1" | grep -qxF -- "$2" || fail "missing from the tree: $2"; }
entry_language() {
  wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolva' /v Language 2>/dev/null |
    tr -d '\r' | awk '$1 == "Language" { print $3 }'
}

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
folder=$work/install/Tolva

step "a failure in German, with nothing listening on the server's port"
mkdir -p "$work/unreached"
"$TOLVA_ROOT/scripts/wine-run" "$setup" --lang de --install-dir "$(wine_path "$work/unreached/Tolva")" \
  --log "$(wine_path "$work/unreached/setup.log")" >>"$work/setup.log" 2>&1 &
setup_pid=$!
wait_for_window "Tolva-Setup" 90 >/dev/null || fail "no German window"
wait_for_tree_line "Tolva-Setup" '^button|Tolva installieren|' || fail "no German install button: $tree"
access "Tolva-Setup" press "Tolva installieren" || fail "could not press the install button"
wait_for_tree_line "Tolva-Setup" '^button|Erneut versuchen|' || fail "no German failure screen: $tree"
printf '== failure, German\n%s\n' "$tree" >&2
expect_line "$tree" "text|Das hat nicht geklappt|readonly|"
expect_line "$tree" "text|127.0.0.1:$port ist nicht erreichbar: Verbindung fehlgeschlagen.|readonly|"
expect_line "$tree" "text|Prüfen Sie, ob dieser Computer mit dem Internet verbunden ist, und versuchen Sie es dann erneut.|readonly|"
screenshot "$work/shots/failure-de.png"
access "Tolva-Setup" press "Schließen" || fail "could not press Close"
# The words are German; the exit code is an unreachable release's, as in English.
expect_exit "$setup_pid" 12029 60 "the German failure"
grep -qF "Couldn't reach 127.0.0.1:$port: connection failed." "$work/unreached/setup.log" ||
  fail "the log doesn't keep the failure in English: $(tail -n 5 "$work/unreached/setup.log")"
echo "the unreachable server failed in German with 12029"

start_release_server "$work/release" "$certs" "$port"

step "install through the German window"
"$TOLVA_ROOT/scripts/wine-run" "$setup" --lang de --install-dir "$(wine_path "$folder")" >>"$work/setup.log" 2>&1 &
setup_pid=$!
wait_for_window "Tolva-Setup" 90 >/dev/null || fail "no German window"
wait_for_tree_line "Tolva-Setup" '^button|Tolva installieren|' || fail "no German install button: $tree"
printf '== welcome, German\n%s\n' "$tree" >&2
expect_line "$tree" "text|Willkommen bei Tolva|readonly|"
expect_line "$tree" "checkbox|Verknüpfung auf dem Desktop anlegen|focusable checked|"
grep -q '^edit|Installieren in|' <<<"$tree" || fail "the folder field isn't named in German"
screenshot "$work/shots/welcome-de.png"
access "Tolva-Setup" press "Tolva installieren" || fail "could not press the install button"
wait_exit "$setup_pid" 120 || fail "Setup ended with $? after the German install"
[ -f "$folder/current" ] || fail "the German install made no build current"
[ "$(entry_language)" = 0x407 ] || fail "the entry's Language is $(entry_language), not German's 0x407"
echo "installed in German; the entry's Language is 0x407"

step "uninstall through the Japanese window"
"$TOLVA_ROOT/scripts/wine-run" "$folder/Tolva.exe" --uninstall --lang ja >>"$work/setup.log" 2>&1 &
uninstall_pid=$!
title="Tolva のアンインストール"
wait_for_window "$title" 90 >/dev/null || fail "no Japanese window"
wait_for_tree_line "$title" '^button|アンインストール|' || fail "no Japanese uninstall button: $tree"
printf '== confirm, Japanese\n%s\n' "$tree" >&2
expect_line "$tree" "text|Tolva をアンインストールしますか？|readonly|"
grep -q '^button|Tolva を残す|' <<<"$tree" || fail "no Japanese keep button"
screenshot "$work/shots/confirm-ja.png"
access "$title" press "アンインストール" || fail "could not press the uninstall button"
wait_for_tree_line "$title" '^button|閉じる|' || fail "the Japanese uninstall did not finish: $tree"
expect_line "$tree" "text|Tolva をアンインストールしました。またお会いしましょう！|readonly|"
screenshot "$work/shots/uninstalled-ja.png"
access "$title" press "閉じる" || fail "could not press Close"
wait_exit "$uninstall_pid" 60 || fail "the uninstall window ended with $?"
wait_gone "$folder" 60 || fail "clean-up left the install folder"
echo "uninstalled in Japanese"
