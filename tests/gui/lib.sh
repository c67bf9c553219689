# Shared steps of the window tests: a private X server, a private home, and waiting for windows.
# Sourced by each *_test.sh; KILN and XCLOSE name the programs under test.
set -eu

work=$(mktemp -d)
xpid=""
apid=""
hpid=""
cleanup() {
  [ -n "$apid" ] && kill -9 "$apid" 2>/dev/null || true
  [ -n "$hpid" ] && kill "$hpid" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  printf "FAIL: %s\n" "$*" >&2
  exit 1
}

# Starts Xvfb on a free display and points DISPLAY at it. -noreset keeps what a client that has gone left
# on the root window, such as the resources xrdb sets.
start_x() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 ${1:-1280x1024x24} -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xpid=$!
  exec 3>&-
  i=0
  while [ ! -s "$work/display" ]; do
    i=$((i + 1))
    [ $i -gt 100 ] && fail "Xvfb did not start"
    sleep 0.1
  done
  export DISPLAY=":$(cat "$work/display")"
}

# A home of its own, with no way out to the network.
private_home() {
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work/tmp"
  mkdir -p "$HOME" "$TMPDIR"
  export KILN_API_BASE="http://127.0.0.1:9" KILN_RAW_BASE="http://127.0.0.1:9" KILN_WEB_BASE="http://127.0.0.1:9/"
  # Nor to this desktop's session bus: no portal dialog, no notification.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
}

