# Thin wrappers over the CMake presets (CMakePresets.json).
#   make test   build and run every suite: GCC Debug, then Clang with sanitizers
#   make test-thread  the same suites under ThreadSanitizer (not part of make test)
#   make run    build Release and run kelvo-dump on a sample (FILE=path for another)
#   make bench  build Release and compare kelvo with its peers

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FILE ?= samples/demo.dot

.PHONY: test test-dev test-sanitize test-thread run bench clean

test: test-dev test-sanitize

test-dev:
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)
	ctest --preset dev -j $(JOBS)

test-sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

test-thread:
	cmake --preset thread
	cmake --build --preset thread -j $(JOBS)
	ctest --preset thread -j $(JOBS)

run:
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target kelvo-dump
	./build/release/tools/kelvo-dump "$(FILE)"

bench:
	bash bench/run

clean:
	rm -rf build
