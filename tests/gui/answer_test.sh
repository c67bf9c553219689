# A setup that asks a question on its input: the details show its console, the keys typed into the
# window reach the setup through its terminal (Backspace erasing as a terminal's does), Escape leaves the
# console for the buttons, and the setup goes on with the answer to the done screen.
. "$GUI_LIB"
start_x
private_home
blue="srgb(58,123,213)" edge="srgb(42,49,66)" bg="srgb(16,19,26)" console="srgb(10,12,17)"

# The demo game, found before. Its setup asks for a name, writes it down, waits for Enter, then makes
# its launcher.
mkdir -p "$work/game" "$XDG_CONFIG_HOME/kiln-launcher"
: >"$work/game/LANTERN.EXE"
remember_folders lantern-demo-kiln
commit=1111111111111111111111111111111111111111
mkdir -p "$work/zip/lantern-demo-kiln-$commit"
cat >"$work/zip/lantern-demo-kiln-$commit/setup.sh" <<'SETUP'
printf 'What is your name? '
read name
printf '%s\n' "$name" > answered.txt
printf 'Press Enter to finish '
read rest
printf '#!/bin/sh\n' > 'Lantern Demo.sh'
SETUP
(cd "$work/zip" && zip -qr ../demo.zip "lantern-demo-kiln-$commit")
start_archive_host quillon/lantern-demo-kiln "$commit" "$work/demo.zip"

"$KILN_ACCESS" &
apid=$!
id=$(wait_window "Lantern Demo — kiln installer v0.1.0")
xdotool mousemove --window "$id" 5 570
shot_when "$id" "$work/start.png" 640 505 "$blue" "the start screen's main button, ready"
keys "$id" Return
asked() { grep -qs "What is your name? " "$work"/builds/logs/lantern-demo-kiln-*.log; }
wait_until "the setup never asked its question" asked
shot_when "$id" "$work/work.png" 750 538 "$edge" "the work screen's Cancel button"

# "Show details" (36..196 by 518..558) gives the console (36..864 by 256..486) the keys.
click "$id" 116 538
xdotool mousemove --window "$id" 5 570
shot_when "$id" "$work/details.png" 450 380 "$console" "the console shown"
answer="$work/builds/lantern-demo-kiln/answered.txt"
echoed() { grep -qs "$1" "$work"/builds/logs/lantern-demo-kiln-*.log; }
# Runs $2... until it succeeds, for up to $1 seconds; false after that.
within() {
  _end=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -ge "$_end" ] && return 1
    sleep 0.1
  done
}
# The terminal echoes what reaches the setup: keys lost on the way (the window without the focus yet)
# are typed again.
tries=0
until keys "$id" A d x && within 10 echoed "What is your name? Adx"; do
  tries=$((tries + 1))
  [ $tries -ge 3 ] && fail "the typed answer never reached the setup"
done
keys "$id" BackSpace a Return
wait_until "the setup did not go on with the answer" test -s "$answer"
[ "$(cat "$answer")" = "Ada" ] || fail "the setup read '$(cat "$answer")', not 'Ada'"
wait_until "the setup did not ask again" echoed "Press Enter to finish "

# Escape leaves the console: Enter then presses the focused button, "Hide details", and the setup still
# waits on the work screen.
keys "$id" Escape Return
shot_when "$id" "$work/hidden.png" 450 380 "$bg" "Enter after Escape hid the details" \
  750 538 "$edge" "the work screen's Cancel button, the setup still waiting"
# Shown again, Tab takes the keys from the console and a press on it gives them back; Enter finishes.
click "$id" 116 538
xdotool mousemove --window "$id" 5 570
shot_when "$id" "$work/again.png" 450 380 "$console" "the console shown again"
keys "$id" Tab
click "$id" 450 380
keys "$id" Return
shot_when "$id" "$work/done.png" 40 225 "$blue" "the done screen's Play button after the answers"

close_window "$id"
[ "$rc" = 0 ] || fail "exit code $rc after closing"
echo ok
