# The picker over 60 games: ten of its twenty rows in view. The wheel, the scroll bar's thumb and the
# keyboard (End, Home, typed letters, Escape) reach the last game, and a click or Enter picks it.
. "$GUI_LIB"
start_x
private_home
red="srgb(208,52,44)" blue="srgb(30,144,255)" edge="srgb(42,49,66)" bg="srgb(16,19,26)" panel="srgb(26,31,43)" outline="srgb(116,123,140)"

start_game_60_host
# Waits up to 5 s for the accent line of the picked game: the start page of Game 60.
picked() {
  i=0
  until [ "$(pixel_now 450 93)" = "$blue" ]; do
    i=$((i + 1))
    [ $i -gt 50 ] && fail "$1"
    sleep 0.1
  done
}
pixel_now() {
  shot "$id" "$work/now.png"
  pixel "$work/now.png" "$1" "$2"
}

"$KILN_MANY" &
apid=$!
id=$(wait_window "Kiln launcher v0.1.0")
rest
shot "$id" "$work/top.png"
expect_pixel "$work/top.png" 40 174 "$edge" "Game 01 in the first cell"
expect_pixel "$work/top.png" 877 170 "$outline" "the scroll bar's thumb at the top"
expect_pixel "$work/top.png" 877 520 "$panel" "the scroll bar's track below it"

# The wheel over the list: four notches down bring its last row into view.
xdotool mousemove --window "$id" 450 300 click --repeat 4 --delay 80 5
rest
shot "$id" "$work/wheeled.png"
expect_pixel "$work/wheeled.png" 877 520 "$outline" "the wheel moved the thumb to the bottom"
expect_pixel "$work/wheeled.png" 877 170 "$panel" "the track above the thumb"
expect_pixel "$work/wheeled.png" 600 516 "$edge" "Game 60 in the last row's third cell"
click "$id" 700 516
wait_window "Game 60 — kiln launcher v0.1.0" >/dev/null
picked "the click on Game 60 did not pick it"

# Back on the picker, where it was; Home and End move the list and the focus, Enter picks.
click "$id" 799 65  # "All games"
rest
[ "$(pixel_now 450 93)" = "$red" ] || fail "'All games' did not bring the picker back"
keys "$id" Home
shot "$id" "$work/home.png"
expect_pixel "$work/home.png" 877 170 "$outline" "Home: the list at its top"
expect_pixel "$work/home.png" 33 174 "$red" "Home: the ring around Game 01"
# The scroll bar's thumb dragged to the bottom of its track, and back up.
xdotool mousemove --window "$id" 877 170 mousedown 1 sleep 0.2 mousemove --window "$id" 877 400 sleep 0.2 \
  mousemove --window "$id" 877 528 sleep 0.2 mouseup 1
rest
shot "$id" "$work/dragged.png"
expect_pixel "$work/dragged.png" 877 520 "$outline" "the thumb dragged to the bottom"
expect_pixel "$work/dragged.png" 600 516 "$edge" "the last row in view"
xdotool mousemove --window "$id" 877 520 mousedown 1 sleep 0.2 mousemove --window "$id" 877 150 sleep 0.2 mouseup 1
rest
shot "$id" "$work/undragged.png"
expect_pixel "$work/undragged.png" 877 170 "$outline" "the thumb dragged back to the top"
keys "$id" End
shot "$id" "$work/end.png"
expect_pixel "$work/end.png" 877 520 "$outline" "End: the list at its bottom"
expect_pixel "$work/end.png" 593 516 "$red" "End: the ring around Game 60"
expect_pixel "$work/end.png" 33 174 "$bg" "End: no ring at the top"
keys "$id" Return
picked "Enter on the focused Game 60 did not pick it"

# Typed letters filter the list; Escape brings every game back.
click "$id" 799 65
rest
keys "$id" 5 8
shot "$id" "$work/typed.png"
expect_pixel "$work/typed.png" 40 174 "$edge" "Game 58 alone, in the first cell"
expect_pixel "$work/typed.png" 320 174 "$bg" "nothing in the second cell"
expect_pixel "$work/typed.png" 877 170 "$bg" "no scroll bar for one game"
keys "$id" Escape
shot "$id" "$work/cleared.png"
expect_pixel "$work/cleared.png" 320 174 "$edge" "Escape: every game again"

close_window "$id"
[ "$rc" = 0 ] || fail "exit code $rc after closing"
echo ok
