#!/bin/sh
# Installs the Debian packages that building and testing need, when any is missing.
# Runs as root directly, else through sudo.
set -e
packages="cmake ninja-build g++ clang-14 libclang-rt-14-dev pkg-config make
libsdl2-dev libx11-dev libcairo2-dev libfreetype-dev libharfbuzz-dev fonts-go libutf8proc-dev
libcurl4-openssl-dev nlohmann-json3-dev libzip-dev libisal-dev libre2-dev libsystemd-dev dbus-daemon
libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev
xvfb xauth xdotool xclip imagemagick x11-xserver-utils xdg-utils xdg-user-dirs desktop-file-utils zip unzip
curl libarchive-tools procps
dpkg-dev file lintian appstream
g++-mingw-w64-x86-64-posix wine64 wine
at-spi2-core python3-pyatspi"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
