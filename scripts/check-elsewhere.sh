#!/usr/bin/env bash
# Runs `make check` from a plain copy of the checkout (uncommitted work included, build
# folders left out) in a private folder whose path holds a space and a non-ASCII byte, with
# TMPDIR a private folder too: as a newcomer's clone in root's 0700 home would have it.
set -euo pipefail
cd "$(dirname "$0")/.."

outer=$(mktemp -d "${TMPDIR:-/tmp}/harlowmere-elsewhere.XXXXXX")
trap 'rm -rf "$outer"' EXIT
private="$outer/private home's é"
mkdir -m 0700 "$private" "$outer/tmp"
chmod 0700 "$outer"
tar --exclude='./build*' -cf - . | tar -xf - -C "$private" --one-top-level=checkout
cd "$private/checkout"
TMPDIR="$outer/tmp" make check
