# Set-up and everyday commands: `make run`, `make test`, `make bench`, `make package`, `make fuzz`,
# `make check-layers`, `make format-check`, `make format`, `make mingw-check`, `make tidy`.
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test
BENCH_BUILD ?= build-bench
PACKAGE_BUILD ?= build-package
FUZZ_BUILD ?= build-fuzz
MINGW_BUILD ?= build-mingw
# Runs of each fuzz target in `make test` (a few seconds in all); seconds of each in `make fuzz`.
FUZZ_RUNS ?= 1000
FUZZ_SECONDS ?= 300

.PHONY: all deps build run test bench package fuzz fuzz-build check-layers mingw-check tidy clean format format-check

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTO_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/shell/kesto

# The test build: sanitizers on, warnings are errors. `make tidy` reads its compile_commands.json.
TEST_CONFIGURE = cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKESTO_SANITIZE=ON -DKESTO_TESTS=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON

test: deps check-layers format-check
	$(TEST_CONFIGURE)
	cmake --build $(TEST_BUILD) -j $(JOBS)
	scripts/run-tests $(TEST_BUILD)
	$(MAKE) --no-print-directory mingw-check
	$(MAKE) --no-print-directory fuzz-build
	fuzz/run-fuzz $(FUZZ_BUILD) --runs $(FUZZ_RUNS)

# Every include of src/ keeps to its layer (see scripts/check-layers).
check-layers: deps
	scripts/check-layers

# Every tracked C++ source is as clang-format 14 lays it out with .clang-format (`make format` mends).
format-check: deps
	scripts/check-format

# clang-tidy with .clang-tidy over the tracked .cpp files of the test build (a few minutes: not in `make test`).
tidy: deps
	$(TEST_CONFIGURE)
	scripts/run-tidy $(TEST_BUILD) -j $(JOBS)

# The libraries without Qt cross-compiled for Windows with MinGW-w64 and linked whole into a DLL, so a
# POSIX-only call in them fails here (Debian has no Windows build of Qt: the rest is not built).
mingw-check: deps
	cmake -S . -B $(MINGW_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKESTO_PLAIN_ONLY=ON -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
	cmake --build $(MINGW_BUILD) -j $(JOBS)

# The Google Benchmarks, then every speed goal against its baseline at clinic scale (bench/clinic_scale.py);
# `make bench BENCH_FILES=20000` for a quicker, smaller run.
BENCH_FILES ?= 100000
BENCH_RUNS ?= 5
# The scale run (bench/scale_run.py): BENCH_FILES/10 and BENCH_FILES files, or 10,000, 100,000 and
# BENCH_FILES above 100,000 (`make bench BENCH_FILES=1000000`, not in CI).
SCALE_RUNS ?= 3
bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DKESTO_TESTS=OFF -DKESTO_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	./$(BENCH_BUILD)/bench/kesto_bench
	./$(BENCH_BUILD)/bench/kesto_index_bench
	./$(BENCH_BUILD)/bench/kesto_save_bench
	python3 bench/export_speed.py $(BENCH_BUILD)/src/cli/kesto-cli --runs 3
	python3 bench/clinic_scale.py $(BENCH_BUILD) --files $(BENCH_FILES) --runs $(BENCH_RUNS)
	python3 bench/scale_run.py $(BENCH_BUILD) --files $(BENCH_FILES) --runs $(SCALE_RUNS)

# The Debian package, $(PACKAGE_BUILD)/kesto_VERSION_ARCH.deb: `apt install ./$(PACKAGE_BUILD)/kesto_*.deb`.
package: deps
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DKESTO_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

# The libFuzzer targets of fuzz/: clang, AddressSanitizer and UBSan, the Qt-free libraries only.
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DKESTO_FUZZ=ON \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	fuzz/run-fuzz $(FUZZ_BUILD) --seconds $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD) $(PACKAGE_BUILD) $(FUZZ_BUILD) $(MINGW_BUILD)

format: deps
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 -i
