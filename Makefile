# SPDX-License-Identifier: GPL-2.0-or-later
# make       build everything into build/
# make test  build and run every test
# make check        the native build and its tests, without the web edition (for development)
# make test-repeat  every test binary three times over, its tests shuffled, binaries side by side
# make test-debian-flags  build with Debian's build flags, every warning an error
# make test-sanitize  the suite under ASan and UBSan     make fuzz  every fuzz target side by side
# make run   build and run the reader                    make run-native  the same without the web edition
# make web   the web edition: the reader in WebAssembly and its page, in build-web/site
# make web-run [WEB_PORT=8095]   the sample issue in the web edition, served on 127.0.0.1
# make install [PREFIX=/usr/local] [DESTDIR=]   make uninstall   make package
BUILD      ?= build
# One clang tree serves the suite under the sanitizers and the fuzz targets: everything in it
# is built with ASan, UBSan and the fuzzer's coverage.
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD = $(SANITIZE_BUILD)
# The fuzz targets run side by side, all of them for FUZZ_SECONDS of wall time, so that one
# more target costs no more time.
FUZZ_SECONDS ?= 300
# Module images to start the module fuzzer from: the test fixture's and the sample issue's.
MODULE_SEEDS = $(BUILD)/fixture-issue/klv5.s3m $(BUILD)/issue/klv5.s3m
JOBS       ?= $(shell nproc)
# WERROR=1 (as CI sets it) configures the builds with -DKLV5_WERROR=ON: every warning an error.
WERROR     ?= 0
WERROR_FLAG = $(if $(filter 1,$(WERROR)),-DKLV5_WERROR=ON)
# "Build directory $(1) is configured already", as a shell test; with WERROR=1 it fails, so
# that a directory configured earlier without the flag is configured again with it.
CONFIGURED = $(if $(filter 1,$(WERROR)),false,test -f $(1)/CMakeCache.txt)
# ccache, when it is there, keeps compiles for the next build of the same sources, in this
# checkout or another one; an empty cache costs nothing.
CCACHE     := $(shell command -v ccache 2>/dev/null)
LAUNCHER    = $(if $(CCACHE),-DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE))
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
PREFIX     ?= /usr/local
DESTDIR    ?=
PACKAGE_BUILD ?= build-package
DEBIAN_FLAGS_BUILD ?= build-debian-flags
WEB_BUILD  ?= build-web
# Debian's emscripten runs its JavaScript tools with the node modules Debian installs there.
EMSCRIPTEN_ENV = NODE_PATH=/usr/share/nodejs
VERSION    := $(shell grep '^project' CMakeLists.txt | grep -o 'VERSION [0-9.]*' | cut -d' ' -f2)

.PHONY: all deps build web test check test-repeat build-sanitize test-sanitize test-debian-flags fuzz run run-native web-run bench install uninstall package-deps package test-package clean

all: build

deps:
	@scripts/install-deps

build: deps
	@$(call CONFIGURED,$(BUILD)) || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER) $(WERROR_FLAG)
	cmake --build $(BUILD) -j$(JOBS)

# The web edition is built with emscripten, running the native build's font generator; the
# browser tests in ctest use it.
# A tree configured with the generator elsewhere is configured again.
ROM_FONT_GEN = $(abspath $(BUILD))/generators/klv5_rom_font_gen
web: build
	@($(call CONFIGURED,$(WEB_BUILD)) && grep -qx 'KLV5_ROM_FONT_GEN:FILEPATH=$(ROM_FONT_GEN)' $(WEB_BUILD)/CMakeCache.txt) || \
	  $(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DKLV5_ROM_FONT_GEN=$(ROM_FONT_GEN) -DKLV5_NATIVE_BUILD=$(abspath $(BUILD)) $(LAUNCHER) $(WERROR_FLAG)
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j$(JOBS)

# Most of the suite's time is the reader's own pace on its display clock (intros, wipes, the
# music), so ctest runs twice as many tests as there are cores; a test that keeps several
# cores busy says so (its PROCESSORS).
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))

test: build web
	ctest --test-dir $(BUILD) --output-on-failure -j$(TEST_JOBS)

# The native build and its tests; the browser tests, which need the web edition, are skipped.
check: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(TEST_JOBS) -LE web

# Each test binary runs three times over, in a new order every time, so that no test leans on
# what another left behind. The orders come from REPEAT_SEED (1 to 99999, random unless given:
# make test-repeat REPEAT_SEED=n runs the same orders again). The binaries are split into shards
# by the durations of the last ctest run, and ctest runs the shards side by side: most of their
# time is the reader's own pace, so as many run at once as ctest runs tests in make test.
REPEAT_SEED ?= $(shell echo $$(( $$(od -An -N2 -tu2 /dev/urandom) % 99999 + 1 )))

test-repeat: build
	scripts/repeat-tests $(BUILD) --seed=$(REPEAT_SEED) --jobs=$(TEST_JOBS)

