# The fail screen's "Copy details" puts the reason, the end of the output, the log's path, the version
# and the system into the clipboard, where another program reads them.
. "$GUI_LIB"
start_x
private_home
green="srgb(76,195,138)" edge="srgb(42,49,66)"

# The shipped game, found before and never built: its build fails at once (the host has nothing).
mkdir -p "$work/game" "$XDG_CONFIG_HOME/kiln-launcher"
: >"$work/game/VAVAZAVA.EXE"
remember_folders zorbo-kiln
"$KILN" &
apid=$!
id=$(wait_window "Zorbo Rodi — kiln installer v0.1.0")
xdotool mousemove --window "$id" 5 570
shot_when "$id" "$work/start.png" 62 167 "$green" "the start screen, the game found"
keys "$id" Return  # "Build my kiln"
# The fail screen: "Copy details", 380..540 by 518..558, where the work screen has none.
shot_when "$id" "$work/fail.png" 460 538 "$edge" "the fail screen's Copy details button"
click "$id" 460 538
xdotool mousemove --window "$id" 5 570
pasted() { xclip -o -selection clipboard >"$work/copied" 2>"$work/xclip.err"; }
wait_until "nothing to paste" pasted
grep -q "^The build stopped: ." "$work/copied" || fail "no reason in: $(cat "$work/copied")"
grep -q "^The last lines of the output:$" "$work/copied" || fail "no output in: $(cat "$work/copied")"
grep -q "^Log: $work/builds/logs/zorbo-kiln-.*\\.log$" "$work/copied" || fail "no log path in: $(cat "$work/copied")"
grep -q " v0.1.0$" "$work/copied" || fail "no version in: $(cat "$work/copied")"
grep -q "^System: linux " "$work/copied" || fail "no system in: $(cat "$work/copied")"
shot "$id" "$work/copied.png"
# "The details are in the clipboard." in the colour of a thing done, on the row above the buttons.
convert "$work/copied.png" -crop 300x18+36+490 -format "%c" histogram:info: | grep -qF "$green" ||
  fail "no message in the colour of a thing done above the buttons"

close_window "$id"
[ "$rc" = 0 ] || fail "exit code $rc after closing"
echo ok
