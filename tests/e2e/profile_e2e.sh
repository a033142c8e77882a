#!/usr/bin/env bash
# Setup for a user whose name is not in Latin letters, under Wine and Xvfb:
# the profile's desktop, local application data and temporary folder lie
# below C:\users\Ελένη Андрей 王芳 Ann O'Lee 😀 (Greek, Cyrillic and Chinese,
# spaces, an apostrophe and a character beyond the 16-bit plane), its Start
# menu on another drive.
# Setup started as another account than the desktop's says so and writes
# nothing. Through the window, driven by accessibility: an install into the profile,
# a launch of the app, a repair, an uninstall and its clean-up; the shortcuts'
# targets and the Apps & features entry are read back byte for byte. Then the
# same profile with its local application data 200 characters deep and a
# build whose deepest file lies past 260 and past 400 characters, and a
# desktop folder that is gone (the install), then one on a read-only mount
# (the update): an install, an update and an uninstall with its clean-up. The
# desktop of the first part lies on a file server (\\fileserver\profiles).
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
# A read-only desktop an earlier run couldn't unmount.
if mountpoint -q "$work/drive-d/Locked/Desktop" 2>/dev/null; then umount "$work/drive-d/Locked/Desktop"; fi
rm -rf "$work"
mkdir -p "$work/app" "$work/release" "$HOME"
start_display
boot_own_wine_prefix
set_wine_direct_connection "$WINEPREFIX"
unix_profile="$WINEPREFIX/drive_c/users/$name"
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
wine reg add "$shell_folders" /v "Local AppData" /t REG_EXPAND_SZ /d "$profile\\AppData\\Local" /f >/dev/null 2>&1
mkdir -p "$unix_profile/AppData/Local"
# The desktop on a file server, as folder redirection puts it; Wine serves
# \\fileserver\profiles from a folder of the test.
mkdir -p "$work/fileserver/profiles/$name/Desktop" "$WINEPREFIX/dosdevices/unc/fileserver"
ln -sfn "$work/fileserver/profiles" "$WINEPREFIX/dosdevices/unc/fileserver/profiles"
desktop="\\\\fileserver\\profiles\\$name\\Desktop"
unix_desktop="$work/fileserver/profiles/$name/Desktop"
wine reg add "$shell_folders" /v Desktop /t REG_EXPAND_SZ /d "$desktop" /f >/dev/null 2>&1
# The Start menu moved to another drive, as a company's roaming profile may
# put it.
mkdir -p "$work/drive-d/$name/Start Menu/Programs"
ln -sfn "$work/drive-d" "$WINEPREFIX/dosdevices/d:"
programs="D:\\$name\\Start Menu\\Programs"
unix_programs="$work/drive-d/$name/Start Menu/Programs"
wine reg add "$shell_folders" /v Programs /t REG_EXPAND_SZ /d "$programs" /f >/dev/null 2>&1
for variable in TEMP TMP; do
  wine reg add 'HKCU\Environment' /v "$variable" /t REG_EXPAND_SZ /d "$profile\\AppData\\Local\\Temp" /f >/dev/null 2>&1
done
mkdir -p "$unix_profile/AppData/Local/Temp"
wineserver -w

# Publishes $work/app as the live release of version $1.
publish_version() {
  "$TOLVA_ROOT/scripts/wine-run" "$publish" --sign "$(wine_path "$certs/release-signing")" \
    "$(wine_path "$work/app")" "$(wine_path "$work/release")" "$1" >/dev/null
}
cp "$stand_in" "$work/app/Tolva.exe"
printf 'data of the release\n' >"$work/app/data.txt"
publish_version 4.2.0
start_release_server "$work/release" "$certs" "$port"

folder="$profile\\AppData\\Local\\Programs\\Tolva"
unix_folder="$unix_profile/AppData/Local/Programs/Tolva"
root_exe="$folder\\Tolva.exe"

