# The proxy environment variables that libcurl reads keep working: with https_proxy set, the update
# check's release query to an https code host goes through the proxy as a CONNECT; with the host on
# no_proxy it goes to the host itself. The proxy is tests/support/connect_proxy.py on the loopback; a
# second one stands in for the host, whose log shows the connection that reached it.
. "$GUI_LIB"
start_x
private_home
proxy_log="$work/proxy.log"
: >"$proxy_log"
python3 "$(dirname "$GUI_LIB")/../support/connect_proxy.py" "$proxy_log" >"$work/proxy.port" &
hpid=$!
wait_file "$work/proxy.port" "the proxy did not start"
host_log="$work/host.log"
: >"$host_log"
python3 "$(dirname "$GUI_LIB")/../support/connect_proxy.py" "$host_log" >"$work/host.port" &
host_pid=$!
trap 'kill $host_pid 2>/dev/null || true; cleanup' EXIT
wait_file "$work/host.port" "the stand-in host did not start"
host="127.0.0.1:$(cat "$work/host.port")"
export KILN_API_BASE="https://$host" KILN_RAW_BASE="https://$host"
export https_proxy="http://127.0.0.1:$(cat "$work/proxy.port")"

# run_once NO_PROXY LOG PATTERN: starts the program, waits until its update check's connection shows
# in LOG, closes the window.
run_once() {
  no_proxy=$1 "$KILN" &
  apid=$!
  id=$(wait_window "Zorbo Rodi — kiln installer v0.1.0")
  i=0
  until grep -q "$3" "$2" || [ $i -gt 100 ]; do
    i=$((i + 1))
    sleep 0.1
  done
  "$XCLOSE" "$id"
  wait_exit "$apid"
  apid=""
  [ "$rc" = 0 ] || fail "exit code $rc after closing"
}

run_once "" "$proxy_log" "^CONNECT $host "
grep -q "^CONNECT $host " "$proxy_log" || fail "the release query did not go through https_proxy: $(cat "$proxy_log")"
: >"$proxy_log"
: >"$host_log"
run_once "127.0.0.1" "$host_log" "^accepted"
grep -q "^accepted" "$host_log" || fail "with the host on no_proxy the release query did not reach it"
! grep -q . "$proxy_log" || fail "a host on no_proxy went through the proxy: $(cat "$proxy_log")"
echo ok
