# The two commands of the README: `make run` and `make test`. Both install what is missing,
# configure and build first.
BUILD     ?= build
BUILD_SAN ?= build-san
BUILD_FUZZ ?= build-fuzz
BUILD_TSAN ?= build-tsan
JOBS      ?= $(shell nproc)
# Seconds per fuzz target for `make fuzz` (the test run keeps its short runs).
FUZZ_SECONDS ?= 300
CMAKE_GEN  = -G Ninja

.PHONY: all setup configure build run test fuzz bench web windows clean

all: build

setup:
	@scripts/setup-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)

test: build
	@scripts/run-tests.sh $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ) $(BUILD_TSAN)

# A fuzzing campaign: every target for FUZZ_SECONDS, the corpus kept and grown in $(BUILD_FUZZ).
fuzz: setup
	@ORVA_FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/run-fuzzers.sh $(BUILD_FUZZ)

bench: build
	$(BUILD)/orva_bench

# The web runtime (emscripten) in $(BUILD)/web_runtime and the demos' pages in $(BUILD)/web.
web: configure
	@JOBS=$(JOBS) scripts/build-web.sh $(BUILD)

# The Windows programs (mingw-w64) in build-windows/: player.exe, orva.scr, player-runtime.exe.
windows: configure
	@JOBS=$(JOBS) scripts/build-windows.sh $(BUILD) build-windows

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ) $(BUILD_TSAN) build-windows
