# The front door: `make run` and `make test`. Each target installs what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SCRIPT ?= examples/tour.py
BENCH ?= build/release/bin/lumo-script
# Passed to the recipe through the environment, so that a script path with spaces, quotes or
# dollars reaches the bench as one argument: make run SCRIPT="my script.py"
export SCRIPT
FUZZ_SECONDS ?= 60
# `make test PRESET=clang` builds and tests with clang instead of g++.
PRESET ?= release

.PHONY: run run-build release test test-sanitize test-windows bench fuzz format-check tidy deps clean

# Every package of every group (scripts/install-deps); each target below installs only the
# groups it needs.
deps:
	@bash scripts/install-deps

run: run-build
	$(BENCH) "$$SCRIPT"

# The bench and the plug-in only, in build/release: a first run configures that tree without
# the test suites (`make test` adds them to it later).
run-build:
	@bash scripts/install-deps run
	@[ -f build/release/CMakeCache.txt ] || cmake --preset release -DLUMO_BUILD_TESTS=OFF >/dev/null
	cmake --build --preset release -j $(JOBS) --target lumo-script

release:
	@bash scripts/install-deps run test
	cmake --preset release -DLUMO_BUILD_TESTS=ON >/dev/null
	cmake --build --preset release -j $(JOBS)

test:
	@bash scripts/install-deps run test
	cmake --preset $(PRESET) -DLUMO_BUILD_TESTS=ON >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)
	ctest --preset $(PRESET) -j $(JOBS)

test-sanitize:
	@bash scripts/install-deps run test
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# The platform libraries, the plug-in and the test suites as Windows x64 DLLs and programs
# (MinGW-w64), the tests run under Wine.
test-windows:
	@bash scripts/install-deps run test windows
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)
	JOBS=$(JOBS) bash scripts/test-windows

bench:
	@bash scripts/install-deps run bench
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	bash bench/run-all

fuzz:
	@bash scripts/install-deps run test
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	bash fuzz/run-all $(FUZZ_SECONDS)

# The C++ sources as .clang-format lays them out; changes nothing.
format-check:
	@bash scripts/install-deps test
	git ls-files -z -co --exclude-standard '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# clang-tidy with the committed .clang-tidy over the product code (platform/, plugin/,
# framework/, commands/, app/, lumo-host/), from the clang preset's compile database, and over
# the units built only for Windows from the windows preset's, in parallel.
tidy:
	@bash scripts/install-deps run test
	cmake --preset clang >/dev/null
	cmake --preset windows >/dev/null
	bash scripts/run-tidy build/clang $(JOBS) build/windows

clean:
	rm -rf build
