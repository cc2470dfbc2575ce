# Thin wrapper over CMake: installs what the build needs, then configures, builds and tests
# through the presets in CMakePresets.json.
JOBS ?= $(shell nproc 2>/dev/null || sysctl -n hw.ncpu 2>/dev/null || echo 2)

.PHONY: all build check check-sanitize check-libcxx deps deps-sanitize deps-libcxx deps-lint \
  install package-test format format-check lint man-check clean

all: build

deps:
	@scripts/install-deps.sh base

deps-sanitize:
	@scripts/install-deps.sh base sanitize

deps-lint:
	@scripts/install-deps.sh lint

build: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

check: build
	ctest --preset dev -j $(JOBS)

check-sanitize: deps-sanitize
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# The whole suite built with clang and LLVM's libc++, the C++ library of macOS.
deps-libcxx:
	@scripts/install-deps.sh base libcxx

check-libcxx: deps-libcxx
	cmake --preset libcxx
	cmake --build --preset libcxx -j $(JOBS)
	ctest --preset libcxx -j $(JOBS)

# Installs the tool, its manual page, the libraries, their headers and the CMake package.
PREFIX ?= /usr/local
install: build
	cmake --install build --prefix "$(PREFIX)"

# Installs into a temporary prefix and builds a small project against the installed package.
package-test: build
	scripts/package-test.sh build

# The Debian packages harlowmere and libharlowmere-dev, built in build-release/ from the
# release preset, and their check (lintian, the control fields, the unpacked tool at work).
.PHONY: deps-package package package-check dist
deps-package:
	@scripts/install-deps.sh base package

package: deps-package
	cmake --preset release
	cmake --build --preset package -j $(JOBS)

package-check: package
	scripts/package-check.sh build-release

# The release tarball harlowmere-<version>.tar.gz of the committed files, for the Homebrew
# formula (packaging/fill-formula.sh fills in its address and checksum).
DIST_DIR ?= build-release
dist:
	@scripts/dist.sh $(DIST_DIR)

# clang-format and clang-tidy; Homebrew keeps LLVM's tools off the PATH.
CLANG_FORMAT ?= $(firstword $(shell command -v clang-format 2>/dev/null) $(shell brew --prefix llvm 2>/dev/null)/bin/clang-format)
FORMATTED = $(shell git ls-files '*.cpp' '*.h')

format: deps-lint
	$(CLANG_FORMAT) -i $(FORMATTED)

format-check: deps-lint
	$(CLANG_FORMAT) --dry-run --Werror $(FORMATTED)

# The shell scripts, the Homebrew formula and the CI workflow, the file layer's calls through
# its seam alone (scripts/lint-seam.sh), then clang-tidy over the sources, and the sources
# compiled with the macOS branches on (scripts/macos-declarations/). The benchmarks'
# compile database comes from configuring their preset (nothing is built).
SCRIPTS = $(shell git ls-files '*.sh' .ci/run)
lint: deps-lint deps-bench build
	shellcheck $(SCRIPTS)
	shellcheck -s sh examples/installer/postinstall
	ruby -c packaging/homebrew/harlowmere.rb >/dev/null
	scripts/lint-workflow.sh
	scripts/lint-seam.sh
	scripts/lint.sh build
	cmake --preset bench >/dev/null
	scripts/lint-macos.py -j $(JOBS) build $(BENCH_BUILD)

# The manual page as the build fills it in must render without a single warning, and open
# with man -l as the README shows it; a configured build is enough.
man-check: deps deps-lint
	cmake --preset dev >/dev/null
	@warnings=$$(groff -ww -man -Tutf8 build/harlowmere.1 2>&1 >/dev/null); \
	if [ -n "$$warnings" ]; then echo "harlowmere.1 renders with warnings:" >&2; echo "$$warnings" >&2; exit 1; fi
	MANPAGER=cat man -l build/harlowmere.1 >/dev/null

clean:
	rm -rf build build-sanitize build-libcxx build-release build-bench build-fuzz

# The demo builds quietly: the build's output goes to a log, shown only when the build
# fails, so that what the target prints is the demo.
DEMO_LOG = build/demo-build.log
.PHONY: demo
demo:
	@mkdir -p build
	@echo "Building the tool (about a minute the first time; the log goes to $(DEMO_LOG))"
	@$(MAKE) --no-print-directory build >$(DEMO_LOG) 2>&1 || \
	  { cat $(DEMO_LOG); echo "make demo: the build failed; its log is $(DEMO_LOG)" >&2; exit 1; }
	@scripts/demo.sh

# Benchmarks against reference libraries and whole-process update runs, in a Release build
# of their own; bench-smoke runs everything once, briefly, so that it keeps building.
# The bench preset's build folder (CMakePresets.json), not a setting of this Makefile.
override BENCH_BUILD = build-bench
.PHONY: deps-bench bench-build bench bench-smoke
deps-bench:
	@scripts/install-deps.sh base bench

bench-build: deps-bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)

bench: bench-build
	$(BENCH_BUILD)/bin/harlowmere-bench
	bench/update.sh -b $(BENCH_BUILD)/bin

bench-smoke: bench-build
	$(BENCH_BUILD)/bin/harlowmere-bench --benchmark_min_time=0.001
	bench/update.sh -n 3 -b $(BENCH_BUILD)/bin

# Fuzzing with clang's libFuzzer in a build of its own: every target runs FUZZ_SECONDS
# seconds, side by side, and a finding fails the run (fuzz/run.sh says where it is saved).
# The fuzz preset's build folder (CMakePresets.json), not a setting of this Makefile.
override FUZZ_BUILD = build-fuzz
FUZZ_SECONDS ?= 60
.PHONY: deps-fuzz fuzz-build fuzz
deps-fuzz:
	@scripts/install-deps.sh base fuzz

fuzz-build: deps-fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The long soak: SOAK_RUNS random update runs checked against the rules (the suite runs a short one).
SOAK_RUNS ?= 10000
.PHONY: soak
soak: build
	SOAK_RUNS=$(SOAK_RUNS) build/bin/robustness-tests --gtest_filter='Soak.*'

# Valgrind's memcheck over the unit test programs; any error or leak fails.
UNIT_TESTS = build/bin/quan-tests build/bin/yel-tests build/bin/app-tests
.PHONY: deps-valgrind check-valgrind
deps-valgrind:
	@scripts/install-deps.sh base valgrind

check-valgrind: deps-valgrind build
	@for tests in $(UNIT_TESTS); do \
	  echo "valgrind $$tests"; \
	  valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
	    --suppressions=tests/robustness/memcheck.supp -q $$tests --gtest_brief=1 || exit 1; \
	done