step "started as another account"
# Setup runs as this prefix's only account; the test names another as the
# one signed in to the desktop (a test build's stand-in for a second account).
signed_in="Ελένη"
other_session() {
  TOLVA_TEST_SESSION_ACCOUNT="S-1-5-21-0-0-0-1001 $signed_in" "$TOLVA_ROOT/scripts/wine-run" "$setup" "$@" \
    >>"$work/setup.log" 2>&1
}
expect_other_account_screen() {
  wait_for_tree_line -F "Tolva Setup" "You're signed in to Windows as $signed_in, but Setup was started as" ||
    fail "no word that Setup runs as another account: $(grep '^text' <<<"$tree")"
  grep -qF "so Tolva would be installed for" <<<"$tree" || fail "the screen doesn't say what would happen"
  if grep -q '^button|Install Tolva|' <<<"$tree"; then fail "the install is offered to the other account"; fi
}
# Without a desktop shell to start under, Setup can only say so.
other_session &
other_pid=$!
wait_for_window "Tolva Setup" 90 >/dev/null
expect_other_account_screen
if grep -q "^button|Start as $signed_in|" <<<"$tree"; then fail "a start as $signed_in is offered with no shell"; fi
access "Tolva Setup" press "Close" || fail "could not press Close"
# Nothing was done for anyone: cancelled.
expect_exit "$other_pid" 1602 30 "Close"
# With one, the plain start: Setup starts again under the shell, as the
# desktop's user, and ends.
"$TOLVA_ROOT/scripts/wine-run" "$reader" shell "$(basename "$setup")" >"$work/shell.out" 2>/dev/null &
shell_pid=$!
for _ in $(seq 300); do grep -q ready "$work/shell.out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/shell.out" || fail "the stand-in shell didn't start"
other_session &
other_pid=$!
wait_for_window "Tolva Setup" 90 >/dev/null
expect_other_account_screen
access "Tolva Setup" press "Start as $signed_in" || fail "could not press Start as $signed_in"
wait_exit "$other_pid" 30 || fail "Setup ended with $? after starting again"
wait_exit "$shell_pid" 60 || fail "no Setup was started under the shell"
grep -qiF "$(basename "$setup")" "$work/shell.out" || fail "the shell saw no Setup: $(cat "$work/shell.out")"
# The new Setup, as this test still names another account, says so too.
wait_for_window "Tolva Setup" 90 >/dev/null
expect_other_account_screen
access "Tolva Setup" press "Close" || fail "could not press Close in the new Setup"
for _ in $(seq 300); do
  [ -z "$(xdotool search --name '^Tolva Setup$' 2>/dev/null)" ] && break
  sleep 0.1
done
[ -z "$(xdotool search --name '^Tolva Setup$' 2>/dev/null)" ] || fail "the new Setup's window stayed"
[ ! -e "$unix_profile/AppData/Local/Programs" ] || fail "Setup wrote into the profile"
if reader entry InstallLocation >/dev/null; then fail "Setup wrote an Apps & features entry"; fi
echo "Setup said it runs as another account, wrote nothing, and started again under the shell"

step "install into the profile"
install_into "$folder"
build=$(tr -d '\n' <"$unix_folder/current") || fail "nothing was installed in the profile"
[ -f "$unix_folder/app/$build/data.txt" ] || fail "the build's files are missing"
wait_for_file "$unix_folder/app/$build/Tolva.exe.record" || fail "the app was not started"
echo "installed build $build into $folder"

step "what Setup wrote, read back"
expect_same() { [ "$1" = "$2" ] || fail "$3: \"$1\", not \"$2\""; }
[ -f "$unix_desktop/Tolva.lnk" ] || fail "no desktop shortcut on the file server"
for link in "$desktop\\Tolva.lnk" "$programs\\Tolva.lnk"; do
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

step "update"
printf 'data of the next release\n' >"$work/app/data.txt"
publish_version 4.2.1
install_into "$folder"
updated=$(tr -d '\n' <"$unix_folder/current")
[ "$updated" != "$build" ] || fail "the update didn't change the build"
echo "updated to build $updated"

step "uninstall and clean-up"
uninstall_and_clean_up "$root_exe" "$unix_folder"
[ ! -e "$unix_desktop/Tolva.lnk" ] || fail "the desktop shortcut on the file server is left"
[ ! -e "$unix_programs/Tolva.lnk" ] || fail "the Start-menu shortcut is left"
if reader entry InstallLocation >/dev/null; then fail "the entry is left"; fi
# The clean-up copy ran from the profile's temporary folder, where it stays.
compgen -G "$unix_profile/AppData/Local/Temp/tolva-uninstall-*" >/dev/null ||
  fail "the clean-up copy wasn't made in the profile's temporary folder"
echo "uninstalled and cleaned up"

