# The front door: `make run` and `make test`. Each target installs what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SCRIPT ?= examples/tour.py
FUZZ_SECONDS ?= 60
# `make test PRESET=clang` builds and tests with clang instead of g++.
PRESET ?= release

.PHONY: run test test-sanitize bench fuzz format-check tidy deps clean

deps:
	@bash scripts/install-deps

run: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	build/release/bin/lumo-script $(SCRIPT)

test: deps
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)
	ctest --preset $(PRESET) -j $(JOBS)

test-sanitize: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	bash bench/run-all

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	bash fuzz/run-all $(FUZZ_SECONDS)

# The C++ sources as .clang-format lays them out; changes nothing.
format-check: deps
	git ls-files -z -co --exclude-standard '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# clang-tidy with the committed .clang-tidy over the product code (platform/, plugin/,
# framework/, commands/, app/), from the clang preset's compile database, in parallel.
tidy: deps
	cmake --preset clang >/dev/null
	bash scripts/run-tidy build/clang $(JOBS)

clean:
	rm -rf build
