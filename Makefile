# Set-up, build, run and test in one place. Every target installs what it
# needs first (scripts/deps.sh does nothing when all is present).
PRESET ?= default
JOBS ?= $(shell nproc)
BUILD_DIR := $(if $(filter debug,$(PRESET)),build-debug,build)

.PHONY: all deps configure build run test install bench fuzz format format-check clean

all: build

deps:
	./scripts/deps.sh

# A tree set up with another generator (before the presets used Ninja) is
# set up afresh: cmake refuses to switch one.
fresh = if [ -f $(1)/CMakeCache.txt ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$$' $(1)/CMakeCache.txt; then \
	rm -rf $(1)/CMakeCache.txt $(1)/CMakeFiles; fi

configure: deps
	@$(call fresh,$(BUILD_DIR))
	cmake --preset $(PRESET) >/dev/null

build: configure
	cmake --build --preset $(PRESET) --parallel $(JOBS)

# The application on the desktop; without a desktop session, the text report
# of this machine instead.
run: build
	@if [ -n "$${DISPLAY:-}" ] || [ -n "$${WAYLAND_DISPLAY:-}" ]; then \
		./$(BUILD_DIR)/caldrix; \
	else \
		echo "make run: no desktop session (DISPLAY and WAYLAND_DISPLAY are unset); showing the text report instead"; \
		./$(BUILD_DIR)/caldrix --diagnose; \
	fi

test: build
	ctest --preset $(PRESET) --parallel $(JOBS)

# The program, its catalogue, desktop entry and icon under PREFIX (the
# configured prefix, /usr/local, unless given).
install: build
	cmake --install $(BUILD_DIR) $(if $(PREFIX),--prefix $(PREFIX))

# Each bench works in a folder of its own under TMPDIR and removes it. The
# disk-map benches once kept their tree in bench-data, where every later walk
# of / counted it.
bench: build
	rm -rf $(BUILD_DIR)/bench-data
	./$(BUILD_DIR)/bench/probe-list-bench
	./$(BUILD_DIR)/bench/assemble-bench
	./$(BUILD_DIR)/bench/resolver-bench
	./$(BUILD_DIR)/bench/sampling_pass
	./$(BUILD_DIR)/bench/translation
	./$(BUILD_DIR)/bench/loop_idle
	./$(BUILD_DIR)/bench/filtered_groups
	./$(BUILD_DIR)/bench/list_pages
	./$(BUILD_DIR)/bench/diskmap
	./$(BUILD_DIR)/bench/diskmap_memory
	./$(BUILD_DIR)/bench/flame_observe
	./$(BUILD_DIR)/bench/storage_scan
	./$(BUILD_DIR)/bench/cloud_capture
	./$(BUILD_DIR)/bench/tile_motion
	./$(BUILD_DIR)/bench/battery_glyph
	./$(BUILD_DIR)/bench/charge_chart
	./$(BUILD_DIR)/bench/overview_publish
	./$(BUILD_DIR)/bench/detail_panel
	./$(BUILD_DIR)/bench/whole_disk_browse
	./$(BUILD_DIR)/bench/outside_json
	./$(BUILD_DIR)/bench/history_load

# libFuzzer over the cloud restores, 60 s each from the test corpus; never part
# of test. Installs clang-14 and libFuzzer's runtime when missing.
FUZZ_ENTRIES := restoreCollection restoreDays restoreBattery
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

fuzz: deps
	@missing=""; for package in clang-14 libclang-rt-14-dev; do \
		dpkg-query -W -f='$${db:Status-Abbrev}' $$package 2>/dev/null | grep -q '^ii' || missing="$$missing $$package"; \
	done; \
	if [ -n "$$missing" ]; then $(SUDO) apt-get update -qq && $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; fi
	@$(call fresh,build-fuzz)
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz --parallel $(JOBS) --target $(addprefix fuzz-,$(FUZZ_ENTRIES))
	@for entry in $(FUZZ_ENTRIES); do \
		mkdir -p build-fuzz/corpus/$$entry && cp tests/core/cloud/corpus/* build-fuzz/corpus/$$entry/ && \
		./build-fuzz/fuzz/fuzz-$$entry -max_total_time=60 build-fuzz/corpus/$$entry || exit 1; \
	done

# Every C and C++ file git knows, in the repository's .clang-format style.
FORMATTED = git ls-files -z '*.c' '*.h' '*.cpp' '*.hpp'

format: deps
	$(FORMATTED) | xargs -0 clang-format-14 -i

format-check: deps
	$(FORMATTED) | xargs -0 clang-format-14 --dry-run --Werror

clean:
	rm -rf build build-debug build-fuzz
