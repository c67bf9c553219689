# The window carries the program's own icon: the kiln in the game's accent on the header colour, 128
# pixels square (_NET_WM_ICON: width, height, then 0xAARRGGBB pixels row by row).
. "$GUI_LIB"
start_x
private_home
"$KILN" &
apid=$!
id=$(wait_window "Zorbo Rodi — kiln installer v0.1.0")
icon=$(xprop -id "$id" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ' | tr ',' '\n')
[ "$(echo "$icon" | sed -n 1p)x$(echo "$icon" | sed -n 2p)" = "128x128" ] || fail "no 128 by 128 window icon"
pixel() { printf '%08x' "$(echo "$icon" | sed -n "$((3 + $2 * 128 + $1))p")"; }
[ "$(pixel 0 0)" = 00000000 ] || fail "the icon's corner is $(pixel 0 0), not clear"
[ "$(pixel 8 64)" = ff0b0e14 ] || fail "the icon's tile is $(pixel 8 64), not the header colour"
[ "$(pixel 35 75)" = ffd9531e ] || fail "the kiln is $(pixel 35 75), not the game's accent"
"$XCLOSE" "$id"
wait_exit "$apid"
apid=""
[ "$rc" = 0 ] || fail "exit code $rc after closing"
echo ok
