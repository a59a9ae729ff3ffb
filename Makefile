# Two entry points for a fresh machine: `make run` and `make test`.
# ASAN=1 builds and tests with AddressSanitizer + UndefinedBehaviorSanitizer.
PRESET := $(if $(filter 1,$(ASAN)),asan,dev)
BUILD_DIR := build/$(PRESET)

.PHONY: setup configure build run test bench screenshot screens fake-server run-fake walk-fake walk-goals walk-typing format clean

setup:
	@bash scripts/setup.sh build/assets

# Quiet when it works; CMake's whole output when it does not (a missing
# package is named only in its status lines).
configure: setup
	@log="$$(mktemp)"; \
	if ! cmake --preset $(PRESET) >"$$log" 2>&1; then \
	  cat "$$log" >&2; rm -f "$$log"; \
	  echo "make: configuring the preset $(PRESET) failed (CMake's output above)" >&2; exit 1; \
	fi; rm -f "$$log"

build: configure
	@cmake --build --preset $(PRESET)

# The Mermaid renderer setup installed comes first on the PATH; an mmdc of
# the user's own still serves a build started any other way.
MMDC_PATH := $(CURDIR)/build/tools/mermaid/bin
run: build
	PATH="$(MMDC_PATH):$$PATH" ./$(BUILD_DIR)/gui/ordyn-velk-gui

test: build
	ctest --preset $(PRESET)

bench: build
	bash scripts/bench.sh $(BUILD_DIR)

screenshot: build
	bash scripts/screenshot.sh $(BUILD_DIR)/testing/ordyn-probe build/screenshot.png

# Every screen at 960 x 640 in each theme, the same pixels every run.
screens: build
	bash scripts/screen_screenshots.sh $(BUILD_DIR)/testing/ordyn-probe build/screens

# The fake velk server alone (FAKE_ARGS="--port 3190 --direct", see --help),
# the app against a fresh fake (SESSION=1 opens straight into the chat), and
# the scripted walk of the main road under Xvfb.
fake-server: build
	./$(BUILD_DIR)/testing/fake-velk $(FAKE_ARGS)

run-fake: build
	PATH="$(MMDC_PATH):$$PATH" bash scripts/run_fake.sh $(BUILD_DIR)

walk-fake: build
	bash scripts/walk_fake.sh $(BUILD_DIR) build/walk

# The Manage window's Goals and Config tabs walked the same way.
walk-goals: build
	bash scripts/goals_config_walk.sh $(BUILD_DIR) build/walk-goals

# Key bursts with modifiers typed into the message field and a Manage form.
walk-typing: build
	bash scripts/typing_walk.sh $(BUILD_DIR) build/walk-typing

# Every C++ source in the house style; `make test` fails on a file that is not.
format:
	@bash scripts/format.sh

clean:
	rm -rf build/dev build/asan
