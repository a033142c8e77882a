# Shell functions that drive the Setup window from outside, for the
# end-to-end test, the demo and the screenshots: a virtual display, the local
# release server, and the keyboard through xdotool. Sourced, not run.

TOLVA_ROOT=${TOLVA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
DRIVER_PIDS=()

# Commands that stop what a test started outside its own children.
DRIVER_AT_EXIT=()
driver_cleanup() {
  local pid command
  for pid in "${DRIVER_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${DRIVER_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  for command in "${DRIVER_AT_EXIT[@]}"; do eval "$command" || true; done
  DRIVER_PIDS=() DRIVER_AT_EXIT=()
}

# A Wine prefix of the test's own under WORK: a fresh registry, Start menu and
# desktop, and a wineserver that draws on the test's display only. Wine links
# the user's Desktop to $HOME, so HOME moves inside the test too. Everything
# the driver started goes when the script exits.
use_own_wine_prefix() {
  WINEPREFIX=$1/prefix
  HOME=$1/home
  export WINEPREFIX HOME
  trap 'wineserver -k 2>/dev/null || true; driver_cleanup; rm -rf "$WINEPREFIX"' EXIT
}

# Boots the test's own prefix: a copy of a prefix that wineboot made once for
# this Wine and this user in the cache (wineboot takes a quarter of a minute
# on two cores, the copy a fraction of a second), its proxy settings made
# direct, with the user's folders that Wine links to HOME pointed at the
# test's own HOME.
boot_own_wine_prefix() {
  local template made home_was link target
  template="$TOLVA_CACHE/wine-booted-prefix-$(debian_version_of wine64)-$(id -un | sha256sum | cut -c1-12)"
  if [ ! -f "$template/done" ]; then
    made=$(mktemp -d "$TOLVA_CACHE/wine-booted-prefix.XXXXXX")
    mkdir -p "$made/home"
    (
      export WINEPREFIX="$made/prefix" HOME="$made/home" WINEARCH=win64 WINEDEBUG=-all DISPLAY=''
      wineboot -i >/dev/null 2>&1
      wineserver -w
      set_wine_direct_connection "$WINEPREFIX"
    ) || { rm -rf "$made"; return 1; }
    echo "$made/home" >"$made/home-was"
    touch "$made/done"
    # Another test may have made it meanwhile: either copy will do.
    mv -T "$made" "$template" 2>/dev/null || rm -rf "$made"
  fi
  home_was=$(cat "$template/home-was")
  rm -rf "$WINEPREFIX"
  cp -a "$template/prefix" "$WINEPREFIX"
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    [ -L "$link" ] || continue
    target=$(readlink "$link")
    case $target in "$home_was" | "$home_was"/*) ln -sfn "$HOME${target#"$home_was"}" "$link" ;; esac
  done
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "-- $*"; }
# A busy Wine server has been seen to answer winepath with nothing: ask again
# rather than hand a program an empty path.
wine_path() {
  local path attempt
  for attempt in 1 2 3; do
    path=$(winepath -w "$1" 2>/dev/null)
    [ -z "$path" ] || { printf '%s\n' "$path"; return 0; }
  done
  echo "winepath gave no path for $1" >&2
  return 1
}

# Starts Xvfb on a free display (1024x768 unless given) and exports DISPLAY.
# The server keeps its root window's properties (the display scale that the
# pixel test sets) when its last client goes.
start_display() {
  local file size=${1:-1024x768}
  file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$file" 2>/dev/null &
  DRIVER_PIDS+=($!)
  for _ in $(seq 100); do
    [ -s "$file" ] && break
    sleep 0.1
  done
  local number
  number=$(head -n 1 "$file")
  rm -f "$file"
  [ -n "$number" ] || { echo "Xvfb did not start" >&2; return 1; }
  DISPLAY=:$number
  export DISPLAY
}

# Serves a release folder over HTTPS on 127.0.0.1 at a fixed port.
start_release_server() {
  local folder=$1 certs=$2 port=$3 ready
  ready=$(mktemp)
  python3 "$TOLVA_ROOT/tools/test_server.py" --root "$folder" --certs "$certs" --port "$port" \
    --ignore-stdin >"$ready" </dev/null &
  DRIVER_PIDS+=($!)
  for _ in $(seq 100); do
    grep -q '^ready' "$ready" && break
    sleep 0.1
  done
  grep -q '^ready' "$ready" || { echo "the release server did not start" >&2; return 1; }
  # Its plain-HTTP port, for what Windows fetches itself (a proxy script).
  read -r _ _ _ _ _ _ RELEASE_SERVER_PLAIN_PORT <"$ready"
  rm -f "$ready"
}

# The accessibility client (tests/fixtures/access_client.cpp, ACCESS_CLIENT)
# on the window titled $1: "tree", "press NAME" or "set NAME TEXT".
access() { "$TOLVA_ROOT/scripts/wine-run" "$ACCESS_CLIENT" "$@" 2>/dev/null | tr -d '\r'; }

# Reads the window's tree (into `tree`) until a line matches the pattern (a
# regular expression; with -F before the title, text to find as it stands),
# for up to 30 s.
wait_for_tree_line() {
  local how=(-q)
  if [ "$1" = -F ]; then how=(-qF); shift; fi
  local title=$1 pattern=$2
  for _ in $(seq 150); do
    tree=$(access "$title" tree) || true
    grep "${how[@]}" -- "$pattern" <<<"$tree" && return 0
    sleep 0.2
  done
  return 1
}

# Waits up to 20 s for a file to appear.
wait_for_file() {
  for _ in $(seq 200); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# Internet Options of the test's prefix: the manual proxy, its exceptions and
# a proxy script's address (each may be empty), written as the binary record
# Windows keeps under Connections; detection on the network stays off.
set_proxy_settings() {
  local hex
  hex=$(python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
proxy, bypass, script = sys.argv[1:4]
record = struct.pack("<III", 0x46, 1, 1 | (2 if proxy else 0) | (4 if script else 0))
for text in (proxy, bypass, script):
    record += struct.pack("<I", len(text.encode())) + text.encode()
print((record + bytes(32)).hex())
PY
)
  wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections' \
    /v DefaultConnectionSettings /t REG_BINARY /d "$hex" /f >/dev/null 2>&1
}

# POSTs a fault rule to the release server.
server_rule() {
  local port=$1 json=$2
  curl -sk --noproxy '*' -X POST --data "$json" "https://127.0.0.1:$port/_control/rule" >/dev/null
}

# The id of the window whose title is exactly $1, waiting up to $2 seconds.
wait_for_window() {
  local title=$1 seconds=${2:-60} id
  for _ in $(seq $((seconds * 10))); do
    id=$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "no window \"$title\" after $seconds s" >&2
  return 1
}

# Keys to the window (given to xdotool key, one by one).
send_keys() {
  local window=$1
  shift
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  local key
  for key in "$@"; do
    xdotool key --clearmodifiers "$key"
    sleep 0.3
  done
}

type_text() {
  local window=$1 text=$2
  xdotool windowfocus "$window"
  xdotool type --delay 20 -- "$text"
  sleep 0.3
}

# A picture of the whole display.
screenshot() {
  import -display "$DISPLAY" -window root "$1"
}

# Setup's exit code as a Unix parent of Wine sees it: its lowest eight bits.
low_byte() { echo $(($1 % 256)); }

# Waits for process $1 (up to $3 seconds) and fails unless it ended with
# Setup's exit code $2, as Wine hands it on; $4 says after what.
expect_exit() {
  local status=0
  wait_exit "$1" "$3" || status=$?
  [ "$status" = "$(low_byte "$2")" ] || fail "Setup ended with $status, not $2 ($(low_byte "$2")), after $4"
}

# Waits up to $2 seconds for process $1 to end; its exit code, or 124.
wait_exit() {
  local pid=$1 seconds=$2
  for _ in $(seq $((seconds * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      local status=0
      wait "$pid" || status=$?
      return $status
    fi
    sleep 0.1
  done
  return 124
}

# Waits up to $2 seconds for the path $1 to disappear; fails if it stays.
wait_gone() {
  local path=$1 seconds=$2
  for _ in $(seq $((seconds * 10))); do
    [ -e "$path" ] || return 0
    sleep 0.1
  done
  return 1
}

# A picture of one window's client area.
window_shot() {
  local window=$1 out=$2 x y w h
  eval "$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print "x=" $4}
    /Absolute upper-left Y/ {print "y=" $4} /Width:/ {print "w=" $2} /Height:/ {print "h=" $2}')"
  import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" +repage "$out"
}

# The same once the window has been drawn and holds still: shots until one
# has more than one colour and the next is the same, within $3 seconds (30
# unless given). For a window whose picture doesn't move.
window_shot_when_drawn() {
  local window=$1 out=$2 limit=${3:-30} deadline next
  deadline=$(($(date +%s) + limit))
  next=$(mktemp --suffix=.png)
  window_shot "$window" "$out"
  while [ "$(date +%s)" -lt "$deadline" ]; do
    sleep 0.2
    window_shot "$window" "$next"
    if [ "$(identify -format %k "$next")" -gt 1 ] &&
      [ "$(compare -metric AE "$out" "$next" null: 2>&1 || true)" = 0 ]; then
      rm -f "$next"
      return 0
    fi
    mv "$next" "$out"
  done
  rm -f "$next"
  echo "the window wasn't drawn within $limit s" >&2
  return 1
}

# Starts the Setup program $1 (its output appended to $work/setup.log), sets
# the folder field to $3 when given, and presses the button $2, all by
# accessibility. Sets result to "ok SECONDS" when Setup ended on its own after
# the run, or to "failed SECONDS MESSAGE" when it showed its failure screen,
# which is then closed.
# The failure's own message in a failure screen's tree: the text under the
# heading, before any line of advice.
failure_message() {
  grep '^text|' <<<"$1" | cut -d'|' -f2 | awk 'found { print; exit } $0 == "That didn'"'"'t work" { found = 1 }'
}

run_in_window() {
  local program=$1 button=$2 folder=${3:-} started=$SECONDS message
  "$TOLVA_ROOT/scripts/wine-run" "$program" >>"$work/setup.log" 2>&1 &
  local setup_pid=$!
  if ! wait_for_window "Tolva Setup" 90 >/dev/null; then
    echo "running: $(ps -eo pid,etime,args | grep -i '\.exe' | grep -v grep)"
    tail -n 20 "$work/setup.log"
    fail "no window for $button"
  fi
  wait_for_tree_line "Tolva Setup" "^button|$button|" || fail "no $button button"
  if [ -n "$folder" ]; then
    access "Tolva Setup" set "Install in" "$folder" || fail "could not set the folder"
    wait_for_tree_line -F "Tolva Setup" "edit|Install in|focusable|$folder|" ||
      fail "the folder field doesn't hold the name: $(grep '^edit' <<<"$tree")"
  fi
  access "Tolva Setup" press "$button" || fail "could not press $button"
  # Setup ends after a good run; a failed one stays on its failure screen.
  for _ in $(seq 1200); do
    kill -0 "$setup_pid" 2>/dev/null || break
    # The screen's button may be read a moment before its message is.
    if tree=$(access "Tolva Setup" tree) && grep -q '^button|Try again|' <<<"$tree" &&
       message=$(failure_message "$tree") && [ -n "$message" ]; then
      access "Tolva Setup" press "Close" || fail "could not close the failure screen"
      wait_exit "$setup_pid" 30 || true
      result="failed $((SECONDS - started)) $message"
      return 0
    fi
    sleep 0.2
  done
  wait_exit "$setup_pid" 10 || fail "Setup ended with $? after $button"
  result="ok $((SECONDS - started))"
}

# Installs into the folder $1 with the Setup program $setup; fails unless the
# install succeeds.
install_into() {
  run_in_window "$setup" "Install Tolva" "$1"
  [ "${result%% *}" = ok ] || fail "the install into $1 failed: ${result#failed * }"
}

# Uninstalls the install whose root executable is $1, by accessibility, and
# waits for the clean-up to take the folder $2 (a Unix path).
uninstall_and_clean_up() {
  "$TOLVA_ROOT/scripts/wine-run" "$1" --uninstall >>"$work/setup.log" 2>&1 &
  local uninstall_pid=$!
  wait_for_window "Uninstall Tolva" 90 >/dev/null
  wait_for_tree_line "Uninstall Tolva" '^button|Uninstall|' || fail "no confirmation"
  access "Uninstall Tolva" press "Uninstall" || fail "could not press Uninstall"
  wait_for_tree_line "Uninstall Tolva" '^button|Close|' || fail "the uninstall did not finish"
  access "Uninstall Tolva" press "Close" || fail "could not press Close"
  wait_exit "$uninstall_pid" 60 || fail "the uninstall window ended with $?"
  wait_gone "$2" 60 || fail "clean-up left the install folder: $(find "$2" | head -n 3)"
}
