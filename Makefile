# Entry points for a fresh Debian 12 machine:
#   make run      install dependencies, build the release tool, run it standalone
#   make test     install dependencies, build, run every test (Linux, and the
#                 Windows build under Wine)
#   make windows  cross-compile orvane.exe and dist/orvane-windows-x86_64.zip
JOBS ?= $(shell nproc)
XVFB := xvfb-run -a -s "-screen 0 1920x1080x24"
WIN_TOOLCHAIN := -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
WIN_ZIP := dist/orvane-windows-x86_64.zip

.PHONY: deps run build-release test test-ub test-asan test-windows windows bench clean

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
# AddressSanitizer. A sanitizer report fails its test. Then the Windows
# build of the tests (no sanitizer there) under Wine, GL tests included.
test: deps
	cmake -S . -B build/test-ub -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=undefined
	cmake --build build/test-ub -j $(JOBS)
	cmake -S . -B build/test-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=address
	cmake --build build/test-asan -j $(JOBS)
	cd build/test-ub && $(XVFB) ctest --output-on-failure -j $(JOBS)
	cd build/test-asan && ctest --output-on-failure -j $(JOBS) -L '^nogl$$'
	$(MAKE) test-windows

# The Windows tests run under wine64 with the build's own Wine prefix
# (build/test-windows/wine-prefix), through cmake/wine-run.sh.
test-windows: deps
	cmake -S . -B build/test-windows $(WIN_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release
	cmake --build build/test-windows -j $(JOBS)
	cd build/test-windows && $(XVFB) ctest --output-on-failure -j $(JOBS)

# One orvane.exe that needs nothing beside it (runtimes linked in), zipped
# with the README.
windows: deps
	cmake -S . -B build/windows $(WIN_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF
	cmake --build build/windows -j $(JOBS) --target orvane
	rm -rf dist/stage $(WIN_ZIP)
	mkdir -p dist/stage
	cp build/windows/src/app/orvane.exe README.md dist/stage/
	cd dist/stage && cmake -E tar cf ../$(notdir $(WIN_ZIP)) --format=zip orvane.exe README.md
	rm -rf dist/stage
	@echo "windows: $(WIN_ZIP)"

bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	cd build/bench && $(XVFB) sh -c 'for b in bench/bench_*; do [ -x "$$b" ] && "$$b"; done'

clean:
	rm -rf build dist
