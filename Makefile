# Thin wrapper around CMake. `make test` is what CI runs (through .ci/run).
BUILD       ?= build
ASAN_BUILD  ?= build-asan
CMAKE_ARGS  ?=
JOBS        ?= $(shell nproc)

# Debian packages the build, the tests and the interop checks need.
DEB_PACKAGES = cmake g++ make pkg-config unzip zip \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libxml2-dev libicu-dev nettle-dev zlib1g-dev libpng-dev libfontconfig-dev libfreetype-dev \
  python3 python3-docx python3-lxml libreoffice-writer-nogui \
  poppler-utils python3-pil python3-numpy python3-olefile

.PHONY: deps configure build test asan demo bench stress clean

deps:
	@missing=""; for p in $(DEB_PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  $$SUDO apt-get update -q && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -q $$missing; \
	fi

configure:
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -DMWDOCX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -LE interop

demo: build
	sh tests/data/sample/make_sample.sh $(BUILD)/sample.docx
	$(BUILD)/tools/mwdocx/mwdocx dump $(BUILD)/sample.docx
	$(BUILD)/tools/mwdocx/mwdocx roundtrip $(BUILD)/sample.docx $(BUILD)/sample-roundtrip.docx

# BENCH_DOCX=FILE.docx picks the package; the default is a corpus document.
# BENCH_MAX: the largest size of bench/scaling's shapes (10k, 100k, 1M);
# BENCH_SHAPES: some of its shapes only (all by default).
BENCH_MAX ?= 1000000
bench: build
	@f="$${BENCH_DOCX:-../shared/corpus/openxml-sdk/Complex01.docx}"; \
	if [ -f "$$f" ]; then $(BUILD)/bench/roundtrip "$$f"; \
	else echo "no sample at $$f: make bench BENCH_DOCX=FILE.docx"; fi
	$(BUILD)/bench/scaling $(BENCH_MAX) $(BENCH_SHAPES)

# The hostile suite at full size (STRESS_SCALE=N for another size): every
# input's result, time and peak memory. Not part of `make test`.
STRESS_SCALE ?= 100
stress: build
	$(BUILD)/bench/hostile_stress $(STRESS_SCALE)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
