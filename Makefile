# The front door: `make run` and `make test`. Each target installs what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SCRIPT ?= examples/tour.py
BENCH ?= build/release/bin/lumo-script
# Passed to the recipe through the environment, so that a script path with spaces, quotes or
# dollars reaches the bench as one argument: make run SCRIPT="my script.py"
export SCRIPT
FUZZ_SECONDS ?= 60

.PHONY: run release test test-sanitize test-windows bench fuzz deps clean

deps:
	@bash scripts/install-deps

run: deps release
	$(BENCH) "$$SCRIPT"

release: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

test: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	ctest --preset release -j $(JOBS)

test-sanitize: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# The platform libraries, the plug-in and the test suites as Windows x64 DLLs and programs
# (MinGW-w64), the tests run under Wine.
test-windows: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)
	JOBS=$(JOBS) bash scripts/test-windows

bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	bash bench/run-all

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	bash fuzz/run-all $(FUZZ_SECONDS)

clean:
	rm -rf build
