#!/bin/sh
# The Windows program under Wine, in a private Wine prefix and a private X server:
#   1. the platform-neutral unit tests built for Windows, and the Windows branches' own checks;
#   2. the release zip holds every licence text, and a missing one fails it;
#   3. kiln.exe -shots writes the seven pictures, and they match the Linux build's pictures except where
#      a path's text differs;
#   4. kiln.exe opens its 900 by 580 window with its title and ends when the window manager closes it; at
#      144 and 192 dpi on a 1600 by 1000 screen it lies inside the screen, made to fit where it must, and a
#      move onto a monitor of another scale keeps its logical size and lays its page out again;
#   5. the system's folder picker opens over the window, takes a folder typed into it and gives it to the
#      program;
#   6. a whole build of a demonstration game whose setup is "cmd /c setup.cmd {game}", against the
#      loopback code host, for a user whose folder has letters beyond the code page, with the game found
#      through Steam's registry value and library list;
#   7. the window's accessibility tree, read through UI Automation's client side from another process.
# BUILD names the Linux build (for the host, the window closer and the Linux pictures), BUILD_WINDOWS
# the Windows one.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
linux=${BUILD:-build}
win=${BUILD_WINDOWS:-build-windows}
scripts/windows-build.sh

FAKEHOST=$root/$linux/tests/kiln_fakehost
XCLOSE=$root/$linux/tests/kiln_xclose
for tool in "$FAKEHOST" "$XCLOSE" "$root/$linux/kiln"; do
  [ -x "$tool" ] || { echo "windows-check: $tool is missing: build the Linux program first (make build)" >&2; exit 1; }
done
. "$root/tests/gui/lib.sh"

export WINEPREFIX="$work/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
unset WAYLAND_DISPLAY
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true  # this prefix's server only
  cleanup
}
trap stop_wine EXIT
# Wine looks for a display while it sets the prefix up: none, so that it does not wait for one.
(unset DISPLAY; wineboot --init >/dev/null 2>&1; wineserver -w)
drive_c=$WINEPREFIX/drive_c
step() { echo "== $*"; }

step "unit tests"
failed=0
for t in "$win"/kiln_*_tests.exe; do
  if ! (unset DISPLAY; cd "$work" && wine "$root/$t" --gtest_brief=1 </dev/null >"$work/unit.log" 2>&1); then
    cat "$work/unit.log"
    echo "FAIL: $(basename "$t")"
    failed=1
  else
    tail -n 1 "$work/unit.log" | sed "s|^|$(basename "$t"): |"
  fi
done
[ $failed = 0 ] || fail "unit tests failed under Wine"

step "the Windows branches"
# The proxy of the proxy settings' check (windows/tests/proxy_test.cpp), on the loopback.
: >"$work/proxy.log"
python3 "$root/tests/support/connect_proxy.py" "$work/proxy.log" >"$work/proxy.port" &
proxy_pid=$!
wait_file "$work/proxy.port" "the test proxy did not start"
(unset DISPLAY; cd "$root/$win/windows" && KILN_TEST_PROXY=$(cat "$work/proxy.port") \
  KILN_TEST_PROXY_LOG=$(winepath -w "$work/proxy.log") wine ./kiln_windows_tests.exe </dev/null) ||
  fail "the Windows branches' checks failed"
kill "$proxy_pid" 2>/dev/null || true

step "the release's licence texts"
# From a cache whose fonts have no licence file of their own (as when the fonts' source package could not be
# fetched whole) the notices still hold the fonts' licence; a missing text fails the release.
licences=$work/licences
cp -r "$(scripts/windows-deps.sh)/licenses" "$licences"
rm -f "$licences"/fonts.*
zip_name=$(KILN_LICENCES=$licences BUILD_WINDOWS=$win scripts/windows-release.sh 2>"$work/release.err") ||
  { cat "$work/release.err"; fail "windows-release failed"; }
