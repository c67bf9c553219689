#!/bin/sh
# Cross-compiles the Windows branches with mingw-w64 (windows/CMakeLists.txt) and runs their test program
# under Wine in a fresh, temporary Wine prefix, without a desktop.
set -e
cd "$(dirname "$0")/.."
build=${WINDOWS_BUILD:-build-windows}
jobs=${JOBS:-$(nproc)}

cmake -S windows -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake"
cmake --build "$build" -j "$jobs"

prefix=$(mktemp -d "${TMPDIR:-/tmp}/kiln-wine.XXXXXX")
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true  # this prefix's server only
  rm -rf "$prefix"
}
trap cleanup EXIT INT TERM

wineboot --init >/dev/null 2>&1
wineserver -w
wine "$build/kiln_windows_tests.exe" </dev/null
