# The two set-up commands: `make run` and `make test`. Both install what the build needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build run test shots clean

deps:
	@scripts/deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/kiln

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Renders every screen of the shipped build into docs/ (the pictures in the README).
shots: build
	$(BUILD)/kiln -shots docs/screens

clean:
	rm -rf $(BUILD)