! grep -q 'no licence text' "$work/release.err" || fail "windows-release complained: $(cat "$work/release.err")"
unzip -p "$zip_name" THIRD-PARTY-NOTICES.txt | tr -d '\r' >"$work/notices.txt"
sed -n '/^The Go fonts$/,/^The mingw-w64/p' "$work/notices.txt" | grep -q 'Redistribution and use in source and binary forms' ||
  fail "THIRD-PARTY-NOTICES.txt holds no licence text for the Go fonts"
rm "$licences/zlib.LICENSE"
if KILN_LICENCES=$licences BUILD_WINDOWS=$win scripts/windows-release.sh >/dev/null 2>"$work/release.err"; then
  fail "windows-release ended with 0 without zlib's licence text"
fi
grep -q "^windows-release: no licence text .*/zlib.LICENSE$" "$work/release.err" ||
  fail "windows-release did not name the missing text: $(cat "$work/release.err")"
! [ -e "$zip_name" ] || fail "windows-release left a zip without zlib's licence text"
BUILD_WINDOWS=$win scripts/windows-release.sh >/dev/null 2>&1 || fail "windows-release failed with the cache's licence texts"
echo "the fonts' licence from a cache without it; a missing text fails the release"

step "the screenshot tour"
mkdir -p "$work/linux" "$work/shots-home/tmp"
HOME="$work/shots-home/you" XDG_CONFIG_HOME="$work/shots-home/you/.config" TMPDIR="$work/shots-home/tmp" KILN_SCALE=1 \
  "$root/$linux/kiln" -shots "$work/linux" >/dev/null 2>&1 || fail "the Linux tour failed"
(unset DISPLAY; wine "$root/$win/kiln.exe" -shots "$(winepath -w "$work/windows")" </dev/null) || fail "kiln.exe -shots failed"
for n in 0 1 2 3 4 5 6; do
  [ -s "$work/windows/screen-$n.png" ] || fail "kiln.exe -shots wrote no screen-$n.png"
done
# Only lines that show a path may differ (the game and build folders, the folder of a finished build),
# the start screens' note, which the manifest gives for Windows alone, and their free space, which other
# programs' writes change between the two tours.
masked() { # masked N SIDE: picture N of SIDE with those lines painted over, as SIDE-N.png
  case $1 in
    0 | 1) convert "$work/$2/screen-$1.png" -fill black -draw "rectangle 36,188 864,210" \
      -draw "rectangle 36,294 864,316" -draw "rectangle 340,318 864,342" -draw "rectangle 36,370 864,440" \
      "$work/$2-$1.png" ;;
    4) convert "$work/$2/screen-$1.png" -fill black -draw "rectangle 36,155 864,178" "$work/$2-$1.png" ;;
    *) cp "$work/$2/screen-$1.png" "$work/$2-$1.png" ;;
  esac
}
for n in 0 1 2 3 4 5 6; do
  masked $n linux
  masked $n windows
  diff=$(compare -metric AE "$work/linux-$n.png" "$work/windows-$n.png" null: 2>&1 || true)
  [ "$diff" = 0 ] || fail "screen-$n.png differs from the Linux picture in $diff pixels outside the path lines"
done
echo "seven pictures, equal to Linux's but for the path lines and the Windows note"

# Wine's desktop process belongs to the server of the steps without a display: it has to end first, or
# the window would be made on a desktop that has no X server behind it.
wineserver -w
start_x 1600x1000x24

step "the window"
(wine "$root/$win/kiln.exe" </dev/null >"$work/window.log" 2>&1) &
apid=$!
id=$(wait_window "Zorbo Rodi — kiln installer v0.1.0" 600)
expect_size "$id" 900x580
close_window "$id"
[ "$rc" = 0 ] || fail "kiln.exe ended with $rc after its window was closed"
echo "a 900x580 window that ends with 0 when closed"

