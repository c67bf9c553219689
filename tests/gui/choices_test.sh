# A game with choices, driven as a person would: "Choose what to build" opens the choose screen, a card
# ticks and the build button counts it, "Back" returns to the start screen.
. "$GUI_LIB"
start_x
private_home
panel="srgb(26,31,43)" edge="srgb(42,49,66)" teal="srgb(42,157,143)"

# The game folder chosen before, as the state file remembers it.
mkdir -p "$work/game" "$XDG_CONFIG_HOME/kiln-launcher"
: >"$work/game/HARBOR.EXE"
remember_folders harbor-siege-kiln

"$KILN_CHOICES" &
apid=$!
id=$(wait_window "Harbor Siege — kiln installer v0.1.0")

# The pointer rests on an empty spot before each screenshot, so that no button is drawn hovered.
# The width of the label ink inside the build button (its face colour $2 made black, then trimmed).
label_width() {
  convert "$1" -crop 184x38+672+518 +repage -fuzz 8% -fill black -opaque "$2" -trim -format '%w' info:
}

rest
shot "$id" "$work/start.png"
expect_pixel "$work/start.png" 53 200 "$panel" "start screen: the game card"
expect_pixel "$work/start.png" 640 505 "$teal" "start screen: 'Choose what to build' enabled"

click "$id" 749 505
rest
shot "$id" "$work/choose.png"
expect_pixel "$work/choose.png" 53 200 "$edge" "choose screen: first card's box, not ticked"
expect_pixel "$work/choose.png" 667 537 "$panel" "choose screen: 'Build' disabled with nothing ticked"
plain=$(label_width "$work/choose.png" "$panel")

click "$id" 150 208
rest
shot "$id" "$work/one.png"
expect_pixel "$work/one.png" 53 200 "$teal" "first card ticked"
expect_pixel "$work/one.png" 330 200 "$edge" "second card still not ticked"
expect_pixel "$work/one.png" 667 537 "$teal" "'Build 1' enabled"
counted=$(label_width "$work/one.png" "$teal")
[ "$counted" -gt $((plain + 8)) ] || fail "the label did not grow from 'Build' ($plain px) to 'Build 1' ($counted px)"

click "$id" 427 208
rest
shot "$id" "$work/two.png"
expect_pixel "$work/two.png" 330 200 "$teal" "second card ticked"
[ "$(compare -metric AE -crop 184x38+672+518 "$work/one.png" "$work/two.png" null: 2>&1)" != 0 ] ||
  fail "the label reads the same with two choices ticked as with one"

click "$id" 116 538
rest
shot "$id" "$work/back.png"
same_start_page "$work/start.png" "$work/back.png" ||
  fail "'Back' did not bring back the start screen as it was"

"$XCLOSE" "$id"
wait_exit "$apid"
apid=""
[ "$rc" = 0 ] || fail "exit code $rc after closing"
echo ok
