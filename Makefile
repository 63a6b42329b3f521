# Thin wrapper around CMake: the build lands in build/, the executable is build/sablewick
# (with PRESET=dev, build-dev/).
PRESET ?= release
# Each preset's own build folder (CMakePresets.json): build/ for release, else build-PRESET/.
BUILD ?= $(if $(filter release,$(PRESET)),build,build-$(PRESET))
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=
ifeq ($(WERROR),1)
CMAKE_ARGS += -DSABLEWICK_WERROR=ON
endif

.PHONY: all build configure deps test check sanitize demo bench fuzz install uninstall clean format

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	@scripts/install-deps
	cmake --preset $(PRESET) $(CMAKE_ARGS)

configure:
	cmake --preset $(PRESET) $(CMAKE_ARGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The checks of seconds that run before anything is built: layers and format.
check:
	@scripts/check-layers
	@scripts/check-layers --self-test
	@scripts/check-format

test: deps
	cmake --preset $(PRESET) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: deps build
	@scripts/demo $(BUILD)/sablewick

bench: deps
	cmake --preset $(PRESET) $(CMAKE_ARGS) -DSABLEWICK_BENCHMARKS=ON
	cmake --build $(BUILD) -j $(JOBS)
	@scripts/bench $(BUILD)

# The tests again under AddressSanitizer/LeakSanitizer/UBSan, and the concurrency and
# HTTP suites under ThreadSanitizer (SANITIZERS=asan or tsan for one of them).
sanitize: deps
	@JOBS=$(JOBS) WERROR=$(WERROR) scripts/sanitize $(SANITIZERS)

# Each libFuzzer target for FUZZ_SECONDS on a copy of its seed corpus; fails on any finding.
FUZZ_SECONDS ?= 60
fuzz:
	@JOBS=$(JOBS) scripts/fuzz $(FUZZ_SECONDS)

# PREFIX is where the files go (/usr/local unless given); DESTDIR, when given, is
# put in front of every path, for packaging. uninstall removes exactly what the
# last install wrote (CMake's manifest of it).
PREFIX ?= /usr/local
# It builds only what it installs (the executable and the desktop card module), not
# the test suites.
install: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target product
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "uninstall: nothing was installed from $(BUILD)" >&2; exit 1; }
	sed -e 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt | xargs -d '\n' rm -f --
	rm -f $(BUILD)/install_manifest.txt

clean:
	rm -rf $(BUILD) build-dev build-asan build-tsan build-fuzz

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i
