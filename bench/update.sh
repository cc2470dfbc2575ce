#!/usr/bin/env bash
# Whole-process comparison of `harlowmere update` with the least durable crash-safe update
# (update-floor), both run as root by rename (skipped when the bench is not run as root) and
# as an ordinary user by rename and in place, beside `cp` and a plistlib script, on the real
# driver list, on generated lists of 10,000 and 100,000 readers, and on the real list with its
# arrays repeated to 10,000 and 100,000 readers.
#
# usage: bench/update.sh [-n ROUNDS] [-b BIN] [INFO_PLIST]
#   ROUNDS      rounds of alternating runs, default 31
#   BIN         the folder holding harlowmere, timed-run and update-floor, default build-bench/bin
#   INFO_PLIST  the real list, default ../shared/data/ccid/Info.plist beside the checkout;
#               when it is absent, its rows and the lists built from it are skipped
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
checkout=$(dirname "$here")

rounds=31
bin="$checkout/build-bench/bin"
while getopts n:b: option; do
  case "$option" in
    n) rounds=$OPTARG ;;
    b) bin=$OPTARG ;;
    *) sed -n '2,11p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
real=${1:-$checkout/../shared/data/ccid/Info.plist}

for program in harlowmere timed-run update-floor; do
  [ -x "$bin/$program" ] || { echo "update.sh: no $program in $bin; build with make bench" >&2; exit 1; }
done
[ -x /usr/bin/python3 ] || { echo "update.sh: /usr/bin/python3 is needed for the plistlib runs" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/harlowmere-lists.XXXXXX")
trap 'rm -rf "$work"' EXIT

lists=()
if [ -f "$real" ]; then
  lists+=("real=$real")
else
  echo "update.sh: no real driver list at $real; skipping its rows and the lists built from it" >&2
fi
for readers in 10000 100000; do
  /usr/bin/python3 "$here/make-reader-list.py" "$readers" "$work/$readers.plist"
  lists+=("$readers readers=$work/$readers.plist")
done
if [ -f "$real" ]; then
  for readers in 10000 100000; do
    /usr/bin/python3 "$here/make-reader-list.py" --from "$real" "$readers" "$work/$readers-from-real.plist"
    lists+=("$readers from real=$work/$readers-from-real.plist")
  done
fi

/usr/bin/python3 "$here/update-runs.py" "$rounds" "$bin/harlowmere" "$bin/timed-run" "$bin/update-floor" \
  "${lists[@]}"
