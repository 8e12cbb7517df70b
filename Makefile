# Quick start: `make run` starts the program, `make test` runs every test. Both set up first.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: setup configure build run test test-cluster bench format clean

setup:
	@sh scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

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

clean:
	@rm -rf $(BUILD)
