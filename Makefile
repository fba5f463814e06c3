BUILD_DIR ?= build
SANITIZE_BUILD_DIR ?= build-sanitize
FUZZ_BUILD_DIR ?= build-fuzz
JOBS ?= $(shell nproc)
# make fuzz: seconds per target, and worker processes per target.
FUZZ_SECONDS ?= 30
FUZZ_WORKERS ?= 1

.PHONY: all deps configure build test run bench clean test-sanitize fuzz-build fuzz

all: build

deps:
	./tools/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

run: build
	./tools/run-app $(BUILD_DIR)

bench: build
	$(BUILD_DIR)/bench/velquor_bench

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer. Leak
# checking is on for every test but the Qt ones (labelled "qt" and given
# detect_leaks=0 by tests/CMakeLists.txt), whose toolkit keeps allocations to
# the end. The build step runs the test programs to list their tests, so it runs
# without leak checking.
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUOR_SANITIZE=ON
	ASAN_OPTIONS=detect_leaks=0 cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	cd $(SANITIZE_BUILD_DIR) && ASAN_OPTIONS=detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets (clang; no Qt, no tests).
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUOR_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS)

# Replays fuzz/regressions, then runs every target for FUZZ_SECONDS from its seeds.
fuzz: fuzz-build
	FUZZ_WORKERS=$(FUZZ_WORKERS) bash ./fuzz/run-fuzz $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_BUILD_DIR) $(FUZZ_BUILD_DIR)
