# corvane: the two commands a new machine needs are `make run` and `make test`. Each installs the
# Debian packages of its profile first (scripts/install-deps.sh) and configures through
# CMakePresets.json (release -> build/, asan-ubsan -> build-asan/, tsan -> build-tsan/,
# fuzz -> build-fuzz/).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local
# WERROR=ON turns warnings into errors (.ci/run sets it); unset keeps what each build dir has.
WERROR ?=
WFLAGS := $(if $(WERROR),-DCORVANE_WERROR=$(WERROR),)

# A build/ made by `make run` or `make deb` holds the program alone (no test or benchmark
# libraries needed); one that exists already is reused as it is configured.
CONFIGURE_RELEASE = if [ -f build/CMakeCache.txt ]; then cmake -S . -B build $(WFLAGS); \
  else cmake --preset release -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF $(WFLAGS); fi >/dev/null

.PHONY: run test build test-plain test-asan test-tsan test-large test-slurm fuzz fuzz-smoke bench deb \
        install format-check clean

run:
	bash scripts/install-deps.sh run
	$(CONFIGURE_RELEASE)
	cmake --build build -j$(JOBS) --target corvane
	bash scripts/run-examples.sh build

test: test-plain test-asan test-tsan

build:
	bash scripts/install-deps.sh test
	cmake --preset release -DCORVANE_TESTS=ON -DCORVANE_BENCH=ON -DCORVANE_LARGE_TESTS=OFF $(WFLAGS) >/dev/null
	cmake --build build -j$(JOBS)

test-plain: build
	ctest --preset release -j$(JOBS)

test-asan:
	bash scripts/install-deps.sh test
	cmake --preset asan-ubsan $(WFLAGS) >/dev/null
	cmake --build build-asan -j$(JOBS)
	ctest --preset asan-ubsan -j$(JOBS)

# Only the test programs labelled `concurrency` (tests/CMakeLists.txt, THREADED) are built and run.
test-tsan:
	bash scripts/install-deps.sh test
	cmake --preset tsan $(WFLAGS) >/dev/null
	cmake --build build-tsan -j$(JOBS) --target concurrency_tests
	ctest --preset tsan -j$(JOBS)

# The tests of large inputs (ctest label large): minutes, and gigabytes of memory; not part of test.
test-large:
	bash scripts/install-deps.sh test
	cmake --preset release -DCORVANE_TESTS=ON -DCORVANE_LARGE_TESTS=ON $(WFLAGS) >/dev/null
	cmake --build build -j$(JOBS) --target large_test
	ctest --preset release -j1 -L large

# A 4-task Slurm array over one inbox, on a local controller and node (not part of test).
test-slurm:
	bash scripts/install-deps.sh slurm
	$(CONFIGURE_RELEASE)
	cmake --build build -j$(JOBS) --target corvane
	bash scripts/test-slurm.sh build

# Every fuzz target for FUZZ_SECONDS each, starting from its seed corpus under tests/data.
fuzz:
	bash scripts/install-deps.sh fuzz
	cmake --preset fuzz $(WFLAGS) >/dev/null
	cmake --build build-fuzz -j$(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzzers.sh build-fuzz

fuzz-smoke:
	$(MAKE) fuzz FUZZ_SECONDS=5

bench:
	bash scripts/install-deps.sh bench
	cmake --preset release -DCORVANE_BENCH=ON $(WFLAGS) >/dev/null
	cmake --build build -j$(JOBS)
	bash scripts/run-benchmarks.sh build

# The Debian package build/corvane_<version>_<arch>.deb (scripts/check-deb.sh checks it).
deb:
	bash scripts/install-deps.sh package
	$(CONFIGURE_RELEASE)
	cmake --build build -j$(JOBS) --target corvane corvane_docs
	cd build && cpack -G DEB >/dev/null
	@ls build/corvane_*.deb

install:
	bash scripts/install-deps.sh run docs
	$(CONFIGURE_RELEASE)
	cmake --build build -j$(JOBS) --target corvane corvane_docs
	cmake --install build --prefix $(PREFIX)

# clang-format on the C++ lines changed since FORMAT_BASE (default: where this branch left main).
format-check:
	bash scripts/format-check.sh $(FORMAT_BASE)

clean:
	rm -rf build build-debug build-asan build-tsan build-fuzz
