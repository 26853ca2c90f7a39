# Thin wrapper over CMake for newcomers: make test, make run.
BUILD    ?= build
JOBS     ?= $(shell nproc)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# A compiler cache, when the machine has one, makes rebuilds of the three configurations cheap.
LAUNCHER := $(shell command -v ccache >/dev/null 2>&1 && echo "-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache")

.PHONY: all deps configure build test run asan-test fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS); else cmake $(BUILD) >/dev/null; fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# The display is looked for before anything is built: without one there is nothing to run.
run:
	@scripts/run-orvane --check-display
	@$(MAKE) --no-print-directory build
	@scripts/run-orvane $(BUILD)

# The tests of the store library, the platform, the core and the transfer engine under
# AddressSanitizer and UndefinedBehaviorSanitizer (offscreen); only what they need is built.
asan-test: deps
	@if [ ! -f build-asan/CMakeCache.txt ]; then cmake -S . -B build-asan $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BUILD_BENCH=OFF; else cmake build-asan >/dev/null; fi
	cmake --build build-asan -j $(JOBS) --target sanitizer_tests
	cd build-asan && ctest --output-on-failure -j $(JOBS) -L '^(storelib|platform|core|transfer)$$'

# Every libFuzzer target for FUZZ_SECONDS on its seed corpus; with FUZZ_TOTAL_SECONDS the whole
# run takes about that long and the targets share it (FUZZ_SECONDS is then each one's floor).
FUZZ_SECONDS ?= 30
FUZZ_TOTAL_SECONDS ?= 0
# The optimisation and line tables that sanitizer reports need, no more: the build is quicker.
FUZZ_FLAGS := -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG"
fuzz: deps
	@if [ ! -f build-fuzz/CMakeCache.txt ]; then CC=clang CXX=clang++ cmake -S . -B build-fuzz $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(FUZZ_FLAGS) -DORVANE_FUZZ=ON; fi
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	fuzz/run-all build-fuzz $(FUZZ_SECONDS) $(FUZZ_TOTAL_SECONDS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz
