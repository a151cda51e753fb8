# make run: build and start the recorder. make test: both test builds. make bench: the benchmarks.
# make fuzz: the WAV reader and the merge's input side under libFuzzer for FUZZ_SECONDS (default 60).
# make windows: the engine and its tests for 64-bit Windows in build-win (mingw-w64, static).
# make package: the Debian package norvane_<version>_amd64.deb here, checked by lintian.
.PHONY: setup build run test bench fuzz package windows clean

setup:
	@scripts/setup

build: setup
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build

run: build
	@scripts/run build/src/app/norvane

test: setup
	@scripts/test

bench: setup
	@scripts/bench

fuzz: setup
	@scripts/fuzz

package: build
	@scripts/package

windows:
	@scripts/windows

clean:
	rm -rf build build-asan build-tsan build-bench build-fuzz build-win
