# At a desktop scale of 2 (Xft.dpi 192, as GTK and Qt read it) the window is 1800 by 1160 device pixels,
# drawn at that resolution, and a click in device pixels reaches the button under it.
. "$GUI_LIB"
start_x 2400x1600x24
private_home
echo "Xft.dpi: 192" | xrdb -nocpp -merge

# A folder dialog that answers at once with a folder holding the game.
mkdir -p "$work/bin" "$work/My Game"
: >"$work/My Game/VAVAZAVA.EXE"
printf '#!/bin/sh\necho "%s"\n' "$work/My Game" >"$work/bin/zenity"
chmod +x "$work/bin/zenity"
PATH="$work/bin:$PATH" "$KILN" &
apid=$!
id=$(wait_window "Zorbo Rodi — kiln installer v0.1.0")
expect_size "$id" 1800x1160

xdotool mousemove --window "$id" 10 1140
shot_when "$id" "$work/before.png" 200 120 "srgb(11,14,20)" "the header band" \
  200 188 "srgb(217,83,30)" "the accent line, 8 device pixels high" \
  124 334 "srgb(229,180,80)" "the not-found dot" \
  1300 1010 "srgb(26,31,43)" "the build button, disabled"

# "Choose folder…" spans logical 674..844 by 162..202: device 1348..1688 by 324..404.
click "$id" 1500 364
xdotool mousemove --window "$id" 10 1140
shot_when "$id" "$work/after.png" 124 334 "srgb(76,195,138)" "the found dot after choosing the folder"
# Enabled: in the game's accent, or in the warning colour when this computer's disk has less free than
# a build needs.
case "$(pixel "$work/after.png" 1300 1010)" in
  "srgb(217,83,30)" | "srgb(229,180,80)") ;;
  *) fail "the build button, enabled: pixel (1300, 1010) of after.png is $(pixel "$work/after.png" 1300 1010)" ;;
esac

"$XCLOSE" "$id"
wait_exit "$apid"
apid=""
[ "$rc" = 0 ] || fail "exit code $rc after closing"
echo ok
