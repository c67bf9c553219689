#!/bin/sh
# Checks the Debian package that make package built in BUILD (default build/): lintian finds no error,
# the desktop entry and the AppStream metainfo validate, and the package installs with dpkg into a
# throw-away root whose program renders every screen with -shots.
set -e
build=${1:-build}
deb=$(ls -t "$build"/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "package-test: no package in $build (run make package)" >&2; exit 1; }
name=$(dpkg-deb -f "$deb" Package)
echo "package-test: $deb"

lintian --fail-on error "$deb"
# The network and archive libraries are loaded at their first use, out of dpkg-shlibdeps' sight: they must
# be named.
for lib in libcurl4 libzip4; do
  dpkg-deb -f "$deb" Depends | grep -q "$lib" || { echo "package-test: the package does not depend on $lib" >&2; exit 1; }
done

root=$(mktemp -d "${TMPDIR:-/tmp}/kiln-package.XXXXXX")
trap 'rm -rf "$root"' EXIT INT TERM
# An empty dpkg database: the libraries the package depends on are this machine's, outside the root.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# dpkg lists every dependency it finds missing in the empty database: shown only when it fails.
dpkg --root="$root" --log=/dev/null --force-depends -i "$deb" >"$root/dpkg.out" 2>&1 || { cat "$root/dpkg.out" >&2; exit 1; }
dpkg --root="$root" -s "$name" | grep -qx "Status: install ok installed"

desktop-file-validate "$root/usr/share/applications/$name.desktop"
grep -qx "Icon=$name" "$root/usr/share/applications/$name.desktop"
grep -qx "Categories=Game;" "$root/usr/share/applications/$name.desktop"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null
for size in 48 128 256; do
  got=$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x${size}/apps/$name.png")
  [ "$got" = "${size}x${size}" ] || { echo "package-test: the ${size} pixel icon is $got" >&2; exit 1; }
done

# The installed program, run in a private home, renders its screens.
mkdir -p "$root/home/tmp"
env -i PATH=/usr/bin:/bin HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" TMPDIR="$root/home/tmp" \
  KILN_SCALE=1 KILN_API_BASE=http://127.0.0.1:9 KILN_WEB_BASE=http://127.0.0.1:9 KILN_RAW_BASE=http://127.0.0.1:9 \
  "$root/usr/bin/$name" -shots "$root/shots"
n=$(ls "$root/shots" | grep -c '^screen-[0-9]*\.png$')
[ "$n" -ge 6 ] || { echo "package-test: the installed program rendered $n screens" >&2; exit 1; }
echo "package-test: $name installs, validates and renders $n screens"