# Wine's system DPI (LogPixels) is the monitor's scale for the window steps that follow; 96 again after them.
set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
# Sets x, y, w and h to window $1's place and size on the screen.
place_of() {
  g=$(xdotool getwindowgeometry "$1")
  x=$(echo "$g" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1/p')
  y=$(echo "$g" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\2/p')
  w=$(echo "$g" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1/p')
  h=$(echo "$g" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\2/p')
}
# Whether window $1 lies inside the 1600x1000 screen, at a size other than $2 (the one it opened at, or "").
settled_inside() {
  place_of "$1"
  [ -n "$x" ] && [ -n "$w" ] && [ "${w}x$h" != "$2" ] &&
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1600 ] && [ $((y + h)) -le 1000 ]
}
# Waits up to $patience seconds for window $1 to lie inside the screen at a size other than $2; fails with
# "$3" and where it was otherwise.
until_settled() {
  _end=$(($(date +%s) + patience))
  until settled_inside "$1" "$2"; do
    [ "$(date +%s)" -ge "$_end" ] && fail "$3: at $x,$y with size ${w}x$h"
    sleep 0.1
  done
}
# Logical coordinate $2 at scale $1, in device pixels.
at() { awk -v k="$1" -v v="$2" 'BEGIN { printf "%d", k * v }'; }
# Whether shots $1 and $2 show the same page at scale $3, but for the free space's line (logical rows 314
# to 342), which a background look finds late and other programs' writes change.
same_page() {
  for f in "$1" "$2"; do
    convert "$f" -fill black -draw "rectangle 0,$(at "$3" 314) 2000,$(at "$3" 343)" "$f.masked.png"
  done
  [ "$(compare -metric AE "$1.masked.png" "$2.masked.png" null: 2>&1)" = 0 ]
}
# Opens kiln.exe at DPI $1 (KILN_TEST_DPI=$2: a move onto a monitor of that DPI once the first frame is
# up) and sets id and apid.
open_at() {
  set_dpi "$1"
  (KILN_TEST_DPI=$2 wine "$root/$win/kiln.exe" </dev/null >>"$work/window.log" 2>&1) &
  apid=$!
  id=$(wait_window "Zorbo Rodi — kiln installer v0.1.0" 600)
}

step "the window at 96, 144 and 192 dpi on a 1600x1000 screen"
# At 144 dpi the window is 900x580 logical pixels, 1350x870. At 192 that would be 1800x1160: the window
# is made to fit, frame and all, and the frame laid out at the largest scale that fits. Either way its
# lower right, where "Build my kiln" is, lies on the screen; a picture of each is kept for the moves.
for dpi in 96 144 192; do
  open_at $dpi ""
  settled_inside "$id" "" || fail "at $dpi dpi the window lies at $x,$y with size ${w}x$h, outside the 1600x1000 screen"
  [ $dpi != 96 ] || [ "${w}x$h" = 900x580 ] || fail "at 96 dpi the window is ${w}x$h, not 900x580"
  [ $dpi != 144 ] || [ "${w}x$h" = 1350x870 ] || fail "at 144 dpi the window is ${w}x$h, not 1350x870"
  [ $dpi != 192 ] || [ "$h" -ge 940 ] || fail "at 192 dpi the window is ${w}x$h: smaller than the screen allows"
  k=$(awk -v h="$h" 'BEGIN { print h / 580 }')
  # The accent line under the header (logical row 94), and the disabled "Build my kiln" (logical 650, 505).
  shot_when "$id" "$work/native-$dpi.png" "$(at "$k" 200)" "$(at "$k" 94)" "srgb(217,83,30)" "the accent line at $dpi dpi" \
    "$(at "$k" 650)" "$(at "$k" 505)" "srgb(26,31,43)" "the main button at $dpi dpi"
  close_window "$id"
  [ "$rc" = 0 ] || fail "kiln.exe ended with $rc at $dpi dpi"
done
echo "1350x870 at 144 dpi; ${w}x$h at 192 dpi, at $x,$y; inside the screen, the main button drawn"

step "a move onto a monitor of another scale"
# Wine sends no WM_DPICHANGED: KILN_TEST_DPI has the window send itself what Windows sends on such a move
# (WM_GETDPISCALEDSIZE, then WM_DPICHANGED with the rectangle it suggests) once its first frame is up.
# The window keeps its size in logical pixels, inside the screen, and shows the page as a window opened at
# the new scale does; onto a monitor where it would not fit, it is made to fit. After the move from 144
# to 96 dpi a click on the right of the window ("Choose folder…", logical 759, 182) still reaches it.
shot_same() { shot "$1" "$work/moved.png" && same_page "$work/moved.png" "$2" "$3"; }
# Closes the folder picker as the window manager does, again until it is gone (Wine may drop an early close).
picker_closed() {
  "$XCLOSE" "$dialog" 2>/dev/null || true
  [ -z "$(xdotool search --onlyvisible --name '^The folder Zorbo Rodi is installed in$' 2>/dev/null)" ]
}
for move in "96 144 900x580 1350x870" "144 96 1350x870 900x580" "96 192 900x580 -"; do
  set -- $move
  open_at "$1" "$2"
  until_settled "$id" "$3" "after a move from $1 to $2 dpi the window is not inside the screen at a new size"
  [ "$4" = - ] || [ "${w}x$h" = "$4" ] || fail "after a move from $1 to $2 dpi the window is ${w}x$h, not $4"
  k=$(awk -v h="$h" 'BEGIN { print h / 580 }')
  if [ "$4" = - ]; then
    [ "$h" -ge 940 ] || fail "after a move from $1 to $2 dpi the window is ${w}x$h: smaller than the screen allows"
    shot_when "$id" "$work/moved.png" "$(at "$k" 200)" "$(at "$k" 94)" "srgb(217,83,30)" "the accent line" \
      "$(at "$k" 650)" "$(at "$k" 505)" "srgb(26,31,43)" "the main button"
  else
    wait_until "after a move from $1 to $2 dpi the page is not as a window opened at $2 dpi shows it" \
      shot_same "$id" "$work/native-$2.png" "$k"
  fi
  if [ "$2" = 96 ]; then
    xdotool mousemove --window "$id" 759 182 click 1
    dialog=$(wait_window "The folder Zorbo Rodi is installed in" 300)
    wait_until "the folder picker did not close" picker_closed
  fi
  close_window "$id"
  [ "$rc" = 0 ] || fail "kiln.exe ended with $rc after a move from $1 to $2 dpi"
done
set_dpi 96
echo "900x580 logical pixels kept from 96 to 144 dpi and back, the page laid out again; made to fit at 192 (${w}x$h); a click after the move reached its button"

step "the folder picker"
# "Choose folder…" opens the system's own folder picker (Wine implements the common item dialog); a folder
# typed into it and confirmed becomes the game folder, which the state file records when the build starts
# (the build itself fails at once on the closed port of the code host).
chosen="$drive_c/Games/Zorbo Chosen"
mkdir -p "$chosen"
: >"$chosen/VAVAZAVA.EXE"
(KILN_WEB_BASE="http://127.0.0.1:9/" KILN_API_BASE="http://127.0.0.1:9" KILN_RAW_BASE="http://127.0.0.1:9" \
  wine "$root/$win/windows/kiln_demo.exe" </dev/null >"$work/picker.log" 2>&1) &
apid=$!
id=$(wait_window "Zorbo Rodi — kiln installer v0.1.0" 600)
state_names_chosen() { # whether the state file names the chosen folder as the game folder
  picked_state=$(find "$drive_c/users" -path '*/AppData/Roaming/kiln-launcher/zorbo-kiln.json' 2>/dev/null | head -n 1)
  [ -n "$picked_state" ] && grep -q '"game": "C:\\\\Games\\\\Zorbo Chosen"' "$picked_state"
}
dialog_title='The folder Zorbo Rodi is installed in'
dialog_open() { [ -n "$(xdotool search --onlyvisible --name "^$dialog_title\$" 2>/dev/null)" ]; }
# One try: "Choose folder…", the folder typed into the dialog and confirmed, then "Build my kiln"
# (634..864 by 478..532). Keys typed before the dialog has the focus, or a press that only activates the
# window, are lost on a loaded machine, so a try that does not end with the state naming the folder is
# made again.
pick_chosen() {
  while dialog_open; do xdotool key Escape; sleep 0.5; done
  xdotool mousemove --window "$id" 759 182 click 1
  dialog=$(wait_window "$dialog_title" 300) || return 1
  i=0
  until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ]; do
    i=$((i + 1))
    [ $i -gt 50 ] && break  # a focus that Wine gives a window of its own: typed keys show whether it holds
    xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    sleep 0.1
  done
  xdotool type --delay 20 'C:\Games\Zorbo Chosen'
  # Wine's dialog may take the first Enter to go into the folder typed; the next one chooses it.
  n=0
  while dialog_open; do
    n=$((n + 1))
    [ $n -gt 5 ] && return 1
    sleep 1
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    xdotool key Return
  done
  for press in 1 2 3; do
    xdotool mousemove --window "$id" 749 505 click 1
    i=0
    until state_names_chosen; do
      i=$((i + 1))
      [ $i -gt 50 ] && break
      sleep 0.1
    done
    state_names_chosen && return 0
  done
  return 1
}
picked_state=$(find "$drive_c/users" -path '*/AppData/Roaming/kiln-launcher/zorbo-kiln.json' 2>/dev/null | head -n 1)
[ -z "$picked_state" ] || rm -f "$picked_state"
tries=0
until pick_chosen; do
  tries=$((tries + 1))
  [ $tries -ge 3 ] && { tail -n 20 "$work/picker.log" >&2
    fail "the chosen folder did not become the game folder in three tries: $(cat "$picked_state" 2>&1)"; }
done
close_window "$id"
rm -f "$picked_state"
echo "the folder picker opened over the window; the folder typed into it became the game folder"

# Starts kiln_demo.exe -build as the Windows user $1 (against the code host at base $2 when given) and
# waits up to 60 s for the end of its build log, whose path it leaves in log.
build_as_user() {
  (if [ -n "${2:-}" ]; then export KILN_WEB_BASE="$2/" KILN_API_BASE="$2" KILN_RAW_BASE="$2"; fi
    wine "$root/$win/windows/kiln_as_user.exe" "$1" "$(winepath -w "$root/$win/windows/kiln_demo.exe")" -build \
      </dev/null >/dev/null 2>&1) &
  apid=$!
  i=0
  until log=$(ls "$drive_c/users/$1"/kiln/logs/zorbo-kiln-*.log 2>/dev/null) && grep -q '^== exit code' "$log"; do
    i=$((i + 1))
    [ $i -gt 600 ] && fail "the build did not end within 60 s"
    sleep 0.1
  done
}

step "a whole build for a user named Jürgen"
commit=1111111111111111111111111111111111111111
quarry=3f6c2a9d8e1b4c7a5f0e2d9c8b7a6f5e4d3c2b1a
mkdir -p "$work/zip/zorbo-kiln-$commit" "$work/zip/quarry-$quarry/tools/deep"
cp "$root/windows/demo/setup.cmd" "$work/zip/zorbo-kiln-$commit/"
echo "quarry" >"$work/zip/quarry-$quarry/tools/deep/quarry.txt"
(cd "$work/zip" && zip -qr ../zorbo.zip "zorbo-kiln-$commit" && zip -qr ../quarry.zip "quarry-$quarry")
"$FAKEHOST" --archive quillon/zorbo-kiln "$commit" "$work/zorbo.zip" --archive quillon/quarry "$quarry" "$work/quarry.zip" \
  >"$work/host.out" &
hpid=$!
wait_file "$work/host.out" "the code host did not start"
base=$(head -n 1 "$work/host.out")
export KILN_WEB_BASE="$base/" KILN_API_BASE="$base" KILN_RAW_BASE="$base"

# Steam: its folder in the registry, a second library in its list, the game in that library.
steam="$drive_c/Program Files (x86)/Steam"
library="$drive_c/Games/Steam Library"
mkdir -p "$steam/steamapps" "$library/steamapps/common/Zorbo Rodi"
: >"$library/steamapps/common/Zorbo Rodi/VAVAZAVA.EXE"
printf '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"C:\\\\Games\\\\Steam Library"\n\t}\n}\n' \
  >"$steam/steamapps/libraryfolders.vdf"
wine reg add 'HKCU\Software\Valve\Steam' /v SteamPath /t REG_SZ /d 'c:/program files (x86)/steam' /f >/dev/null 2>&1

user="Jürgen"
profile="$drive_c/users/$user"
build_as_user "$user"
# The outcome reaches the screen and the state file on the next tick after the trailer.
state="$profile/AppData/Roaming/kiln-launcher/zorbo-kiln.json"
i=0
until grep -q "\"built\": \"$commit\"" "$state" 2>/dev/null || [ $i -gt 50 ]; do
  i=$((i + 1))
  sleep 0.1
done
close_window "$(wait_window "Zorbo Rodi — kiln installer v0.1.0" 600)"
grep -q '^== exit code 0 after' "$log" || { cat "$log"; fail "the build did not end with exit code 0"; }
head -n 1 "$log" | grep -q ', windows/amd64$' || fail "the log header does not say windows/amd64: $(head -n 1 "$log")"
grep -q 'game: C:\\Games\\Steam Library\\steamapps\\common\\Zorbo Rodi' "$log" ||
  fail "the game was not found through Steam: $(sed -n 2p "$log")"
[ -f "$profile/kiln/quarry/tools/deep/quarry.txt" ] || fail "the second source was not unpacked"
[ -f "$profile/kiln/zorbo-kiln/Zorbo Rodi.cmd" ] || fail "the setup did not run"
! ls "$profile"/AppData/Local/Temp/kiln-*.zip >/dev/null 2>&1 || fail "a temporary archive was left behind"
grep -q "\"built\": \"$commit\"" "$state" 2>/dev/null || fail "the state file does not record the build: $(cat "$state" 2>&1)"
grep -q '"root": "C:\\\\users\\\\Jürgen\\\\kiln"' "$state" || fail "the state file has another build folder: $(cat "$state")"
echo "built with exit code 0; windows/amd64; Steam's game; both sources; the state file records $commit"

step "the accessibility tree through UI Automation"
# Another process reads the window's elements as a screen reader would: the window, its texts and its
# buttons with their states, and a search for the buttons. The game is found through Steam (above), so
# "Build my kiln" is enabled. The tree comes with the first frame: the reader asks until it is there.
user="Ada"
(wine "$root/$win/windows/kiln_as_user.exe" "$user" "$(winepath -w "$root/$win/windows/kiln_demo.exe")" \
  </dev/null >/dev/null 2>&1) &
apid=$!
id=$(wait_window "Zorbo Rodi — kiln installer v0.1.0" 600)
i=0
until wine "$root/$win/windows/kiln_access_read.exe" "Zorbo Rodi — kiln installer v0.1.0" </dev/null 2>/dev/null |
  tr -d '\r' >"$work/tree.txt" && grep -qxF 'button|Build my kiln|enabled=1|focusable=1|focused=0' "$work/tree.txt"; do
  i=$((i + 1))
  [ $i -gt 60 ] && fail "the tree through UI Automation never held an enabled Build my kiln: $(cat "$work/tree.txt")"
  sleep 0.2
done
close_window "$id"
for line in 'window|Zorbo Rodi|' 'text|Found in your Steam library|' 'button|Choose folder…|enabled=1|focusable=1|' \
  'button|Change…|enabled=1|focusable=1|'; do
  grep -qF "$line" "$work/tree.txt" || fail "the tree through UI Automation lacks $line: $(cat "$work/tree.txt")"
done
grep -Eq '^buttons( \(no search by control type, 0x[0-9a-f]+\))?: .*Build my kiln' "$work/tree.txt" ||
  fail "the search for buttons did not find Build my kiln: $(cat "$work/tree.txt")"
echo "the window's texts and buttons with their states, read from another process ($(grep '^client object' "$work/tree.txt"))"

step "the game found through its registry value, trailing backslashes and all"
# The manifest's registry value names a second copy of the game, stored with trailing backslashes; the Steam
# library above holds the game too, and the registry comes first. A user of its own has no folder chosen
# before.
mkdir -p "$drive_c/Games/Zorbo Rodi Disc"
: >"$drive_c/Games/Zorbo Rodi Disc/VAVAZAVA.EXE"
wine reg add 'HKCU\Software\Quillon\Zorbo Rodi' /v InstallPath /t REG_SZ /d 'C:\Games\Zorbo Rodi Disc\\' /f \
  >/dev/null 2>&1
wine reg query 'HKCU\Software\Quillon\Zorbo Rodi' /v InstallPath 2>/dev/null | tr -d '\r' |
  grep -qF 'C:\Games\Zorbo Rodi Disc\\' || fail "reg add did not store the value with its backslashes"
build_as_user Regina
close_window "$(wait_window "Zorbo Rodi — kiln installer v0.1.0" 600)"
[ "$(sed -n 2p "$log" | tr -d '\r')" = 'game: C:\Games\Zorbo Rodi Disc' ] ||
  fail "the game was not found through the registry value: $(sed -n 2p "$log")"
echo "found through HKCU\\Software\\Quillon\\Zorbo Rodi\\InstallPath, its backslashes dropped, before Steam"

step "archive names that Windows reads otherwise"
# The project's own archive holds .git in two spellings that open it and a pair of names one file on
# Windows; the second source holds names that Windows cannot hold, after a file it could.
names=$work/names
top="zorbo-kiln-$commit"
qtop="quarry-$quarry"
mkdir -p "$names/$top/.GIT" "$names/$top/.git." "$names/$qtop/a"
cp "$root/windows/demo/setup.cmd" "$names/$top/"
echo first >"$names/$top/README.md"
echo later >"$names/$top/readme.md"
echo config >"$names/$top/.GIT/config"
echo config >"$names/$top/.git./config"
(cd "$names" && zip -q ../zorbo-names.zip "$top/" "$top/setup.cmd" "$top/.GIT/config" "$top/.git./config" \
  "$top/README.md" "$top/readme.md")
# The names in the order given: fine.txt first, then aux.txt and the rest.
printf '%s\n' "$qtop/" "$qtop/fine.txt" "$qtop/aux.txt" "$qtop/nul.c" "$qtop/a/" "$qtop/a/COM1.log" "$qtop/CON" \
  "$qtop/evil." "$qtop/x " "$qtop/file.txt:stream" "$qtop/C:x" >"$work/names.lst"
while IFS= read -r name; do
  case $name in */) ;; *) echo data >"$names/$name" ;; esac
