#!/usr/bin/env bash
# Setup for a user whose name is not in Latin letters, under Wine and Xvfb:
# the profile's desktop, Start menu, local application data and temporary
# folder all lie below C:\users\Ελένη Андрей 王芳 Ann O'Lee 😀 (Greek, Cyrillic
# and Chinese, spaces, an apostrophe and a character beyond the 16-bit plane).
# Through the window, driven by accessibility: an install into the profile,
# a launch of the app, a repair, an uninstall and its clean-up; the shortcuts'
# targets and the Apps & features entry are read back byte for byte.
# Usage: profile_e2e.sh SETUP_EXE CLIENT_EXE READER_EXE STAND_IN_EXE PUBLISH_EXE CERT_DIR PORT WORK_DIR
set -euo pipefail
setup=$1 client=$2 reader=$3 stand_in=$4 publish=$5 certs=$6 port=$7 work=$8
source "$(dirname "$0")/../../scripts/lib.sh"
export_build_env
source "$(dirname "$0")/window_driver.sh"
# Wine reads its programs' arguments and environment in the locale's
# character set: UTF-8 here, or the name would arrive as question marks.
export LC_ALL=C.UTF-8
ACCESS_CLIENT=$client

use_own_wine_prefix "$work"
reader() { "$TOLVA_ROOT/scripts/wine-run" "$reader" "$@" 2>/dev/null | tr -d '\r'; }

