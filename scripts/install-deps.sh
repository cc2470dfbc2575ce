#!/usr/bin/env bash
# Installs what the build needs, for the groups named on the command line:
#   base      cmake, a C++ compiler, make, the Boost headers, GoogleTest, Python 3 (on macOS
#             the python3 of the Command Line Tools, which bring the compiler too)
#   sanitize  clang with its sanitizer runtimes
#   lint      clang-format, clang-tidy, groff and man (to check the manual page), shellcheck and
#             Ruby (to check the scripts and the Homebrew formula), PyYAML (the CI workflow)
#             and clang (the sources compiled with the macOS branches on)
#   bench     Google Benchmark, OpenSSL, Python 3 and GNU time (make bench; on macOS the
#             system's /usr/bin/python3)
#   fuzz      clang with libFuzzer and the sanitizer runtimes (make fuzz)
#   valgrind  valgrind (make check-valgrind)
#   libcxx    clang with LLVM's C++ library and the GoogleTest sources (make check-libcxx)
#   package   dpkg-dev, file and lintian (make package and make package-check; Debian only)
# Debian and Ubuntu through apt-get (as root, or through sudo); macOS through Homebrew.
# Without a way to install, it names the missing packages in one line and fails.
set -euo pipefail

debian_packages() {
  case "$1" in
    base) echo "cmake g++ make libboost-dev libgtest-dev python3" ;;
    sanitize) echo "clang libclang-rt-dev" ;;
    lint) echo "clang-format clang-tidy groff-base man-db shellcheck ruby python3-yaml clang" ;;
    bench) echo "libbenchmark-dev libssl-dev python3 time" ;;
    fuzz) echo "clang libclang-rt-dev" ;;
    valgrind) echo "valgrind" ;;
    libcxx) echo "clang libc++-dev libc++abi-dev googletest" ;;
    package) echo "dpkg-dev file lintian" ;;
    *) echo "unknown dependency group: $1" >&2; exit 2 ;;
  esac
}

brew_formulas() {
  case "$1" in
    # No python formula: the tests need only an interpreter, and the Command Line Tools bring
    # python3; Homebrew's python cannot always link its scripts on a hosted runner.
    base) echo "cmake boost googletest libiconv" ;;
    sanitize) echo "" ;;  # Apple clang brings the sanitizers
    lint) echo "llvm groff shellcheck pyyaml" ;;  # macOS brings Ruby
    bench) echo "google-benchmark openssl@3 gnu-time" ;;  # bench/update.sh runs /usr/bin/python3
    fuzz) echo "llvm" ;;  # Apple clang has no libFuzzer
    valgrind) echo "" ;;  # not packaged for current macOS; install it by hand where it runs
    libcxx) echo "" ;;  # Apple clang builds with libc++ already
    package) echo "" ;;  # the Debian package is built on Debian; macOS uses the formula
    *) echo "unknown dependency group: $1" >&2; exit 2 ;;
  esac
}

[ $# -gt 0 ] || set -- base

if [ "$(uname -s)" = Darwin ]; then
  list_of=brew_formulas
else
  list_of=debian_packages
fi
# Every package of the groups named, as words (none has a space); an unknown group ends the
# script here.
wanted=""
for group in "$@"; do
  names=$("$list_of" "$group")
  wanted="$wanted $names"
done

missing=""
if [ "$list_of" = brew_formulas ]; then
  command -v brew >/dev/null 2>&1 || { echo "Please install Homebrew and then: brew install$wanted" >&2; exit 1; }
  for formula in $wanted; do brew list --formula "$formula" >/dev/null 2>&1 || missing="$missing $formula"; done
  # shellcheck disable=SC2086 # one argument per formula
  [ -z "$missing" ] || brew install $missing
  exit 0
fi

if ! command -v dpkg-query >/dev/null 2>&1; then
  # Not a Debian system: trust the tools that are there and let CMake name what is missing.
  exit 0
fi

for package in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  case "$status" in *" installed") ;; *) missing="$missing $package" ;; esac
done
[ -n "$missing" ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
  sudo="sudo"
else
  echo "Missing packages; please install them with: sudo apt-get install$missing" >&2
  exit 1
fi
echo "Installing:$missing"
$sudo apt-get update -qq
# shellcheck disable=SC2086 # one argument per package
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
