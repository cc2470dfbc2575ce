#!/usr/bin/env bash
# Usage: scripts/package-test.sh [BUILD_DIR]   (default: build, the dev preset's folder)
# Brings the configured build in BUILD_DIR up to date, installs it into a temporary prefix,
# checks that every installed piece is there, that the headers are those docs/LIBRARIES.md
# lists and that each builds on its own, then builds the consumer project in
# tests/find-package, as docs/LIBRARIES.md shows it, against the installed package alone and
# runs it, and the one in tests/shared-consumer, which links the libraries into a shared
# library. The consumer must compile without any warning flag imposed on it. Fails on the
# first error; leaves nothing behind.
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
# The headers installed are those of the supported interface that docs/LIBRARIES.md lists,
# no more (the file layer's stay in the source tree) and no fewer.
# shellcheck disable=SC2016  # the backquotes are the Markdown table's, not the shell's
documented=$(sed -n 's/^| `\(\(quan\|yel\)\/[A-Za-z]*\.h\)` |.*/\1/p' "$source_dir/docs/LIBRARIES.md" | sort)
installed=$(cd "$prefix/include" && find . -type f | sed 's|^\./||' | sort)
if [ "$installed" != "$documented" ]; then
  echo "package-test: the installed headers are not those that docs/LIBRARIES.md lists:" >&2
  diff <(echo "$documented") <(echo "$installed") \
    | sed -n 's/^> /  installed, not listed: /p; s/^< /  listed, not installed: /p' >&2
  exit 1
fi
# The warnings target is the build's own.
if grep -l harlowmere_warnings "$prefix"/lib*/cmake/Harlowmere/*.cmake >&2; then
  echo "package-test: the package exports the warnings target" >&2
  exit 1
fi

# Every installed header builds on its own with nothing but the package: each one is the only
# include (twice, for its guard) of a source of its own, compiled against the installed
# include folder through the package's targets.
mkdir "$work/headers"
sources=""
for header in $installed; do
  source=$(echo "$header" | tr '/.' '__').cpp
  printf '#include "%s"\n#include "%s"\n' "$header" "$header" >"$work/headers/$source"
  sources="$sources $source"
done
cat >"$work/headers/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.19)
project(HarlowmereHeaders LANGUAGES CXX)
find_package(Harlowmere CONFIG REQUIRED)
add_library(headers OBJECT$sources)
target_link_libraries(headers PRIVATE Harlowmere::yel Harlowmere::quan)
EOF
cmake -S "$work/headers" -B "$work/headers-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
if ! cmake --build "$work/headers-build" >"$work/headers.log" 2>&1; then
  cat "$work/headers.log" >&2
  echo "package-test: an installed header does not build on its own" >&2
  exit 1
fi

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
