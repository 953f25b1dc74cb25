# Two entry points for a fresh Debian 12 machine:
#   make run   install dependencies, build the release tool, run it standalone
#   make test  install dependencies, build, run every test
JOBS ?= $(shell nproc)
XVFB := xvfb-run -a -s "-screen 0 1920x1080x24"

.PHONY: deps run build-release test test-ub test-asan bench clean

deps:
	./scripts/install-deps.sh

build-release: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF
	cmake --build build/release -j $(JOBS) --target orvane

# The tool writes orvane.log, settings.json and presets/ in its working
# directory: run it from run/ so the source tree stays clean.
run: build-release
	mkdir -p run
	cd run && if [ -n "$$DISPLAY" ]; then ../build/release/src/app/orvane; \
	else $(XVFB) ../build/release/src/app/orvane; fi

# Every test under UndefinedBehaviorSanitizer, GL tests included (on Mesa's
# llvmpipe under Xvfb); then every test without GL again under
# AddressSanitizer. A sanitizer report fails its test.
test: deps
	cmake -S . -B build/test-ub -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=undefined
	cmake --build build/test-ub -j $(JOBS)
	cmake -S . -B build/test-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=address
	cmake --build build/test-asan -j $(JOBS)
	cd build/test-ub && $(XVFB) ctest --output-on-failure -j $(JOBS)
	cd build/test-asan && ctest --output-on-failure -j $(JOBS) -L '^nogl$$'

bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	cd build/bench && $(XVFB) sh -c 'for b in bench/bench_*; do [ -x "$$b" ] && "$$b"; done'

clean:
	rm -rf build
