# The update notice: at start-up the installer asks the code host for the game project's releases; a newer
# tag shows "<tag> is out: download" in the header, and its click hands the release page to the system.
. "$GUI_LIB"
start_x
private_home
edge="srgb(42,49,66)" band="srgb(11,14,20)"

cat >"$work/releases.json" <<'JSON'
[{"tag_name": "v0.2.0", "html_url": "https://example.org/zorbo/releases/v0.2.0"}, {"tag_name": "v0.1.0"}]
JSON
echo '{}' >"$work/manifest.json"
start_host quillon/zorbo-kiln "$work/releases.json" v0.2.0 "$work/manifest.json"
# Release pages open only on the code host's own web host: here the one the page names.
export KILN_WEB_BASE=https://example.org/

# The system's opener, replaced by one that writes down what it was given.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<EOS
#!/bin/sh
printf '%s\n' "\$@" >"$work/opened"
EOS
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

"$KILN" &
apid=$!
id=$(wait_window "Zorbo Rodi — kiln installer v0.1.0")
xdotool mousemove --window "$id" 5 570
i=0
while :; do
  shot "$id" "$work/notice.png"
  [ "$(pixel "$work/notice.png" 858 65)" = "$edge" ] && break
  i=$((i + 1))
  [ $i -gt 50 ] && fail "no update button in the header"
  sleep 0.2
done
expect_pixel "$work/notice.png" 720 65 "$edge" "the button grows left with its label"
expect_pixel "$work/notice.png" 500 65 "$band" "the button ends left of its label's margin"

click "$id" 800 65
wait_file "$work/opened" "the release page was not opened"
[ "$(cat "$work/opened")" = "https://example.org/zorbo/releases/v0.2.0" ] || fail "opened: $(cat "$work/opened")"

"$XCLOSE" "$id"
wait_exit "$apid"
apid=""
[ "$rc" = 0 ] || fail "exit code $rc after closing"
echo ok
