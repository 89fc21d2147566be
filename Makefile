# The two commands of the README: `make run` and `make test`. Both install what is missing,
# configure and build first.
BUILD     ?= build
BUILD_SAN ?= build-san
BUILD_FUZZ ?= build-fuzz
BUILD_TSAN ?= build-tsan
JOBS      ?= $(shell nproc)
CMAKE_GEN  = -G Ninja

.PHONY: all setup configure build run test bench clean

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

bench: build
	$(BUILD)/orva_bench

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ) $(BUILD_TSAN)
