# The two commands of the README, and a few for developers (`make` alone
# lists them).
#   make play   build what the game needs and run it
#   make test   build everything and run every test
#   make bench  build everything and run the benchmark survey (bench/survey.py;
#               SURVEY="--rounds 2 --rows Sprite" passes it options)
#   make benchmarks  build everything and every benchmark, running nothing
BUILD ?= build
# A value as one word of a recipe's shell line, whatever it holds: a blank,
# a $, a backslash, or a quote of its own, as a clone under "Bob's games"
# has in every path made from $(CURDIR).
shell_word = '$(subst ','\'',$(1))'
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# One build shape: a developer's build compiles the same units as CI, the
# engine libraries' sources sixteen to a unit and the files of a test program
# (an area's Tests folders) sixteen to a unit, so a file-scope name that two
# sources of a unit share fails where it is written, not first in CI. For
# debugging, QUARN_UNITY_BATCH=1 compiles every source alone (a rebuild after
# touching one source then compiles only that source); QUARN_LIBRARY_UNITY_BATCH
# and QUARN_TEST_UNITY_BATCH set either kind alone. Figures behind these
# settings: MEASURED.md.
QUARN_UNITY_BATCH ?= 16
QUARN_LIBRARY_UNITY_BATCH ?= $(QUARN_UNITY_BATCH)
QUARN_TEST_UNITY_BATCH ?= $(QUARN_UNITY_BATCH)
# CI compiles with warnings as errors (QUARN_WARNINGS_AS_ERRORS), so that no
# warning lands; a developer's build only shows them.
# CI builds carry no debug information: nothing in a CI run reads it (test
# failures name their file and line themselves; no debugger or symboliser
# runs). A developer's build takes line tables (QUARN_DEBUG_INFO=lines):
# a crash's native stack and a debugger's backtrace name files and lines
# with them, and they compile in about half the time of full debug
# information, which a newcomer's first `make play` waits for;
# QUARN_DEBUG_INFO=full adds what a debugger needs to show variables.
# CI compiles every library unit at -O1 (QUARN_OPTIMIZE): it runs the tests
# once, and the optimiser's time would not pay back; a developer's build and
# `make bench` keep -O2, and -O0 cost the tests as much time as it saved the
# build. The tests' and benchmarks' own code is compiled at -O0
# (QUARN_TEST_OPTIMIZE): the test units are most of the build, and the
# benchmarks are only compiled. Its plain build leaves the benchmarks to
# `make benchmarks` (.ci/run builds them after the tests while time is left),
# which builds the benchmarks of an area as one program compiled as one unit
# (QUARN_BENCH_AREAS, see bench/CMakeLists.txt; `make bench` needs a program
# per benchmark).
ifneq ($(filter-out false 0,$(CI)),)
QUARN_WARNINGS_AS_ERRORS ?= ON
QUARN_DEBUG_INFO ?= none
QUARN_BENCH_IN_ALL ?= OFF
QUARN_BENCH_AREAS ?= ON
QUARN_OPTIMIZE ?= 1
QUARN_TEST_OPTIMIZE ?= 0
endif
QUARN_DEBUG_INFO ?= lines
# The settings above, and any given to make, go on to CMake.
QUARN_CMAKE_SETTINGS := QUARN_WARNINGS_AS_ERRORS QUARN_DEBUG_INFO QUARN_BENCH_IN_ALL QUARN_BENCH_AREAS QUARN_LIBRARY_UNITY_BATCH \
    QUARN_OPTIMIZE QUARN_TEST_OPTIMIZE QUARN_TEST_UNITY_BATCH
CMAKE_FLAGS += $(foreach setting,$(QUARN_CMAKE_SETTINGS),$(if $($(setting)),-D$(setting)=$($(setting))))

.PHONY: help deps configure build play test benchmarks bench bench-all sanitize tsan fuzz fuzz-targets clean

# The default target: what the targets are, so that a bare `make` says it
# rather than quietly installing the dependencies.
help:
	@echo "make play        build what the game needs and run it (a window, or headless without a display)"
	@echo "make test        build everything and run every test"
	@echo "make deps        install the missing Debian packages (apt-get; root or sudo)"
	@echo "make build       build everything, running nothing"
	@echo "make bench       build the benchmarks and run the survey (SURVEY=\"--rows Sprite\" passes options)"
	@echo "make benchmarks  build every benchmark, running nothing"
	@echo "make bench-all   run every benchmark binary once"
	@echo "make sanitize    build and test with the address and undefined-behaviour checkers (build-asan)"
	@echo "make tsan        build and test with the thread checker (build-tsan)"
	@echo "make fuzz        build the fuzz targets with clang and run each (fuzz-build)"
	@echo "make fuzz-targets  build the fuzz targets with clang, running nothing"
	@echo "make clean       remove the build folder"
	@echo "Settings: JOBS=N (default: every core), BUILD=DIR (default: build), QUARN_DEBUG_INFO=full|lines|none (default: lines); see README.md"

deps:
	@bash Tools/install-deps.sh