done <"$work/names.lst"
(cd "$names" && zip -q ../quarry-names.zip -@ <"$work/names.lst")
"$FAKEHOST" --archive quillon/zorbo-kiln "$commit" "$work/zorbo-names.zip" \
  --archive quillon/quarry "$quarry" "$work/quarry-names.zip" >"$work/names-host.out" &
names_host=$!
wait_file "$work/names-host.out" "the code host of the names did not start"
names_base=$(head -n 1 "$work/names-host.out")
user="Nina"
build_as_user "$user" "$names_base"
close_window "$(wait_window "Zorbo Rodi — kiln installer v0.1.0" 600)"
kill "$names_host" 2>/dev/null || true
built="$drive_c/users/$user/kiln"
grep -qF "$qtop/aux.txt: a name that Windows cannot hold" "$log" || { cat "$log"; fail "aux.txt did not stop the build"; }
! grep -q '^== exit code 0 ' "$log" || fail "the build went on past a name that Windows cannot hold"
[ -z "$(find "$built/quarry" -type f 2>/dev/null)" ] || fail "files of the refused archive were written: $(find "$built/quarry" -type f)"
[ -f "$built/zorbo-kiln/setup.cmd" ] || fail "the project's own archive was not unpacked"
[ ! -e "$built/zorbo-kiln/.git" ] && [ ! -e "$built/zorbo-kiln/.GIT" ] || fail "a .git folder was made from .GIT or .git."
[ "$(ls "$built/zorbo-kiln" | grep -ic '^readme.md$')" = 1 ] || fail "README.md and readme.md were not one file"
[ "$(tr -d '\r' <"$built/zorbo-kiln/README.md")" = later ] || fail "the later of README.md and readme.md did not win"
grep -qF "$top/README.md and $top/readme.md differ only in letter case: one file on Windows, which keeps the later" "$log" ||
  fail "the log does not name the pair of names that are one file"
echo "stopped at aux.txt with nothing of that archive written; .GIT and .git. skipped; the case pair one file, the later kept, in the log"
echo "windows-check: all passed"
