#!/bin/sh
# Packs the Windows program for users: build-windows/kiln-<version>-windows-x64.zip with kiln.exe (without
# its debugging information), a README for Windows users and THIRD-PARTY-NOTICES.txt with the licence of
# every library linked into it. Run after scripts/windows-build.sh (make windows-release does both).
# KILN_LICENCES names another folder of licence texts (default: the libraries' own, from the cache).
set -eu
cd "$(dirname "$0")/.."
win=${BUILD_WINDOWS:-build-windows}
prefix=$(scripts/windows-deps.sh)
[ -f "$win/kiln.exe" ] || { echo "windows-release: $win/kiln.exe is missing: run make windows first" >&2; exit 1; }
version=$(sed -n 's/^KILN_VERSION:[A-Z]*=//p' "$win/CMakeCache.txt")
name=kiln-$version-windows-x64
stage=$win/$name
rm -rf "$stage" "$win/$name.zip"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/kiln.exe" "$win/kiln.exe"
# Text files for Windows have CR LF line ends.
sed 's/$/\r/' windows/release/README.txt >"$stage/README.txt"

licences=${KILN_LICENCES:-$prefix/licenses}
notices=$stage/THIRD-PARTY-NOTICES.txt
# The fonts come from Debian's upstream tarball when its source package cannot be fetched whole, and that
# tarball holds no licence file; Debian's fonts-go package (a build dependency) carries the same text.
fonts_licence=$licences/fonts.LICENSE
[ -f "$fonts_licence" ] || fonts_licence=/usr/share/doc/fonts-go/copyright
section() { # section TITLE FILE...: a heading and the licence texts; fails when a text is missing
  title=$1
  shift
  printf '%s\n%s\n\n' "$title" "$(echo "$title" | sed 's/./=/g')"
  for f in "$@"; do
    [ -f "$f" ] || { echo "windows-release: no licence text $f" >&2; exit 1; }
    cat "$f"
    printf '\n'
  done
  printf '\n\n'
}
trap 'rm -rf "$stage"' EXIT
# Written to a file first and then given CR LF: in a pipeline, a missing text would end only the
# pipeline's left side, and the release would go out without it.
{
  echo "kiln.exe contains the following libraries and fonts, linked in statically. Their licences follow."
  echo "They were built from these Debian source packages:"
  echo
  grep -v -e '^#' -e '^googletest ' -e '^cpp-httplib ' "$prefix/versions.txt" | sed 's/^/  /'
  echo
  echo
  section "zlib" "$licences/zlib.LICENSE"
  section "libpng" "$licences/libpng.LICENSE"
  section "FreeType (under the FreeType License)" "$licences/freetype.FTL.TXT"
  section "HarfBuzz" "$licences/harfbuzz.COPYING"
  section "pixman" "$licences/pixman.COPYING"
  section "Cairo (under the Mozilla Public License 1.1)" "$licences/cairo.COPYING" "$licences/cairo.COPYING-MPL-1.1"
  section "SDL2" "$licences/sdl2.LICENSE.txt"
  section "libcurl" "$licences/curl.COPYING"
  section "libzip" "$licences/libzip.LICENSE"
  section "ISA-L (Intel Intelligent Storage Acceleration Library)" "$licences/isal.LICENSE"
  section "RE2" "$licences/re2.LICENSE"
  section "utf8proc" "$licences/utf8proc.LICENSE.md"
  section "JSON for Modern C++ (nlohmann-json)" "$licences/json.LICENSE.MIT"
  section "The Go fonts" "$fonts_licence"
  section "The mingw-w64 runtime (C runtime start-up, winpthreads)" /usr/share/doc/mingw-w64-x86-64-dev/copyright
  section "The GCC runtime (libstdc++, libgcc; GPL 3 with the GCC Runtime Library Exception)" \
    /usr/share/doc/gcc-mingw-w64-base/copyright
} >"$notices.lf"
sed 's/$/\r/' "$notices.lf" >"$notices"
rm -f "$notices.lf"

(cd "$win" && rm -f "$name.zip" && zip -qj "$name.zip" "$name/kiln.exe" "$name/README.txt" "$name/THIRD-PARTY-NOTICES.txt")
rm -rf "$stage"
echo "$win/$name.zip"
