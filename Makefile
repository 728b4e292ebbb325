# Quick start: `make run` and `make test`. Both install what is missing first.

JOBS ?= $(shell nproc)
CMAKE_FLAGS := -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache

# The tests of code that runs on several threads also run under ThreadSanitizer.
TSAN_TESTS := kq_driverthread_test kq_thread_test kq_thread_bind_test kq_crunch_test kq_driversound_test kq_driverstream_test kq_octree_test
TSAN_TESTS += kq_scn3dslice_test kq_scn3dframe_test kq_scn3ddisplay_test kq_scn3dlight_test kq_skin_test
TSAN_TESTS += kq_rendergolden_test kq_scn3dface_test kq_scn3dgolden_test kq_immediategolden_test
TSAN_TESTS += kq_scn3dportal_test kq_world3ddisplay_test
empty :=
space := $(empty) $(empty)

.PHONY: run test fuzz deps test-build test-run tsan-build tsan-run fuzz-deps fuzz-build fuzz-run
# The phases of test and fuzz run in order; each builds with JOBS itself.
.NOTPARALLEL:

# Fuzzing: each target of fuzz/ for FUZZ_SECONDS, FUZZ_JOBS at a time, heap
# manager off unless FUZZ_HEAP=1. New corpus entries go to
# build/fuzz/corpus/<target>/.
FUZZ_SECONDS ?= 60
FUZZ_HEAP ?= 0
FUZZ_JOBS ?= 1
FUZZ_CC := clang-16
FUZZ_CXX := clang++-16

# The build also makes the demo game and packs it beside the executable
# (tolvenarkq.dsk); run plainly, the executable plays it in a window.
run:
	@bash scripts/install-deps.sh
	@cmake -S . -B build/release $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DKQ_BENCH=ON -DKQ_TESTS=OFF >/dev/null
	@cmake --build build/release -j $(JOBS)
	@bash scripts/run-engine.sh build/release/tolvenar

# make test is the four phases below, each timed for .ci/run.
PHASE := bash scripts/timed.sh
test:
	@$(PHASE) test-build $(MAKE) --no-print-directory test-build
	@$(PHASE) test-run $(MAKE) --no-print-directory test-run
	@$(PHASE) tsan-build $(MAKE) --no-print-directory tsan-build
	@$(PHASE) tsan-run $(MAKE) --no-print-directory tsan-run

deps:
	@bash scripts/install-deps.sh

test-build: deps
	@cmake -S . -B build/test $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DKQ_SANITIZE=ON >/dev/null
	@cmake --build build/test -j $(JOBS)

test-run:
	@ctest --test-dir build/test -j $(JOBS) --output-on-failure --timeout 600

tsan-build: deps
	@cmake -S . -B build/tsan $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DKQ_TSAN=ON >/dev/null
	@cmake --build build/tsan -j $(JOBS) --target $(TSAN_TESTS)

tsan-run:
	@ctest --test-dir build/tsan -j $(JOBS) --output-on-failure --timeout 600 -R '^($(subst $(space),|,$(TSAN_TESTS)))$$'

fuzz:
	@$(PHASE) fuzz-build $(MAKE) --no-print-directory fuzz-build
	@$(PHASE) fuzz-run $(MAKE) --no-print-directory fuzz-run

fuzz-deps:
	@bash scripts/install-deps.sh --fuzz

fuzz-build: fuzz-deps
	@cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKQ_FUZZ=ON -DKQ_TESTS=OFF \
	  -DCMAKE_C_COMPILER=$(FUZZ_CC) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target kq_fuzz

fuzz-run:
	@FUZZ_SECONDS=$(FUZZ_SECONDS) KQ_FUZZ_HEAP=$(FUZZ_HEAP) FUZZ_JOBS=$(FUZZ_JOBS) bash scripts/run-fuzz.sh build/fuzz
