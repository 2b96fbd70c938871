# Set-up, build, run and test in one place. Every target installs what it
# needs first (scripts/deps.sh does nothing when all is present).
PRESET ?= default
JOBS ?= $(shell nproc)
BUILD_DIR := $(if $(filter debug,$(PRESET)),build-debug,build)

.PHONY: all deps configure build run test bench clean

all: build

deps:
	./scripts/deps.sh

configure: deps
	cmake --preset $(PRESET) >/dev/null

build: configure
	cmake --build --preset $(PRESET) --parallel $(JOBS)

# Until the application lands, the main job is the probe layer's live table.
run: build
	./$(BUILD_DIR)/tools/cx-probe top

test: build
	ctest --preset $(PRESET) --parallel $(JOBS)

bench: build
	./$(BUILD_DIR)/bench/probe-list-bench
	./$(BUILD_DIR)/bench/assemble-bench
	./$(BUILD_DIR)/bench/resolver-bench
	./$(BUILD_DIR)/bench/sampling_pass
	./$(BUILD_DIR)/bench/translation
	./$(BUILD_DIR)/bench/loop_idle
	./$(BUILD_DIR)/bench/filtered_groups
	./$(BUILD_DIR)/bench/list_pages
	./$(BUILD_DIR)/bench/diskmap
	./$(BUILD_DIR)/bench/flame_observe
	./$(BUILD_DIR)/bench/storage_scan

clean:
	rm -rf build build-debug
