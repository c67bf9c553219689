# A screen reader's view through AT-SPI: the accessibility bus and registry of Debian's at-spi2-core on
# a session bus of the test's own, the program on it, and AT-SPI's client library reading the start
# page's buttons, pressing "Build my kiln" through its action and reading the progress during the build.
. "$GUI_LIB"
start_x
private_home
command -v dbus-run-session >/dev/null || fail "dbus-run-session is missing (dbus-daemon)"
[ -x /usr/libexec/at-spi-bus-launcher ] || fail "at-spi2-core is missing"
# Debian's own Python, the one python3-pyatspi is installed for.
export PY=/usr/bin/python3
"$PY" -c "import pyatspi" 2>/dev/null || fail "python3-pyatspi is missing"

# The demo game, found before; its setup counts four steps and stays in the second.
mkdir -p "$work/game" "$XDG_CONFIG_HOME/kiln-launcher"
: >"$work/game/LANTERN.EXE"
remember_folders lantern-demo-kiln
commit=1111111111111111111111111111111111111111
mkdir -p "$work/zip/lantern-demo-kiln-$commit"
printf 'echo "[1/4] Getting ready"\nsleep 1\necho "[2/4] Compiling the demo"\nsleep 60\n' \
  >"$work/zip/lantern-demo-kiln-$commit/setup.sh"
(cd "$work/zip" && zip -qr ../demo.zip "lantern-demo-kiln-$commit")
start_archive_host quillon/lantern-demo-kiln "$commit" "$work/demo.zip"

export KILN_ACCESS WORK="$work" READER="$(dirname "$GUI_LIB")/access_read.py"
unset DBUS_SESSION_BUS_ADDRESS
# dbus-run-session's bus ends with the script it runs; the program is ended there too.
dbus-run-session -- sh -c '
  "$KILN_ACCESS" >"$WORK/kiln.out" 2>&1 &
  kiln=$!
  "$PY" "$READER" "Lantern Demo" >"$WORK/read.out" 2>&1
  rc=$?
  kill "$kiln" 2>/dev/null
  wait "$kiln" 2>/dev/null
  exit $rc
' || fail "$(cat "$work/read.out")"
cat "$work/read.out"
grep -q "^ok$" "$work/read.out" || fail "the reader did not finish"
echo ok
