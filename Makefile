# The two commands a new user needs: `make run` and `make test`.
# Both install what is missing (Debian packages), configure and build first.

BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build run test bench bench-web asan fuzz animation icons deb windows msi test-windows windows-configure web web-configure web-render-configure serve-web test-web web-screenshot portable-check clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@scripts/quietly cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD)

# Only the program itself: the tests and tools wait for `make test`.
run: configure
	@cmake --build $(BUILD) --target dxtest
	cd $(BUILD)/bin && ./dxtest

test: build
	ctest --test-dir $(BUILD) --output-on-failure

bench:
	@scripts/install-deps bench
	@scripts/quietly cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	@cmake --build $(BUILD)-bench --target dxtest-bench
	$(BUILD)-bench/bin/dxtest-bench

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer, in a folder of their own.
# The end-to-end runs of the real program are left out there: they would sanitise the X server's
# and the GL driver's libraries along with ours.
asan: deps
	@scripts/quietly cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDXTEST_SANITIZE=ON $(CMAKE_FLAGS)
	@cmake --build $(BUILD)-asan
	ctest --test-dir $(BUILD)-asan --output-on-failure --label-exclude e2e

# The fuzz targets (clang's libFuzzer with ASan and UBSan), in a folder of their own; each runs
# FUZZ_SECONDS from the committed seeds and what earlier runs found. See fuzz/run.
fuzz:
	@scripts/install-deps fuzz
	@scripts/quietly cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 -DDXTEST_FUZZ=ON $(CMAKE_FLAGS)
	@cmake --build $(BUILD)-fuzz --target fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run $(BUILD)-fuzz

# The README's opening animation: the title scene of seed 42, its first 600 frames, 20 pictures a
# second of the run's time (every 3rd at the program's 60 frames a second); lossless WebP.
animation: configure
	@cmake --build $(BUILD) --target dxtest-render
	cd $(BUILD)/bin && ./dxtest-render --seed 42 --frames 600 --fps-out 20 --webp "$(CURDIR)/docs/title-scene.webp"
	@ls -l docs/title-scene.webp

# The icons in data/icons/ (SVG, PNGs, the Windows .ico), cut out of the title scene by make-icon.
icons: configure
	@cmake --build $(BUILD) --target make-icon
	$(BUILD)/bin/make-icon --font data/font.mtx --out data/icons
	@ls -l data/icons

