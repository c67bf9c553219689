# The installer opens its fixed-size window with the game's title, and closing it ends the program with 0.
. "$GUI_LIB"
start_x
private_home
"$KILN" &
apid=$!
id=$(wait_window "Zorbo Rodi — kiln installer v0.1.0")
expect_size "$id" 900x580
close_window "$id"
[ "$rc" = 0 ] || fail "exit code $rc after closing"
grep -q "start $KILN v0.1.0 (1111111111111111111111111111111111111111)" "$XDG_CONFIG_HOME/kiln-launcher/launcher.log" ||
  fail "no start line in the log"
echo ok
