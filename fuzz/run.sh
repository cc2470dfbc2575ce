#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, side by side, and fails when any of them finds
# an input that breaks a property or crashes.
#   fuzz/run.sh <build folder> <seconds per target>
# Each target starts from its seed corpus in fuzz/corpus/<target> and keeps what it learns
# in <build folder>/corpus/<target>; a finding is saved in <build folder>/findings/<target>/
# and the target's log stays in <build folder>/logs/<target>.log.
set -euo pipefail

build=${1:?usage: fuzz/run.sh <build folder> <seconds per target>}
seconds=${2:?usage: fuzz/run.sh <build folder> <seconds per target>}
source_dir=$(cd "$(dirname "$0")" && pwd)
targets="ConfigTextFuzzer ConfigFileFuzzer EncodingFuzzer UpdateFuzzer TextConversionFuzzer"

mkdir -p "$build/logs"
pids=""
for target in $targets; do
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  "$build/bin/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$build/findings/$target/" \
    "$build/corpus/$target" "$source_dir/corpus/$target" >"$build/logs/$target.log" 2>&1 &
  pids="$pids $!"
done

failed=""
# shellcheck disable=SC2086 # one process id per word
set -- $pids
for target in $targets; do
  if ! wait "$1"; then failed="$failed $target"; fi
  shift
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$target.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/logs/$target.log")
  printf '%-22s %12s runs %8s runs/s\n' "$target" "${runs:-?}" "${rate:-?}"
done

if [ -n "$failed" ]; then
  for target in $failed; do
    echo "---- $target found a problem (input saved in $build/findings/$target/):" >&2
    grep -E -A12 'property broken|ERROR: |runtime error' "$build/logs/$target.log" | head -40 >&2 || tail -20 "$build/logs/$target.log" >&2
  done
  exit 1
fi
