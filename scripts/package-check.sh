#!/usr/bin/env bash
# Usage: scripts/package-check.sh [BUILD_DIR]   (default: build-release, where make package
# leaves the packages)
# Checks the Debian packages of BUILD_DIR without installing them: lintian finds no error and
# no warning that packaging/debian/harlowmere.lintian-overrides does not name; the control
# fields carry the dependencies and nothing runs at install time; the tool unpacked into a
# temporary root prints its help and registers the example reader in a copy of the example
# list, once; the small project of tests/find-package builds against the unpacked libraries.
# Leaves nothing behind.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build-release}
work=$(mktemp -d "${TMPDIR:-/tmp}/harlowmere-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package-check: $*" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[ -n "$version" ] || fail "no configured build in $build_dir (make package makes one)"
arch=$(dpkg --print-architecture)
tool_deb=$build_dir/harlowmere_${version}_$arch.deb
dev_deb=$build_dir/libharlowmere-dev_${version}_$arch.deb
for deb in "$tool_deb" "$dev_deb"; do
  [ -f "$deb" ] || fail "$deb is missing (make package builds it)"
done

# Lintian warns when run as root, which continuous integration is; only its findings matter.
lintian --fail-on error,warning "$tool_deb" "$dev_deb" 2> >(grep -v 'running with root privileges' >&2) \
  || fail "lintian found errors or warnings"

# Each field must hold every word given, e.g. the packages a dependency names.
expect_field() {
  local deb=$1 field=$2 value
  shift 2
  value=$(dpkg-deb -I "$deb" | sed -n "s/^ $field: //p")
  echo "$(basename "$deb") $field: $value"
  for word in "$@"; do
    case "$value" in *"$word"*) ;; *) fail "$(basename "$deb"): $field lacks $word" ;; esac
  done
}
# Installing runs nothing: no maintainer scripts, no triggers.
for deb in "$tool_deb" "$dev_deb"; do
  scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E '(preinst|postinst|prerm|postrm|config|triggers)$' || true)
  [ -z "$scripts" ] || fail "$(basename "$deb") runs at install time: $scripts"
done

expect_field "$tool_deb" Depends libc6
expect_field "$tool_deb" Suggests libccid pcscd
expect_field "$dev_deb" Depends "libboost-dev (>= 1.66)"

contents=$(dpkg-deb -c "$dev_deb")
for file in usr/include/quan/Buffer.h usr/include/yel/Properties.h usr/lib/libquan.a usr/lib/libyel.a \
            usr/lib/cmake/Harlowmere/HarlowmereConfig.cmake usr/share/doc/libharlowmere-dev/copyright; do
  case "$contents" in *" ./$file"*) ;; *) fail "libharlowmere-dev package lacks /$file" ;; esac
done

root=$work/root
dpkg-deb -x "$tool_deb" "$root"
for file in usr/bin/harlowmere usr/share/man/man1/harlowmere.1.gz \
            usr/share/doc/harlowmere/copyright usr/share/doc/harlowmere/changelog.gz; do
  [ -f "$root/$file" ] || fail "harlowmere package lacks /$file"
done
tool=$root/usr/bin/harlowmere

help=$("$tool" -h) || fail "harlowmere -h failed"
case "$help" in "Harlowmere version $version for "*) ;; *) fail "harlowmere -h printed: $help" ;; esac

mkdir "$work/run"
cp "$source_dir/examples/Info.plist" "$source_dir/examples/Harlowmere.cfg" "$work/run/"
(cd "$work/run" && "$tool" update) || fail "the unpacked tool failed to update the example list"
cmp -s "$source_dir/examples/Info.plist" "$work/run/Info.plist" && fail "the example list was not changed"
grep -q '<string>Harlowmere Demo &amp; Co Reader</string>' "$work/run/Info.plist" \
  || fail "the example reader is not in the updated list"
again=$(cd "$work/run" && "$tool" update -v) || fail "a second update failed"
case "$again" in *"Already updated"*) ;; *) fail "a second update did not find the reader: $again" ;; esac

dpkg-deb -x "$dev_deb" "$root"
if ! { cmake -S "$source_dir/tests/find-package" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root/usr" \
         && cmake --build "$work/consumer" && "$work/consumer/consumer"; } >/dev/null; then
  fail "the project of tests/find-package does not build or run against the unpacked libraries"
fi

echo "package-check: $(basename "$tool_deb") and $(basename "$dev_deb") passed"
