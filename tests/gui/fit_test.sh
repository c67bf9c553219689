# On a 1600 by 1000 screen a window that grows with the desktop's scale stays inside the screen: at
# Xft.dpi 144 (900·1.5 by 580·1.5 fits) it is moved in; at 192 (1800 by 1160 does not fit) it takes the
# largest scale that fits. Either way its lower right corner, where the main button is, can be reached.
. "$GUI_LIB"
start_x 1600x1000x24
private_home

for dpi in 144 192; do
  echo "Xft.dpi: $dpi" | xrdb -nocpp -merge
  "$KILN" &
  apid=$!
  id=$(wait_window "Zorbo Rodi — kiln installer v0.1.0")
  sleep 0.5
  geometry=$(xdotool getwindowgeometry "$id")
  x=$(echo "$geometry" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1/p')
  y=$(echo "$geometry" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\2/p')
  w=$(echo "$geometry" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1/p')
  h=$(echo "$geometry" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\2/p')
  [ -n "$x" ] && [ -n "$w" ] || fail "no geometry at $dpi dpi: $geometry"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1600 ] && [ $((y + h)) -le 1000 ] ||
    fail "at $dpi dpi the window lies at ${x},${y} with size ${w}x${h}, outside the 1600x1000 screen"
  [ "$dpi" != 144 ] || [ "${w}x${h}" = 1350x870 ] || fail "at 144 dpi the window is ${w}x${h}, not 1350x870"
  [ "$dpi" != 192 ] || [ "$h" -ge 999 ] || fail "at 192 dpi the window is ${w}x${h}: smaller than the screen allows"
  "$XCLOSE" "$id"
  wait_exit "$apid"
  apid=""
  [ "$rc" = 0 ] || fail "exit code $rc after closing"
done
echo ok
