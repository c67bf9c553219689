# The keyboard, as a desktop user expects: Tab and Shift+Tab move a ring in the accent colour over the
# buttons (the first Tab to the main action), the arrows to the nearest one, Enter or Space presses the
# focused one, Enter with nothing focused presses the screen's main button, Escape is "Back" on the choose and fail screens and never cancels a running build.
. "$GUI_LIB"
start_x
private_home
panel="srgb(26,31,43)" edge="srgb(42,49,66)" teal="srgb(42,157,143)" bg="srgb(16,19,26)"

# The game with choices, found before. Its build downloads from a host that never answers, so a started
# build stays on the work screen.
mkdir -p "$work/game" "$XDG_CONFIG_HOME/kiln-launcher"
: >"$work/game/HARBOR.EXE"
remember_folders harbor-siege-kiln
echo '[]' >"$work/releases.json"
echo '{}' >"$work/manifest.json"
start_host quillon/harbor-siege-kiln "$work/releases.json" v1 "$work/manifest.json" \
  "/quillon/harbor-siege-kiln/archive/1111111111111111111111111111111111111111.zip"

"$KILN_CHOICES" &
apid=$!
id=$(wait_window "Harbor Siege — kiln installer v0.1.0")
xdotool mousemove --window "$id" 5 570
# The start screen once the game's look has ended: its main button ready.
shot_when "$id" "$work/start.png" 640 505 "$teal" "the start screen's main button, ready" \
  631 505 "$bg" "no focus ring before the keyboard is used"

keys "$id" Tab  # the first Tab: the main action, 634..864 by 478..532
shot_when "$id" "$work/tab1.png" 631 505 "$teal" "the first Tab rings 'Choose what to build'"
keys "$id" Tab  # then the page from its top: "Choose folder…", 674..844 by 162..202
shot_when "$id" "$work/tab2.png" 631 505 "$bg" "the ring left the main button" \
  671 182 "$teal" "the ring 2 to 4 pixels left of 'Choose folder…'" \
  670 182 "$teal" "the ring is two pixels wide" \
  672 182 "$panel" "the gap between ring and button" \
  669 182 "$panel" "nothing outside the ring"
keys "$id" Tab shift+Tab  # "Change…" and back
shot_when "$id" "$work/back1.png" 671 182 "$teal" "Shift+Tab brought the ring back to 'Choose folder…'" \
  671 308 "$panel" "no ring around 'Change…'"
keys "$id" Down  # the arrow: the nearest target below, "Change…", 674..844 by 288..328
shot_when "$id" "$work/down.png" 671 182 "$panel" "Down took the ring from 'Choose folder…'" \
  671 308 "$teal" "Down put the ring around 'Change…'"

# A click puts the ring away; Enter with nothing focused is the main button: the choose screen.
click "$id" 450 440
keys "$id" Return
xdotool mousemove --window "$id" 5 570
choose() {
  shot_when "$id" "$work/$1" 53 200 "$edge" "Enter opened the choose screen, first card not ticked" \
    667 537 "$panel" "'Build' disabled with nothing ticked"
}
choose choose.png

keys "$id" Tab space  # the first card
shot_when "$id" "$work/ticked.png" 53 200 "$teal" "Space ticked the focused card" \
  33 208 "$teal" "the ring around the focused card"
keys "$id" Return
shot_when "$id" "$work/unticked.png" 53 200 "$edge" "Enter on the focused card unticked it"

keys "$id" Escape
start_again() {
  shot "$id" "$work/escaped.png"
  same_start_page "$work/start.png" "$work/escaped.png" 900x480+0+0
}
wait_until "Escape on the choose screen did not bring back the start screen" start_again

# Enter twice: the choose screen, then with a card ticked "Build 1", the main button there.
keys "$id" Return
choose choose2.png
click "$id" 150 208
xdotool mousemove --window "$id" 5 570
shot_when "$id" "$work/ticked2.png" 53 200 "$teal" "a click ticked the first card"
keys "$id" Return
shot_when "$id" "$work/work.png" 750 538 "$edge" "the work screen's Cancel button"
# Escape does nothing here; the Shift+Tab after it shows when both have been read: the ring around the
# last button, "Cancel" (704..864 by 518..558), on the work screen still.
keys "$id" Escape Escape shift+Tab
shot_when "$id" "$work/still.png" 701 538 "$teal" "Shift+Tab after Escape put the ring around 'Cancel'" \
  750 538 "$edge" "Escape cancelled the build"
grep -q " setup exit " "$XDG_CONFIG_HOME/kiln-launcher/launcher.log" && fail "a build ended after Escape"

close_window "$id"
[ "$rc" = 0 ] || fail "exit code $rc after closing"

# The shipped game, built before: Enter on the done screen is "Play". Its build fails at once (the host
# has no archive for it), which brings the fail screen: Escape is "Back", Enter "Try again".
zorbo="srgb(217,83,30)"
: >"$work/game/VAVAZAVA.EXE"
mkdir -p "$work/builds/zorbo-kiln"
remember_folders zorbo-kiln
printf '#!/bin/sh\necho started >> "%s"\n' "$work/played" >"$work/builds/zorbo-kiln/Zorbo Rodi (kiln).sh"
builds() { grep -c " setup exit " "$XDG_CONFIG_HOME/kiln-launcher/launcher.log" || true; }
built() { [ "$(builds)" -ge $((before + $1)) ]; }
# The start screen's main button (634..864 by 478..532) and the fail screen's "Try again" (664..864 by
# 518..558), each where the other screen has none.
start_screen() { shot_when "$id" "$work/$1" 640 505 "$zorbo" "$2" 675 545 "$bg" "$2: no 'Try again'"; }
fail_screen() { shot_when "$id" "$work/$1" 675 545 "$zorbo" "$2" 640 505 "$bg" "$2: no start button"; }
before=$(builds)
"$KILN" &
apid=$!
id=$(wait_window "Zorbo Rodi — kiln installer v0.1.0")
xdotool mousemove --window "$id" 5 570
shot_when "$id" "$work/done.png" 40 225 "$zorbo" "the done screen's Play button"
keys "$id" Return
wait_file "$work/played" "Enter on the done screen did not start the launcher"

keys "$id" shift+Tab Return  # "Rebuild", the last button: the start screen
start_screen rebuild.png "'Rebuild' brought the start screen"
keys "$id" Return            # "Build my kiln": the build fails at once
wait_until "Enter on the start screen ran no build" built 1
fail_screen fail.png "the fail screen's 'Try again'"
[ "$(builds)" = $((before + 1)) ] || fail "Enter on the start screen ran $(($(builds) - before)) builds, not 1"
# Long after the press on the done screen's Enter: a second launcher would have started by now.
[ "$(wc -l <"$work/played")" = 1 ] || fail "Enter started the launcher $(wc -l <"$work/played") times"
keys "$id" Escape
start_screen back.png "Escape on the fail screen: the start screen's build button"
keys "$id" Return
wait_until "Enter on the start screen did not build again" built 2
fail_screen fail2.png "the second build's fail screen"
keys "$id" Return  # "Try again"
wait_until "'Try again' did not build" built 3
fail_screen again.png "the fail screen again"
[ "$(builds)" = $((before + 3)) ] || fail "$(($(builds) - before)) builds ran, not 3: 'Try again' did not build"

close_window "$id"
[ "$rc" = 0 ] || fail "exit code $rc after closing"
echo ok
