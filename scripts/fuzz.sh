#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time: scripts/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1; seconds=$2
status=0
ran=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  ran=$((ran + 1))
  name=$(basename "$target")
  corpus=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  echo "-- $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus" >"$corpus.log" 2>&1; then
    tail -n 40 "$corpus.log"; status=1
  fi
  rm -rf "$corpus" "$corpus.log"
done
# A run that fuzzes nothing is no pass.
[ "$ran" -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
exit $status
