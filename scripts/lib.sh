# Shared settings of the project's scripts; sourced, never run.
# shellcheck shell=bash

TOLVA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Built dependencies live outside the clone so that every clone on this machine
# (CI's included) reuses them.
TOLVA_CACHE=${TOLVA_CACHE:-/var/cache/tolva-setup}
JOBS=${JOBS:-2}

# Debian packages that the builds, tests, demo and benchmarks need.
TOLVA_DEBIAN_PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates dpkg-dev
  file curl xz-utils python3 python3-h2 openssl
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev
  wine wine64 xvfb xdotool x11-apps x11-utils imagemagick
  fonts-dejavu-core fonts-wqy-microhei
  libcurl4-openssl-dev libnghttp2-dev libdeflate-dev libzstd-dev zstd libssl-dev zlib1g-dev nlohmann-json3-dev libstb-dev
  libimgui-dev libglfw3-dev libgl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang-19 libclang-rt-19-dev
  nginx-light tinyproxy squid aria2 strace e2fsprogs osslsigncode ccache eatmydata
  nodejs npm
)

# Source packages built with mingw-w64 for the Windows build.
TOLVA_SOURCE_PACKAGES=(openssl nghttp2 curl libdeflate libzstd imgui)

# npm packages embedded into the program, pinned.
TOLVA_NPM_PACKAGES=(geist@1.10.0)

debian_version_of() {
  dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true
}

source_version_of() {
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -rV | head -n 1
}

# The cache key of the Windows dependencies: the versions that go into them and
# the recipe that builds them.
win_deps_key() {
  {
    for p in "${TOLVA_SOURCE_PACKAGES[@]}"; do echo "$p $(source_version_of "$p")"; done
    echo "googletest $(debian_version_of googletest)"
    echo "mingw $(debian_version_of g++-mingw-w64-x86-64-posix)"
    echo "zlib $(debian_version_of libz-mingw-w64-dev)"
    cat "$TOLVA_ROOT/scripts/build-win-deps" "$TOLVA_ROOT/cmake/mingw-w64.cmake"
  } | sha256sum | cut -c1-16
}

win_deps_dir() {
  echo "$TOLVA_CACHE/win-deps-$(win_deps_key)"
}

wine_prefix_dir() {
  echo "$TOLVA_CACHE/wine-prefix-$(debian_version_of wine64)"
}

npm_dir() {
  echo "$TOLVA_CACHE/npm"
}

export_build_env() {
  TOLVA_WIN_DEPS=$(win_deps_dir)
  WINEPREFIX=$(wine_prefix_dir)
  TOLVA_NPM=$(npm_dir)
  export TOLVA_WIN_DEPS WINEPREFIX TOLVA_NPM
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEARCH=win64
  # Compiled objects are kept outside the clone too, with paths inside the
  # clone taken as relative, so that a fresh clone (CI's) compiles only what
  # changed. The release build never uses them (scripts/test): what ships is
  # compiled afresh.
  if command -v ccache >/dev/null; then
    export CCACHE_DIR=${CCACHE_DIR:-$TOLVA_CACHE/ccache} CCACHE_BASEDIR=$TOLVA_ROOT CCACHE_NOHASHDIR=1
    export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  fi
}

log() { printf '== %s\n' "$*" >&2; }

# Creates a Wine prefix for the Windows test programs, or finishes one: its
# desktop, Start-menu and temporary folders follow TOLVA_TEST_PROFILE
# (scripts/wine-run sets one per program), instead of one desktop linked to
# this machine's home folder for all of them.
# Internet Options of the prefix's user set to "no proxy, detect nothing":
# left unset, Windows and Wine look for a proxy script on the network (DHCP
# and DNS), and nothing of the tests may leave this machine. The value is
# the binary record kept under Connections (version 0x46, a counter, the
# flags 1 = direct, then three empty texts).
set_wine_direct_connection() {
  local prefix=$1
  grep -q '"DefaultConnectionSettings"' "$prefix/user.reg" 2>/dev/null && return 0
  WINEPREFIX="$prefix" WINEDEBUG=-all wine reg add \
    'HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections' \
    /v DefaultConnectionSettings /t REG_BINARY /d "46000000""01000000""01000000""$(printf '0%.0s' $(seq 24))""$(printf '0%.0s' $(seq 64))" \
    /f >/dev/null 2>&1
  WINEPREFIX="$prefix" wineserver --wait
  grep -q '"DefaultConnectionSettings"' "$prefix/user.reg" || { log "FAILED: the Wine prefix's proxy settings weren't set"; return 1; }
}

prepare_test_prefix() {
  local prefix=$1 folder variable
  local shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
  if [ ! -f "$prefix/system.reg" ]; then
    log "creating the Wine prefix $prefix"
    WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all DISPLAY='' wineboot --init >/dev/null 2>&1
    WINEPREFIX="$prefix" wineserver --wait
  fi
  set_wine_direct_connection "$prefix"
  grep -q TOLVA_TEST_PROFILE "$prefix/user.reg" 2>/dev/null && return 0
  log "giving the Wine prefix's test programs profile folders of their own"
  for folder in Desktop Programs; do
    WINEPREFIX="$prefix" WINEDEBUG=-all wine reg add "$shell_folders" /v "$folder" /t REG_EXPAND_SZ \
      /d "%TOLVA_TEST_PROFILE%\\$folder" /f >/dev/null 2>&1
  done
  for variable in TEMP TMP; do
    WINEPREFIX="$prefix" WINEDEBUG=-all wine reg add 'HKCU\Environment' /v "$variable" /t REG_EXPAND_SZ \
      /d '%TOLVA_TEST_PROFILE%\Temp' /f >/dev/null 2>&1
  done
  WINEPREFIX="$prefix" wineserver --wait
  grep -q TOLVA_TEST_PROFILE "$prefix/user.reg" || { log "FAILED: the Wine prefix's profile folders weren't set"; return 1; }
}
