# The two set-up commands: `make run` and `make test`. Both install what the build needs first.
BUILD ?= build
BUILD_WINDOWS ?= build-windows
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build run test check-floors test-unit package test-package windows windows-check windows-release test-asan test-tsan fuzz bench bench-smoke shots clean

deps:
	@scripts/deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/kiln

# The floors' includes (an instant), then the whole suite, then the Debian package's checks (seconds), then
# the Windows branches under Wine, then the same tests under AddressSanitizer with UndefinedBehaviorSanitizer
# and under ThreadSanitizer, then a short run of every fuzzer.
test: check-floors test-unit test-package windows-check test-asan test-tsan
	$(MAKE) bench-smoke
	$(MAKE) fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS)

# Includes under src/ go only down the floors of docs/architecture.md.
check-floors:
	scripts/check-floors.sh

test-unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The Debian package of the shipped build: build/NAME_VERSION_ARCH.deb (cmake/package.cmake).
package: configure
	cmake --build $(BUILD) -j $(JOBS) --target kiln_package_files
	cd $(BUILD) && cpack -G DEB

# The package checked as a desktop would see it: lintian, desktop-file-validate, appstreamcli, then
# installed with dpkg into a throw-away root whose program renders its screens (scripts/package-test.sh).
test-package: package
	scripts/package-test.sh $(BUILD)

# The Windows program: build-windows/kiln.exe, cross-compiled with mingw-w64 against the libraries that
# scripts/windows-deps.sh builds from Debian's sources (cached outside the checkout).
windows: deps
	BUILD=$(BUILD) BUILD_WINDOWS=$(BUILD_WINDOWS) CMAKE_FLAGS="$(CMAKE_FLAGS)" JOBS=$(JOBS) scripts/windows-build.sh kiln

# The Windows program and its tests under Wine (scripts/windows-check.sh).
windows-check: build
	BUILD=$(BUILD) BUILD_WINDOWS=$(BUILD_WINDOWS) JOBS=$(JOBS) scripts/windows-check.sh

# build-windows/kiln-<version>-windows-x64.zip: kiln.exe, a README for Windows users and the libraries'
# licences.
windows-release: windows
	BUILD_WINDOWS=$(BUILD_WINDOWS) scripts/windows-release.sh

# Sanitizer builds use clang 14 and leave the benchmarks out. Every finding ends the program under test,
# so it fails its test.
SAN_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
	-DCMAKE_CXX_COMPILER=clang++-14 -DKILN_BENCH=OFF
SAN_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp

test-asan: deps
	cmake -S . -B build-asan $(SAN_FLAGS) -DKILN_SANITIZE=address,undefined
	cmake --build build-asan -j $(JOBS)
	$(SAN_ENV) ctest --test-dir build-asan --output-on-failure -j $(JOBS)

test-tsan: deps
	cmake -S . -B build-tsan $(SAN_FLAGS) -DKILN_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS)
	$(SAN_ENV) ctest --test-dir build-tsan --output-on-failure -j $(JOBS)

# libFuzzer targets (fuzz/), each run for FUZZ_SECONDS on its seed corpus; findings land in build-fuzz/.
FUZZ_SECONDS ?= 30
TEST_FUZZ_SECONDS ?= 10
fuzz: deps
	cmake -S . -B build-fuzz $(SAN_FLAGS) -DKILN_FUZZ=ON -DKILN_TESTS=OFF -DKILN_SANITIZE=address,undefined
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	fuzz/run.sh build-fuzz/fuzz $(FUZZ_SECONDS)

# Races the installer's own code against its peers in a release build of its own (build-bench/) and
# writes docs/performance.md (about fifteen minutes). bench-smoke runs the same with tiny inputs in the test
# build, in seconds, for breakage only.
BENCH_BUILD ?= build-bench
bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target kiln_bench_report
	$(BENCH_BUILD)/bench/kiln_bench_report --work $(BENCH_BUILD)/bench-work --out docs/performance.md

bench-smoke: build
	$(BUILD)/bench/kiln_bench_report --smoke --work $(BUILD)/bench-smoke --out $(BUILD)/bench-smoke/performance.md

# Renders every screen of the shipped build into docs/screens, and the all-games picker into
# docs/screens/all (the pictures in the README). A home and a temporary folder of its own keep the paths
# of this computer out of the pictures.
SHOTS_HOME ?= /tmp/kiln-shots
shots: build
	rm -rf $(SHOTS_HOME) docs/screens && mkdir -p $(SHOTS_HOME)/tmp
	HOME=$(SHOTS_HOME)/you XDG_CONFIG_HOME=$(SHOTS_HOME)/you/.config TMPDIR=$(SHOTS_HOME)/tmp KILN_SCALE=1 \
	  $(BUILD)/kiln -shots docs/screens
	HOME=$(SHOTS_HOME)/you XDG_CONFIG_HOME=$(SHOTS_HOME)/you/.config TMPDIR=$(SHOTS_HOME)/tmp KILN_SCALE=1 \
	  $(BUILD)/kiln -all -shots docs/screens/all
	rm -rf $(SHOTS_HOME)

clean:
	rm -rf $(BUILD)
