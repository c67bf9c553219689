#!/bin/bash
# Cross-builds the program's third-party libraries as static x86_64-w64-mingw32 libraries from Debian's own
# source packages, and prints the folder that holds them (headers, lib*.a, pkg-config files, the Go fonts).
#
# The result is kept outside the checkout, in $KILN_WINDOWS_CACHE (default ~/.cache/kiln-windows), under a
# key made from this script and the source versions, so a second run takes seconds and a changed script or
# a new Debian source version builds again. A build happens in a folder of its own and is renamed into place
# only when every library is in, so a failed or interrupted run never leaves a cache that looks complete.
#
# Usage: scripts/windows-deps.sh          prints the prefix on standard output, progress on standard error
#        JOBS=N                           compiler jobs per library
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${KILN_WINDOWS_CACHE:-${XDG_CACHE_HOME:-${HOME:-/var/tmp}/.cache}/kiln-windows}
jobs=${JOBS:-$(nproc)}
T=x86_64-w64-mingw32
say() { echo "windows-deps: $*" >&2; }

packages="zlib libpng1.6 freetype harfbuzz pixman cairo libsdl2 curl libzip libisal re2 utf8proc nlohmann-json3 googletest
  cpp-httplib fonts-go"

# Host tools: meson (HarfBuzz, pixman), unicode-data (RE2's generated tables), dpkg-dev (dpkg-source), nasm
# (ISA-L's assembly).
need=""
for p in meson unicode-data dpkg-dev nasm pkg-config perl python3 g++-mingw-w64-x86-64-posix cmake ninja-build make; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need="$need $p"
done
if [ -n "$need" ]; then
  say "installing$need"
  if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $need >&2
fi

# Debian's source lists, in a folder of our own: the system's apt configuration stays as it is.
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial"
sources=/etc/apt/sources.list.d/debian.sources
if [ -f "$sources" ]; then
  sed 's/^Types: deb$/Types: deb-src/' "$sources" > "$apt_dir/src.sources"
else
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$apt_dir/src.list"
fi
A="-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=$apt_dir -o Dir::State::Lists=$apt_dir/lists
   -o Dir::Cache=$apt_dir/cache -o Debug::NoLocking=1 -o APT::Sandbox::User=root"
mkdir -p "$apt_dir/cache/archives/partial"
# shellcheck disable=SC2086
apt-get $A update -qq >&2 || say "could not refresh the source lists; using the ones kept from before"

versions=""
for p in $packages; do
  # shellcheck disable=SC2086
  v=$(apt-cache $A showsrc "$p" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vru | tr '\n' ' ')
  [ -n "$v" ] || { say "Debian has no source package $p"; exit 1; }
  versions="$versions$p=$v;"
done
key=$( { cat "$0" "$here/cmake/mingw-w64.cmake"; echo "$versions"; } | sha256sum | cut -c1-16)
done_dir=$cache/$key
if [ -f "$done_dir/complete" ]; then
  touch "$done_dir/complete"  # in use: kept by the clean-up below
  echo "$done_dir/prefix"
  exit 0
fi

# One build at a time: a second run waits for the first, then finds its result.
exec 9>"$cache/lock"
flock 9
if [ -f "$done_dir/complete" ]; then
  echo "$done_dir/prefix"
  exit 0
fi
# A fresh work folder; whatever an interrupted run left is removed.
rm -rf "$cache"/work.*
W=$cache/work.$$
trap 'rm -rf "$W"' EXIT
P=$W/prefix S=$W/s B=$W/b L=$W/logs D=$W/src
mkdir -p "$P" "$S" "$B" "$L" "$D" "$W/bin"
t0=$(date +%s)

