# A game controller, attached as SDL's virtual joystick from inside the program (KILN_TEST_CONTROLLER
# names the file of its commands): unplugged and plugged in again, its D-pad and left stick move the
# focus through the picker's 60 games down to the last, and A picks it.
. "$GUI_LIB"
start_x
private_home
red="srgb(208,52,44)" blue="srgb(30,144,255)" bg="srgb(16,19,26)" outline="srgb(116,123,140)"

start_game_60_host

pad="$work/pad"
: >"$pad"
KILN_TEST_CONTROLLER="$pad" "$KILN_MANY" 2>"$work/stderr" &
apid=$!
id=$(wait_window "Kiln launcher v0.1.0")
xdotool mousemove --window "$id" 5 570
sleep 0.5
# One command a tick; each line waits for the frame the one before it changed.
send() {
  printf '%s\n' "$@" >>"$pad"
  sleep 0.5
}

send detach attach     # plugged in again: the program opens it anew
send "press down"      # the first move focuses the first target: the "All games" filter
send "press down"      # Game 01
shot "$id" "$work/first.png"
expect_pixel "$work/first.png" 33 174 "$red" "the D-pad put the ring around Game 01"
# The stick held down moves a row at once, then again and again; let go, the focus stays.
send "axis lefty 30000"
sleep 3
send "axis lefty 0"
shot "$id" "$work/held.png"
expect_pixel "$work/held.png" 877 520 "$outline" "the stick scrolled the list to its bottom"
expect_pixel "$work/held.png" 33 516 "$red" "the ring around Game 58, in the last row"
send "axis leftx 1000" "press right" "press right"  # inside the dead zone, then the D-pad
shot "$id" "$work/last.png"
expect_pixel "$work/last.png" 593 516 "$red" "the ring around Game 60"
expect_pixel "$work/last.png" 33 516 "$bg" "no ring around Game 58"
send "press a"
i=0
until [ "$(shot "$id" "$work/now.png"; pixel "$work/now.png" 450 93)" = "$blue" ]; do
  i=$((i + 1))
  [ $i -gt 50 ] && fail "A did not pick Game 60"
  sleep 0.1
done
wait_window "Game 60 — kiln launcher v0.1.0" >/dev/null

close_window "$id"
[ "$rc" = 0 ] || fail "exit code $rc after closing"
if grep -q KILN_TEST_CONTROLLER "$work/stderr"; then fail "$(cat "$work/stderr")"; fi
echo ok
