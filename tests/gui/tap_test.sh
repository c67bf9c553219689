# Plain clicks, whose press and release reach the program within one tick (xdotool's click, a touchpad
# tap): each one acts exactly once, on "Play", on a card of the choose screen and on a picker filter.
. "$GUI_LIB"
start_x
private_home
accent="srgb(217,83,30)" red="srgb(208,52,44)" edge="srgb(42,49,66)" teal="srgb(42,157,143)"

# A finished build: the done screen with one Play button, whose launcher counts its starts.
mkdir -p "$work/game" "$work/builds/zorbo-kiln" "$XDG_CONFIG_HOME/kiln-launcher"
: >"$work/game/VAVAZAVA.EXE"
remember_folders zorbo-kiln
printf '#!/bin/sh\necho started >> "%s"\n' "$work/played" >"$work/builds/zorbo-kiln/Zorbo Rodi (kiln).sh"

played() { if [ -f "$work/played" ]; then wc -l <"$work/played"; else echo 0; fi; }

"$KILN" &
apid=$!
id=$(wait_window "Zorbo Rodi — kiln installer v0.1.0")
sleep 0.5
for n in 1 2 3; do
  click "$id" 200 225  # "Play Zorbo Rodi", 36..456 by 196..254
  i=0
  while [ "$(played)" -lt $n ]; do
    i=$((i + 1))
    [ $i -gt 50 ] && fail "click $n on Play: the launcher started $(played) times in all"
    sleep 0.1
  done
done
sleep 1
[ "$(played)" = 3 ] || fail "three clicks on Play started the launcher $(played) times"
close_window "$id"

# The choose screen: one click ticks a card, the next one unticks it.
remember_folders harbor-siege-kiln
: >"$work/game/HARBOR.EXE"
"$KILN_CHOICES" &
apid=$!
id=$(wait_window "Harbor Siege — kiln installer v0.1.0")
sleep 0.5
click "$id" 749 505  # "Choose what to build"
rest
shot "$id" "$work/choose.png"
expect_pixel "$work/choose.png" 53 200 "$edge" "choose screen, first card not ticked"
click "$id" 150 208
rest
shot "$id" "$work/one.png"
expect_pixel "$work/one.png" 53 200 "$teal" "one click ticked the first card"
click "$id" 150 208
rest
shot "$id" "$work/none.png"
expect_pixel "$work/none.png" 53 200 "$edge" "a second click unticked it"
close_window "$id"

# The picker: one click on the "PC" filter selects it and leaves only PC games.
"$KILN" -all &
apid=$!
id=$(wait_window "Kiln launcher v0.1.0")
rest
shot "$id" "$work/all.png"
expect_pixel "$work/all.png" 39 126 "$red" "picker: 'All games' selected at first"
click "$id" 185 126  # "PC", the platform with most games, right of "All games" (36..155 with its dot)
rest
shot "$id" "$work/pc.png"
expect_pixel "$work/pc.png" 39 126 "$edge" "'All games' no longer selected"
expect_pixel "$work/pc.png" 200 126 "$red" "'PC' selected"
[ "$(compare -metric AE -crop 828x300+36+158 "$work/all.png" "$work/pc.png" null: 2>&1)" != 0 ] ||
  fail "the grid did not change with the filter"
close_window "$id"
[ "$rc" = 0 ] || fail "exit code $rc after closing"
echo ok