get() { # the newest version whose files the archive serves; an original tarball alone is enough
  local p=$1 v
  # shellcheck disable=SC2086
  for v in $(apt-cache $A showsrc "$p" | sed -n 's/^Version: //p' | sort -Vru); do
    if (cd "$D" && apt-get $A source -qq --download-only "$p=$v") >/dev/null 2>&1; then
      echo "$p $v" >>"$W/used.txt"
      return 0
    fi
  done
  ls "$D/${p}"_*.orig.tar.* >/dev/null
  echo "$p $(ls "$D/${p}"_*.orig.tar.* | head -1 | sed "s|.*/${p}_||; s|\.orig\.tar\..*||") (original tarball only)" >>"$W/used.txt"
}
unpack() { # unpack PKG DIR STRIP: dpkg-source -x (Debian's patches applied) when complete, else the bare tarball
  local d
  d=$(ls -v "$D/${1}"_*.dsc 2>/dev/null | tail -1)
  if [ -n "$d" ] && (cd "$S" && dpkg-source -q -x "$d" "$2") >/dev/null 2>&1; then return 0; fi
  rm -rf "${S:?}/$2"; mkdir "$S/$2"
  tar xf "$(ls "$D/${1}"_*.orig.tar.* | head -1)" -C "$S/$2" --strip-components="$3"
}
say "fetching the sources"
for p in $packages; do get "$p" || { say "no source files for $p could be downloaded"; exit 1; }; done
for p in zlib:zlib libpng1.6:libpng freetype:freetype harfbuzz:harfbuzz pixman:pixman cairo:cairo libsdl2:sdl2 \
         curl:curl libzip:libzip libisal:isal re2:re2 utf8proc:utf8proc nlohmann-json3:json googletest:googletest \
         cpp-httplib:httplib; do
  unpack "${p%%:*}" "${p#*:}" 1
done
unpack fonts-go fonts 0

# Cross helpers: a CMake toolchain (the project's, with the prefix as a find root), pkg-config, meson.
cat > "$W/toolchain.cmake" <<EOF
include($here/cmake/mingw-w64.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH $P)
EOF
PC=$W/bin/$T-pkg-config
printf '#!/bin/sh\nPKG_CONFIG_PATH= PKG_CONFIG_LIBDIR=%s/lib/pkgconfig:%s/share/pkgconfig exec pkg-config --static "$@"\n' \
  "$P" "$P" > "$PC"