build-sanitize: deps
	@$(call CONFIGURED,$(SANITIZE_BUILD)) || CC=clang CXX=clang++ cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKLV5_SANITIZE=ON -DKLV5_FUZZ=ON $(LAUNCHER) $(WERROR_FLAG)
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)

# The browser tests check the web edition's page, which the sanitizers do not reach: the
# sanitizer build leaves them out.
test-sanitize: build-sanitize
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j$(TEST_JOBS)

# A build as Debian's packaging makes it: the flags of dpkg-buildflags (optimisation,
# _FORTIFY_SOURCE, stack protection, relro) and every warning an error, so that a warning
# only those flags raise (an fread whose result goes unchecked) fails here first. Build only.
test-debian-flags: deps
	cmake -S . -B $(DEBIAN_FLAGS_BUILD) -DCMAKE_BUILD_TYPE=None -DKLV5_WERROR=ON \
	  -DCMAKE_C_FLAGS="$$(dpkg-buildflags --get CFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  -DCMAKE_SHARED_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(DEBIAN_FLAGS_BUILD) -j$(JOBS)

# The libFuzzer targets `make fuzz` runs, each for FUZZ_SECONDS.
FUZZ_TARGETS = fuzz_lzhuf_decoder fuzz_data_file fuzz_module_image fuzz_module_import fuzz_sound_config \
               fuzz_ansi_art fuzz_coded_text fuzz_psf_font fuzz_indexed_picture \
               fuzz_issue_manifest fuzz_content_patch fuzz_headless_script fuzz_terminal_input
# Each target starts from its seeds: files of the tree and of the build in $(BUILD) (a normal
# build makes them), Debian's console fonts, and what make_fuzz_seeds writes into
# $(FUZZ_BUILD)/fuzz/seeds/TARGET. A gzip-compressed seed is given unpacked as well.
FUZZ_SEEDS_fuzz_data_file = $(BUILD)/issue/klv5.dat $(BUILD)/fixture-issue/klv5.dat
FUZZ_SEEDS_fuzz_module_image = $(MODULE_SEEDS)
FUZZ_SEEDS_fuzz_module_import = $(BUILD)/issue-src/music/klv5.s3m
FUZZ_SEEDS_fuzz_sound_config = $(BUILD)/fixture-issue/klv5.cfg
FUZZ_SEEDS_fuzz_coded_text = $(wildcard issue/pages/*.txt issue/articles/*.txt) issue/loading.txt \
                             $(BUILD)/issue-src/articles/charset.txt
FUZZ_SEEDS_fuzz_psf_font = /usr/share/consolefonts/default8x16.psf.gz /usr/share/consolefonts/Uni2-Terminus16.psf.gz
FUZZ_SEEDS_fuzz_indexed_picture = $(BUILD)/issue-src/intro/picture.png $(BUILD)/issue-src/intro/logo.png \
                                  docs/intro.png docs/menu.png
FUZZ_SEEDS_fuzz_issue_manifest = issue/issue.toml
FUZZ_SEEDS_fuzz_content_patch = fuzz/fuzz_content_patch.seed
# The longest input each target is given (FUZZ_MAX_LEN unless set here): the data file's takes
# the packed sample issue.
FUZZ_MAX_LEN ?= 65536
FUZZ_MAX_LEN_fuzz_data_file = 131072
FUZZ_MAX_LEN_fuzz_sound_config = 64
FUZZ_MAX_LEN_fuzz_headless_script = 4096
FUZZ_MAX_LEN_fuzz_terminal_input = 4096

fuzz: deps
	@$(call CONFIGURED,$(SANITIZE_BUILD)) || CC=clang CXX=clang++ cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKLV5_SANITIZE=ON -DKLV5_FUZZ=ON $(LAUNCHER) $(WERROR_FLAG)
	cmake --build $(SANITIZE_BUILD) -j$(JOBS) --target fuzz_targets
	@echo "fuzzing $(words $(FUZZ_TARGETS)) targets side by side for $(FUZZ_SECONDS) s"
	@$(MAKE) --no-print-directory --output-sync=target -k -j$(words $(FUZZ_TARGETS)) $(addprefix fuzz-run-,$(FUZZ_TARGETS))

# One target from a scratch corpus of its seeds (fuzz/TARGET.dict, when there is one, is its
# dictionary); a failing input is kept in $(FUZZ_BUILD)/fuzz-artifacts.
fuzz-run-%:
	@corpus=$$(mktemp -d); echo "$*:"; n=0; \
	for s in $(FUZZ_SEEDS_$*); do [ -f "$$s" ] || echo "  no seed $$s (a normal build makes it)"; done; \
	for s in $(FUZZ_SEEDS_$*) $(FUZZ_BUILD)/fuzz/seeds/$*/*; do \
	  [ -f "$$s" ] || continue; n=$$((n + 1)); cp "$$s" "$$corpus/$$n-$$(basename "$$s")"; \
	  case "$$s" in *.gz) gzip -dc "$$s" >"$$corpus/$$n-$$(basename "$$s" .gz)";; esac; \
	done; \
	mkdir -p $(FUZZ_BUILD)/fuzz-artifacts; \
	$(FUZZ_BUILD)/fuzz/$* -max_total_time=$(FUZZ_SECONDS) -max_len=$(or $(FUZZ_MAX_LEN_$*),$(FUZZ_MAX_LEN)) \
	  $(if $(wildcard fuzz/$*.dict),-dict=fuzz/$*.dict) -artifact_prefix=$(FUZZ_BUILD)/fuzz-artifacts/$*- \
	  -print_final_stats=1 "$$corpus" >"$$corpus.log" 2>&1; rc=$$?; \
	if [ $$rc -eq 0 ]; then grep -E '^#[0-9]+[[:space:]]+DONE' "$$corpus.log" | tail -n 1; grep '^stat::' "$$corpus.log"; \
	else tail -n 60 "$$corpus.log"; fi; \
	rm -rf "$$corpus" "$$corpus.log"; exit $$rc

