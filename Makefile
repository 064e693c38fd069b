# Quick start on a fresh Debian 12 machine (as root):
#   make demo   install what is missing, build, run the tool on a sample
#   make test   install what is missing, build, run the whole test suite
#   make install   installs under PREFIX (default /usr/local), honouring DESTDIR
#   make deb       builds build/tavok-kit_<version>_amd64.deb
.PHONY: demo test build setup bench install deb clean

PREFIX ?= /usr/local

build: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
	ninja -C build

setup:
	bash scripts/setup.sh

demo: build
	./build/tavok-kit --version; echo
	./build/tavok-kit md < samples/hello.md
	./build/tavok-kit sheet-read samples/prices.csv; echo

test:
	bash scripts/test.sh

install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

deb: build
	bash scripts/setup.sh --package
	bash packaging/make_deb.sh build build

# Each bench script's output is kept in bench/.cache/results for the chart.
BENCHES = startup markdown sheet_read sheet_write annotate encrypted batch
bench: build
	bash scripts/setup.sh --bench
	bash scripts/node-deps.sh
	mkdir -p bench/.cache/results
	for b in $(BENCHES); do out=bench/.cache/results/$$b.txt; \
	  bash bench/$$b.sh > $$out || { cat $$out; exit 1; }; cat $$out; done
	/usr/bin/python3 bench/chart.py bench/.cache/results bench/performance.png

clean:
	rm -rf build build-asan build-fuzz
