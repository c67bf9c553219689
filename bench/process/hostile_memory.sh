#!/bin/sh
# The peak memory of each hostile input that the readers' limits stop: starts the loopback code host
# (hostile_host.py), runs kiln_bench_hostile once per case, one process each, and prints its line.
# Usage: bench/process/hostile_memory.sh [BUILD]   (BUILD defaults to build)
set -eu
here=$(dirname "$0")
tool=${1:-build}/bench/kiln_bench_hostile
home=$(mktemp -d)
trap 'kill "$host" 2>/dev/null; rm -rf "$home"' EXIT
python3 "$here/hostile_host.py" > "$home/port" &
host=$!
while [ ! -s "$home/port" ]; do sleep 0.1; done
base="http://127.0.0.1:$(cat "$home/port")"
for c in note-4mb note-5mb note-50mb; do
  HOME="$home" XDG_CONFIG_HOME="$home/.config" "$tool" "$c"
done
for c in big-manifest endless-manifest big-list big-list-flow endless-list update-endless-list; do
  HOME="$home" XDG_CONFIG_HOME="$home/.config" "$tool" "$c" "$base"
done
