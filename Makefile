# The two commands a newcomer needs:
#   make run   - install what is missing, build, run an unattended benchmark in build/run
#   make test  - install what is missing, build, run every test tier through CTest
BUILD    ?= build
JOBS     ?= $(shell nproc)
RUN_ARGS ?= s0 p0 x1024 y768
# Headless, software GL unless the caller says otherwise.
export GLIMMER_WSI ?= headless
export LIBGL_ALWAYS_SOFTWARE ?= 1

.PHONY: all setup configure build run test test-asan chart format clean

all: build

setup:
	@bash scripts/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD)/run && ./glimmerfen $(RUN_ARGS); status=$$?; \
	  echo "glimmerfen exited with $$status; see $(BUILD)/run/debug.log"; exit $$status

test: build
	# A test that fails is run once more: windowed tests on the shared Xvfb display
	# still depend on the order they run in (see testsuite/README.md).
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600 --repeat until-pass:2
	$(MAKE) test-asan

# A results page comparing runs: make chart [CSV="a.csv b.csv"] -> build/glimmerfen_results.html
CSV ?= $(BUILD)/run/glimmerfen_results.csv
chart: configure
	cmake --build $(BUILD) -j $(JOBS) --target glimmer_resultchart
	$(BUILD)/tools/resultchart/glimmer_resultchart -o $(BUILD)/glimmerfen_results.html $(CSV)

# The unit tier once more under AddressSanitizer + UndefinedBehaviorSanitizer.
test-asan: setup
	cmake -S . -B $(BUILD)-asan -G Ninja -DGLIMMER_SANITIZE=ON -DGLIMMER_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(BUILD)-asan -j $(JOBS) --target glimmer_unit_tests
	cd $(BUILD)-asan && LSAN_OPTIONS=suppressions=$(CURDIR)/testsuite/lsan.supp \
	  ctest --output-on-failure -j $(JOBS) -L unit --timeout 600

format:
	find app archive bench platform render shell testsuite tests tools \
	  \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 -r clang-format -i

clean:
	rm -rf $(BUILD) $(BUILD)-asan

# Install like any Linux program: make install [PREFIX=/usr] (default ~/.local;
# then start glimmerfen from the menu or the shell). make package writes the
# Debian package build/glimmerfen_*.deb (apt-get install ./build/glimmerfen_*.deb).
PREFIX ?= $(HOME)/.local
.PHONY: install package
install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

package: build
	cd $(BUILD) && cpack -G DEB
