#!/usr/bin/env bash
# Shows the tool's main job on the shipped example: registers the example reader in a copy
# of the example driver list, shows the change as a unified diff, and runs once more to show
# that a second run leaves the list alone. Expects the dev build (make build) to exist.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=build/demo
mkdir -p "$demo"
cp examples/Info.plist examples/Harlowmere.cfg "$demo/"
cd "$demo"

echo "== harlowmere update -v"
../bin/harlowmere update -v
echo
echo "== the change"
diff -u --label examples/Info.plist --label "$demo/Info.plist" ../../examples/Info.plist Info.plist || [ $? -eq 1 ]
echo
echo "== harlowmere update -v, once more"
../bin/harlowmere update -v