# Prints the id of the window whose title is exactly $1, waiting up to 10 s (or $2 tenths of a second). (xdotool's own name search
# sees the legacy title property, where non-Latin characters are mangled, so titles are compared here.)
wait_window() {
  i=0
  while :; do
    for id in $(xdotool search --onlyvisible --name "." 2>/dev/null || true); do
      [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && { echo "$id"; return 0; }
    done
    i=$((i + 1))
    [ $i -gt "${2:-100}" ] && fail "no window titled '$1'"
    sleep 0.1
  done
}

# Fails unless window $1 is $2 (WIDTHxHEIGHT) device pixels.
expect_size() {
  geometry=$(xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p')
  [ "$geometry" = "$2" ] || fail "window is $geometry, not $2"
}

# Closes window $1 as the window manager does, waits for the program (apid) to end and sets rc.
close_window() {
  "$XCLOSE" "$1"
  wait_exit "$apid"
  apid=""
}

# Waits up to 10 s for file $1 to hold something; fails with "$2" otherwise.
wait_file() {
  i=0
  until [ -s "$1" ]; do
    i=$((i + 1))
    [ $i -gt 100 ] && fail "$2"
    sleep 0.1
  done
}

# Starts the loopback code host for repository $1 (release list $2, tag $3, manifest $4, and a path $5
# it never answers, if given) and points the program's API, raw-file and archive bases at it.
start_host() {
  "$FAKEHOST" ${5:+--hang "$5"} "$1" "$2" "$3" "$4" >"$work/host.out" &
  hpid=$!
  wait_file "$work/host.out" "the code host did not start"
  base=$(head -n 1 "$work/host.out")
  export KILN_API_BASE="$base" KILN_RAW_BASE="$base" KILN_WEB_BASE="$base/"
}

# Starts the loopback code host serving zip $3 as repository $1 at commit $2, and points the program's
# API, raw-file and archive bases at it.
start_archive_host() {
  "$FAKEHOST" --archive "$1" "$2" "$3" >"$work/host.out" &
  hpid=$!
  wait_file "$work/host.out" "the code host did not start"
  base=$(head -n 1 "$work/host.out")
  export KILN_API_BASE="$base" KILN_RAW_BASE="$base" KILN_WEB_BASE="$base/"
}

# The state file of game $1 (its manifest's slug) as an earlier run leaves it: $work/builds the build
# folder, $work/game the game folder.
remember_folders() {
  mkdir -p "$XDG_CONFIG_HOME/kiln-launcher"
  printf '{"root": "%s", "game": "%s"}' "$work/builds" "$work/game" >"$XDG_CONFIG_HOME/kiln-launcher/$1.json"
}

# Moves the pointer of window $id off every target, to its lower left corner, and lets a tick pass.
rest() { xdotool mousemove --window "$id" 5 570; sleep 0.3; }

# Serves the release and manifest of "Game 60", the last game of the 60-game catalog, on the loopback
# code host.
start_game_60_host() {
  printf '%s\n' '[{"tag_name": "v1.0.0", "html_url": "https://example.org/v1.0.0"}]' >"$work/releases.json"
  cat >"$work/manifest.json" <<'JSON'
{"title": "Game 60", "repo": "quillon/game-60-kiln", "accent": "#1e90ff",
 "game": {"name": "Game 60", "files": ["GAME60.EXE"]}, "play": "Game 60*"}
JSON
  start_host quillon/game-60-kiln "$work/releases.json" v1.0.0 "$work/manifest.json"
}

# Waits up to 10 s for process $1 to end and sets rc to its exit code.
wait_exit() {
  i=0
  # An ended child stays a zombie until it is waited for, so look at its state rather than kill -0.
  while [ -e "/proc/$1" ] && [ "$(cut -d')' -f2 "/proc/$1/stat" 2>/dev/null | cut -c2)" != Z ]; do
    i=$((i + 1))
    [ $i -gt 100 ] && fail "process $1 did not end"
    sleep 0.1
  done
  set +e
  wait "$1"
  rc=$?
  set -e
}

# Clicks at window-relative device pixel ($2, $3) of window $1: a plain click, whose press and release
# usually reach the program within one tick, as a touchpad tap does.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}

# Types the keys $2... into window $1 (xdotool key names: Tab, shift+Tab, Return, space, Escape), as a
# keyboard does: the window gets the focus, then the keys go through the X server's test extension.
keys() {
  w=$1
  shift
  xdotool windowfocus "$w"
  xdotool key --delay 60 "$@"
  sleep 0.3
}

# Saves a screenshot of window $1 to $2.
shot() {
  import -window "$1" "$2"
}

# Prints the colour of pixel ($2, $3) of image $1 as ImageMagick names it, e.g. srgb(208,52,44).
pixel() {
  convert "$1" -format "%[pixel:p{$2,$3}]" info:
}

# Whether two shots of the start page (scale 1) show the same page, leaving out the build card's free-space
# text (logical rows 314 to 342): a background look finds it late, and it moves as other programs write.
# $3 crops both first, as compare's -crop does.
same_start_page() {
  for _f in "$1" "$2"; do
    convert "$_f" ${3:+-crop "$3"} +repage -fill black -draw "rectangle 0,314 900,342" "$_f.masked.png"
  done
  [ "$(compare -metric AE "$1.masked.png" "$2.masked.png" null: 2>&1)" = 0 ]
}

# Fails unless pixel ($2, $3) of image $1 is colour $4; $5 says what it shows.
expect_pixel() {
  got=$(pixel "$1" "$2" "$3")
  [ "$got" = "$4" ] || fail "$5: pixel ($2, $3) of $(basename "$1") is $got, not $4"
}

# How long the waits below give the program to reach a state, in seconds: what the program shows next
# comes some ticks after the input that causes it, and on a loaded computer those ticks come late.
patience=60

# Saves screenshots of window $1 to $2 until every check that follows holds in one of them; a check is
# four arguments, X Y COLOUR WHAT, as expect_pixel takes them. After $patience seconds it fails with the
# first check that does not hold.
shot_when() {
  _win=$1 _file=$2
  shift 2
  _end=$(($(date +%s) + patience))
  while :; do
    shot "$_win" "$_file"
    _held=1
    _i=1
    while [ $_i -le $# ]; do
      eval "_x=\${$_i} _y=\${$((_i + 1))} _want=\${$((_i + 2))}"
      [ "$(pixel "$_file" "$_x" "$_y")" = "$_want" ] || { _held=0; break; }
      _i=$((_i + 4))
    done
    [ $_held = 1 ] && return 0
    [ "$(date +%s)" -ge "$_end" ] && break
    sleep 0.1
  done
  while [ $# -ge 4 ]; do
    expect_pixel "$_file" "$1" "$2" "$3" "$4"
    shift 4
  done
}

# Runs the command $2... until it succeeds, for up to $patience seconds; fails with "$1" otherwise.
wait_until() {
  _what=$1
  shift
  _end=$(($(date +%s) + patience))
  until "$@"; do
    [ "$(date +%s)" -ge "$_end" ] && fail "$_what"
    sleep 0.1
  done
}
