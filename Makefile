# Quick start: `make run` starts the program, `make test` runs every test. Both set up first.
# `make install` installs (PREFIX, default /usr/local; DESTDIR honoured), `make package` builds
# the Debian package, `make test-cli` builds and tests only the command-line runner (no Qt).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
CLI_BUILD ?= build-cli

.PHONY: setup configure build run test bench format clean install package test-cli test-cluster

# FV_BUILD_GUI=OFF in the environment or in CMAKE_FLAGS sets up without Qt and clang.
GUI_OFF := $(if $(findstring FV_BUILD_GUI=OFF,$(CMAKE_FLAGS) FV_BUILD_GUI=$(FV_BUILD_GUI)),OFF,ON)

setup:
	@FV_BUILD_GUI=$(GUI_OFF) sh scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(if $(filter OFF,$(GUI_OFF)),-DFV_BUILD_GUI=OFF) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@status=2; \
	if [ -x $(BUILD)/src/app/flowvantage ]; then \
	    $(BUILD)/src/app/flowvantage $(BUILD); status=$$?; \
	else \
	    echo "flowvantage: the desktop program is not built (FV_BUILD_GUI is off)" >&2; \
	fi; \
	if [ $$status -eq 2 ]; then \
	    echo "Running examples/office_day.FVG with flowvantage-cli instead."; \
	    $(BUILD)/src/cli/flowvantage-cli run examples/office_day.FVG --work-dir $(BUILD); \
	else \
	    exit $$status; \
	fi

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# An experiment plan through a one-node Slurm started on this machine (as root; see the script).
test-cluster: build
	@sh scripts/test_cluster.sh $(BUILD)

bench: build
	@for b in $(BUILD)/bench/*_bench; do $$b; done

format:
	@clang-format -i $$(git ls-files '*.h' '*.cpp')

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	@cmake --build $(BUILD) --target package

test-cli:
	@$(MAKE) --no-print-directory test BUILD=$(CLI_BUILD) FV_BUILD_GUI=OFF \
	    CMAKE_FLAGS="$(CMAKE_FLAGS) -DFV_BUILD_GUI=OFF"

clean:
	@rm -rf $(BUILD)
