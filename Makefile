# The two commands: `make run` and `make test`.
BUILD ?= build
# Where `make install` puts the program; DESTDIR, when set, is put before it.
PREFIX ?= /usr/local
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
# Seconds each fuzz target runs: briefly inside `make test`, long in `make fuzz`.
FUZZ_TEST_SECONDS ?= 20
FUZZ_SECONDS ?= 600

.PHONY: run test build deps configure bench clean fuzz install deb

run: build
	scripts/run-editor $(BUILD)

# The normal suite, then the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a bounded run of every fuzz target.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300
	JOBS=$(JOBS) scripts/sanitize-test $(ASAN_BUILD)
	FUZZ_JOBS=$(JOBS) scripts/fuzz -t $(FUZZ_TEST_SECONDS) -b $(FUZZ_BUILD)

fuzz: deps
	FUZZ_JOBS=$(JOBS) scripts/fuzz -t $(FUZZ_SECONDS) -b $(FUZZ_BUILD)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja

deps:
	scripts/install-deps

bench: build
	$(BUILD)/tavix_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

# Installs the built programs and the desktop's files under $(DESTDIR)$(PREFIX).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, built from a copy of the source tree so that its output stays in
# $(BUILD)/deb/ (dpkg-buildpackage writes beside the tree it builds).
deb: deps
	JOBS=$(JOBS) scripts/build-deb $(BUILD)/deb
