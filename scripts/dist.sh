#!/usr/bin/env bash
# Usage: scripts/dist.sh [DIR]   (default: build-release)
# Writes DIR/harlowmere-<version>.tar.gz, the release tarball: every file committed at HEAD
# under the folder harlowmere-<version>/, the version taken from CMakeLists.txt. The same
# commit always gives the same bytes. Changes not yet committed are not in it.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out_dir=${1:-$source_dir/build-release}

version=$(sed -n 's/^project(Harlowmere VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || { echo "dist: no project version in CMakeLists.txt" >&2; exit 1; }
name=harlowmere-$version

mkdir -p "$out_dir"
tarball=$(cd "$out_dir" && pwd)/$name.tar.gz
git -C "$source_dir" archive --format=tar.gz --prefix="$name/" -o "$tarball.part" HEAD
mv "$tarball.part" "$tarball"
if [ -n "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
  echo "dist: note: changes not yet committed are not in the tarball" >&2
fi
echo "$tarball"
