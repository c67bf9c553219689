# The all-games launcher: -all opens the picker, a click on a game whose release a loopback code host
# serves loads it, and "All games" in the header brings the picker back.
. "$GUI_LIB"
start_x
private_home
red="srgb(208,52,44)" blue="srgb(30,144,255)" edge="srgb(42,49,66)" band="srgb(11,14,20)"

cat >"$work/releases.json" <<'JSON'
[{"tag_name": "v2.0.0-rc1", "draft": true}, {"tag_name": "v1.4.0", "html_url": "https://example.org/v1.4.0"}]
JSON
cat >"$work/manifest.json" <<'JSON'
{"title": "Bramble Bastion", "repo": "quillon/bramble-bastion-kiln", "accent": "#1e90ff",
 "game": {"name": "Bramble Bastion", "files": ["BRAMBLE.XBE"]}, "play": "Bramble Bastion*"}
JSON
start_host quillon/bramble-bastion-kiln "$work/releases.json" v1.4.0 "$work/manifest.json"

"$KILN" -all &
apid=$!
id=$(wait_window "Kiln launcher v0.1.0")

rest
shot "$id" "$work/picker.png"
expect_pixel "$work/picker.png" 39 126 "$red" "picker: 'All games' is the selected filter"
expect_pixel "$work/picker.png" 319 170 "$edge" "picker: the Bramble Bastion button"
expect_pixel "$work/picker.png" 800 65 "$band" "picker: no header button"

click "$id" 450 174  # Bramble Bastion, second in the first row
wait_window "Bramble Bastion — kiln launcher v0.1.0" >/dev/null
rest
shot "$id" "$work/game.png"
expect_pixel "$work/game.png" 450 93 "$blue" "the picked game's accent line"
expect_pixel "$work/game.png" 740 65 "$edge" "'All games' in the header"
expect_pixel "$work/game.png" 700 65 "$band" "no update button beside 'All games'"

click "$id" 799 65  # "All games"
rest
shot "$id" "$work/back.png"
expect_pixel "$work/back.png" 450 93 "$red" "back on the picker: the default accent"
[ "$(compare -metric AE "$work/picker.png" "$work/back.png" null: 2>&1)" = 0 ] ||
  fail "'All games' did not bring back the picker as it was"
[ "$(xdotool getwindowname "$id")" = "Bramble Bastion — kiln launcher v0.1.0" ] ||
  fail "the window title changed back: $(xdotool getwindowname "$id")"

"$XCLOSE" "$id"
wait_exit "$apid"
apid=""
[ "$rc" = 0 ] || fail "exit code $rc after closing"

# The host saw the pick's two requests and nothing else: no update check runs in this mode.
kill "$hpid"
wait "$hpid" || true
hpid=""
tail -n +2 "$work/host.out" >"$work/requests"
printf '%s\n' "/repos/quillon/bramble-bastion-kiln/releases?per_page=5" \
  "/quillon/bramble-bastion-kiln/v1.4.0/launcher/launcher.json" | cmp -s - "$work/requests" ||
  fail "unexpected requests: $(cat "$work/requests")"
echo ok
