#!/bin/sh
# Runs every fuzz target in the folder $1 for $2 seconds each (default 30). Each starts from its seed
# corpus in fuzz/corpus/<name>/ and keeps what it finds in <folder>/corpus/<name>/; a crash or a failed
# property leaves its input in <folder>/findings/ and fails the run.
set -e
bin=$1
seconds=${2:-30}
here=$(dirname "$0")
[ -d "$bin" ] || { echo "no fuzz targets in $bin" >&2; exit 1; }
mkdir -p "$bin/findings"
for target in "$bin"/*_fuzz; do
  name=$(basename "$target" _fuzz)
  mkdir -p "$bin/corpus/$name"
  echo "fuzz $name: $seconds s"
  "$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$bin/findings/$name-" "$bin/corpus/$name" "$here/corpus/$name" 2>"$bin/$name.log" ||
    { tail -40 "$bin/$name.log" >&2; echo "fuzz $name: FAILED, see $bin/findings/" >&2; exit 1; }
  grep -E "stat::number_of_executed_units|stat::new_units_added" "$bin/$name.log" | tr '\n' ' '
  echo
done
echo "fuzz: every target passed"