# The sample issue, built into $(BUILD)/issue; extra options: make run ARGS="/novga --display=terminal"
run: build web
	cd $(BUILD)/issue && ../app/klv5 $(ARGS)

run-native: build
	cd $(BUILD)/issue && ../app/klv5 $(ARGS)

# The sample issue in the web edition: the site that `make web` builds in $(WEB_BUILD)/site and
# the issue from $(BUILD)/issue, copied by klvpack into $(WEB_BUILD)/sample and served there
# on this machine alone until Ctrl+C. The site is named: an installed one is not taken.
WEB_PORT  ?= 8095

web-run: web
	rm -rf $(WEB_BUILD)/sample
	$(BUILD)/tools/klvpack export --format=web --web-dir=$(WEB_BUILD)/site $(BUILD)/issue $(WEB_BUILD)/sample
	@echo "klv5 in a browser: http://127.0.0.1:$(WEB_PORT)/"
	python3 -m http.server --bind 127.0.0.1 $(WEB_PORT) --directory $(WEB_BUILD)/sample

bench: build web
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done
	node bench/bench_web.mjs $(WEB_BUILD)/site $(BUILD)/issue

# Into $(DESTDIR)$(PREFIX). The reader and the desktop entry name the installed places, so the
# build is configured for PREFIX first (only when it is not yet: `make && sudo make install`
# leaves the build tree to its owner).
install: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	@grep -qx 'CMAKE_INSTALL_PREFIX:PATH=$(PREFIX)' $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j$(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

# Removes what the last install from $(BUILD) put in place, as its install_manifest.txt lists
# it (under the same DESTDIR), and the directories of klv5's own that are left empty.
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "uninstall: no $(BUILD)/install_manifest.txt: nothing was installed from $(BUILD)"; exit 1; }
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt | xargs -d '\n' rm -fv --
	@grep -E '/klv5/(issue/klv5\.dat|web/index\.html|text-site/klv5-vga9\.woff)$$' $(BUILD)/install_manifest.txt | while read -r f; do \
	  d="$(DESTDIR)$${f%/*}"; rmdir "$$d" 2>/dev/null; \
	  case "$${d##*/}" in issue | web | text-site) rmdir "$${d%/*}" 2>/dev/null;; esac; true; \
	done

package-deps:
	@scripts/install-package-deps

# The Debian package $(PACKAGE_BUILD)/klv5_$(VERSION)_<arch>.deb, built by dpkg-buildpackage in
# a copy of the sources there (its results land beside the copy). No tests run in it. The
# npm packages in web/node_modules are the web edition's and its tests', not the package's.
package: package-deps
	rm -rf $(PACKAGE_BUILD)/klv5-$(VERSION)
	mkdir -p $(PACKAGE_BUILD)/klv5-$(VERSION)
	tar -c --exclude='./build*' --exclude='./.git' --exclude='./obj-*' --exclude='./debian/klv5' \
	  --exclude='./debian/.debhelper' --exclude='./web/node_modules' . | tar -x -C $(PACKAGE_BUILD)/klv5-$(VERSION)
	cd $(PACKAGE_BUILD)/klv5-$(VERSION) && \
	  DEB_BUILD_OPTIONS="nocheck parallel=$(JOBS) $(if $(filter 1,$(WERROR)),werror) $(DEB_BUILD_OPTIONS)" dpkg-buildpackage -us -uc -b
	rm -rf $(PACKAGE_BUILD)/klv5-$(VERSION)
	@ls $(PACKAGE_BUILD)/*.deb

# Builds the package, lints it, installs it (into a scratch root, or for real as root) and
# reads the installed sample issue headless. Not part of `make test`.
test-package: package-deps
	tests/checks/package/check-package

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(WEB_BUILD) $(PACKAGE_BUILD) $(DEBIAN_FLAGS_BUILD)
