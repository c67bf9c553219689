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

# Renders every screen of the shipped build into docs/screens (the pictures in the README). A home and a
# temporary folder of its own keep the paths of this computer out of the pictures.
SHOTS_HOME ?= /tmp/kiln-shots
shots: build
	rm -rf $(SHOTS_HOME) docs/screens && mkdir -p $(SHOTS_HOME)/tmp
	HOME=$(SHOTS_HOME)/you XDG_CONFIG_HOME=$(SHOTS_HOME)/you/.config TMPDIR=$(SHOTS_HOME)/tmp KILN_SCALE=1 \
	  $(BUILD)/kiln -shots docs/screens
	rm -rf $(SHOTS_HOME)

clean:
	rm -rf $(BUILD)
