# The click that gives the window the focus also presses what it lands on: a user coming back from the
# game or from another program clicks Play once. The focus goes to another window, then comes back with
# the click itself: focus and press together, as a window manager that focuses on click delivers them
# (there is none on this X server, so the test gives the focus itself, in the same instant as the press).
# SDL on X11 drops a press that comes with the focus unless its focus click-through is on, so without it
# the launcher would not start.
. "$GUI_LIB"
start_x
private_home

mkdir -p "$work/game" "$work/builds/zorbo-kiln" "$XDG_CONFIG_HOME/kiln-launcher"
: >"$work/game/VAVAZAVA.EXE"
remember_folders zorbo-kiln
printf '#!/bin/sh\necho started >> "%s"\n' "$work/played" >"$work/builds/zorbo-kiln/Zorbo Rodi (kiln).sh"
played() { if [ -f "$work/played" ]; then wc -l <"$work/played"; else echo 0; fi; }

# The other window: any X client's will do.
xmessage -geometry 200x100+1000+800 "another program" &
other=$!
"$KILN" &
apid=$!
id=$(wait_window "Zorbo Rodi — kiln installer v0.1.0")
otherid=$(xdotool search --sync --onlyvisible --class xmessage | head -n 1)
sleep 0.5
for n in 1 2 3; do
  xdotool windowfocus --sync "$otherid"
  sleep 0.3  # the installer has seen the focus go
  # The focus back and the press in one go, on "Play Zorbo Rodi" (36..456 by 196..254).
  xdotool windowfocus "$id" mousemove --window "$id" 200 225 click 1
  i=0
  while [ "$(played)" -lt $n ]; do
    i=$((i + 1))
    [ $i -gt 50 ] && fail "click $n that gave the window the focus did not press Play (the launcher started $(played) times)"
    sleep 0.1
  done
done
kill "$other" 2>/dev/null || true
close_window "$id"
[ "$rc" = 0 ] || fail "exit code $rc after closing"
echo ok
