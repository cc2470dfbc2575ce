#!/usr/bin/env bash
# Usage: packaging/fill-formula.sh [-o OUTPUT] TARBALL [URL]
# Sets the url and sha256 of the Homebrew formula packaging/homebrew/harlowmere.rb to the
# release tarball of `make dist`: sha256 is TARBALL's checksum, url is URL, where the tarball
# is published, or else the formula's url with its file name replaced by TARBALL's. Rewrites
# the formula in place, or writes the result to OUTPUT.
set -euo pipefail
formula=$(cd "$(dirname "$0")" && pwd)/homebrew/harlowmere.rb
usage() {
  sed -n '2p' "$0" | sed 's/^# //' >&2
  exit 2
}

output=$formula
while getopts o: option; do
  case "$option" in
    o) output=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
tarball=$1
[ -f "$tarball" ] || { echo "fill-formula: no tarball $tarball (make dist writes it)" >&2; exit 1; }

if command -v sha256sum >/dev/null 2>&1; then
  sum=$(sha256sum "$tarball")
else
  sum=$(shasum -a 256 "$tarball")  # macOS
fi
sum=${sum%% *}
current_url=$(sed -n 's/^  url "\(.*\)"$/\1/p' "$formula")
url=${2:-${current_url%/*}/$(basename "$tarball")}
# The URL goes into a sed replacement and a Ruby string: refuse what would change either.
case "$url" in *[\"\\\|\&#]*) echo "fill-formula: the URL must not hold \", \\, |, & or #: $url" >&2; exit 1 ;; esac

filled=$(sed -e "s|^  url \".*\"$|  url \"$url\"|" -e "s|^  sha256 \".*\"$|  sha256 \"$sum\"|" "$formula")
printf '%s\n' "$filled" >"$output.part"
mv "$output.part" "$output"
echo "fill-formula: $output: url $url, sha256 $sum"
