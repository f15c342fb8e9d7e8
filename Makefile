# SPDX-License-Identifier: GPL-2.0-or-later
# make       build everything into build/
# make test  build and run every test
# make run   build and run the reader
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# Module images to start the module fuzzer from: the test fixture's and the sample issue's.
MODULE_SEEDS = $(BUILD)/fixture-issue/klv5.s3m $(BUILD)/issue/klv5.s3m
JOBS       ?= $(shell nproc)
# WERROR=1 (as CI sets it) configures the builds with -DKLV5_WERROR=ON: every warning an error.
WERROR     ?= 0
WERROR_FLAG = $(if $(filter 1,$(WERROR)),-DKLV5_WERROR=ON)
# "Build directory $(1) is configured already", as a shell test; with WERROR=1 it fails, so
# that a directory configured earlier without the flag is configured again with it.
CONFIGURED = $(if $(filter 1,$(WERROR)),false,test -f $(1)/CMakeCache.txt)

.PHONY: all deps build test test-sanitize fuzz run bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	@$(call CONFIGURED,$(BUILD)) || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR_FLAG)
	cmake --build $(BUILD) -j$(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-sanitize: deps
	@$(call CONFIGURED,$(ASAN_BUILD)) || cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKLV5_SANITIZE=ON $(WERROR_FLAG)
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

# Each libFuzzer target for FUZZ_SECONDS, from an empty corpus in a scratch directory.
fuzz: deps
	@$(call CONFIGURED,$(FUZZ_BUILD)) || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLV5_FUZZ=ON $(WERROR_FLAG)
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
