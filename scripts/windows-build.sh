#!/bin/sh
# Builds the Windows program with mingw-w64 against the libraries of scripts/windows-deps.sh.
#   BUILD_WINDOWS  the build folder (build-windows)
#   CMAKE_FLAGS    the same CMake cache variables as on Linux (KILN_MANIFEST, KILN_VERSION, ...)
#   KILN_ICON      the .ico for the resources; when empty, drawn by the host tool kiln_icon of the Linux build
#                  BUILD (build) or, with CMAKE_FLAGS of its own, of a host build inside BUILD_WINDOWS
#   any arguments  the targets to build (all of them when none)
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_WINDOWS:-build-windows}
jobs=${JOBS:-$(nproc)}
prefix=$(JOBS=$jobs scripts/windows-deps.sh)

# The icon is drawn by the program's own code, so it comes from a build for this machine that embeds the
# same manifest.
if [ -z "${KILN_ICON:-}" ]; then
  host=${BUILD:-build}
  if [ -n "${CMAKE_FLAGS:-}" ] || [ ! -f "$host/build.ninja" ]; then
    host=$build/host
    # shellcheck disable=SC2086
    cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKILN_TESTS=OFF ${CMAKE_FLAGS:-} >/dev/null
  fi
  cmake --build "$host" -j "$jobs" --target kiln_icons >/dev/null
  case $host in
    /*) KILN_ICON=$host/icons/kiln.ico ;;
    *) KILN_ICON=$PWD/$host/icons/kiln.ico ;;
  esac
fi
# Libraries of another cache key: configure anew, since CMake keeps what it found in its cache.
fresh=""
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "KILN_WINDOWS_PREFIX:UNINITIALIZED=$prefix" "$build/CMakeCache.txt" &&
  ! grep -qxF "KILN_WINDOWS_PREFIX:PATH=$prefix" "$build/CMakeCache.txt"; then
  fresh="--fresh"
fi
# shellcheck disable=SC2086
cmake $fresh -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/windows.cmake" \
  -DKILN_WINDOWS_PREFIX="$prefix" ${KILN_ICON:+-DKILN_ICON="$KILN_ICON"} ${CMAKE_FLAGS:-} >/dev/null
targets=""
for t in "$@"; do targets="$targets --target $t"; done
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" $targets
