# SPDX-License-Identifier: GPL-2.0-or-later
# make       build everything into build/
# make test  build and run every test
# make test-repeat  every test binary three times over, its tests shuffled
# make run   build and run the reader
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# Module images to start the module fuzzer from: the test fixture's and the sample issue's.
MODULE_SEEDS = $(BUILD)/fixture-issue/klv5.s3m $(BUILD)/issue/klv5.s3m
JOBS       ?= $(shell nproc)

.PHONY: all deps build test test-repeat test-sanitize fuzz run bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# Each test binary runs three times over, in a new order every time, so that no test leans on
# what another left behind. The orders come from REPEAT_SEED (1 to 99999, random unless given:
# make test-repeat REPEAT_SEED=n runs the same orders again).
REPEAT_SEED ?= $(shell echo $$(( $$(od -An -N2 -tu2 /dev/urandom) % 99999 + 1 )))

test-repeat: build
	@seed=$(REPEAT_SEED); echo "test orders from REPEAT_SEED=$$seed"; \
	for t in $(BUILD)/tests/*/*_tests; do \
	  [ -x "$$t" ] || continue; \
	  echo "$$t --gtest_repeat=3 --gtest_shuffle --gtest_random_seed=$$seed"; \
	  (cd "$$(dirname "$$t")" && "./$$(basename "$$t")" --gtest_repeat=3 --gtest_shuffle --gtest_random_seed=$$seed \
	    --gtest_brief=1) || exit 1; \
	done

test-sanitize: deps
	@test -f $(ASAN_BUILD)/CMakeCache.txt || cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKLV5_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

# Each libFuzzer target for FUZZ_SECONDS, from an empty corpus in a scratch directory.
fuzz: deps
	@test -f $(FUZZ_BUILD)/CMakeCache.txt || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLV5_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_targets
	@for f in $(FUZZ_BUILD)/fuzz/fuzz_*; do \
	  [ -x "$$f" ] || continue; \
	  corpus=$$(mktemp -d); echo "fuzzing $$(basename $$f) for $(FUZZ_SECONDS) s"; \
	  [ "$$(basename $$f)" = fuzz_module_image ] && cp $(MODULE_SEEDS) "$$corpus"/ 2>/dev/null; \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -print_final_stats=1 "$$corpus" >"$$corpus.log" 2>&1; rc=$$?; \
	  tail -n 12 "$$corpus.log"; rm -rf "$$corpus" "$$corpus.log"; [ $$rc -eq 0 ] || exit 1; \
	done

# The sample issue, built into $(BUILD)/issue; extra options: make run ARGS="/novga --display=terminal"
run: build
	cd $(BUILD)/issue && ../app/klv5 $(ARGS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