# The version, as CMakeLists.txt's project() sets it.
VERSION := $(shell sed -n 's/^project.dxtest VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# The Debian package dist/dxtest_$(VERSION)_amd64.deb: the build's programs and the Linux files of
# packaging/linux, stripped, their dependencies found by dpkg-shlibdeps. scripts/check-deb checks it.
# The packager's mail address for the package's Maintainer field and changelog:
#   make deb MAINTAINER_ADDRESS=you@example.org
# (none given: an address under .invalid, which says that there is none).
DEB := dist/dxtest_$(VERSION)_amd64.deb
MAINTAINER_ADDRESS ?=
deb: configure
	@scripts/install-deps deb
	@scripts/quietly cmake -S . -B $(BUILD) -DDXTEST_MAINTAINER_ADDRESS="$(MAINTAINER_ADDRESS)"
	@cmake --build $(BUILD) --target dxtest dxtest-render dxtest-linux-files
	@rm -rf $(BUILD)/package
	@cd $(BUILD) && cpack -G DEB >/dev/null
	@mkdir -p dist
	@cp $(BUILD)/package/dxtest_$(VERSION)_amd64.deb $(DEB)
	@echo "deb: $(DEB) ($$(stat -c %s $(DEB)) bytes)"

# The Windows build, cross-compiled with mingw-w64 in $(BUILD)-windows: SDL2, libpng, zlib, libwebp,
# giflib and GoogleTest made once from Debian's source packages ($(BUILD)-windows/deps), then the programs.
WINDOWS_BUILD := $(BUILD)-windows
WINDOWS_ZIP   := dist/dxtest-$(VERSION)-windows-x64.zip

windows-configure:
	@scripts/install-deps windows
	@scripts/windows-deps $(WINDOWS_BUILD)/deps
	@scripts/quietly cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DDXTEST_WINDOWS_PREFIX=$(abspath $(WINDOWS_BUILD)/deps/prefix) $(CMAKE_FLAGS)

windows: windows-configure
	@cmake --build $(WINDOWS_BUILD) --target dxtest dxtest-render
	@scripts/package-windows $(WINDOWS_BUILD)/bin $(WINDOWS_ZIP)

# The Windows installer, built by Debian's wixl from packaging/windows/dxtest.wxs: per machine under
# Program Files, a Start-menu shortcut, the .dxreplay file type, an entry in Apps & Features; a
# newer version upgrades an older one in place. `make test-windows` installs it under wine (wine.msi).
WINDOWS_MSI := dist/dxtest-$(VERSION)-windows-x64.msi
msi: windows-configure
	@cmake --build $(WINDOWS_BUILD) --target dxtest dxtest-render
	@scripts/package-windows --msi $(WINDOWS_BUILD)/bin $(WINDOWS_MSI)

# The unit tests under wine, then the programs end to end under wine, Xvfb and openbox, and the
# installer installed, upgraded and removed; the renderer's pictures are compared with the native
# renderer's.
test-windows: windows-configure configure
	@cmake --build $(BUILD) --target dxtest-render
	@cmake --build $(WINDOWS_BUILD)
	DXTEST_NATIVE_RENDER=$(abspath $(BUILD)/bin/dxtest-render) ctest --test-dir $(WINDOWS_BUILD) --output-on-failure

# The demo as a web page: a static site in $(WEB_BUILD)/site, built by Debian's em++. Its optimiser
# runs on node and needs acorn from Debian's shared node modules.
WEB_BUILD ?= build-web
WEB_PORT  ?= 8080
WEB_ENV    = NODE_PATH=/usr/share/nodejs
# CTest runs the wasm tests with node itself: emcmake would otherwise set its own emulator, with
# a flag today's node refuses, on every configure.
WEB_EMULATOR = -DCMAKE_CROSSCOMPILING_EMULATOR=$$(command -v node)

# The site's GIF clips use giflib, and the site serves the npm package webm-muxer: zlib, libpng,
# libwebp and giflib made once from Debian's source packages ($(WEB_BUILD)/deps), which dxtest-render
# in WebAssembly links too, and web/'s npm packages.
web-configure:
	@scripts/install-deps web
	@scripts/web-deps $(WEB_BUILD)/deps
	@cd web && npm ci --no-audit --no-fund --loglevel=error
	@$(WEB_ENV) scripts/quietly emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    $(WEB_EMULATOR) -DDXTEST_RENDER=ON -DDXTEST_WEB_PREFIX=$(abspath $(WEB_BUILD)/deps/prefix) $(CMAKE_FLAGS)

# dxtest-render in WebAssembly too, for node, and the native renderer of $(BUILD) to compare it with.
web-render-configure: web-configure
	@$(WEB_ENV) scripts/quietly emcmake cmake -S . -B $(WEB_BUILD) $(WEB_EMULATOR) \
	    -DDXTEST_NATIVE_RENDER=$(abspath $(BUILD)/bin/dxtest-render)

web: web-configure
	@$(WEB_ENV) cmake --build $(WEB_BUILD) --target dxtest-site

serve-web: web
	node web/serve.mjs $(WEB_BUILD)/site $(WEB_PORT)

# The unit tests built by em++ and run under node, the WebAssembly dxtest-render's files against the
# native one's, then the page in Chromium, compared with the desktop's dxtest-render: twice, with the
# program in its worker and with OffscreenCanvas taken away (the program on the page's thread).
PAGE_TESTS = web/test/browser.test.mjs web/test/replay.test.mjs web/test/design.test.mjs web/test/clip.test.mjs
test-web: web-render-configure build
	@$(WEB_ENV) cmake --build $(WEB_BUILD)
	ctest --test-dir $(WEB_BUILD) --output-on-failure
	@cd web && npm ci --no-audit --no-fund --loglevel=error
	DXTEST_SITE=$(CURDIR)/$(WEB_BUILD)/site DXTEST_RENDER=$(CURDIR)/$(BUILD)/bin/dxtest-render \
	    node --test --test-reporter=spec $(PAGE_TESTS)
	DXTEST_OFFSCREEN=off DXTEST_SITE=$(CURDIR)/$(WEB_BUILD)/site DXTEST_RENDER=$(CURDIR)/$(BUILD)/bin/dxtest-render \
	    node --test --test-reporter=spec $(PAGE_TESTS)

# The README's pictures of the page on a phone's viewport and a desktop's, docs/web-page-phone.png
# and docs/web-page.png.
web-screenshot: web
	@cd web && npm ci --no-audit --no-fund --loglevel=error
	node web/test/phone-screenshot.mjs $(WEB_BUILD)/site docs/web-page-phone.png docs/web-page.png

# The same headless run (seed, frames, outputs) timed natively (a Release build) and under node,
# and the page's own frame in Chromium (at full speed and throttled 12x) against the same native
# frame, ending with the line `web/native per frame: R`; then the page's memory over 50 restarts
# and 20 refused replay addresses, how fast a 2 MB replay address is refused, how long Save clip
# takes for a minute's run (WebM and GIF) and how large the clips are, and Lighthouse 12's mobile
# scores.
bench-web: web-render-configure
	@scripts/quietly cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	@cmake --build $(BUILD)-bench --target dxtest-render
	@$(WEB_ENV) cmake --build $(WEB_BUILD) --target dxtest-render dxtest-site
	@cd web && npm ci --no-audit --no-fund --loglevel=error
	PAGE_SITE=$(WEB_BUILD)/site bench/web-vs-native.sh $(BUILD)-bench/bin/dxtest-render \
	    $(WEB_BUILD)/bin/dxtest-render.js data/font.mtx
	node web/test/page-memory.mjs $(WEB_BUILD)/site 50 20
	node web/test/page-refusal.mjs $(WEB_BUILD)/site
	node web/test/page-clip.mjs $(WEB_BUILD)/site
	node web/test/page-lighthouse.mjs $(WEB_BUILD)/site

# The portable core and the in-memory backend alone, with nothing but a compiler: Debian's mingw-w64
# (posix threads) and em++, warnings as errors. No SDL2, GoogleTest or Google Benchmark is looked for.
PORTABLE_OPTIONS = -DDXTEST_WERROR=ON -DDXTEST_DESKTOP=OFF -DDXTEST_RENDER=OFF -DDXTEST_TESTS=OFF \
                   -DDXTEST_BENCH=OFF -DDXTEST_FONT_TOOLS=OFF

portable-check:
	@scripts/install-deps windows
	@scripts/install-deps web
	@scripts/quietly cmake -S . -B $(BUILD)-portable-mingw -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake $(PORTABLE_OPTIONS)
	@cmake --build $(BUILD)-portable-mingw --target dxheadless
	@$(WEB_ENV) scripts/quietly emcmake cmake -S . -B $(BUILD)-portable-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    $(PORTABLE_OPTIONS)
	@$(WEB_ENV) cmake --build $(BUILD)-portable-web --target dxheadless
	@echo "portable-check: the core and the headless backend compile warning-free with mingw-w64 and em++"

clean:
	rm -rf $(BUILD)-portable-mingw $(BUILD)-portable-web $(BUILD) $(BUILD)-asan $(BUILD)-bench $(BUILD)-fuzz $(WINDOWS_BUILD) dist $(WEB_BUILD)