# CMake runs here only for a new build tree or other settings: after that the
# build runs it again itself whenever a CMakeLists, a module or a globbed
# folder changes (every glob is CONFIGURE_DEPENDS), so make build, make test
# and make benchmarks do not each pay for a run of their own.
CONFIGURED_WITH = $(BUILD)/.configured-with
configure: deps
	@if [ ! -f $(call shell_word,$(BUILD)/build.ninja) ] || [ "$$(cat $(call shell_word,$(CONFIGURED_WITH)) 2>/dev/null)" != $(call shell_word,$(CMAKE_FLAGS)) ]; then \
	    cmake -S . -B $(call shell_word,$(BUILD)) -G Ninja $(CMAKE_FLAGS) > /dev/null && echo $(call shell_word,$(CMAKE_FLAGS)) > $(call shell_word,$(CONFIGURED_WITH)); \
	fi

build: configure
	@cmake --build $(call shell_word,$(BUILD)) -j $(JOBS)

# The first picture comes first: the player, its Data (and the data tool and
# assemblies it is built with) and the service settings, in the same build
# tree and with the same settings as everything else, so that a later
# `make test` builds only what is left. The tests and benchmarks are most of
# a fresh build (MEASURED.md).
PLAY_TARGETS = quarn-player QuarnData
play: configure
	@cmake --build $(call shell_word,$(BUILD)) -j $(JOBS) --target $(PLAY_TARGETS)
	@bash Tools/play.sh $(call shell_word,$(BUILD))

# Tests keep the preferences, documents and caches they write inside the build
# tree, and so do the programs they run (the audio server's client keeps its
# runtime folder in XDG_RUNTIME_DIR, else makes one in the temporary folder).
# Every CTest entry and every test that skipped is listed after the run, with
# its reason, and a skip that is not by design in this build fails the run
# (Tools/TestSkips/by-design.txt): a test that skips inside a suite that
# passed leaves no other trace. CTest's own results (test-results.xml) say
# which entries it skipped.
# The run's temporary folder (TMPDIR) is a fresh one in the build tree, and
# the run fails when anything is left in it: a test or benchmark writes into
# a scratch folder of its own (cmake/ScratchFolder.h), which goes with it.
# The build folder as an absolute path, blanks and all (abspath would split it
# into words at each blank).
BUILD_PATH = $(if $(filter /%,$(firstword $(BUILD))),$(BUILD),$(CURDIR)/$(BUILD))
TEST_HOME = $(BUILD_PATH)/test-home
SKIP_LOG = $(BUILD_PATH)/test-skips.log
CTEST_RESULTS = $(BUILD_PATH)/test-results.xml
RUN_TMP = $(BUILD_PATH)/run-tmp
# Shell lines: an empty $(RUN_TMP) before a run; after it, what the run left
# there, listed, and status=1, or the folder removed.
FRESH_RUN_TMP = chmod -R u+rwx $(call shell_word,$(RUN_TMP)) 2> /dev/null; rm -rf $(call shell_word,$(RUN_TMP)) && mkdir -p $(call shell_word,$(RUN_TMP))
CHECK_RUN_TMP = if [ -n "$$(ls -A $(call shell_word,$(RUN_TMP)))" ]; then \
	    echo "Left in the run's temporary folder "$(call shell_word,$(RUN_TMP))" (a test or benchmark writes into a scratch folder of its own, cmake/ScratchFolder.h):" >&2; \
	    ls -A $(call shell_word,$(RUN_TMP)) | sed 's/^/  /' >&2; status=1; \
	else rmdir $(call shell_word,$(RUN_TMP)); fi
test: build
	@rm -f $(call shell_word,$(SKIP_LOG)) $(call shell_word,$(CTEST_RESULTS)); $(FRESH_RUN_TMP); mkdir -p -m 700 $(call shell_word,$(TEST_HOME)/runtime); status=0; \
	(cd $(call shell_word,$(BUILD)) && TMPDIR=$(call shell_word,$(RUN_TMP)) XDG_CONFIG_HOME=$(call shell_word,$(TEST_HOME)/config) XDG_DATA_HOME=$(call shell_word,$(TEST_HOME)/data) XDG_CACHE_HOME=$(call shell_word,$(TEST_HOME)/cache) \
	    XDG_RUNTIME_DIR=$(call shell_word,$(TEST_HOME)/runtime) \
	    QUARN_SKIP_LOG=$(call shell_word,$(SKIP_LOG)) ctest --output-on-failure --output-junit $(call shell_word,$(CTEST_RESULTS)) --timeout 600 -j $(JOBS)) || status=$$?; \
	python3 Tools/TestSkips/skips.py $(call shell_word,$(SKIP_LOG)) --ctest-results $(call shell_word,$(CTEST_RESULTS)) --build-tree $(call shell_word,$(BUILD)) || status=1; \
	$(CHECK_RUN_TMP); \
	exit $$status

