#!/usr/bin/env bash
# Usage: scripts/lint.sh [BUILD_DIR]   (default: build, the dev preset's folder)
# Runs clang-tidy with the checks of .clang-tidy over every source file of quan/, yel/, app/
# and tests/ that the compile database of BUILD_DIR lists. Fails when a check finds something
# or a file does not compile.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build}
jobs=$(nproc 2>/dev/null || sysctl -n hw.ncpu 2>/dev/null || echo 2)

tidy=$(command -v clang-tidy || true)
if [ -z "$tidy" ] && command -v brew >/dev/null 2>&1; then
  tidy="$(brew --prefix llvm)/bin/clang-tidy"  # Homebrew keeps LLVM off the PATH
fi
[ -x "$tidy" ] || { echo "lint: clang-tidy not found (make deps-lint installs it)" >&2; exit 1; }

database=$build_dir/compile_commands.json
[ -f "$database" ] || { echo "lint: no compile database in $build_dir (configure with the dev preset)" >&2; exit 1; }

sources=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$database" \
  | grep -E "^$source_dir/(quan|yel|app|tests)/" | sort -u)
[ -n "$sources" ] || { echo "lint: no project sources in $database" >&2; exit 1; }

# clang-tidy counts the diagnostics it hides in system headers; only the findings matter.
set +e
echo "$sources" | xargs -P "$jobs" -n 1 "$tidy" -p "$build_dir" --quiet 2>&1 \
  | grep -Ev '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$'
status=${PIPESTATUS[1]}
set -e
if [ "$status" -ne 0 ]; then
  echo "lint: clang-tidy found problems" >&2
  exit 1
fi
echo "lint: $(echo "$sources" | wc -l | tr -d ' ') files clean"