step "long paths"
# Local application data 185 characters from the drive's root, so the build's
# program lies at 255: past the limit of what Windows starts (248), so Setup
# starts it through its short (8.3) name, and short of MAX_PATH. Past MAX_PATH
# the start can't be tested under Wine: its CreateProcess expands the short
# name into a buffer of MAX_PATH and, when the long name doesn't fit, goes on
# with whatever that buffer held (kernelbase's create_process_params ignores
# GetLongPathNameW's answer), so whether the program starts is luck.
# The temporary folder stays where it was: a clean-up copy below the deep
# folder lies past the limit too, and Wine's short names for these folders
# can't be started (CreateProcess: file not found).
long_local="$profile\\AppData"
while [ $((${#long_local} + 25)) -le 165 ]; do long_local="$long_local\\Local settings kept deep"; done
long_local="$long_local\\$(printf 'x%.0s' $(seq $((185 - ${#long_local} - 1))))"
[ ${#long_local} -eq 185 ] || fail "the long folder is ${#long_local} characters"
unix_long_local="$WINEPREFIX/drive_c/$(tr '\\' / <<<"${long_local#C:\\}")"
wine reg add "$shell_folders" /v "Local AppData" /t REG_EXPAND_SZ /d "$long_local" /f >/dev/null 2>&1
mkdir -p "$unix_long_local"
# And a desktop folder that isn't there any more: the install goes on
# without its shortcut.
wine reg add "$shell_folders" /v Desktop /t REG_EXPAND_SZ /d "D:\\Gone\\Desktop" /f >/dev/null 2>&1
wineserver -w
# A file whose full path is some 380 characters long, and one of some 630
# (the manifest allows 400 in the build itself).
deep="deep"
while [ ${#deep} -lt 350 ]; do deep="$deep/a folder of the build at some depth"; done
middle=$(cut -d/ -f1-4 <<<"$deep")
mkdir -p "$work/app/$deep" "$work/app/$middle"
printf 'deepest, first\n' >"$work/app/$deep/file.txt"
printf 'middle\n' >"$work/app/$middle/file.txt"
publish_version 4.3.0
long_folder="$long_local\\Programs\\Tolva"
unix_long_folder="$unix_long_local/Programs/Tolva"
install_into "$long_folder"
build=$(tr -d '\n' <"$unix_long_folder/current") || fail "nothing was installed in the long folder"
windows_deep="$long_folder\\app\\$build\\$(tr / '\\' <<<"$deep")\\file.txt"
windows_middle="$long_folder\\app\\$build\\$(tr / '\\' <<<"$middle")\\file.txt"
echo "the deepest files: ${#windows_middle} and ${#windows_deep} characters"
[ ${#windows_middle} -gt 260 ] && [ ${#windows_deep} -gt 400 ] || fail "the deep files aren't deep enough"
windows_program="$long_folder\\app\\$build\\Tolva.exe"
[ ${#windows_program} -gt 248 ] && [ ${#windows_program} -lt 260 ] ||
  fail "the build's program is ${#windows_program} characters, not between the start limit and MAX_PATH"
[ "$(cat "$unix_long_folder/app/$build/$deep/file.txt")" = "deepest, first" ] || fail "the deepest file is wrong"
[ -f "$unix_long_folder/app/$build/$middle/file.txt" ] || fail "the middle file is missing"
# The build's program lies past the start limit too.
wait_for_file "$unix_long_folder/app/$build/Tolva.exe.record" || fail "the app in the long folder was not started"
[ -e "$unix_programs/Tolva.lnk" ] || fail "no Start-menu shortcut for the long folder"
[ ! -e "$work/drive-d/Gone" ] || fail "a desktop folder was made where there was none"
echo "installed build $build with its deepest file, and the app started"

# The update with a desktop Setup can't write: a folder on a read-only mount.
locked_desktop="$work/drive-d/Locked/Desktop"
mkdir -p "$locked_desktop"
mount --bind "$locked_desktop" "$locked_desktop"
DRIVER_AT_EXIT+=("umount '$locked_desktop'")
mount -o remount,bind,ro "$locked_desktop"
if touch "$locked_desktop/probe" 2>/dev/null; then fail "the locked desktop can be written"; fi
wine reg add "$shell_folders" /v Desktop /t REG_EXPAND_SZ /d "D:\\Locked\\Desktop" /f >/dev/null 2>&1
wineserver -w
printf 'deepest, second\n' >"$work/app/$deep/file.txt"
publish_version 4.3.1
install_into "$long_folder"
updated=$(tr -d '\n' <"$unix_long_folder/current")
[ "$updated" != "$build" ] || fail "the update didn't change the build"
[ -z "$(ls -A "$locked_desktop")" ] || fail "something was written on the locked desktop"
[ "$(cat "$unix_long_folder/app/$updated/$deep/file.txt")" = "deepest, second" ] || fail "the updated deepest file is wrong"
echo "updated to build $updated"

uninstall_and_clean_up "$long_folder\\Tolva.exe" "$unix_long_folder"
echo "uninstalled and cleaned up the long folder"
