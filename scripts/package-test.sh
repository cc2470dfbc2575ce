#!/usr/bin/env bash
# Usage: scripts/package-test.sh [BUILD_DIR]   (default: build, the dev preset's folder)
# Brings the configured build in BUILD_DIR up to date, installs it into a temporary prefix,
# checks that every installed piece is there, then builds the consumer project in
# tests/find-package, as docs/LIBRARIES.md shows it, against the installed package alone
# and runs it, and the one in
# tests/shared-consumer, which links the libraries into a shared library. The consumer must
# compile without any warning flag imposed on it. Fails on the first error; leaves nothing
# behind.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build}
work=$(mktemp -d "${TMPDIR:-/tmp}/harlowmere-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
jobs=$(nproc 2>/dev/null || sysctl -n hw.ncpu 2>/dev/null || echo 2)

cmake --build "$build_dir" -j "$jobs" >/dev/null
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

missing=""
for file in bin/harlowmere share/man/man1/harlowmere.1 include/quan/Buffer.h include/yel/Properties.h; do
  [ -f "$prefix/$file" ] || missing="$missing $file"
done
for file in libquan.a libyel.a cmake/Harlowmere/HarlowmereConfig.cmake \
            cmake/Harlowmere/HarlowmereConfigVersion.cmake cmake/Harlowmere/HarlowmereTargets.cmake; do
  compgen -G "$prefix/lib*/$file" >/dev/null || missing="$missing lib/$file"
done
if [ -n "$missing" ]; then
  echo "package-test: not installed:$missing" >&2
  exit 1
fi
# The file layer's internals are no part of the interface.
for file in include/yel/SystemError.h include/yel/LocationSafety.h include/yel/TemporaryFile.h; do
  if [ -e "$prefix/$file" ]; then
    echo "package-test: internal header installed: $file" >&2
    exit 1
  fi
done

# The consumer as docs/LIBRARIES.md shows it: each fenced block after a line
# "<!-- tests/find-package/FILE -->" must be that file, byte for byte.
mkdir "$work/example"
awk -v out="$work/example" '
  /^<!-- tests\/find-package\/[^ ]+ -->$/ { file = out "/" substr($2, 20); next }
  file != "" && /^```/ { if (inside) { inside = 0; file = "" } else { inside = 1; printf "" > file }; next }
  inside { print > file }
' "$source_dir/docs/LIBRARIES.md"
for file in CMakeLists.txt main.cpp; do
  if ! diff -u --label "tests/find-package/$file" --label "docs/LIBRARIES.md ($file)" \
       "$source_dir/tests/find-package/$file" "$work/example/$file"; then
    echo "package-test: docs/LIBRARIES.md shows another $file than tests/find-package" >&2
    exit 1
  fi
done

# Nothing of the source or build tree may be visible to the consumer.
cmake -S "$work/example" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$work/consumer" >/dev/null
if grep -E -- '-W(all|extra)([^[:alnum:]-]|$)' "$work/consumer/compile_commands.json" >/dev/null; then
  echo "package-test: the package imposes warning flags on its consumer" >&2
  exit 1
fi
"$work/consumer/consumer"

# The static libraries linked into a shared library of the consumer's own.
cmake -S "$source_dir/tests/shared-consumer" -B "$work/shared-consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/shared-consumer" >/dev/null
"$work/shared-consumer/shared-consumer"
echo "package-test: passed"