# Every row of bench/targets.txt, engine beside baseline, interleaved and
# pinned to one core; the table and its chart land in $(BUILD)/bench-survey.
SURVEY ?=
benchmarks: build
	@cmake --build $(call shell_word,$(BUILD)) -j $(JOBS) --target benchmarks

bench: benchmarks
	@python3 bench/survey.py --build $(call shell_word,$(BUILD)) $(SURVEY)

# Every benchmark binary once, as it prints itself.
bench-all: benchmarks
	@$(FRESH_RUN_TMP); status=0; \
	for b in $(call shell_word,$(BUILD))/bench/bench_*; do [ -x "$$b" ] && TMPDIR=$(call shell_word,$(RUN_TMP)) "$$b" || { status=1; break; }; done; \
	$(CHECK_RUN_TMP); \
	exit $$status

# AddressSanitizer + UndefinedBehaviorSanitizer build and tests, in its own tree.
# Leaks inside the embedded runtime and the GL driver are suppressed (Tools/lsan.supp).
# (The flags above, QUARN_DEBUG_INFO's included, go along with the sanitizer's.)
# The leak checker is not told where a loaded library's thread-local block
# lies (intercept_tls_get_addr=0): this compiler's checker guesses the block's
# bounds from a header that older C libraries put before it, and reads them
# from the allocator's own chunk header whenever the block starts 16 bytes
# into a page (one 24-byte block in 256: the GL driver's compiler library
# has one), then scans that nonsense range at exit and dies. The blocks are
# still scanned: the dynamic linker allocates them, and what it allocates is
# part of the checker's root set.
sanitize:
	@LSAN_OPTIONS=$(call shell_word,suppressions="$(CURDIR)/Tools/lsan.supp":print_suppressions=0:intercept_tls_get_addr=0) \
	    $(MAKE) test BUILD=build-asan CMAKE_FLAGS="$(CMAKE_FLAGS) -DQUARN_SANITIZE=ON -DQUARN_BENCH=OFF"

# ThreadSanitizer build and tests, in its own tree; races inside the embedded
# runtime and the system libraries are suppressed (Tools/tsan.supp).
tsan:
	@TSAN_OPTIONS=$(call shell_word,suppressions="$(CURDIR)/Tools/tsan.supp":halt_on_error=1:second_deadlock_stack=1) \
	    $(MAKE) test BUILD=build-tsan CMAKE_FLAGS="$(CMAKE_FLAGS) -DQUARN_TSAN=ON -DQUARN_BENCH=OFF"

# The libFuzzer targets under fuzz/, in the engine-wide fuzz build: clang, every
# library instrumented, in its own tree (the saved corpora are replayed by the
# ordinary tests). `make fuzz-targets` builds every target; `make fuzz` then
# runs each one that FUZZ_TARGETS names (default: all of them, one after
# another) for FUZZ_SECONDS from its saved corpus. New inputs go to
# fuzz-build/corpus/<target>, crashes and other finds to fuzz-build/finds/.
# CI builds the targets after the tests, while its budget lasts (.ci/run), so
# that the tree keeps compiling with clang; it runs none of them, so it takes
# no debug information and no optimisation (FUZZ_DEBUG_INFO, FUZZ_OPTIMIZE;
# figures in MEASURED.md).
FUZZ_BUILD ?= fuzz-build
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= $(patsubst fuzz/%.cpp,%,$(wildcard fuzz/fuzz_*.cpp))
ifneq ($(filter-out false 0,$(CI)),)
FUZZ_DEBUG_INFO ?= none
FUZZ_OPTIMIZE ?= 0
endif
FUZZ_DEBUG_INFO ?= lines
FUZZ_OPTIMIZE ?=
fuzz-targets:
	@bash Tools/install-deps.sh --fuzz
	@command -v clang++ > /dev/null || { echo "make fuzz needs clang (clang++ on the PATH)"; exit 1; }
	@CC=clang CXX=clang++ cmake -S . -B $(call shell_word,$(FUZZ_BUILD)) -G Ninja -DQUARN_FUZZ=ON -DQUARN_BENCH=OFF -DQUARN_DEBUG_INFO=$(FUZZ_DEBUG_INFO) \
	    -DQUARN_OPTIMIZE=$(FUZZ_OPTIMIZE) -DQUARN_LIBRARY_UNITY_BATCH=8 > /dev/null
	@cmake --build $(call shell_word,$(FUZZ_BUILD)) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-targets
	@mkdir -p $(call shell_word,$(FUZZ_BUILD)/finds)
	@for target in $(FUZZ_TARGETS); do \
	    name=$${target#fuzz_}; mkdir -p $(call shell_word,$(FUZZ_BUILD))/corpus/$$name; \
	    echo "== $$target for $(FUZZ_SECONDS) s"; \
	    $(call shell_word,$(FUZZ_BUILD))/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	        -artifact_prefix=$(call shell_word,$(FUZZ_BUILD))/finds/$$name- $(call shell_word,$(FUZZ_BUILD))/corpus/$$name fuzz/corpus/$$name || exit 1; \
	done

clean:
	@rm -rf $(call shell_word,$(BUILD))
