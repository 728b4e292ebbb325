# Quick start: `make run` and `make test`. Both install what is missing first.

JOBS ?= $(shell nproc)
CMAKE_FLAGS := -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache

.PHONY: run test

run:
	@bash scripts/install-deps.sh
	@cmake -S . -B build/release $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DKQ_BENCH=ON >/dev/null
	@cmake --build build/release -j $(JOBS)
	@bash scripts/run-engine.sh build/release/tolvenar

test:
	@bash scripts/install-deps.sh
	@cmake -S . -B build/test $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DKQ_SANITIZE=ON >/dev/null
	@cmake --build build/test -j $(JOBS)
	@ctest --test-dir build/test -j $(JOBS) --output-on-failure --timeout 600