chmod +x "$PC"
export PKG_CONFIG=$PC
cat > "$W/cross.ini" <<EOF
[binaries]
c = '$T-gcc-posix'
cpp = '$T-g++-posix'
ar = '$T-ar'
strip = '$T-strip'
windres = '$T-windres'
pkgconfig = '$PC'
[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF

cm() { # cm NAME [CMAKE OPTIONS]: configure, build and install $S/NAME with CMake and Ninja
  local n=$1; shift
  cmake -S "$S/$n" -B "$B/$n" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$W/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$P" -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$B/$n" -j"$jobs" && cmake --install "$B/$n"
}
ms() { # ms NAME [MESON OPTIONS]
  local n=$1; shift
  meson setup "$B/$n" "$S/$n" --cross-file "$W/cross.ini" --prefix="$P" --libdir=lib --buildtype=release \
    --default-library=static --wrap-mode=nodownload "$@"
  ninja -C "$B/$n" -j"$jobs" && ninja -C "$B/$n" install
}

b_zlib() { # Debian's tarball has no win32/Makefile.gcc; zlib's configure knows mingw through CHOST
  cd "$S/zlib"
  CHOST=$T CC=$T-gcc-posix AR=$T-ar RANLIB=$T-ranlib CFLAGS=-O2 ./configure --static --prefix="$P"
  make -j"$jobs" libz.a && make install
}
b_libpng() { cm libpng -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF; }
b_freetype() {
  cm freetype -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
    -DFT_DISABLE_HARFBUZZ=ON
}
b_harfbuzz() {
  ms harfbuzz -Dglib=disabled -Dgobject=disabled -Dcairo=disabled -Dchafa=disabled -Dicu=disabled \
    -Dgraphite2=disabled -Dfreetype=enabled -Dgdi=disabled -Ddirectwrite=disabled -Dtests=disabled \
    -Dintrospection=disabled -Ddocs=disabled -Dbenchmark=disabled
}
b_pixman() { # pixman marks its API dllexport even when static: every program would export it
  sed -i "s/^if cc.has_function_attribute('dllexport')$/& and get_option('default_library') == 'shared'/" \
    "$S/pixman/pixman/meson.build"
  ms pixman -Dtests=disabled -Dgtk=disabled -Dlibpng=disabled -Dopenmp=disabled -Dgnuplot=false
}
b_cairo() { # autotools; Debian's patches touch configure.ac and Makefile.am only: keep the shipped generated files
  cd "$S/cairo"
  find . \( -name Makefile.in -o -name configure -o -name aclocal.m4 -o -name config.h.in \) -exec touch {} +
  mkdir -p "$B/cairo"; cd "$B/cairo"
  local off="" f
  for f in xlib xlib-xrender xcb xlib-xcb xcb-shm quartz quartz-font quartz-image gl glesv2 glesv3 egl glx wgl \
    script interpreter trace symbol-lookup gobject tee xml test-surfaces fc ps pdf svg; do off="$off --enable-$f=no"; done
  # shellcheck disable=SC2086
  "$S/cairo/configure" --host=$T CC=$T-gcc-posix CFLAGS=-O2 CPPFLAGS=-I"$P/include" LDFLAGS=-L"$P/lib" --prefix="$P" \
    --enable-static --disable-shared --disable-gtk-doc --disable-valgrind $off \
    --enable-win32=yes --enable-win32-font=yes --enable-ft=yes --enable-png=yes
  # -D_FORTIFY_SOURCE=2 needs libssp on mingw-w64 at every link
  sed -i 's/ -Wp,-D_FORTIFY_SOURCE=2//' src/Makefile
  make -C src -j"$jobs" && make -C src install
  grep -q lgdi32 "$P/lib/pkgconfig/cairo.pc" || sed -i 's/^Libs.private:.*/& -lgdi32 -lmsimg32/' "$P/lib/pkgconfig/cairo.pc"
}
b_sdl2() { cm sdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF; }
b_curl() { # Windows' own TLS (Schannel); no CA path of the build machine baked in
  cm curl -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_WINDOWS_SSPI=ON -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=ON \
    -DUSE_NGHTTP2=OFF -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
    -DENABLE_UNICODE=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
  sed -i -e 's/^Cflags: .*/& -DCURL_STATICLIB/' -e 's|^Libs:.*|Libs: -L${libdir} -lcurl|' \
    -e 's|^Libs.private:.*|Libs.private: -lwinmm -lws2_32 -lnormaliz -lz -ladvapi32 -lcrypt32 -lbcrypt -lsecur32|' \
    "$P/lib/pkgconfig/libcurl.pc"
}
b_libzip() {
  cm libzip -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF \
    -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}
b_isal() { # ISA-L's own makefile for mingw, with nasm; the library and the headers that Debian's libisal-dev installs
  cd "$S/isal"
  make -f Makefile.unx -j"$jobs" arch=mingw AS=nasm CC=$T-gcc-posix AR=$T-ar DEBUG= DEBUG_nasm= lib
  mkdir -p "$P/lib/pkgconfig" "$P/include/isa-l"
  cp bin/isa-l.a "$P/lib/libisal.a"
  cp isa-l.h "$P/include/"
  cp include/*.h "$P/include/isa-l/"
  printf 'prefix=%s\nName: libisal\nDescription: ISA-L\nVersion: %s\nCflags: -I${prefix}/include\nLibs: -L${prefix}/lib -lisal\n' \
    "$P" "$(sed -n 's/^version ?= //p' make.inc)" > "$P/lib/pkgconfig/libisal.pc"
}
b_re2() { # Debian's tarball leaves out the generated tables: make them from unicode-data, as Debian does
  cd "$S/re2"
  perl re2/make_perl_groups.pl > re2/perl_groups.cc
  python3 re2/make_unicode_casefold.py > re2/unicode_casefold.cc
  python3 re2/make_unicode_groups.py > re2/unicode_groups.cc
  cm re2 -DRE2_BUILD_TESTING=OFF
  mkdir -p "$P/lib/pkgconfig"
  printf 'prefix=%s\nName: re2\nDescription: RE2\nVersion: 9.0.0\nCflags: -I${prefix}/include\nLibs: -L${prefix}/lib -lre2\n' \
    "$P" > "$P/lib/pkgconfig/re2.pc"
}
b_utf8proc() {
  cm utf8proc -DUTF8PROC_ENABLE_TESTING=OFF
  sed -i 's/-DUTF8PROC_EXPORTS/-DUTF8PROC_STATIC/' "$P/lib/pkgconfig/libutf8proc.pc"
}
b_json() { cm json -DJSON_BuildTests=OFF -DJSON_Install=ON; }
b_googletest() { cm googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF; }
b_httplib() { mkdir -p "$P/include" && cp "$S/httplib/httplib.h" "$P/include/"; }  # header only; the tests' loopback host
b_fonts() { mkdir -p "$P/share/fonts" && cp "$S"/fonts/*.ttf "$P/share/fonts/"; }

run() { # run NAME: the library's build with its output in logs/NAME.log
  local n=$1 s=$SECONDS
  if (set -e; "b_$n") > "$L/$n.log" 2>&1; then
    say "$n built in $((SECONDS - s)) s"
  else
    say "building $n failed; the end of its log:"; tail -30 "$L/$n.log" >&2
    return 1
  fi
}
wave() { # builds the named libraries side by side; fails when any of them fails
  local pids="" n p rc=0
  for n in "$@"; do run "$n" & pids="$pids $!"; done
  for p in $pids; do wait "$p" || rc=1; done
  return $rc
}
# Each wave needs only what the waves before it installed.
wave zlib pixman sdl2 isal re2 utf8proc json googletest httplib fonts
wave libpng curl libzip
wave freetype
wave harfbuzz cairo

# The source package versions that were built, one "package version" a line.
{ echo "# built by scripts/windows-deps.sh from Debian's source packages"; cat "$W/used.txt"; } > "$P/versions.txt"
# Licence texts, for the release's notices.
mkdir -p "$P/licenses"
for n in zlib libpng freetype harfbuzz pixman cairo sdl2 curl libzip isal re2 utf8proc json fonts; do
  for f in "$S/$n"/debian/copyright "$S/$n"/COPYING* "$S/$n"/LICENSE* "$S/$n"/LICENCE* "$S/$n"/docs/FTL.TXT \
    "$S/$n"/*/LICENSE; do
    [ -f "$f" ] && cp "$f" "$P/licenses/$n.$(basename "$f")"
  done
done
rm -rf "$done_dir"
mkdir -p "$done_dir"
mv "$P" "$done_dir/prefix"
# The pkg-config wrapper points at the final folder.
printf '#!/bin/sh\nPKG_CONFIG_PATH= PKG_CONFIG_LIBDIR=%s/lib/pkgconfig:%s/share/pkgconfig exec pkg-config --static "$@"\n' \
  "$done_dir/prefix" "$done_dir/prefix" > "$done_dir/prefix/pkg-config"
chmod +x "$done_dir/prefix/pkg-config"
# Installed .pc and CMake files name the work folder: point them at the final one.
find "$done_dir/prefix" -type f \( -name '*.pc' -o -name '*.cmake' -o -name '*.la' -o -name '*-config' \) \
  -exec sed -i "s|$P|$done_dir/prefix|g" {} +
touch "$done_dir/complete"
# Libraries of other keys go once no run has used them for two weeks: another checkout of another
# version may still build with them.
for old in "$cache"/*/complete; do
  [ "$old" = "$done_dir/complete" ] || [ -n "$(find "$old" -mtime -14)" ] || rm -rf "$(dirname "$old")"
done
say "all libraries built in $(( $(date +%s) - t0 )) s"
echo "$done_dir/prefix"