name="Ελένη Андрей 王芳 Ann O'Lee 😀"
profile="C:\\users\\$name"
rm -rf "$work"
mkdir -p "$work/app" "$work/release" "$HOME"
start_display
wineboot -i >/dev/null 2>&1
set_wine_direct_connection "$WINEPREFIX"
unix_profile="$WINEPREFIX/drive_c/users/$name"
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
for folder in "Desktop=Desktop" "Programs=AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs" \
              "Local AppData=AppData\\Local"; do
  wine reg add "$shell_folders" /v "${folder%%=*}" /t REG_EXPAND_SZ /d "$profile\\${folder#*=}" /f >/dev/null 2>&1
  mkdir -p "$unix_profile/$(tr '\\' / <<<"${folder#*=}")"
done
for variable in TEMP TMP; do
  wine reg add 'HKCU\Environment' /v "$variable" /t REG_EXPAND_SZ /d "$profile\\AppData\\Local\\Temp" /f >/dev/null 2>&1
done
mkdir -p "$unix_profile/AppData/Local/Temp"
wineserver -w

cp "$stand_in" "$work/app/Tolva.exe"
printf 'data of the release\n' >"$work/app/data.txt"
"$TOLVA_ROOT/scripts/wine-run" "$publish" --sign "$(wine_path "$certs/release-signing")" \
  "$(wine_path "$work/app")" "$(wine_path "$work/release")" 4.2.0 >/dev/null
start_release_server "$work/release" "$certs" "$port"

folder="$profile\\AppData\\Local\\Programs\\Tolva"
unix_folder="$unix_profile/AppData/Local/Programs/Tolva"
root_exe="$folder\\Tolva.exe"

step "install into the profile"
"$TOLVA_ROOT/scripts/wine-run" "$setup" >>"$work/setup.log" 2>&1 &
setup_pid=$!
wait_for_window "Tolva Setup" 90 >/dev/null
wait_for_tree_line "Tolva Setup" '^button|Install Tolva|' || fail "no welcome screen"
access "Tolva Setup" set "Install in" "$folder" || fail "could not set the folder"
wait_for_tree_line -F "Tolva Setup" "edit|Install in|focusable|$folder|" ||
  fail "the folder field doesn't hold the name: $(grep '^edit' <<<"$tree")"
access "Tolva Setup" press "Install Tolva" || fail "could not press Install Tolva"
wait_exit "$setup_pid" 120 || fail "Setup ended with $? after the install"
build=$(tr -d '\n' <"$unix_folder/current") || fail "nothing was installed in the profile"
[ -f "$unix_folder/app/$build/data.txt" ] || fail "the build's files are missing"
wait_for_file "$unix_folder/app/$build/Tolva.exe.record" || fail "the app was not started"
echo "installed build $build into $folder"

step "what Setup wrote, read back"
expect_same() { [ "$1" = "$2" ] || fail "$3: \"$1\", not \"$2\""; }
for link in "$profile\\Desktop\\Tolva.lnk" "$profile\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Tolva.lnk"; do
  read_back=$(reader shortcut "$link") || fail "no shortcut $link"
  expect_same "$(sed -n 1p <<<"$read_back")" "$root_exe" "the target of $link"
  expect_same "$(sed -n 2p <<<"$read_back")" "$folder" "the working folder of $link"
done
expect_same "$(reader entry InstallLocation)" "$folder" "the entry's InstallLocation"
expect_same "$(reader entry DisplayIcon)" "$root_exe" "the entry's DisplayIcon"
expect_same "$(reader entry UninstallString)" "\"$root_exe\" --uninstall" "the entry's UninstallString"
echo "shortcuts and entry name the profile's folder exactly"

step "launch through the root executable"
records=$(wc -l <"$unix_folder/app/$build/Tolva.exe.record")
"$TOLVA_ROOT/scripts/wine-run" "$root_exe" --from-the-test >/dev/null 2>&1 || fail "the launcher failed"
for _ in $(seq 300); do
  [ "$(wc -l <"$unix_folder/app/$build/Tolva.exe.record")" -gt "$records" ] && break
  sleep 0.1
done
[ "$(wc -l <"$unix_folder/app/$build/Tolva.exe.record")" -gt "$records" ] || fail "the launcher didn't start the app"
echo "the launcher started the app"

step "repair"
rm "$unix_folder/app/$build/Tolva.exe"
"$TOLVA_ROOT/scripts/wine-run" "$root_exe" >>"$work/setup.log" 2>&1 &
repair_pid=$!
wait_for_window "Tolva Setup" 90 >/dev/null
wait_for_tree_line "Tolva Setup" '^button|Repair Tolva|' || fail "no repair screen"
access "Tolva Setup" press "Repair Tolva" || fail "could not press Repair Tolva"
wait_exit "$repair_pid" 120 || fail "the repair ended with $?"
build=$(tr -d '\n' <"$unix_folder/current")
[ -f "$unix_folder/app/$build/Tolva.exe" ] || fail "the repair didn't bring the app back"
echo "repaired"

step "uninstall and clean-up"
"$TOLVA_ROOT/scripts/wine-run" "$root_exe" --uninstall >>"$work/setup.log" 2>&1 &
uninstall_pid=$!
wait_for_window "Uninstall Tolva" 90 >/dev/null
wait_for_tree_line "Uninstall Tolva" '^button|Uninstall|' || fail "no confirmation"
access "Uninstall Tolva" press "Uninstall" || fail "could not press Uninstall"
wait_for_tree_line "Uninstall Tolva" '^button|Close|' || fail "the uninstall did not finish"
access "Uninstall Tolva" press "Close" || fail "could not press Close"
wait_exit "$uninstall_pid" 60 || fail "the uninstall window ended with $?"
wait_gone "$unix_folder" 60 || fail "clean-up left the install folder"
[ ! -e "$unix_profile/Desktop/Tolva.lnk" ] || fail "the desktop shortcut is left"
[ ! -e "$unix_profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tolva.lnk" ] || fail "the Start-menu shortcut is left"
if reader entry InstallLocation >/dev/null; then fail "the entry is left"; fi
# The clean-up copy ran from the profile's temporary folder, where it stays.
compgen -G "$unix_profile/AppData/Local/Temp/tolva-uninstall-*" >/dev/null ||
  fail "the clean-up copy wasn't made in the profile's temporary folder"
echo "uninstalled and cleaned up"
