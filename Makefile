# Thin wrapper over CMake: installs what the build needs, then configures, builds and tests
# through the presets in CMakePresets.json.
JOBS ?= $(shell nproc 2>/dev/null || sysctl -n hw.ncpu 2>/dev/null || echo 2)

.PHONY: all build check check-sanitize deps deps-sanitize clean

all: build

deps:
	@scripts/install-deps.sh base

deps-sanitize:
	@scripts/install-deps.sh base sanitize

build: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

check: build
	ctest --preset dev -j $(JOBS)

check-sanitize: deps-sanitize
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

clean:
	rm -rf build build-sanitize build-release
